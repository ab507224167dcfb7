/*
 * Turns DOS paths into open handles, sizes and a directory test. Opening and sizing share
 * open_regular, which resolves the name before it asks the host to open anything and notes the
 * code of a failure in one place.
 */
#include "platform/files.h"

#include <cstring>
#include <string_view>

#include "platform/dos_services.h"
#include "platform/host/host.h"
#include "platform/path_resolution.h"
#include "platform/wildcard.h"

namespace platform {
namespace {

// Opens the regular file that the DOS path names, without blocking and
// without opening anything the index already knows to be something else.
FileHandle open_regular(const char* dos_path, std::uint64_t& size) {
  HostPath host;  // 4 KiB, filled by resolve_path: not cleared first
  EntryInfo info{};
  std::uint16_t code =
      dos_path != nullptr ? resolve_path(dos_path, host, info) : dos_file_not_found;
  if (code == dos_ok && (info.attribute & attr_archive) == 0) code = dos_access_denied;
  FileHandle file = no_file;
  // The local variable does not hide the namespace: a name before :: is never looked up as a
  // variable.
  if (code == dos_ok) code = host::open_file(host.text, file, size);
  if (code != dos_ok) {
    note_dos_error(code);
    return no_file;
  }
  return file;
}

}  // namespace

FileHandle open_file(const char* dos_path) {
  std::uint64_t size = 0;
  return open_regular(dos_path, size);
}

long read_file(FileHandle file, void* buffer, std::size_t count) {
  return host::read_file(file, buffer, count);
}

void close_file(FileHandle file) {
  if (file != no_file) host::close_file(file);
}

// The size comes with the open, so -1 marks a failure and 0 an empty file.
std::int64_t file_size(const char* dos_path) {
  std::uint64_t size = 0;
  const FileHandle file = open_regular(dos_path, size);
  if (file == no_file || !host::close_file(file)) return -1;
  return static_cast<std::int64_t>(size);
}

bool is_directory(const char* text) {
  if (text == nullptr) return false;
  while (*text == ' ') ++text;
  // The first space after the name ends it: "  C:\TMP X" is tested as C:\TMP, 6 characters.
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

}  // namespace platform
