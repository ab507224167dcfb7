#include "platform/files.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "platform/ascii.h"
#include "platform/core/core_reset.h"
#include "platform/core/dos_services.h"
#include "platform/core/index_cache.h"
#include "platform/core/path_resolution.h"
#include "platform/core/read_ahead.h"
#include "platform/core/wildcard.h"
#include "platform/dos_services.h"
#include "platform/host/file_system.h"

namespace platform {
namespace {

// Files served from what was read ahead: the listing holds one at a time.
// Their handles are numbered down from below no_file, since a host's handles
// are never negative (a descriptor, a handle from the file system).
constexpr std::size_t served_count = 4;

// The first bytes of a file as read ahead, the host file opened only if a
// read goes past them.
struct ServedFile {
  bool in_use;
  FileHandle host;  // no_file until a read goes past `fetched`
  std::uint64_t offset;
  HostPath path;
  read_ahead::FetchedFile fetched;
};

ServedFile served_files[served_count];

FileHandle served_handle(std::size_t index) {
  return no_file - 1 - static_cast<FileHandle>(index);
}

ServedFile* served_file(FileHandle handle) {
  if (handle >= no_file) return nullptr;
  const auto index = static_cast<std::size_t>(no_file - 1 - handle);
  if (index >= served_count || !served_files[index].in_use) return nullptr;
  return &served_files[index];
}

ServedFile* free_served_file() {
  for (ServedFile& file : served_files) {
    if (!file.in_use) return &file;
  }
  return nullptr;
}

// The host path of the regular file that the DOS path names, refusing what
// the index already knows to be something else.
DosError resolve_regular(const char* dos_path, HostPath& host) {
  if (dos_path == nullptr) return DosError::file_not_found;
  EntryInfo info{};
  const DosError error = resolve_path(dos_path, host, info);
  if (error == DosError::none && !info.regular) return DosError::access_denied;
  return error;
}

// Opens the host file; an open that failed for lack of descriptors or
// memory is made again once what the listing can do without is given back.
DosError open_host_file(const HostPath& path, FileHandle& file, std::uint64_t& size) {
  DosError error = host::open_file(path.text, file, size);
  while (give_back_room(error)) error = host::open_file(path.text, file, size);
  return error;
}

// Whether the host file just opened reads, up to the offset, as the bytes
// read ahead, and has their file's size: the rest of it then belongs with
// what was given. It is left at the offset. A file that reads otherwise has
// been replaced under the reader: a read fault, as a changed disk gives.
DosError reads_as_fetched(const ServedFile& file, std::uint64_t size) {
  if (size != file.fetched.size) return DosError::read_fault;
  unsigned char again[read_ahead::fetched_size];
  const auto offset = static_cast<std::size_t>(file.offset);  // within the bytes read ahead
  for (std::size_t at = 0; at < offset;) {
    std::size_t got = 0;
    const DosError error = host::read_file(file.host, again, offset - at, got);
    if (error != DosError::none) return error;
    if (got == 0 || std::memcmp(again, file.fetched.bytes + at, got) != 0) {
      return DosError::read_fault;
    }
    at += got;
  }
  return DosError::none;
}

// A read that goes past the bytes read ahead: the host file takes over at
// the same offset, only while the path still names the file they came from.
DosError continue_on_host(ServedFile& file) {
  std::uint64_t size = 0;
  DosError error = open_host_file(file.path, file.host, size);
  if (error != DosError::none) {
    file.host = no_file;
    return error;
  }
  error = reads_as_fetched(file, size);
  if (error != DosError::none) {
    host::close_file(file.host);
    file.host = no_file;
  }
  return error;
}

DosError read_served(ServedFile& file, void* buffer, std::size_t count, std::size_t& got) {
  if (file.host != no_file) return host::read_file(file.host, buffer, count, got);
  const auto fetched = static_cast<std::uint64_t>(file.fetched.got);
  const std::uint64_t left = fetched - std::min(file.offset, fetched);
  // Fewer bytes than were asked for mean the end of the file was reached.
  const bool whole_file = fetched < read_ahead::fetched_size;
  if (count > left && !whole_file) {
    const DosError error = continue_on_host(file);
    if (error != DosError::none) return error;
    return host::read_file(file.host, buffer, count, got);
  }
  got = count < left ? count : static_cast<std::size_t>(left);
  std::memcpy(buffer, file.fetched.bytes + file.offset, got);
  file.offset += got;
  return DosError::none;
}

DosError read_any(FileHandle file, void* buffer, std::size_t count, std::size_t& got) {
  if (ServedFile* served = served_file(file)) return read_served(*served, buffer, count, got);
  if (file < 0) return DosError::invalid_handle;
  return host::read_file(file, buffer, count, got);
}

// Copies the text into out with a zero byte; false, with out empty, when it
// does not fit.
bool copy_text(std::string_view text, std::span<char> out) {
  if (out.empty()) return false;
  if (text.size() >= out.size()) {
    out[0] = '\0';
    return false;
  }
  out[text.copy(out.data(), text.size())] = '\0';
  return true;
}

// The host path of what the DOS path names, and where in it the path as the
// user writes it starts: after the current directory when the DOS path
// starts there (on a host whose relative paths are resolved from an
// absolute start; a POSIX host's start "." is never written).
bool written_host_path(const char* dos_path, HostPath& host, std::size_t& start) {
  EntryInfo info{};
  DosPath path{};
  start = 0;
  if (dos_path == nullptr || split_dos_path(dos_path, path) != DosError::none ||
      resolve_path(dos_path, host, info) != DosError::none) {
    return false;
  }
  HostPath current;
  if (path.rooted || path.drive != host::current_drive() ||
      host::path_start(path.drive, false, current) != DosError::none) {
    return true;
  }
  const std::string_view whole(host.text, host.length);
  const std::string_view base(current.text, current.length);
  if (base.empty() || base.size() >= whole.size() || !whole.starts_with(base)) return true;
  if (base.back() == host::path_separator) {
    start = base.size();
  } else if (whole[base.size()] == host::path_separator) {
    start = base.size() + 1;
  }
  return true;
}

}  // namespace

FileHandle open_file(const char* dos_path) {
  HostPath host;  // 4 KiB, filled by resolve_path: not cleared first
  DosError error = resolve_regular(dos_path, host);
  ServedFile* served = error == DosError::none ? free_served_file() : nullptr;
  if (served != nullptr && read_ahead::fetched_file(host, true, served->fetched)) {
    served->in_use = true;
    served->host = no_file;
    served->offset = 0;
    served->path = host;
    return served_handle(static_cast<std::size_t>(served - served_files));
  }
  FileHandle file = no_file;
  std::uint64_t size = 0;
  if (error == DosError::none) error = open_host_file(host, file, size);
  if (error != DosError::none) {
    note_dos_error(error);
    return no_file;
  }
  return file;
}

long read_file(FileHandle file, void* buffer, std::size_t count) {
  std::size_t got = 0;
  const DosError error = read_any(file, buffer, count, got);
  if (error != DosError::none) {
    note_dos_error(error);
    return -1;
  }
  return static_cast<long>(got);
}

void close_file(FileHandle file) {
  if (ServedFile* served = served_file(file)) {
    if (served->host != no_file) host::close_file(served->host);
    served->in_use = false;
    return;
  }
  if (file >= 0) host::close_file(file);
}

std::int64_t file_size(const char* dos_path) {
  HostPath host;  // 4 KiB, filled by resolve_path: not cleared first
  DosError error = resolve_regular(dos_path, host);
  read_ahead::FetchedFile fetched;
  if (error == DosError::none && read_ahead::fetched_file(host, false, fetched)) {
    return static_cast<std::int64_t>(fetched.size);
  }
  FileHandle file = no_file;
  std::uint64_t size = 0;
  if (error == DosError::none) error = open_host_file(host, file, size);
  if (error == DosError::none) error = host::close_file(file);
  if (error != DosError::none) {
    note_dos_error(error);
    return -1;
  }
  return static_cast<std::int64_t>(size);
}

void reset_served_files() {
  for (ServedFile& file : served_files) {
    if (file.in_use && file.host != no_file) host::close_file(file.host);
    file.in_use = false;
    file.host = no_file;
  }
}

bool is_directory(const char* text) {
  return directory_status(text) == dos_ok;
}

std::uint16_t directory_status(const char* text) {
  if (text == nullptr) return dos_path_not_found;
  while (*text == ' ') ++text;
  const std::size_t length = std::strcspn(text, " ");
  char cut[path_max];
  if (length == 0 || length >= sizeof cut || has_wildcards(std::string_view(text, length))) {
    return dos_path_not_found;
  }
  std::memcpy(cut, text, length);
  cut[length] = '\0';
  HostPath host;
  EntryInfo info{};
  if (resolve_path(cut, host, info) != DosError::none || (info.attribute & attr_directory) == 0) {
    return dos_path_not_found;
  }
  return host::may_enter(host.text) ? dos_ok : dos_access_denied;
}

namespace {

// A directory as the host knows it, whatever path reached it.
struct DirectoryIdentity {
  std::uint64_t volume;
  std::uint64_t node;
};

bool operator==(const DirectoryIdentity& a, const DirectoryIdentity& b) {
  return a.volume == b.volume && a.node == b.node;
}

struct IdentityHash {
  std::size_t operator()(const DirectoryIdentity& identity) const {
    return static_cast<std::size_t>(identity.node * 0x9E3779B97F4A7C15U ^ identity.volume);
  }
};

// One entry per directory of the tree being walked, not per file.
std::unordered_set<DirectoryIdentity, IdentityHash> entered_directories;

}  // namespace

void forget_entered_directories() {
  entered_directories.clear();
}

bool enter_directory_once(const char* pattern) {
  DosPath path{};
  HostPath host;
  if (pattern == nullptr || split_dos_path(pattern, path) != DosError::none ||
      resolve_directory(path, host) != DosError::none) {
    return true;
  }
  const std::optional<host::ChangeStamp> stamp = host::directory_stamp(host.text);
  if (!stamp) return true;
  return entered_directories.insert({stamp->volume, stamp->node}).second;
}

bool names_path_from_root(const char* text) {
  if (!host::paths_start_at_root_slash || text == nullptr || text[0] != '/') return false;
  const std::string_view whole(text);
  // Another "/" makes a path whether or not it exists: /cdrom/GUIDES with no
  // CD mounted is a missing directory, not /C. So does a text longer than
  // any host path, which is then refused as too long.
  if (whole.find('/', 1) != std::string_view::npos || whole.size() >= path_max) return true;
  // "/usr" when it names an entry, found as any path is: /SRV names /srv.
  HostPath host;
  EntryInfo info{};
  return resolve_path(text, host, info) == DosError::none;
}

bool with_dos_names(const char* text, std::string_view marks, std::span<char> out) {
  if (text == nullptr) return false;
  const std::string_view whole(text);
  if (whole.find_first_of(marks) == std::string_view::npos) return false;
  DosPath path{};
  if (split_dos_path(text, path) != DosError::none) return false;
  // The whole text as a directory or a file, else its directory part.
  if (write_dos_names(text, whole.size(), marks, out) != DosError::none &&
      (path.directory.empty() ||
       write_dos_names(text, path.prefix.size(), marks, out) != DosError::none)) {
    return false;
  }
  return whole != out.data();
}

bool host_name(const char* dos_path, std::span<char> out) {
  HostPath host;
  std::size_t start = 0;
  if (!written_host_path(dos_path, host, start)) {
    copy_text({}, out);
    return false;
  }
  const std::string_view whole(host.text + start, host.length - start);
  const std::size_t separator = whole.rfind(host::path_separator);
  return copy_text(separator == std::string_view::npos ? whole : whole.substr(separator + 1), out);
}

bool host_path(const char* dos_path, std::span<char> out) {
  HostPath host;
  std::size_t start = 0;
  if (!written_host_path(dos_path, host, start)) {
    copy_text({}, out);
    return false;
  }
  return copy_text(std::string_view(host.text + start, host.length - start), out);
}

}  // namespace platform
