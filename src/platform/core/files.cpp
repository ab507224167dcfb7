#include "platform/files.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/ascii.h"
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
std::uint16_t resolve_regular(const char* dos_path, HostPath& host) {
  EntryInfo info{};
  std::uint16_t code =
      dos_path != nullptr ? resolve_path(dos_path, host, info) : dos_file_not_found;
  if (code == dos_ok && !info.regular) code = dos_access_denied;
  return code;
}

// One host read as the files' read answers it: the bytes read, or -1.
long host_read(FileHandle file, void* buffer, std::size_t count) {
  std::size_t got = 0;
  if (host::read_file(file, buffer, count, got) != DosError::none) return -1;
  return static_cast<long>(got);
}

// Opens the host file; an open that failed for lack of descriptors or
// memory is made again once what the listing can do without is given back.
DosError open_host_file(const HostPath& path, FileHandle& file, std::uint64_t& size) {
  DosError error = host::open_file(path.text, file, size);
  while (give_back_room(dos_code(error))) error = host::open_file(path.text, file, size);
  return error;
}

// True when the host file just opened reads, up to the offset, as the bytes
// read ahead, and has their file's size: the rest of it then belongs with
// what was given. It is left at the offset.
bool reads_as_fetched(const ServedFile& file, std::uint64_t size) {
  if (size != file.fetched.size) return false;
  unsigned char again[read_ahead::fetched_size];
  const auto offset = static_cast<std::size_t>(file.offset);  // within the bytes read ahead
  for (std::size_t at = 0; at < offset;) {
    const long got = host_read(file.host, again, offset - at);
    if (got <= 0 ||
        std::memcmp(again, file.fetched.bytes + at, static_cast<std::size_t>(got)) != 0) {
      return false;
    }
    at += static_cast<std::size_t>(got);
  }
  return true;
}

// A read that goes past the bytes read ahead: the host file takes over at
// the same offset, only while the path still names the file they came from.
bool continue_on_host(ServedFile& file) {
  std::uint64_t size = 0;
  if (open_host_file(file.path, file.host, size) != DosError::none) {
    file.host = no_file;
    return false;
  }
  if (!reads_as_fetched(file, size)) {
    host::close_file(file.host);
    file.host = no_file;
    return false;
  }
  return true;
}

long read_served(ServedFile& file, void* buffer, std::size_t count) {
  if (file.host != no_file) return host_read(file.host, buffer, count);
  const auto got = static_cast<std::uint64_t>(file.fetched.got);
  const std::uint64_t left = got - std::min(file.offset, got);
  // Fewer bytes than were asked for mean the end of the file was reached.
  const bool whole_file = got < read_ahead::fetched_size;
  if (count > left && !whole_file) {
    if (!continue_on_host(file)) return -1;
    return host_read(file.host, buffer, count);
  }
  const std::size_t given = count < left ? count : static_cast<std::size_t>(left);
  std::memcpy(buffer, file.fetched.bytes + file.offset, given);
  file.offset += given;
  return static_cast<long>(given);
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
  if (dos_path == nullptr || split_dos_path(dos_path, path) != dos_ok ||
      resolve_path(dos_path, host, info) != dos_ok) {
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
  std::uint16_t code = resolve_regular(dos_path, host);
  ServedFile* served = code == dos_ok ? free_served_file() : nullptr;
  if (served != nullptr && read_ahead::fetched_file(host, true, served->fetched)) {
    served->in_use = true;
    served->host = no_file;
    served->offset = 0;
    served->path = host;
    return served_handle(static_cast<std::size_t>(served - served_files));
  }
  FileHandle file = no_file;
  std::uint64_t size = 0;
  if (code == dos_ok) code = dos_code(open_host_file(host, file, size));
  if (code != dos_ok) {
    note_dos_error(code);
    return no_file;
  }
  return file;
}

long read_file(FileHandle file, void* buffer, std::size_t count) {
  if (ServedFile* served = served_file(file)) return read_served(*served, buffer, count);
  if (file < 0) return -1;
  return host_read(file, buffer, count);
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
  std::uint16_t code = resolve_regular(dos_path, host);
  read_ahead::FetchedFile fetched;
  if (code == dos_ok && read_ahead::fetched_file(host, false, fetched)) {
    return static_cast<std::int64_t>(fetched.size);
  }
  FileHandle file = no_file;
  std::uint64_t size = 0;
  if (code == dos_ok) code = dos_code(open_host_file(host, file, size));
  if (code != dos_ok) {
    note_dos_error(code);
    return -1;
  }
  if (host::close_file(file) != DosError::none) return -1;
  return static_cast<std::int64_t>(size);
}

bool is_directory(const char* text) {
  if (text == nullptr) return false;
  while (*text == ' ') ++text;
  const std::size_t length = std::strcspn(text, " ");
  char cut[path_max];
  if (length == 0 || length >= sizeof cut || has_wildcards(std::string_view(text, length))) {
    return false;
  }
  std::memcpy(cut, text, length);
  cut[length] = '\0';
  HostPath host;
  EntryInfo info{};
  return resolve_path(cut, host, info) == dos_ok && (info.attribute & attr_directory) != 0 &&
         host::may_enter(host.text);
}

bool names_path_from_root(const char* text) {
  if (!host::paths_start_at_root_slash || text == nullptr || text[0] != '/') return false;
  const std::string_view whole(text);
  if (whole.size() >= path_max) return false;
  EntryInfo info{};
  if (host::path_info(text, info) == DosError::none) return true;
  std::size_t end = whole.find_last_of("/\\");
  while (end > 0 && is_path_separator(whole[end - 1])) --end;
  if (end == 0) return false;  // the root itself is no directory below it
  char directory[path_max];
  directory[whole.copy(directory, end)] = '\0';
  return host::path_info(directory, info) == DosError::none &&
         (info.attribute & attr_directory) != 0;
}

bool with_dos_names(const char* text, std::string_view marks, std::span<char> out) {
  if (text == nullptr) return false;
  const std::string_view whole(text);
  if (whole.find_first_of(marks) == std::string_view::npos) return false;
  DosPath path{};
  if (split_dos_path(text, path) != dos_ok) return false;
  // The whole text as a directory or a file, else its directory part.
  if (write_dos_names(text, whole.size(), marks, out) != dos_ok &&
      (path.directory.empty() || write_dos_names(text, path.prefix.size(), marks, out) != dos_ok)) {
    return false;
  }
  return whole != out.data();
}

bool names_are_utf8() {
  return true;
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
