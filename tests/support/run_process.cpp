/*
 * Starts child programs for the tests and gathers what they print and how they end. One path forks
 * onto three pipes, feeds all input, then polls output and errors together until both close or the
 * deadline passes. The other keeps a child on a pseudo-terminal, where each wait goes through one
 * pump step that appends to a shared output buffer. Both children start through the same exec
 * helper, and both results decode the same wait status. In a session, the ended flag means that
 * the child has been reaped, so its pid must not be signalled or waited for again.
 */
#include "support/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>

#include "gtest/gtest.h"
#include "support/temp_dir.h"

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as "wait for ever": a deadline 3 ms past
// gives 0, not -3.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The pointers lead into the strings' own buffers, so `texts` must outlive them unchanged. The
// closing null is how execv finds the end.
std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// In the child: change directory, set the environment, run the program.
[[noreturn]] void exec_child(const std::vector<std::string>& argv, const std::string& cwd,
                             const std::vector<std::string>& env) {
  // A forked child cannot report a test failure, so it speaks through its exit status: 126 for a
  // failed setup, 127 for a failed exec. _exit skips the exit handlers and stdio buffers copied
  // from the parent.
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
    _exit(126);
  }
  for (const std::string& entry : env) {
    const std::size_t eq = entry.find('=');
    // Splits at the first '=', so "A=b=c" sets A to "b=c"; an entry without one is skipped. A
    // later entry replaces an earlier one of the same name, which lets the caller's entries
    // override the defaults.
    if (eq != std::string::npos) {
      setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
  }
  std::vector<std::string> args = argv;
  std::vector<char*> pointers = c_strings(args);
  execv(pointers[0], pointers.data());
  _exit(127);
}

void decode_status(int status, RunResult& result) {
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
}

// Returns whether the stream is still worth polling: false at end of file or on an error, true
// after data or an interrupted read.
bool read_into(int fd, std::string& out) {
  char buffer[65536];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) {
    out.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  return n < 0 && errno == EINTR;
}

}  // namespace

RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options) {
  RunResult result;
  int in_pipe[2];
  int out_pipe[2];
  int err_pipe[2];
  // dup2 clears close-on-exec on its copies, so the program keeps just its standard descriptors.
  // If it inherited the write end of its own input pipe, it would never see end of file there.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
      pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    if (options.close_stdin) {
      close(0);
    } else {
      dup2(in_pipe[0], 0);
    }
    if (!options.stdout_path.empty()) {
      const int fd = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) {
        _exit(126);
      }
      dup2(fd, 1);
    } else {
      dup2(out_pipe[1], 1);
    }
    dup2(err_pipe[1], 2);
    // An ignored signal stays ignored across exec, and the parent ignores SIGPIPE once it has fed
    // a child.
    signal(SIGPIPE, SIG_DFL);
    std::vector<std::string> env{"LANG=C", "LC_ALL=C"};
    env.insert(env.end(), options.env.begin(), options.env.end());
    exec_child(argv, options.cwd, env);
  }
  // While the parent held these write ends, its reads below would never reach end of file.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // The whole input is written up front; a pipe holds far more than any test feeds.
  signal(SIGPIPE, SIG_IGN);
  std::size_t fed = 0;
  while (fed < options.stdin_data.size()) {
    const ssize_t n =
        write(in_pipe[1], options.stdin_data.data() + fed, options.stdin_data.size() - fed);
    // A child that exits without reading its input makes the write fail; that just ends the
    // feeding.
    if (n <= 0) {
      break;
    }
    fed += static_cast<std::size_t>(n);
  }
  close(in_pipe[1]);

  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(options.timeout_ms);
  bool out_open = true;
  bool err_open = true;
  while (out_open || err_open) {
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    // poll skips a negative descriptor and leaves its revents at 0.
    if (!out_open) fds[0].fd = -1;
    if (!err_open) fds[1].fd = -1;
    const int ready = poll(fds, 2, remaining_ms(deadline));
    if (ready == 0) {
      result.timed_out = true;
      break;
    }
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Any event leads to a read, a hang-up too: the read takes what is left in the pipe, then
    // reports the end.
    if (out_open && fds[0].revents != 0) out_open = read_into(out_pipe[0], result.out);
    if (err_open && fds[1].revents != 0) err_open = read_into(err_pipe[0], result.err);
  }
  if (result.timed_out) {
    kill(pid, SIGKILL);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  decode_status(status, result);
  close(out_pipe[0]);
  close(err_pipe[0]);
  return result;
}

RunResult run_tomescan(const std::vector<std::string>& args, const RunOptions& options) {
  std::vector<std::string> argv{TOMESCAN_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, options);
}

std::vector<std::string> unprivileged_tomescan() {
  if (!running_as_root()) return {TOMESCAN_BINARY};
  if (access("/usr/bin/setpriv", X_OK) != 0) return {};
  // Kept for the whole test program; removed at its exit.
  static const TempDir copy_dir;
  static const std::string copy = copy_dir / "tomescan";
  if (access(copy.c_str(), X_OK) != 0) {
    const RunResult copied = run_program({"/bin/cp", TOMESCAN_PROGRAM, copy});
    if (copied.exit_status != 0 || chmod(copy.c_str(), 0755) != 0) {
      ADD_FAILURE() << "cannot copy " << TOMESCAN_PROGRAM << " to " << copy;
      return {};
    }
  }
  std::vector<std::string> command{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                   "--clear-groups", "--inh-caps=-all"};
  // Under an emulator the user's emulator reads the copy too: the program in
  // the build tree may lie where the user cannot reach it.
  const std::string_view emulator_command = TOMESCAN_EMULATOR_COMMAND;
  // Splits at each '|': "a|-b" adds "a", then "-b", and `at` becomes 5, past the size of 4. An
  // empty text adds nothing.
  for (std::size_t at = 0; at < emulator_command.size();) {
    const std::size_t end = std::min(emulator_command.find('|', at), emulator_command.size());
    command.emplace_back(emulator_command.substr(at, end - at));
    at = end + 1;
  }
  command.push_back(copy);
  return command;
}

PtySession::PtySession(const std::vector<std::string>& argv, const PtyOptions& options) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  const pid_t pid = forkpty(&master_, nullptr, nullptr, &size);
  if (pid < 0) {
    ADD_FAILURE() << "forkpty: " << std::strerror(errno);
    return;
  }
  if (pid == 0) {
    if (options.nonblocking) {
      // Standard input, output and error share the one open terminal.
      fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    }
    std::vector<std::string> env{"LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
    env.insert(env.end(), options.env.begin(), options.env.end());
    exec_child(argv, options.cwd, env);
  }
  // Stays -1 when the fork failed, which keeps the destructor from signalling anything.
  pid_ = pid;
  fcntl(master_, F_SETFD, FD_CLOEXEC);
}

PtySession::~PtySession() {
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  if (master_ >= 0) {
    close(master_);
  }
}

void PtySession::pump(int timeout_ms) {
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, timeout_ms) > 0) {
    char buffer[65536];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      output_.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      // EIO: the slave side is closed, the child has ended.
      ended_ = ended_ || waitpid(pid_, &status_, WNOHANG) == pid_;
      // The terminal can close shortly before the child can be reaped, and poll then returns at
      // once; the pause keeps callers from spinning.
      if (!ended_) usleep(10000);
    }
  }
}

// Searches from the start of all output, so text that came before the call counts. Matches do not
// overlap: "aaaa" holds "aa" twice. `from` moves only past a match, so text split between two
// reads is still found.
bool PtySession::wait_for(const std::string& text, int timeout_ms, std::size_t times) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::size_t seen = 0;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = output_.find(text, from);
    if (at != std::string::npos) {
      from = at + text.size();
      if (++seen == times) return true;
      continue;
    }
    const int left = remaining_ms(deadline);
    if (left == 0 || ended_) {
      return false;
    }
    pump(left);
  }
}

void PtySession::type(const std::string& keys) {
  std::size_t done = 0;
  while (done < keys.size()) {
    const ssize_t n = write(master_, keys.data() + done, keys.size() - done);
    if (n <= 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
}

// Reads while it waits, since a child blocked on a full terminal would never exit.
RunResult PtySession::finish(int timeout_ms) {
  RunResult result;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!ended_) {
    if (waitpid(pid_, &status_, WNOHANG) == pid_) {
      ended_ = true;
      break;
    }
    const int left = remaining_ms(deadline);
    if (left == 0) {
      result.timed_out = true;
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
      ended_ = true;
      break;
    }
    // Short slices let the loop notice the end of a child that prints nothing.
    pump(left < 50 ? left : 50);
  }
  // Whatever is still buffered in the terminal.
  for (int i = 0; i < 100; ++i) {
    const std::size_t before = output_.size();
    pump(20);
    // One quiet round of 20 ms ends the reading; the 100 rounds bound it if something still writes
    // to the terminal.
    if (output_.size() == before) break;
  }
  decode_status(status_, result);
  // The terminal merges standard output and error, so `err` stays empty.
  result.out = output_;
  return result;
}

}  // namespace test_support
