#include "platform/directory_index.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "platform/dos_names.h"
#include "platform/dos_services.h"
#include "platform/wildcard.h"

namespace platform {
namespace {

constexpr std::size_t kept_indexes = 8;
constexpr std::size_t kept_resolutions = 4;
// Host time stamps are coarse: a directory changed this shortly before it was
// read may have changed again without a new stamp, so its index is read again
// at its next check.
constexpr std::int64_t racy_window_ns = 2'000'000'000;

enum class StatState : std::uint8_t { unknown, present, gone };

// A DOS name as two big-endian numbers of its bytes, zero-padded: numbers
// compare in the byte order of the names, without a scan for their ends.
struct DosKey {
  std::uint64_t high;  // bytes 0 to 7
  std::uint64_t low;   // bytes 8 to 15
};

bool operator<(const DosKey& a, const DosKey& b) {
  return a.high != b.high ? a.high < b.high : a.low < b.low;
}

bool operator==(const DosKey& a, const DosKey& b) {
  return a.high == b.high && a.low == b.low;
}

// A host name with its first eight bytes as a big-endian number, so that
// most comparisons of the sort compare two numbers.
struct HostSortItem {
  std::uint64_t head;
  std::string_view name;
};

// An entry's facts that the enumeration gave, by the offset of its name.
struct GivenInfo {
  std::uint32_t name_at;
  EntryInfo info;
};

struct DirectoryIndex {
  HostPath key;
  host::Directory dir;  // kept open: it serves the entries' stats
  host::ChangeStamp stamp;
  std::int64_t read_at_ns;
  std::uint32_t build;  // 0: the slot holds no index
  std::uint32_t checked_generation;
  std::uint32_t miss_generation;
  std::uint64_t last_used;
  std::uint32_t dot_count;                   // 2, or 0 at the root
  std::vector<char> names;                   // the host names read, each zero-terminated
  std::vector<GivenInfo> given;              // in the order read
  std::vector<std::string_view> host_names;  // by entry id: dots, then ascending byte order
  std::vector<DosName> dos_names;
  std::vector<DosKey> dos_keys;        // by entry id
  std::vector<StatState> stat_states;  // by entry id
  std::vector<EntryInfo> infos;        // by entry id, while its state is present
  std::vector<std::uint32_t> by_dos;   // named entries by DOS name: search order after the dots
  std::vector<CompiledPattern> search_names;  // by search position: the DOS names laid out
  // Named entries by host name without case, ties by id; made on first use,
  // since only a lookup that no other name answers needs it.
  std::vector<std::uint32_t> by_fold;
  bool fold_made;
};

// A directory part of a DOS path as resolved in one generation: a listing
// resolves the same directory for every file.
struct Resolution {
  std::uint32_t generation;  // 0: unused
  std::size_t prefix_length;
  char prefix[path_max];
  HostPath host;
};

// The last whole path resolved to an entry of an index: a listing takes a
// file's size and then opens it by the same path. Valid in its generation
// while the index it was found in stands.
struct KeptEntry {
  std::uint32_t generation;  // 0: unused
  IndexRef index;
  std::size_t length;
  char text[path_max];
  HostPath host;
  EntryInfo info;
};

DirectoryIndex indexes[kept_indexes];
Resolution resolutions[kept_resolutions];
KeptEntry kept_entry;
// The directory the running search resolved its pattern to.
Resolution searched;
char searched_drive = 0;
bool searched_rooted = false;
std::size_t next_resolution = 0;
std::uint32_t generation = 1;
std::uint32_t next_build = 1;
std::uint64_t use_clock = 0;

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

bool is_dot_name(std::string_view name) {
  return name == "." || name == "..";
}

char upper_ascii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Byte order of the names with ASCII letters taken as upper case.
int compare_folded(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto fa = static_cast<unsigned char>(upper_ascii(a[i]));
    const auto fb = static_cast<unsigned char>(upper_ascii(b[i]));
    if (fa != fb) return fa < fb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The first eight bytes of the text, zero-padded, as a big-endian number:
// the numbers compare as the bytes do.
std::uint64_t head_number(std::string_view text) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    value = value << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0U);
  }
  return value;
}

DosKey dos_key(std::string_view name) {
  const std::string_view rest = name.size() > 8 ? name.substr(8) : std::string_view();
  return {head_number(name), head_number(rest)};
}

// Byte order of host names; most pairs differ in their first eight bytes.
bool host_before(const HostSortItem& a, const HostSortItem& b) {
  return a.head != b.head ? a.head < b.head : a.name < b.name;
}

void copy_path(HostPath& to, const HostPath& from) {
  if (&to == &from) return;
  std::memcpy(to.text, from.text, from.length + 1);
  to.length = from.length;
}

bool same_path(const HostPath& a, const HostPath& b) {
  return a.length == b.length && std::memcmp(a.text, b.text, a.length) == 0;
}

// Appends a component; "." itself is replaced, so the working directory's
// entries have plain relative paths. False when the result would not fit.
bool append_component(HostPath& path, std::string_view name) {
  const bool replace = path.length == 1 && path.text[0] == '.';
  const std::size_t base = replace ? 0 : path.length;
  const bool separator = base > 0 && path.text[base - 1] != host::path_separator;
  const std::size_t length = base + (separator ? 1 : 0) + name.size();
  if (length >= sizeof path.text) return false;
  if (separator) path.text[base] = host::path_separator;
  name.copy(path.text + length - name.size(), name.size());
  path.text[length] = '\0';
  path.length = length;
  return true;
}

// The next component of the text, separators before it skipped; empty at the end.
std::string_view next_component(std::string_view& rest) {
  std::size_t start = 0;
  while (start < rest.size() && is_separator(rest[start])) ++start;
  std::size_t end = start;
  while (end < rest.size() && !is_separator(rest[end])) ++end;
  const std::string_view component = rest.substr(start, end - start);
  rest.remove_prefix(end);
  return component;
}

bool same_stamp(const host::ChangeStamp& a, const host::ChangeStamp& b) {
  return a.volume == b.volume && a.node == b.node && a.modified_ns == b.modified_ns &&
         a.changed_ns == b.changed_ns;
}

void release(DirectoryIndex& index) {
  host::close_directory(index.dir);
  index.build = 0;
}

std::uint16_t read_names(DirectoryIndex& index) {
  index.names.clear();
  index.given.clear();
  host::HostEntry entry{};
  std::uint16_t code = dos_ok;
  while ((code = host::next_entry(index.dir, entry)) == dos_ok) {
    if (entry.has_info) {
      index.given.push_back({static_cast<std::uint32_t>(index.names.size()), entry.info});
    }
    index.names.insert(index.names.end(), entry.name.begin(), entry.name.end());
    index.names.push_back('\0');
  }
  return code == dos_no_more_files ? dos_ok : code;
}

void make_host_names(DirectoryIndex& index) {
  index.host_names.clear();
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
    at += name.size() + 1;
  }
  std::sort(host_sort_items.begin(), host_sort_items.end(), host_before);
  for (const HostSortItem& item : host_sort_items) index.host_names.push_back(item.name);
}

void assign_names(DirectoryIndex& index) {
  const std::size_t count = index.host_names.size();
  index.dos_names.resize(count);
  const std::span<const std::string_view> named =
      std::span<const std::string_view>(index.host_names).subspan(index.dot_count);
  assign_dos_names(named, std::span<DosName>(index.dos_names).subspan(index.dot_count));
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
    if (index.dos_names[id].text[0] != '\0') index.by_dos.push_back(id);
  }
  std::sort(index.by_dos.begin(), index.by_dos.end(), [&](std::uint32_t a, std::uint32_t b) {
    return index.dos_keys[a] < index.dos_keys[b];
  });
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
    return order < 0 || (order == 0 && a < b);
  });
  index.fold_made = true;
}

// The facts that the enumeration gave stand as the entries' stats of the
// build that read them.
void take_given_infos(DirectoryIndex& index) {
  if (index.given.empty()) return;
  for (std::uint32_t id = index.dot_count; id < index.host_names.size(); ++id) {
    const auto name_at =
        static_cast<std::uint32_t>(index.host_names[id].data() - index.names.data());
    const auto given =
        std::lower_bound(index.given.begin(), index.given.end(), name_at,
                         [](const GivenInfo& g, std::uint32_t at) { return g.name_at < at; });
    if (given == index.given.end() || given->name_at != name_at) continue;
    index.stat_states[id] = StatState::present;
    index.infos[id] = given->info;
  }
}

// Reads the directory at the key into the slot, replacing what it held.
std::uint16_t read_directory(DirectoryIndex& index, const HostPath& key) {
  release(index);
  copy_path(index.key, key);
  index.read_at_ns = host::now_ns();
  host::DirectoryFacts facts{};
  std::uint16_t code = host::open_directory(index.key.text, index.dir, facts);
  if (code != dos_ok) return code;
  index.stamp = facts.stamp;
  index.dot_count = facts.is_root ? 0 : 2;
  code = read_names(index);
  if (code != dos_ok) {
    release(index);
    return code;
  }
  make_host_names(index);
  assign_names(index);
  make_search_order(index);
  index.fold_made = false;
  index.stat_states.assign(index.host_names.size(), StatState::unknown);
  index.infos.resize(index.host_names.size());
  take_given_infos(index);
  index.build = next_build++;
  if (next_build == 0) next_build = 1;
  index.checked_generation = generation;
  return dos_ok;
}

bool is_racy(const DirectoryIndex& index) {
  const std::int64_t settled = index.read_at_ns - racy_window_ns;
  return index.stamp.modified_ns >= settled || index.stamp.changed_ns >= settled;
}

// The first check in a generation: an unchanged directory keeps its names
// and forgets its entries' stats; a changed one is read again.
std::uint16_t check_index(DirectoryIndex& index) {
  index.checked_generation = generation;
  host::ChangeStamp now{};
  if (host::directory_stamp(index.key.text, now) && same_stamp(index.stamp, now) &&
      !is_racy(index)) {
    std::fill(index.stat_states.begin(), index.stat_states.end(), StatState::unknown);
    return dos_ok;
  }
  return read_directory(index, index.key);
}

DirectoryIndex* kept_index(const HostPath& directory) {
  for (DirectoryIndex& index : indexes) {
    if (index.build != 0 && same_path(index.key, directory)) return &index;
  }
  return nullptr;
}

DirectoryIndex& slot_to_reuse() {
  DirectoryIndex* oldest = &indexes[0];
  for (DirectoryIndex& index : indexes) {
    if (index.build == 0) return index;
    if (index.last_used < oldest->last_used) oldest = &index;
  }
  return *oldest;
}

bool find_dos_name(const DirectoryIndex& index, std::string_view name, std::uint32_t& id) {
  if (name.size() >= dos_name_size) return false;
  char upper[dos_name_size];
  std::transform(name.begin(), name.end(), upper, upper_ascii);
  const DosKey wanted = dos_key(std::string_view(upper, name.size()));
  const auto found =
      std::lower_bound(index.by_dos.begin(), index.by_dos.end(), wanted,
                       [&](std::uint32_t e, const DosKey& w) { return index.dos_keys[e] < w; });
  if (found == index.by_dos.end() || index.dos_keys[*found] != wanted) return false;
  id = *found;
  return true;
}

bool find_exact_name(const DirectoryIndex& index, std::string_view name, std::uint32_t& id) {
  const auto first = index.host_names.begin() + index.dot_count;
  const auto found = std::lower_bound(first, index.host_names.end(), name);
  if (found == index.host_names.end() || *found != name) return false;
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

bool fill_info(DirectoryIndex& index, std::uint32_t id, EntryInfo& out) {
  StatState& state = index.stat_states[id];
  if (state == StatState::unknown) {
    const std::string_view name = index.host_names[id];
    const bool present = host::entry_info(index.dir, name.data(), index.infos[id]);
    state = present ? StatState::present : StatState::gone;
  }
  if (state != StatState::present) return false;
  out = index.infos[id];
  return true;
}

bool find_present(DirectoryIndex& index, std::string_view name, std::uint32_t& id,
                  EntryInfo& info) {
  return (find_dos_name(index, name, id) || find_exact_name(index, name, id) ||
          find_folded_name(index, name, id)) &&
         fill_info(index, id, info);
}

// A directory that may be searched but not read: the exact host name only.
std::uint16_t lookup_unindexed(HostPath& directory, std::string_view name, EntryInfo& info) {
  if (!append_component(directory, name)) return dos_path_not_found;
  return host::path_info(directory.text, info);
}

// Looks the component up in the directory and appends its host name;
// `found_in` is the index that held it (build 0 for a directory that cannot
// be indexed).
std::uint16_t lookup_component(HostPath& directory, std::string_view name, EntryInfo& info,
                               IndexRef& found_in) {
  found_in = {0, 0};
  IndexRef ref{};
  const std::uint16_t code = open_index(directory, ref);
  if (code == dos_access_denied) return lookup_unindexed(directory, name, info);
  if (code != dos_ok) return code;
  DirectoryIndex& index = indexes[ref.slot];
  std::uint32_t id = 0;
  bool found = find_present(index, name, id, info);
  if (!found && index.miss_generation != generation) {
    // The entry may have come after the directory was read.
    index.miss_generation = generation;
    found = read_directory(index, index.key) == dos_ok && find_present(index, name, id, info);
  }
  if (!found) return dos_file_not_found;
  if (!append_component(directory, index.host_names[id])) return dos_path_not_found;
  found_in = {ref.slot, index.build};
  return dos_ok;
}

std::uint16_t enter_directory(HostPath& directory, std::string_view name) {
  if (has_wildcards(name)) return dos_path_not_found;
  if (is_dot_name(name)) return append_component(directory, name) ? dos_ok : dos_path_not_found;
  EntryInfo info{};
  IndexRef found_in{};
  const std::uint16_t code = lookup_component(directory, name, info, found_in);
  if (code == dos_file_not_found) return dos_path_not_found;
  if (code == dos_ok && (info.attribute & attr_directory) == 0) return dos_path_not_found;
  return code;
}

const Resolution* kept_resolution(std::string_view prefix) {
  for (const Resolution& kept : resolutions) {
    if (kept.generation == generation &&
        prefix == std::string_view(kept.prefix, kept.prefix_length)) {
      return &kept;
    }
  }
  return nullptr;
}

void keep_resolution(std::string_view prefix, const HostPath& host) {
  if (prefix.size() > sizeof(Resolution::prefix)) return;
  Resolution& kept = resolutions[next_resolution];
  next_resolution = (next_resolution + 1) % kept_resolutions;
  kept.generation = generation;
  kept.prefix_length = prefix.copy(kept.prefix, sizeof kept.prefix);
  copy_path(kept.host, host);
}

// True when the path's directory part has the components of the running
// search's directory, without regard to ASCII case.
bool names_searched_directory(const DosPath& path) {
  if (searched.generation != generation || path.drive != searched_drive ||
      path.rooted != searched_rooted) {
    return false;
  }
  std::string_view mine = path.directory;
  std::string_view theirs(searched.prefix, searched.prefix_length);
  for (;;) {
    const std::string_view a = next_component(mine);
    const std::string_view b = next_component(theirs);
    if (compare_folded(a, b) != 0) return false;
    if (a.empty()) return true;
  }
}

// What the whole path names; `found_in` as for lookup_component, build 0
// also when no lookup was made.
std::uint16_t resolve_entry(const DosPath& path, HostPath& out, EntryInfo& info,
                            IndexRef& found_in) {
  found_in = {0, 0};
  const std::uint16_t code = resolve_directory(path, out);
  if (code != dos_ok) return code;
  if (has_wildcards(path.name)) return dos_file_not_found;
  if (path.name.empty() || is_dot_name(path.name)) {
    info = {attr_directory, {}, 0};
    return path.name.empty() || append_component(out, path.name) ? dos_ok : dos_path_not_found;
  }
  return lookup_component(out, path.name, info, found_in);
}

bool is_kept_entry(std::string_view text) {
  return kept_entry.generation == generation && kept_entry.index.build != 0 &&
         index_still_built(kept_entry.index) &&
         text == std::string_view(kept_entry.text, kept_entry.length);
}

void keep_entry(std::string_view text, IndexRef found_in, const HostPath& host,
                const EntryInfo& info) {
  if (found_in.build == 0 || text.size() > sizeof kept_entry.text) return;
  kept_entry.generation = generation;
  kept_entry.index = found_in;
  kept_entry.length = text.copy(kept_entry.text, sizeof kept_entry.text);
  copy_path(kept_entry.host, host);
  kept_entry.info = info;
}

}  // namespace

std::uint16_t split_dos_path(const char* text, DosPath& out) {
  const std::string_view whole(text);
  std::size_t start = 0;
  out.drive = host::current_drive();
  if (whole.size() >= 2 && whole[1] == ':' && upper_ascii(whole[0]) >= 'A' &&
      upper_ascii(whole[0]) <= 'Z') {
    out.drive = upper_ascii(whole[0]);
    if (!host::drive_exists(out.drive)) return dos_path_not_found;
    start = 2;
  }
  std::size_t name_start = whole.size();
  while (name_start > start && !is_separator(whole[name_start - 1])) --name_start;
  out.rooted = start < whole.size() && is_separator(whole[start]);
  out.prefix = whole.substr(0, name_start);
  out.directory =
      name_start > start ? whole.substr(start, name_start - 1 - start) : std::string_view();
  out.name = whole.substr(name_start);
  return dos_ok;
}

void keep_searched_directory(const DosPath& pattern, const HostPath& host) {
  searched.generation = 0;
  if (pattern.directory.size() > sizeof searched.prefix) return;
  searched.generation = generation;
  searched_drive = pattern.drive;
  searched_rooted = pattern.rooted;
  searched.prefix_length = pattern.directory.copy(searched.prefix, sizeof searched.prefix);
  copy_path(searched.host, host);
}

std::uint16_t resolve_directory(const DosPath& path, HostPath& out) {
  if (path.directory.empty()) {
    return host::path_start(path.drive, path.rooted, out) ? dos_ok : dos_path_not_found;
  }
  if (names_searched_directory(path)) {
    copy_path(out, searched.host);
    return dos_ok;
  }
  if (const Resolution* kept = kept_resolution(path.prefix)) {
    copy_path(out, kept->host);
    return dos_ok;
  }
  if (!host::path_start(path.drive, path.rooted, out)) return dos_path_not_found;
  std::string_view rest = path.directory;
  for (std::string_view name = next_component(rest); !name.empty(); name = next_component(rest)) {
    const std::uint16_t code = enter_directory(out, name);
    if (code != dos_ok) return code;
  }
  keep_resolution(path.prefix, out);
  return dos_ok;
}

std::uint16_t resolve_path(const char* text, HostPath& out, EntryInfo& info) {
  const std::string_view whole(text);
  if (is_kept_entry(whole)) {
    copy_path(out, kept_entry.host);
    info = kept_entry.info;
    return dos_ok;
  }
  DosPath path{};
  IndexRef found_in{};
  std::uint16_t code = split_dos_path(text, path);
  if (code == dos_ok) code = resolve_entry(path, out, info, found_in);
  if (code == dos_ok) keep_entry(whole, found_in, out, info);
  return code;
}

std::uint32_t start_generation() {
  ++generation;
  if (generation == 0) generation = 1;
  return generation;
}

std::uint16_t open_index(const HostPath& directory, IndexRef& out) {
  DirectoryIndex* index = kept_index(directory);
  std::uint16_t code = dos_ok;
  if (index == nullptr) {
    index = &slot_to_reuse();
    code = read_directory(*index, directory);
  } else if (index->checked_generation != generation) {
    code = check_index(*index);
  }
  if (code != dos_ok) return code;
  index->last_used = ++use_clock;
  out.slot = static_cast<std::uint8_t>(index - indexes);
  out.build = index->build;
  return dos_ok;
}

bool index_still_built(IndexRef ref) {
  return indexes[ref.slot].build == ref.build;
}

std::uint32_t search_length(IndexRef ref) {
  const DirectoryIndex& index = indexes[ref.slot];
  return index.dot_count + static_cast<std::uint32_t>(index.by_dos.size());
}

std::uint32_t search_entry(IndexRef ref, std::uint32_t position) {
  const DirectoryIndex& index = indexes[ref.slot];
  return position < index.dot_count ? position : index.by_dos[position - index.dot_count];
}

std::uint32_t search_position_after(IndexRef ref, std::string_view dos_name) {
  const DirectoryIndex& index = indexes[ref.slot];
  if (dos_name == ".") return std::min(index.dot_count, 1U);
  if (dos_name == "..") return index.dot_count;
  const auto after =
      std::upper_bound(index.by_dos.begin(), index.by_dos.end(), dos_key(dos_name),
                       [&](const DosKey& n, std::uint32_t e) { return n < index.dos_keys[e]; });
  return index.dot_count + static_cast<std::uint32_t>(after - index.by_dos.begin());
}

const CompiledPattern& search_name(IndexRef ref, std::uint32_t position) {
  return indexes[ref.slot].search_names[position];
}

std::string_view entry_dos_name(IndexRef ref, std::uint32_t id) {
  return indexes[ref.slot].dos_names[id].text;
}

bool entry_info(IndexRef ref, std::uint32_t id, EntryInfo& out) {
  return fill_info(indexes[ref.slot], id, out);
}

bool find_host_name(IndexRef ref, std::string_view name, std::uint32_t& id) {
  DirectoryIndex& index = indexes[ref.slot];
  return find_exact_name(index, name, id) || find_folded_name(index, name, id);
}

}  // namespace platform
