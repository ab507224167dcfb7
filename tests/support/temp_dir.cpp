/*
 * Makes a fresh directory with mkdtemp, fills it on request and removes it in two walks: the first
 * restores access to directories, the second deletes from the bottom up. The free functions
 * prepare single host files or ask what the machine allows. Most failures are reported as test
 * failures, and the calling code runs on.
 */
#include "support/temp_dir.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "gtest/gtest.h"
#include "support/dos_paths.h"

namespace test_support {
namespace {

// Returns 0 even when the removal fails, because another value would stop the walk and leave the
// remaining entries.
int remove_entry(const char* path, const struct stat* /*info*/, int /*flag*/, struct FTW* /*ftw*/) {
  // Entries a test made unreadable must still go.
  chmod(path, 0700);
  remove(path);
  return 0;
}

// Makes each part that a '/' follows: "/tmp/a/b" gives /tmp and /tmp/a, not b. mkdir fails on
// those that exist, which is ignored.
void make_parents(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0755);
  }
}

// Makes every directory on the way writable and searchable again, so that the
// depth-first removal can enter them.
int open_up(const char* path, const struct stat* info, int flag, struct FTW* /*ftw*/) {
  if (flag == FTW_D || flag == FTW_DNR) {
    chmod(path, (info->st_mode & 07777) | 0700);
  }
  return 0;
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp writes the unique name over the X's, so it needs a writable buffer. An unset or empty
  // TMPDIR means /tmp.
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tomescan-test-XXXXXX";
  char* made = mkdtemp(pattern.data());
  if (made == nullptr) {
    ADD_FAILURE() << "mkdtemp failed: " << std::strerror(errno);
    // path_ stays empty, which tells the destructor that there is nothing to remove.
    return;
  }
  path_ = made;
  // Other users (an unprivileged child) may need to enter it.
  chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() {
  if (path_.empty()) {
    return;
  }
  // FTW_PHYS keeps both walks from following symbolic links out of the tree. FTW_DEPTH visits a
  // directory after its contents, since only an empty one can be removed.
  nftw(path_.c_str(), open_up, 16, FTW_PHYS);
  nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TempDir::operator/(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

void TempDir::write_file(std::string_view relative, std::string_view bytes) const {
  const std::string full = *this / relative;
  make_parents(full);
  write_host_file(full, bytes);
}

void TempDir::make_dir(std::string_view relative) const {
  const std::string full = *this / relative;
  // The added '/' makes the last part count as a parent, so it is created too.
  make_parents(full + "/");
}

void write_host_file(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    ADD_FAILURE() << "cannot create " << path << ": " << std::strerror(errno);
    return;
  }
  std::size_t done = 0;
  // write may take only part of the bytes, so it is repeated from where it stopped.
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ADD_FAILURE() << "cannot write " << path << ": " << std::strerror(errno);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

void set_mtime(const std::string& path, int year, int month, int day, int hour, int minute,
               int second) {
  struct tm broken {};
  // struct tm counts years from 1900 and months from 0: March 1994 is 94 and 2. With tm_isdst at
  // -1, mktime works out itself whether summer time applied.
  broken.tm_year = year - 1900;
  broken.tm_mon = month - 1;
  broken.tm_mday = day;
  broken.tm_hour = hour;
  broken.tm_min = minute;
  broken.tm_sec = second;
  broken.tm_isdst = -1;
  const time_t when = mktime(&broken);
  struct timespec times[2];
  times[0].tv_sec = when;
  times[0].tv_nsec = 0;
  // utimensat takes the access time first and the modification time second; both get the same
  // value. For a symbolic link, the link itself is changed.
  times[1] = times[0];
  if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    ADD_FAILURE() << "cannot set the time of " << path << ": " << std::strerror(errno);
  }
}

std::string make_sparse_file(const std::string& path, std::int64_t size) {
  // Without O_TRUNC the existing bytes survive; ftruncate then adds zeros up to `size`, or cuts a
  // longer file.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    ADD_FAILURE() << "cannot open " << path << ": " << std::strerror(errno);
    return "no file";
  }
  std::string reason;
  if (ftruncate(fd, size) != 0) {
    reason = "cannot make " + path + " " + std::to_string(size) +
             " bytes long as a sparse file: " + std::strerror(errno);
  }
  close(fd);
  return reason;
}

std::string lacks_free_inodes(const std::string& dir, std::uint64_t count) {
  // f_favail counts the inodes open to unprivileged users. When statvfs itself fails, the result
  // is empty and the test goes on.
  struct statvfs info {};
  // A file system that counts no inodes (f_files 0) makes them as needed.
  if (statvfs(dir.c_str(), &info) != 0 || info.f_files == 0 || info.f_favail >= count) {
    return {};
  }
  return "the file system of " + dir + " has " + std::to_string(info.f_favail) +
         " free inodes, the test makes " + std::to_string(count) + " files";
}

bool running_as_root() {
  return geteuid() == 0;
}

// Only the drive is put in front: "/tmp/x" becomes "C:/tmp/x", its slashes unchanged.
std::string dos(const std::string& host_path) {
  return "C:" + host_path;
}

}  // namespace test_support
