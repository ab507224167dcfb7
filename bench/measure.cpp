// Runs one program with its standard output sent to a file (by default
// /dev/null) and prints its wall time in seconds and its peak resident memory
// in KiB on one line: "SECONDS KIB".
//
//   bench_measure [-o FILE] PROGRAM [ARGUMENT...]
//
// The exit status is the program's; a program that fails or is killed is
// also reported on standard error.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

double seconds_since(const timespec& start) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec - start.tv_sec) +
         static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

[[noreturn]] void run_child(const char* output, char** program) {
  const int fd = open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) {
    std::fprintf(stderr, "bench_measure: %s: %s\n", output, std::strerror(errno));
    _exit(127);
  }
  execvp(program[0], program);
  std::fprintf(stderr, "bench_measure: %s: %s\n", program[0], std::strerror(errno));
  _exit(127);
}

}  // namespace

int main(int argc, char** argv) {
  const char* output = "/dev/null";
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "-o") == 0) {
    output = argv[2];
    first = 3;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: bench_measure [-o FILE] PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "bench_measure: fork: %s\n", std::strerror(errno));
    return 1;
  }
  if (child == 0) run_child(output, argv + first);
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "bench_measure: wait4: %s\n", std::strerror(errno));
      return 1;
    }
  }
  const double wall = seconds_since(start);
  std::printf("%.6f %ld\n", wall, usage.ru_maxrss);
  if (WIFSIGNALED(status)) {
    std::fprintf(stderr, "bench_measure: %s killed by signal %d\n", argv[first], WTERMSIG(status));
    return 128 + WTERMSIG(status);
  }
  const int code = WEXITSTATUS(status);
  if (code != 0) std::fprintf(stderr, "bench_measure: %s exited with %d\n", argv[first], code);
  return code;
}
