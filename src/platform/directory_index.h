#pragma once

// Internal to the platform: host directories seen as DOS directories. Each
// directory is read once into an index of its entries with their DOS names;
// the indexes of a few recently used directories are kept, and DOS paths are
// resolved through them to host paths.
//
// A generation starts with every find first. A kept index is checked against
// its directory once per generation, at its first use, and rebuilt when the
// directory changed; a lookup that misses may rebuild it once per generation.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/host/host.h"
#include "platform/wildcard.h"

namespace platform {

// A DOS path taken apart: its drive, where it starts, the directory components before
// its last separator, and the last component (empty after a trailing
// separator or for a bare drive).
struct DosPath {
  char drive;  // upper case; the current drive when the path names none
  bool rooted;
  std::string_view prefix;  // the text up to and including the last separator
  std::string_view directory;
  std::string_view name;
};

// Splits the text; dos_path_not_found for a drive that does not exist.
std::uint16_t split_dos_path(const char* text, DosPath& out);

// The host path of the directory that the path's directory part names.
std::uint16_t resolve_directory(const DosPath& path, HostPath& out);

// Keeps, for the generation, the directory that a search resolved its pattern
// to. A path whose directory part names the same components without regard
// to case resolves to it: the system builds the paths of the entries found
// from the pattern upper-cased, and on a case-sensitive host that text may
// resolve elsewhere (a long name beside one that differs only in case, a
// directory that cannot be read and so is looked up by its exact name).
void keep_searched_directory(const DosPath& pattern, const HostPath& host);

// The host path of what the whole DOS path text names, with what is known of
// it; the directory itself when the path's name is empty. dos_file_not_found
// when only the last component is missing. The last path found in an index
// is kept for the generation while that index stands, so that taking the
// same path again costs no lookup.
std::uint16_t resolve_path(const char* text, HostPath& out, EntryInfo& info);

// A kept index, valid while the slot still holds the same build.
struct IndexRef {
  std::uint8_t slot;
  std::uint32_t build;
};

// Starts a new generation and returns its number (never 0).
std::uint32_t start_generation();

// The index of the directory at the host path: kept, re-checked once per
// generation, or read now. dos_access_denied when the directory cannot be
// read, dos_path_not_found when it is not a directory.
std::uint16_t open_index(const HostPath& directory, IndexRef& out);

bool index_still_built(IndexRef ref);

// Entries in search order: "." and ".." first (not at the root), then by DOS
// name. A position maps to an entry id.
std::uint32_t search_length(IndexRef ref);
std::uint32_t search_entry(IndexRef ref, std::uint32_t position);
// The DOS name at the position, laid out for matching.
const CompiledPattern& search_name(IndexRef ref, std::uint32_t position);
// The first position whose entry comes after the DOS name in search order.
std::uint32_t search_position_after(IndexRef ref, std::string_view dos_name);

std::string_view entry_dos_name(IndexRef ref, std::uint32_t id);
// Stats the entry on first use; false when it has gone or cannot be examined.
bool entry_info(IndexRef ref, std::uint32_t id, EntryInfo& out);
// An entry whose host name equals the name byte for byte, else without
// regard to ASCII case ("." and ".." excluded).
bool find_host_name(IndexRef ref, std::string_view name, std::uint32_t& id);

// Keeps a failure for get_extended_error.
void note_dos_error(std::uint16_t code);

}  // namespace platform
