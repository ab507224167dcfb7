#pragma once

// Internal to the platform: one host directory seen as a DOS directory. Its
// one enumeration is read into an index of its entries, each with its DOS
// name, in the orders that searches and lookups need. An entry's facts come
// from the enumeration when the host gives them there, else from the host on
// the entry's first use.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/dos_names.h"
#include "platform/core/wildcard.h"
#include "platform/host/file_system.h"

namespace platform {

// A DOS name as two big-endian numbers of its bytes, zero-padded: numbers
// compare in the byte order of the names, without a scan for their ends.
struct DosKey {
  std::uint64_t high;  // bytes 0 to 7
  std::uint64_t low;   // bytes 8 to 15
};

// What asking the host for an entry's facts gave, in one byte an entry: the
// DosError's code (none: present), or unknown when not asked since the facts
// were last forgotten.
enum class FactsState : std::uint8_t { present = dos_code(DosError::none), unknown = 0xFF };
static_assert(dos_code(DosError::general_failure) < 0xFF);
constexpr FactsState facts_state(DosError outcome) {
  return static_cast<FactsState>(dos_code(outcome));
}
// What asking gave, for a state other than unknown.
constexpr DosError facts_outcome(FactsState state) {
  return static_cast<DosError>(state);
}

// Entries are numbered by id: "." and ".." first (not at the root), then the
// host names in ascending byte order.
struct DirectoryIndex {
  HostPath directory;
  // Open while a search over the index runs (it serves the entries' facts);
  // closed, the facts are asked for by path.
  host::Directory open;
  host::ChangeStamp stamp;
  std::int64_t read_at_ns;
  std::uint32_t dot_count;                   // 2, or 0 at the root
  std::vector<char> names;                   // the host names read, each zero-terminated
  std::vector<std::string_view> host_names;  // by id
  std::vector<DosName> dos_names;            // by id
  std::vector<DosKey> dos_keys;              // by id
  std::vector<FactsState> states;            // by id
  std::vector<EntryInfo> infos;              // by id, while its state is present
  std::vector<host::EntryType> types;        // by id: what the enumeration told of each
  std::vector<std::uint32_t> by_dos;  // named entries by DOS name: search order after the dots
  std::vector<CompiledPattern> search_names;  // by search position: the DOS names laid out
  // Named entries by host name without case, ties by id; made on first use,
  // since only a lookup that no other name answers needs it.
  std::vector<std::uint32_t> by_fold;
  bool fold_made;
  // The enumeration gave most entries' facts (Windows gives them all).
  bool facts_enumerated;
  // A failure partway through the enumeration (an I/O error of a server),
  // dos_ok when it was read whole: the entries read before it are kept.
  DosError read_error;
};

// Reads the directory at the path into the index, replacing what it held:
// access_denied when it cannot be read, path_not_found when it is not a
// directory. A read that fails partway gives none and the entries read
// before the failure, which is kept as the index's read_error.
DosError read_index(DirectoryIndex& index, const HostPath& directory);
// Closes the index's directory; the index stays as it was read.
void release_index(DirectoryIndex& index);
// Closes the directory and gives back all that the index holds.
void free_index(DirectoryIndex& index);
// Opens the directory of an index that was read before, for its entries'
// facts.
DosError reopen_directory(DirectoryIndex& index);
// Forgets the entries' facts: each is asked of the host again at its next use.
void forget_facts(DirectoryIndex& index);

// Where a lookup starts in the one lookup order.
enum class LookupFrom : std::uint8_t {
  dos_name,   // the whole order
  host_name,  // after the DOS names, which the caller has tried already
  exact,      // the host name byte for byte alone
};

// The entry that the name names, in the order: the entry whose DOS name it
// is without regard to case; the entry whose host name it is byte for byte;
// the first entry in byte order whose host name it is without regard to
// ASCII case. "." and ".." are not looked up.
bool find_entry(DirectoryIndex& index, std::string_view name, LookupFrom from, std::uint32_t& id);

// The entry's facts, asked of the host on first use and kept like the
// facts: the error (file_not_found, path_not_found) when it has gone.
DosError entry_info(DirectoryIndex& index, std::uint32_t id, EntryInfo& out);
// The facts that a host's lookup of the entry `name` gives: none, `info` as
// found, when it succeeded; the error when the entry has gone (not found);
// none with the facts of a plain file that cannot be opened (no size, the
// earliest DOS stamp) when the host failed otherwise (EIO from a server):
// such an entry is listed with its error, not dropped without a word.
DosError facts_of_lookup(DosError error, std::string_view name, EntryInfo& info);
// True when the entry's facts were taken (present or gone) since they were
// last forgotten.
bool facts_known(const DirectoryIndex& index, std::uint32_t id);
// Keeps facts taken elsewhere (fetched ahead) as the entry's own: `outcome`
// is what asking for them gave.
void keep_facts(DirectoryIndex& index, std::uint32_t id, DosError outcome, const EntryInfo& info);
std::string_view entry_host_name(const DirectoryIndex& index, std::uint32_t id);
std::string_view entry_dos_name(const DirectoryIndex& index, std::uint32_t id);

// Entries in search order: "." and ".." first (not at the root), then by DOS
// name. A position maps to an entry id.
std::uint32_t search_length(const DirectoryIndex& index);
std::uint32_t search_entry(const DirectoryIndex& index, std::uint32_t position);
// The DOS name at the position, laid out for matching.
const CompiledPattern& search_name(const DirectoryIndex& index, std::uint32_t position);
// The first position whose entry comes after the DOS name in search order.
std::uint32_t search_position_after(const DirectoryIndex& index, std::string_view dos_name);

// Byte order of the names with ASCII letters taken as upper case.
int compare_folded(std::string_view a, std::string_view b);

}  // namespace platform
