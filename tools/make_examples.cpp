// Writes the example files into a directory and gives each its fixed
// modification time: make_examples <directory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "example_files.h"

namespace {

// Creates or truncates the file, writes all its bytes, then stamps it. The time is set last, since
// writing would change it again.
bool write_example(const std::string& directory, const examples::ExampleFile& file) {
  const std::string path = directory + "/" + file.name;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "make_examples: cannot create %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return false;
  }
  const ssize_t written = write(fd, file.bytes.data(), file.bytes.size());
  const bool closed = close(fd) == 0;
  // A short write counts as a failure, and so does an error reported only by close.
  if (written != static_cast<ssize_t>(file.bytes.size()) || !closed) {
    std::fprintf(stderr, "make_examples: cannot write %s\n", path.c_str());
    return false;
  }
  struct timespec times[2];
  times[0].tv_sec = file.modified;
  times[0].tv_nsec = 0;
  // The first entry is the access time and the second the modification time; both get the same
  // value.
  times[1] = times[0];
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    std::fprintf(stderr, "make_examples: cannot set the time of %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_examples <directory>\n");
    return 2;
  }
  const std::string directory = argv[1];
  bool ok = true;
  for (const examples::ExampleFile& file : examples::example_files()) {
    // The call stands left of && so that later files are still written after one fails.
    ok = write_example(directory, file) && ok;
  }
  // Status 1 means at least one file failed; 2 is kept for wrong usage.
  return ok ? 0 : 1;
}
