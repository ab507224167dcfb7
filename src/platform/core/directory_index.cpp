#include "platform/core/directory_index.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>

#include "platform/ascii.h"
#include "platform/core/host_path.h"

namespace platform {
namespace {

// A host name with its first eight bytes as a big-endian number, so that
// most comparisons of the sort compare two numbers.
struct HostSortItem {
  std::uint64_t head;
  std::string_view name;
};

// An entry's facts that the enumeration gave, by the offset of its name.
struct GivenInfo {
  // An offset, since ids exist only after the sort and a pointer would dangle when the names
  // buffer grows.
  std::uint32_t name_at;
  EntryInfo info;
};

// The short name that the file system keeps for an entry, by the offset of
// its name.
struct KeptShortName {
  std::uint32_t name_at;
  DosName name;
};

// An entry whose type the enumeration told, by the offset of its name.
struct TypeTold {
  std::uint32_t name_at;
  host::EntryType type;
};

// What the enumeration gave besides the names, each in the order read.
struct Enumerated {
  std::vector<GivenInfo> given;
  std::vector<KeptShortName> short_names;
  std::vector<TypeTold> types;
};

// The second number matters only for names that agree in their first eight bytes.
bool operator<(const DosKey& a, const DosKey& b) {
  return a.high != b.high ? a.high < b.high : a.low < b.low;
}

bool operator==(const DosKey& a, const DosKey& b) {
  return a.high == b.high && a.low == b.low;
}

// The first eight bytes of the text, zero-padded, as a big-endian number:
// the numbers compare as the bytes do.
std::uint64_t head_number(std::string_view text) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    // The cast keeps bytes from 0x80 up from being sign-extended over the bytes before them. "AB"
    // gives 0x4142000000000000, which is below the number of "ABC".
    value = value << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0U);
  }
  return value;
}

DosKey dos_key(std::string_view name) {
  // The length is tested because substr throws when it starts past the end. "README.TXT" is split
  // into "README.T" and "XT"; bytes past the sixteenth do not count.
  const std::string_view rest = name.size() > 8 ? name.substr(8) : std::string_view();
  return {head_number(name), head_number(rest)};
}

// Byte order of host names; most pairs differ in their first eight bytes.
bool host_before(const HostSortItem& a, const HostSortItem& b) {
  // Both comparisons take bytes as unsigned, so the result is plain byte order, on which the
  // binary search of find_exact_name relies.
  return a.head != b.head ? a.head < b.head : a.name < b.name;
}

DosError read_names(DirectoryIndex& index, Enumerated& enumerated) {
  index.names.clear();
  host::HostEntry entry{};
  DosError error = DosError::none;
  while ((error = host::next_entry(index.open, entry)) == DosError::none) {
    const auto name_at = static_cast<std::uint32_t>(index.names.size());
    if (entry.has_info) enumerated.given.push_back({name_at, entry.info});
    if (entry.type != host::EntryType::unknown) enumerated.types.push_back({name_at, entry.type});
    if (!entry.short_name.empty() && entry.short_name.size() < dos_name_size) {
      KeptShortName& kept = enumerated.short_names.emplace_back(KeptShortName{name_at, {}});
      kept.name.text[entry.short_name.copy(kept.name.text, dos_name_size - 1)] = '\0';
    }
    index.names.insert(index.names.end(), entry.name.begin(), entry.name.end());
    index.names.push_back('\0');
  }
  return error == DosError::no_more_files ? DosError::none : error;
}

// The views made here point into index.names, so that buffer must not change while they are in
// use.
void make_host_names(DirectoryIndex& index) {
  index.host_names.clear();
  // These two views point to literals outside index.names, so read_for must not be asked about
  // their ids.
  if (index.dot_count != 0) {
    index.host_names.emplace_back(".");
    index.host_names.emplace_back("..");
  }
  // Freed after the sort, before the rest of the index is made: the peak
  // memory of a large directory holds it or the rest, not both.
  std::vector<HostSortItem> host_sort_items;
  for (std::size_t at = 0; at < index.names.size();) {
    const std::string_view name(index.names.data() + at);
    host_sort_items.push_back({head_number(name), name});
    // Steps over the name and its terminator: after "abc" at offset 0, the next name starts at 4.
    at += name.size() + 1;
  }
  std::sort(host_sort_items.begin(), host_sort_items.end(), host_before);
  for (const HostSortItem& item : host_sort_items) index.host_names.push_back(item.name);
}

// What was read for the entry, from a list in the order read; null when
// nothing was.
template <typename Item>
const Item* read_for(const DirectoryIndex& index, const std::vector<Item>& items,
                     std::uint32_t id) {
  // The view still points into the buffer, so its distance from the start is the offset noted
  // during the enumeration.
  const auto name_at = static_cast<std::uint32_t>(index.host_names[id].data() - index.names.data());
  const auto found =
      std::lower_bound(items.begin(), items.end(), name_at,
                       [](const Item& item, std::uint32_t at) { return item.name_at < at; });
  // lower_bound stops at the first offset not below the wanted one, which may belong to another
  // entry.
  return found == items.end() || found->name_at != name_at ? nullptr : &*found;
}

void assign_names(DirectoryIndex& index, const Enumerated& enumerated) {
  const std::size_t count = index.host_names.size();
  index.dos_names.resize(count);
  // The dots are left out here and get their fixed names below; named, kept_short and the subspan
  // of dos_names run in step.
  const std::span<const std::string_view> named =
      std::span<const std::string_view>(index.host_names).subspan(index.dot_count);
  // The short names the file system keeps, by named entry; none at all on a
  // host that keeps none.
  std::vector<std::string_view> kept_short;
  if (!enumerated.short_names.empty()) {
    for (std::uint32_t id = index.dot_count; id < count; ++id) {
      const KeptShortName* kept = read_for(index, enumerated.short_names, id);
      kept_short.emplace_back(kept != nullptr ? kept->name.text : "");
    }
  }
  assign_dos_names(named, kept_short, std::span<DosName>(index.dos_names).subspan(index.dot_count));
  if (index.dot_count != 0) {
    std::memcpy(index.dos_names[0].text, ".", 2);
    std::memcpy(index.dos_names[1].text, "..", 3);
  }
  index.dos_keys.resize(count);
  for (std::size_t id = 0; id < count; ++id) index.dos_keys[id] = dos_key(index.dos_names[id].text);
}

// The search order, and each name of it laid out for matching.
void make_search_order(DirectoryIndex& index) {
  const auto count = static_cast<std::uint32_t>(index.host_names.size());
  index.by_dos.clear();
  for (std::uint32_t id = index.dot_count; id < count; ++id) {
    // An entry with an empty DOS name is absent from searches, but lookups by host name still
    // reach it.
    if (index.dos_names[id].text[0] != '\0') index.by_dos.push_back(id);
  }
  std::sort(index.by_dos.begin(), index.by_dos.end(), [&](std::uint32_t a, std::uint32_t b) {
    return index.dos_keys[a] < index.dos_keys[b];
  });
  // Indexed by search position, not by id: with two dots and five named entries, one of them
  // without a DOS name, there are six places.
  index.search_names.resize(index.dot_count + index.by_dos.size());
  for (std::uint32_t id = 0; id < index.dot_count; ++id) {
    lay_out_name(index.dos_names[id].text, index.search_names[id]);
  }
  for (std::size_t at = 0; at < index.by_dos.size(); ++at) {
    lay_out_name(index.dos_names[index.by_dos[at]].text, index.search_names[index.dot_count + at]);
  }
}

void make_fold_order(DirectoryIndex& index) {
  if (index.fold_made) return;
  const auto count = static_cast<std::uint32_t>(index.host_names.size());
  index.by_fold.clear();
  for (std::uint32_t id = index.dot_count; id < count; ++id) index.by_fold.push_back(id);
  std::sort(index.by_fold.begin(), index.by_fold.end(), [&](std::uint32_t a, std::uint32_t b) {
    const int order = compare_folded(index.host_names[a], index.host_names[b]);
    // The tie-break puts the lowest id first among names equal but for case, so lower_bound finds
    // "Readme" before "readme".
    return order < 0 || (order == 0 && a < b);
  });
  index.fold_made = true;
}

// What the enumeration told of the entries' types stands as long as the
// index does: an entry becomes a directory only by a change of the
// directory, which reads it again.
void take_types(DirectoryIndex& index, const std::vector<TypeTold>& types) {
  index.types.assign(index.host_names.size(), host::EntryType::unknown);
  for (std::uint32_t id = index.dot_count; id < index.host_names.size(); ++id) {
    const TypeTold* told = read_for(index, types, id);
    if (told != nullptr) index.types[id] = told->type;
  }
}

// The facts that the enumeration gave stand until they are forgotten.
void take_given(DirectoryIndex& index, const std::vector<GivenInfo>& given) {
  // True when more than half of the named entries came with facts: of five, three are enough (6 >
  // 5) and two are not (4 > 5). An empty directory gives false.
  index.facts_enumerated = 2 * given.size() > index.host_names.size() - index.dot_count;
  if (given.empty()) return;
  for (std::uint32_t id = index.dot_count; id < index.host_names.size(); ++id) {
    const GivenInfo* found = read_for(index, given, id);
    if (found == nullptr) continue;
    index.states[id] = FactsState::present;
    index.infos[id] = found->info;
  }
}

bool find_dos_name(const DirectoryIndex& index, std::string_view name, std::uint32_t& id) {
  // Keeps the upper-case copy within its array; a name this long cannot be a DOS name.
  if (name.size() >= dos_name_size) return false;
  char upper[dos_name_size];
  std::transform(name.begin(), name.end(), upper, ascii_upper);
  // Only the sought name is put in upper case; the stored keys are compared as they stand.
  const DosKey wanted = dos_key(std::string_view(upper, name.size()));
  const auto found =
      std::lower_bound(index.by_dos.begin(), index.by_dos.end(), wanted,
                       [&](std::uint32_t e, const DosKey& w) { return index.dos_keys[e] < w; });
  if (found == index.by_dos.end() || index.dos_keys[*found] != wanted) return false;
  id = *found;
  return true;
}

bool find_exact_name(const DirectoryIndex& index, std::string_view name, std::uint32_t& id) {
  const auto first = index.host_names.begin() + static_cast<std::ptrdiff_t>(index.dot_count);
  const auto found = std::lower_bound(first, index.host_names.end(), name);
  if (found == index.host_names.end() || *found != name) return false;
  // Counted from the start of host_names, dots included, since that is what an id means.
  id = static_cast<std::uint32_t>(found - index.host_names.begin());
  return true;
}

bool find_folded_name(DirectoryIndex& index, std::string_view name, std::uint32_t& id) {
  make_fold_order(index);
  const auto found = std::lower_bound(index.by_fold.begin(), index.by_fold.end(), name,
                                      [&](std::uint32_t e, std::string_view n) {
                                        return compare_folded(index.host_names[e], n) < 0;
                                      });
  if (found == index.by_fold.end() || compare_folded(index.host_names[*found], name) != 0) {
    return false;
  }
  id = *found;
  return true;
}

// The entry's facts from the host: through the open directory, or by the
// entry's path once the directory was closed.
DosError host_facts(const DirectoryIndex& index, std::uint32_t id, EntryInfo& out) {
  const std::string_view name = index.host_names[id];
  if (index.open.state != nullptr) {
    return facts_of_lookup(host::entry_info(index.open, name.data(), out), name, out);
  }
  HostPath path;
  copy_path(path, index.directory);
  if (!append_component(path, name)) return DosError::path_not_found;
  return facts_of_lookup(host::path_info(path.text, out), name, out);
}

}  // namespace

DosError read_index(DirectoryIndex& index, const HostPath& directory) {
  release_index(index);
  copy_path(index.directory, directory);
  index.read_at_ns = host::now_ns();
  host::DirectoryFacts facts{};
  DosError error = host::open_directory(index.directory.text, index.open, facts);
  if (error != DosError::none) return error;
  index.stamp = facts.stamp;
  index.dot_count = facts.is_root ? 0 : 2;
  Enumerated enumerated;
  index.read_error = read_names(index, enumerated);
  make_host_names(index);
  assign_names(index, enumerated);
  make_search_order(index);
  index.fold_made = false;
  index.states.assign(index.host_names.size(), FactsState::unknown);
  index.infos.resize(index.host_names.size());
  take_given(index, enumerated.given);
  take_types(index, enumerated.types);
  return DosError::none;
}

void release_index(DirectoryIndex& index) {
  host::close_directory(index.open);
}

void free_index(DirectoryIndex& index) {
  release_index(index);
  index = DirectoryIndex{};
}

DosError reopen_directory(DirectoryIndex& index) {
  if (index.open.state != nullptr) return DosError::none;
  host::DirectoryFacts facts{};
  return host::open_directory(index.directory.text, index.open, facts);
}

void forget_facts(DirectoryIndex& index) {
  std::fill(index.states.begin(), index.states.end(), FactsState::unknown);
}

bool find_entry(DirectoryIndex& index, std::string_view name, LookupFrom from, std::uint32_t& id) {
  if (from == LookupFrom::exact) return find_exact_name(index, name, id);
  return (from == LookupFrom::dos_name && find_dos_name(index, name, id)) ||
         find_exact_name(index, name, id) || find_folded_name(index, name, id);
}

DosError entry_info(DirectoryIndex& index, std::uint32_t id, EntryInfo& out) {
  FactsState& state = index.states[id];
  if (state == FactsState::unknown) state = facts_state(host_facts(index, id, index.infos[id]));
  if (state != FactsState::present) return facts_outcome(state);
  out = index.infos[id];
  return DosError::none;
}

DosError facts_of_lookup(DosError error, std::string_view name, EntryInfo& info) {
  if (error == DosError::none) return error;
  if (error == DosError::file_not_found || error == DosError::path_not_found) return error;
  // 1 January 1980, 0:00: what the host gives a time before DOS's first.
  constexpr DosStamp earliest{(1U << 5) | 1U, 0};
  const bool hidden = name.size() > 1 && name[0] == '.' && !is_dot_name(name);
  info = {static_cast<std::uint8_t>(attr_archive | (hidden ? attr_hidden : 0)), earliest, 0, false};
  return DosError::none;
}

bool facts_known(const DirectoryIndex& index, std::uint32_t id) {
  return index.states[id] != FactsState::unknown;
}

void keep_facts(DirectoryIndex& index, std::uint32_t id, DosError outcome, const EntryInfo& info) {
  index.states[id] = facts_state(outcome);
  if (outcome == DosError::none) index.infos[id] = info;
}

std::string_view entry_host_name(const DirectoryIndex& index, std::uint32_t id) {
  return index.host_names[id];
}

std::string_view entry_dos_name(const DirectoryIndex& index, std::uint32_t id) {
  return index.dos_names[id].text;
}

std::uint32_t search_length(const DirectoryIndex& index) {
  return index.dot_count + static_cast<std::uint32_t>(index.by_dos.size());
}

std::uint32_t search_entry(const DirectoryIndex& index, std::uint32_t position) {
  // With two dots, position 1 is id 1 and position 4 is by_dos[2]. The position must be below
  // search_length.
  return position < index.dot_count ? position : index.by_dos[position - index.dot_count];
}

const CompiledPattern& search_name(const DirectoryIndex& index, std::uint32_t position) {
  return index.search_names[position];
}

std::uint32_t search_position_after(const DirectoryIndex& index, std::string_view dos_name) {
  // Gives 1, the position of "..", or 0 at the root, where there are no dots to pass.
  if (dos_name == ".") return std::min(index.dot_count, 1U);
  if (dos_name == "..") return index.dot_count;
  // The name need not be in the index: a search can go on from its place in the order even when
  // the entry is no longer there.
  const auto after =
      std::upper_bound(index.by_dos.begin(), index.by_dos.end(), dos_key(dos_name),
                       [&](const DosKey& n, std::uint32_t e) { return n < index.dos_keys[e]; });
  return index.dot_count + static_cast<std::uint32_t>(after - index.by_dos.begin());
}

int compare_folded(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto fa = static_cast<unsigned char>(ascii_upper(a[i]));
    const auto fb = static_cast<unsigned char>(ascii_upper(b[i]));
    if (fa != fb) return fa < fb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  // When one name begins the other, the shorter comes first: "abc" before "ABCD".
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace platform
