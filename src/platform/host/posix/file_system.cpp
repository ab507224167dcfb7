// The host seam's drive, directory and file operations on a POSIX host: one
// drive, C:, whose root is "/".

#include "platform/host/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <optional>

#include "platform/ascii.h"
#include "platform/dos_services.h"

namespace platform::host {
namespace {

static_assert(path_max == PATH_MAX);

constexpr char only_drive = 'C';
constexpr std::int64_t ns_per_second = 1'000'000'000;

// The one map from a failed call's errno to the DOS error.
DosError dos_error_from_errno(int error) {
  switch (error) {
    case ENOENT:
      return DosError::file_not_found;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosError::path_not_found;
    case EACCES:
    case EPERM:
    // What opens as no regular file (a socket, a device without its driver)
    // is a file that cannot be opened.
    case ENXIO:
    case ENODEV:
      return DosError::access_denied;
    case EMFILE:
    case ENFILE:
      return DosError::too_many_open_files;
    case ENOMEM:
      return DosError::insufficient_memory;
    case EBADF:
      return DosError::invalid_handle;
    case EIO:
      return DosError::read_fault;
    default:
      return DosError::general_failure;
  }
}

DIR* dir_of(const Directory& directory) {
  return static_cast<DIR*>(directory.state);
}

std::int64_t nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * ns_per_second + t.tv_nsec;
}

ChangeStamp stamp_of(const struct stat& st) {
  return {st.st_dev, st.st_ino, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

// A name that starts with a dot is hidden, as a host listing hides it.
// A directory entry's type, where the file system gives one: a link may lead
// to a directory, and an unknown type may be one.
EntryType entry_type(unsigned char type) {
  if (type == DT_DIR) return EntryType::directory;
  const bool other =
      type == DT_REG || type == DT_FIFO || type == DT_CHR || type == DT_BLK || type == DT_SOCK;
  return other ? EntryType::other : EntryType::unknown;
}

bool is_hidden_name(std::string_view name) {
  return !name.empty() && name[0] == '.' && !is_dot_name(name);
}

DosStamp dos_stamp_of(const timespec& mtime) {
  const time_t seconds = mtime.tv_sec;
  struct tm local {};
  if (localtime_r(&seconds, &local) == nullptr) {
    // Beyond what the host calendar holds: clamped like any time out of range.
    return seconds < 0 ? pack_dos_stamp(dos_epoch_year - 1, 1, 1, 0, 0, 0)
                       : pack_dos_stamp(dos_last_year + 1, 1, 1, 0, 0, 0);
  }
  const int year = std::min(local.tm_year, dos_last_year + 1 - 1900) + 1900;
  return pack_dos_stamp(year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                        local.tm_sec);
}

std::uint8_t attribute_of(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return attr_directory;
  if (!S_ISREG(st.st_mode)) return attr_system;
  return (st.st_mode & S_IWUSR) == 0 ? attr_archive | attr_read_only : attr_archive;
}

// Stats the entry, following links. A link that leads nowhere (broken,
// looping) shows as itself, a system entry. False when the entry cannot be
// examined at all (errno tells why).
bool stat_entry(int directory_fd, const char* name, bool hidden, EntryInfo& info) {
  struct stat st {};
  if (fstatat(directory_fd, name, &st, 0) == 0) {
    info.attribute = attribute_of(st);
    info.regular = S_ISREG(st.st_mode);
    info.size = info.regular ? static_cast<std::uint64_t>(st.st_size) : 0;
  } else if (fstatat(directory_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    info.attribute = attr_system;
    info.regular = false;
    info.size = 0;
  } else {
    return false;
  }
  info.stamp = dos_stamp_of(st.st_mtim);
  if (hidden) info.attribute |= attr_hidden;
  return true;
}

bool is_root(int directory_fd, const struct stat& st) {
  struct stat parent {};
  return fstatat(directory_fd, "..", &parent, 0) == 0 && parent.st_dev == st.st_dev &&
         parent.st_ino == st.st_ino;
}

}  // namespace

char current_drive() {
  return only_drive;
}

bool drive_exists(char drive) {
  return drive == only_drive;
}

std::size_t share_length(std::string_view /*dos_path*/) {
  // "//server/share" is "/server/share": separators in a row count as one.
  return 0;
}

DosError path_start(char drive, bool rooted, HostPath& out) {
  if (!drive_exists(drive)) return DosError::path_not_found;
  const std::string_view start = rooted ? "/" : ".";
  out.length = start.copy(out.text, sizeof out.text - 1);
  out.text[out.length] = '\0';
  return DosError::none;
}

DosError open_directory(const char* path, Directory& out, DirectoryFacts& facts) {
  DIR* dir = opendir(path);
  if (dir == nullptr) {
    const DosError error = dos_error_from_errno(errno);
    // A directory that is not there is a path that is not found.
    return error == DosError::file_not_found ? DosError::path_not_found : error;
  }
  struct stat st {};
  if (fstat(dirfd(dir), &st) != 0) {
    const DosError error = dos_error_from_errno(errno);
    closedir(dir);
    return error;
  }
  facts.stamp = stamp_of(st);
  facts.is_root = is_root(dirfd(dir), st);
  out.state = dir;
  return DosError::none;
}

DosError next_entry(Directory& directory, HostEntry& out) {
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir_of(directory));
    if (entry == nullptr) {
      return errno == 0 ? DosError::no_more_files : dos_error_from_errno(errno);
    }
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    out.name = name;
    out.short_name = {};
    out.has_info = false;
    out.type = entry_type(entry->d_type);
    return DosError::none;
  }
}

DosError entry_info(const Directory& directory, const char* name, EntryInfo& out) {
  if (stat_entry(dirfd(dir_of(directory)), name, is_hidden_name(name), out)) return DosError::none;
  return dos_error_from_errno(errno);
}

void close_directory(Directory& directory) {
  if (directory.state != nullptr) closedir(dir_of(directory));
  directory.state = nullptr;
}

std::optional<ChangeStamp> directory_stamp(const char* path) {
  struct stat st {};
  if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return stamp_of(st);
}

DosError path_info(const char* path, EntryInfo& out) {
  const std::string_view whole(path);
  const std::size_t slash = whole.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? whole : whole.substr(slash + 1);
  if (stat_entry(AT_FDCWD, path, is_hidden_name(name), out)) return DosError::none;
  return dos_error_from_errno(errno);
}

DosError path_info_by_host_rule(const char* /*path*/, EntryInfo& /*out*/) {
  // Names are found by their bytes: the index's own rules are the only ones.
  return DosError::file_not_found;
}

bool may_enter(const char* path) {
  return faccessat(AT_FDCWD, path, X_OK, AT_EACCESS) == 0;
}

std::int64_t now_ns() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return nanoseconds(now);
}

DosError open_file(const char* path, FileHandle& out, std::uint64_t& size) {
  // O_NONBLOCK: what was a file when the directory was read may be a FIFO
  // now. The descriptor stays non-blocking, which means nothing for a
  // regular file.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return dos_error_from_errno(errno);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return DosError::access_denied;
  }
  out = fd;
  size = static_cast<std::uint64_t>(st.st_size);
  return DosError::none;
}

DosError read_file(FileHandle file, void* buffer, std::size_t count, std::size_t& got) {
  if (count > SSIZE_MAX) count = SSIZE_MAX;
  ssize_t read_now = 0;
  do {
    read_now = read(static_cast<int>(file), buffer, count);
  } while (read_now < 0 && errno == EINTR);
  if (read_now < 0) return dos_error_from_errno(errno);
  got = static_cast<std::size_t>(read_now);
  return DosError::none;
}

DosError close_file(FileHandle file) {
  if (close(static_cast<int>(file)) == 0 || errno == EINTR) return DosError::none;
  return dos_error_from_errno(errno);
}

}  // namespace platform::host
