#include "platform/core/path_resolution.h"

#include "platform/ascii.h"
#include "platform/core/core_reset.h"
#include "platform/core/directory_index.h"
#include "platform/core/host_path.h"
#include "platform/core/index_cache.h"
#include "platform/core/validity.h"
#include "platform/core/wildcard.h"
#include "platform/dos_services.h"

namespace platform {
namespace {

constexpr std::size_t kept_resolutions = 4;

// A directory part of a DOS path as resolved: a listing resolves the same
// directory for every file.
struct Resolution {
  Token made;
  std::size_t prefix_length;
  char prefix[path_max];
  HostPath host;
};

// The last whole path that an index answered: a listing takes a file's size
// and then opens it by the same path.
struct KeptEntry {
  Token made;
  std::size_t length;
  char text[path_max];
  HostPath host;
  EntryInfo info;
};

Resolution resolutions[kept_resolutions];
std::size_t next_resolution = 0;
KeptEntry kept_entry;
// The directory the running search resolved its pattern to; it rests on the
// generation alone, since the search reads that directory whatever its
// parents' indexes become.
Resolution searched;
char searched_drive = 0;
char searched_share[path_max];
std::size_t searched_share_length = 0;
bool searched_rooted = false;

// The next component of the text, separators before it skipped; empty at the end.
std::string_view next_component(std::string_view& rest) {
  std::size_t start = 0;
  while (start < rest.size() && is_path_separator(rest[start])) ++start;
  std::size_t end = start;
  while (end < rest.size() && !is_path_separator(rest[end])) ++end;
  const std::string_view component = rest.substr(start, end - start);
  rest.remove_prefix(end);
  return component;
}

// The entry of the name, with its facts. A path goes through a directory
// that the enumeration told is one (it stays one while its index stands)
// without asking for them.
bool find_present(DirectoryIndex& index, std::string_view name, std::uint32_t& id, EntryInfo& info,
                  bool directory_wanted) {
  if (!find_entry(index, name, LookupFrom::dos_name, id)) return false;
  if (directory_wanted && index.types[id] == host::EntryType::directory) {
    info = EntryInfo{attr_directory, {}, 0, false};
    return true;
  }
  return entry_info(index, id, info) == DosError::none;
}

// The host's own lookup of the name in the directory, which it appends.
DosError lookup_by_host(HostPath& directory, std::string_view name, EntryInfo& info) {
  HostPath named;
  copy_path(named, directory);
  if (!append_component(named, name)) return DosError::file_not_found;
  if (host::path_info_by_host_rule(named.text, info) != DosError::none) {
    return DosError::file_not_found;
  }
  copy_path(directory, named);
  return DosError::none;
}

// Looks the component up in the directory and appends its host name.
// `from_index` tells whether an index answered: a directory that may be
// searched but not read has none, and there only the exact host name leads
// on. When an index answered, `dos_name` (if given) receives the entry's DOS
// name.
DosError lookup_component(HostPath& directory, std::string_view name, EntryInfo& info,
                          bool& from_index, DosName* dos_name = nullptr,
                          bool directory_wanted = false) {
  from_index = false;
  IndexRef ref{};
  DosError error = open_index(directory, ref);
  if (error == DosError::access_denied) {
    if (!append_component(directory, name)) return DosError::path_not_found;
    return host::path_info(directory.text, info);
  }
  if (error != DosError::none) return error;
  std::uint32_t id = 0;
  bool found = find_present(index_in(ref), name, id, info, directory_wanted);
  if (!found) {
    error = read_again_after_miss(ref);
    if (error == DosError::none) {
      found = find_present(index_in(ref), name, id, info, directory_wanted);
    }
  }
  if (!found) return lookup_by_host(directory, name, info);
  if (dos_name != nullptr) {
    const std::string_view dos = entry_dos_name(index_in(ref), id);
    dos_name->text[dos.copy(dos_name->text, sizeof dos_name->text - 1)] = '\0';
  }
  if (!append_component(directory, entry_host_name(index_in(ref), id))) {
    return DosError::path_not_found;
  }
  from_index = true;
  return DosError::none;
}

DosError enter_directory(HostPath& directory, std::string_view name, DosName* dos_name = nullptr) {
  if (has_wildcards(name)) return DosError::path_not_found;
  if (is_dot_name(name)) {
    return append_component(directory, name) ? DosError::none : DosError::path_not_found;
  }
  EntryInfo info{};
  bool from_index = false;
  const DosError error = lookup_component(directory, name, info, from_index, dos_name, true);
  if (error == DosError::file_not_found) return DosError::path_not_found;
  if (error == DosError::none && (info.attribute & attr_directory) == 0) {
    return DosError::path_not_found;
  }
  return error;
}

// Like enter_directory, but the entry may also be a file: the last
// component of a text that names a guide.
DosError enter_entry(HostPath& directory, std::string_view name, DosName* dos_name) {
  if (has_wildcards(name)) return DosError::file_not_found;
  if (is_dot_name(name)) return enter_directory(directory, name, dos_name);
  EntryInfo info{};
  bool from_index = false;
  return lookup_component(directory, name, info, from_index, dos_name);
}

const Resolution* kept_resolution(std::string_view prefix) {
  for (const Resolution& kept : resolutions) {
    if (still_current(kept.made) && prefix == std::string_view(kept.prefix, kept.prefix_length)) {
      return &kept;
    }
  }
  return nullptr;
}

void keep_resolution(std::string_view prefix, const HostPath& host) {
  if (prefix.size() > sizeof(Resolution::prefix)) return;
  Resolution& kept = resolutions[next_resolution];
  next_resolution = (next_resolution + 1) % kept_resolutions;
  kept.made = index_token();
  kept.prefix_length = prefix.copy(kept.prefix, sizeof kept.prefix);
  copy_path(kept.host, host);
}

// True when the path's directory part has the components of the running
// search's directory, without regard to ASCII case.
bool names_searched_directory(const DosPath& path) {
  if (!still_current(searched.made) || path.drive != searched_drive ||
      path.rooted != searched_rooted ||
      compare_folded(path.share, {searched_share, searched_share_length}) != 0) {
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

// What the whole path names; `from_index` as for lookup_component, false
// also when no lookup was made.
DosError resolve_entry(const DosPath& path, HostPath& out, EntryInfo& info, bool& from_index) {
  from_index = false;
  const DosError error = resolve_directory(path, out);
  if (error != DosError::none) return error;
  if (has_wildcards(path.name)) return DosError::file_not_found;
  if (path.name.empty() || is_dot_name(path.name)) {
    info = {attr_directory, {}, 0, false};
    return path.name.empty() || append_component(out, path.name) ? DosError::none
                                                                 : DosError::path_not_found;
  }
  return lookup_component(out, path.name, info, from_index);
}

bool is_kept_entry(std::string_view text) {
  return still_current(kept_entry.made) &&
         text == std::string_view(kept_entry.text, kept_entry.length);
}

void keep_entry(std::string_view text, const HostPath& host, const EntryInfo& info) {
  if (text.size() > sizeof kept_entry.text) return;
  kept_entry.made = index_token();
  kept_entry.length = text.copy(kept_entry.text, sizeof kept_entry.text);
  copy_path(kept_entry.host, host);
  kept_entry.info = info;
}

}  // namespace

void reset_resolutions() {
  for (Resolution& kept : resolutions) kept.made = {};
  next_resolution = 0;
  kept_entry.made = {};
  searched.made = {};
}

DosError split_dos_path(const char* text, DosPath& out) {
  const std::string_view whole(text);
  std::size_t start = 0;
  out.drive = host::current_drive();
  out.share = whole.substr(0, host::share_length(whole));
  if (!out.share.empty()) {
    out.drive = 0;
    start = out.share.size();
  } else if (whole.size() >= 2 && whole[1] == ':' && ascii_upper(whole[0]) >= 'A' &&
             ascii_upper(whole[0]) <= 'Z') {
    out.drive = ascii_upper(whole[0]);
    if (!host::drive_exists(out.drive)) return DosError::path_not_found;
    start = 2;
  }
  std::size_t name_start = whole.size();
  while (name_start > start && !is_path_separator(whole[name_start - 1])) --name_start;
  // A share's path starts at its root.
  out.start = start;
  out.rooted = !out.share.empty() || (start < whole.size() && is_path_separator(whole[start]));
  out.prefix = whole.substr(0, name_start);
  out.directory =
      name_start > start ? whole.substr(start, name_start - 1 - start) : std::string_view();
  out.name = whole.substr(name_start);
  return DosError::none;
}

void keep_searched_directory(const DosPath& pattern, const HostPath& host) {
  searched.made = {};
  if (pattern.directory.size() > sizeof searched.prefix ||
      pattern.share.size() > sizeof searched_share) {
    return;
  }
  searched.made = generation_token();
  searched_drive = pattern.drive;
  searched_share_length = pattern.share.copy(searched_share, sizeof searched_share);
  searched_rooted = pattern.rooted;
  searched.prefix_length = pattern.directory.copy(searched.prefix, sizeof searched.prefix);
  copy_path(searched.host, host);
}

namespace {

// Where the path starts on the host: its share's root, its drive's root, or
// its drive's current directory.
DosError start_of(const DosPath& path, HostPath& out) {
  if (path.share.empty()) return host::path_start(path.drive, path.rooted, out);
  if (path.share.size() >= sizeof out.text) return DosError::path_not_found;
  out.length = path.share.copy(out.text, sizeof out.text - 1);
  out.text[out.length] = '\0';
  return DosError::none;
}

}  // namespace

DosError resolve_directory(const DosPath& path, HostPath& out) {
  if (path.directory.empty()) return start_of(path, out);
  if (names_searched_directory(path)) {
    copy_path(out, searched.host);
    return DosError::none;
  }
  if (const Resolution* kept = kept_resolution(path.prefix)) {
    copy_path(out, kept->host);
    return DosError::none;
  }
  DosError error = start_of(path, out);
  if (error != DosError::none) return error;
  std::string_view rest = path.directory;
  for (std::string_view name = next_component(rest); !name.empty(); name = next_component(rest)) {
    error = enter_directory(out, name);
    if (error != DosError::none) return error;
  }
  keep_resolution(path.prefix, out);
  return DosError::none;
}

DosError resolve_path(const char* text, HostPath& out, EntryInfo& info) {
  const std::string_view whole(text);
  if (is_kept_entry(whole)) {
    copy_path(out, kept_entry.host);
    info = kept_entry.info;
    return DosError::none;
  }
  DosPath path{};
  bool from_index = false;
  DosError error = split_dos_path(text, path);
  if (error == DosError::none) error = resolve_entry(path, out, info, from_index);
  if (error == DosError::none && from_index) keep_entry(whole, out, info);
  return error;
}

DosError write_dos_names(const char* text, std::size_t end, std::string_view marks,
                         std::span<char> out) {
  DosPath path{};
  DosError error = split_dos_path(text, path);
  HostPath directory;
  if (error == DosError::none) error = start_of(path, directory);
  if (error != DosError::none) return error;
  const std::string_view whole(text);
  std::size_t written = 0;
  const auto put = [&](std::string_view piece) {
    if (written + piece.size() >= out.size()) return false;
    written += piece.copy(out.data() + written, piece.size());
    return true;
  };
  if (!put(whole.substr(0, path.start))) return DosError::path_not_found;
  std::string_view rest = whole.substr(path.start, end - path.start);
  while (!rest.empty()) {
    std::size_t separators = 0;
    while (separators < rest.size() && is_path_separator(rest[separators])) ++separators;
    if (!put(rest.substr(0, separators))) return DosError::path_not_found;
    const std::string_view name = next_component(rest);
    if (name.empty()) break;
    DosName dos_name{};
    const bool names_an_entry = rest.empty() && end == whole.size();
    error = names_an_entry ? enter_entry(directory, name, &dos_name)
                           : enter_directory(directory, name, &dos_name);
    if (error != DosError::none) return error;
    const bool rename =
        name.find_first_of(marks) != std::string_view::npos && dos_name.text[0] != '\0';
    if (!put(rename ? std::string_view(dos_name.text) : name)) return DosError::path_not_found;
  }
  if (!put(whole.substr(end))) return DosError::path_not_found;
  out[written] = '\0';
  return DosError::none;
}

}  // namespace platform
