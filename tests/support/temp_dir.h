#pragma once

// A real temporary directory for a test, removed with everything in it.

#include <cstdint>
#include <string>
#include <string_view>

namespace test_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Absolute host path, without a trailing '/'.
  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string operator/(std::string_view relative) const;

  // Creates a file (and its parent directories) with the given bytes.
  void write_file(std::string_view relative, std::string_view bytes) const;
  void make_dir(std::string_view relative) const;

 private:
  std::string path_;
};

// Writes a file with the given bytes at an absolute host path.
void write_host_file(const std::string& path, std::string_view bytes);

// Sets the modification time of a host path (local time).
void set_mtime(const std::string& path, int year, int month, int day, int hour, int minute,
               int second);

// What a test needs of the machine, and why the machine cannot give it: each
// returns the reason for GTEST_SKIP, or an empty text when the test can go on.
//
// Makes the file at `path` (created when missing, its bytes kept) `size`
// bytes long without writing the rest: a sparse file, where the file system
// has them.
std::string make_sparse_file(const std::string& path, std::int64_t size);
// Whether the file system of `dir` has room for `count` more files.
std::string lacks_free_inodes(const std::string& dir, std::uint64_t count);

// True when the process runs as root (permission checks do not refuse it).
bool running_as_root();

}  // namespace test_support
