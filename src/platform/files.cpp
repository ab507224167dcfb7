#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

#include "platform/directory_index.h"
#include "platform/dos_services.h"
#include "platform/library.h"
#include "platform/wildcard.h"

namespace platform {
namespace {

// Opens the regular file that the DOS path names, without blocking and
// without opening anything the index already knows to be something else.
// The descriptor stays non-blocking, which means nothing for a regular file.
FileHandle open_regular(const char* dos_path, struct stat& st) {
  HostPath host;  // 4 KiB, filled by resolve_path: not cleared first
  EntryInfo info{};
  std::uint16_t code =
      dos_path != nullptr ? resolve_path(dos_path, host, info) : dos_file_not_found;
  if (code == dos_ok && (info.attribute & attr_archive) == 0) code = dos_access_denied;
  if (code != dos_ok) {
    note_dos_error(code);
    return no_file;
  }
  // O_NONBLOCK: what was a file when the directory was read may be a FIFO now.
  const int fd = open(host.text, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    note_dos_error(dos_error_from_errno(errno));
    return no_file;
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    note_dos_error(dos_access_denied);
    return no_file;
  }
  return fd;
}

}  // namespace

FileHandle open_file(const char* dos_path) {
  struct stat st {};
  return open_regular(dos_path, st);
}

long read_file(FileHandle file, void* buffer, std::size_t count) {
  if (count > SSIZE_MAX) count = SSIZE_MAX;
  ssize_t got = 0;
  do {
    got = read(file, buffer, count);
  } while (got < 0 && errno == EINTR);
  return static_cast<long>(got);
}

void close_file(FileHandle file) {
  if (file != no_file) close(file);
}

std::int64_t file_size(const char* dos_path) {
  struct stat st {};
  const FileHandle fd = open_regular(dos_path, st);
  if (fd == no_file) return -1;
  if (close(fd) != 0 && errno != EINTR) return -1;
  return static_cast<std::int64_t>(st.st_size);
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
         faccessat(AT_FDCWD, host.text, X_OK, AT_EACCESS) == 0;
}

}  // namespace platform
