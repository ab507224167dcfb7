// Slow storage for the listing benchmark: a read-only FUSE passthrough that
// mirrors a directory and waits a fixed time in every lookup, attribute
// read, open, read and directory read before it answers, the way a file
// server answers over a network. It serves requests on many threads, so
// requests made at the same time wait at the same time.
//
//   bench_slow_fs [-l LATENCY] [-t THREADS] [-H NAME] [-r BYTES] [-E NAME]
//                 [-D COUNT] SOURCE MOUNTPOINT
//
//   -l LATENCY  the delay per operation: a number with the unit ns, us or ms
//               (default 1ms); 0 for none
//   -t THREADS  the most requests served at once (default 64)
//   -H NAME     an open of a file named NAME (in any directory) hangs, as on a
//               stuck server, until the program that opens it is interrupted
//               or killed, or for a minute at most; for the tests
//   -r BYTES    every read answers with at most BYTES bytes, as some servers
//               and devices do before the end of a file; for the tests
//   -E NAME     an attribute read of a file named NAME fails with EIO; for
//               the tests
//   -D COUNT    a directory read fails with EIO after COUNT entries (not
//               counting "." and ".."); for the tests
//
// It runs in the foreground until the mount point is unmounted
// (`fusermount3 -u MOUNTPOINT`) or it gets SIGINT or SIGTERM. The kernel
// keeps a name it looked up for a second, as a network client keeps names
// briefly, but no attributes and no file contents: every attribute read,
// open and read of a program on the mount reaches this program.

#define FUSE_USE_VERSION 314
#include <dirent.h>
#include <fcntl.h>
#include <fuse3/fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

long delay_ns = 1'000'000;
int source_fd = -1;
const char* hanging_name = nullptr;
std::size_t read_limit = 0;  // 0: none
const char* failing_name = nullptr;
long entries_before_failure = -1;  // -1: none
constexpr int longest_hang_ms = 60'000;

void wait_a_round_trip() {
  if (delay_ns <= 0) return;
  timespec delay{delay_ns / 1'000'000'000, delay_ns % 1'000'000'000};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &delay, &delay) == EINTR) {
  }
}

// The path below SOURCE: "/" is SOURCE itself.
const char* relative(const char* path) {
  while (*path == '/') ++path;
  return *path == '\0' ? "." : path;
}

bool is_named(const char* path, const char* name) {
  if (name == nullptr) return false;
  const char* slash = std::strrchr(path, '/');
  return std::strcmp(slash != nullptr ? slash + 1 : path, name) == 0;
}

// An open of the hanging name waits until the kernel says its caller was
// interrupted (a signal, or killed).
void hang_if_named(const char* path) {
  if (!is_named(path, hanging_name)) return;
  const timespec step{0, 10'000'000};
  for (int waited = 0; waited < longest_hang_ms && fuse_interrupted() == 0; waited += 10) {
    nanosleep(&step, nullptr);
  }
}

void* slow_init(fuse_conn_info* /*connection*/, fuse_config* config) {
  config->intr = 1;  // tells a hanging open that its caller was interrupted
  config->entry_timeout = 1;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  config->kernel_cache = 0;
  config->use_ino = 1;
  return nullptr;
}

int slow_getattr(const char* path, struct stat* status, fuse_file_info* file) {
  wait_a_round_trip();
  if (file == nullptr && is_named(path, failing_name)) return -EIO;
  const int result = file != nullptr
                         ? fstat(static_cast<int>(file->fh), status)
                         : fstatat(source_fd, relative(path), status, AT_SYMLINK_NOFOLLOW);
  return result == 0 ? 0 : -errno;
}

int slow_readlink(const char* path, char* buffer, std::size_t size) {
  wait_a_round_trip();
  const ssize_t length = readlinkat(source_fd, relative(path), buffer, size - 1);
  if (length < 0) return -errno;
  buffer[length] = '\0';
  return 0;
}

int slow_open(const char* path, fuse_file_info* file) {
  wait_a_round_trip();
  if ((file->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  hang_if_named(path);
  if (fuse_interrupted() != 0) return -EINTR;
  const int fd = openat(source_fd, relative(path), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -errno;
  file->fh = static_cast<std::uint64_t>(fd);
  // The kernel then hands each short answer to the reader as it is.
  if (read_limit != 0) file->direct_io = 1;
  return 0;
}

int slow_read(const char* /*path*/, char* buffer, std::size_t size, off_t offset,
              fuse_file_info* file) {
  wait_a_round_trip();
  if (read_limit != 0 && size > read_limit) size = read_limit;
  const ssize_t got = pread(static_cast<int>(file->fh), buffer, size, offset);
  return got >= 0 ? static_cast<int>(got) : -errno;
}

int slow_release(const char* /*path*/, fuse_file_info* file) {
  close(static_cast<int>(file->fh));
  return 0;
}

int slow_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset,
                 fuse_file_info* /*file*/, fuse_readdir_flags /*flags*/) {
  wait_a_round_trip();
  const int fd = openat(source_fd, relative(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    close(fd);
    return -error;
  }
  // With a failure to come, entries go out with their offsets, so that the
  // kernel asks again from where the reader stands and the failure comes
  // after the entries before it were read.
  const bool failing = entries_before_failure >= 0;
  long number = 0;
  long names = 0;  // not counting "." and ".."
  int result = 0;
  while (const dirent* item = readdir(dir)) {
    ++number;
    const bool dot = std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0;
    if (!dot) ++names;
    if (number <= offset) continue;
    if (failing && !dot && names > entries_before_failure) {
      result = -EIO;
      break;
    }
    struct stat status {};
    status.st_ino = item->d_ino;
    status.st_mode = static_cast<mode_t>(DTTOIF(item->d_type));
    if (fill(buffer, item->d_name, &status, failing ? number : 0,
             static_cast<fuse_fill_dir_flags>(0)) != 0) {
      break;
    }
  }
  closedir(dir);
  // Entries already given reach the reader first; the failure then answers
  // the next request.
  return result != 0 && number - 1 > offset ? 0 : result;
}

// "1ms", "250us", "0": the delay in nanoseconds, or -1.
long parse_latency(const char* text) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || value < 0) return -1;
  if (std::strcmp(end, "ns") == 0) return static_cast<long>(value);
  if (std::strcmp(end, "us") == 0) return static_cast<long>(value * 1e3);
  if (std::strcmp(end, "ms") == 0) return static_cast<long>(value * 1e6);
  if (*end == '\0' && value == 0) return 0;
  return -1;
}

int usage() {
  std::fprintf(stderr,
               "usage: bench_slow_fs [-l LATENCY] [-t THREADS] [-H NAME] [-r BYTES] [-E NAME] "
               "[-D COUNT] SOURCE MOUNTPOINT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = 64;
  int option = 0;
  while ((option = getopt(argc, argv, "l:t:H:r:E:D:")) != -1) {
    if (option == 'l') {
      delay_ns = parse_latency(optarg);
      if (delay_ns < 0) return usage();
    } else if (option == 'H') {
      hanging_name = optarg;
    } else if (option == 'r') {
      read_limit = std::strtoul(optarg, nullptr, 10);
    } else if (option == 'E') {
      failing_name = optarg;
    } else if (option == 'D') {
      entries_before_failure = std::strtol(optarg, nullptr, 10);
    } else if (option == 't') {
      threads = static_cast<unsigned>(std::strtoul(optarg, nullptr, 10));
      if (threads == 0) return usage();
    } else {
      return usage();
    }
  }
  if (argc - optind != 2) return usage();
  const char* source = argv[optind];
  const char* mount_point = argv[optind + 1];
  source_fd = open(source, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (source_fd < 0) {
    std::fprintf(stderr, "bench_slow_fs: %s: %s\n", source, std::strerror(errno));
    return 1;
  }

  fuse_operations operations{};
  operations.init = slow_init;
  operations.getattr = slow_getattr;
  operations.readlink = slow_readlink;
  operations.open = slow_open;
  operations.read = slow_read;
  operations.release = slow_release;
  operations.readdir = slow_readdir;

  char program[] = "bench_slow_fs";
  char mount_options_flag[] = "-o";
  char mount_options[] = "ro,fsname=slowfs,subtype=slowfs";
  char* fuse_argv[] = {program, mount_options_flag, mount_options, nullptr};
  fuse_args args = FUSE_ARGS_INIT(3, fuse_argv);
  fuse* session = fuse_new(&args, &operations, sizeof operations, nullptr);
  if (session == nullptr) return 1;
  int status = 1;
  if (fuse_mount(session, mount_point) == 0) {
    if (fuse_set_signal_handlers(fuse_get_session(session)) == 0) {
      fuse_loop_config* loop = fuse_loop_cfg_create();
      fuse_loop_cfg_set_max_threads(loop, threads);
      fuse_loop_cfg_set_idle_threads(loop, threads);
      status = fuse_loop_mt(session, loop) == 0 ? 0 : 1;
      fuse_loop_cfg_destroy(loop);
      fuse_remove_signal_handlers(fuse_get_session(session));
    }
    fuse_unmount(session);
  }
  fuse_destroy(session);
  close(source_fd);
  return status;
}
