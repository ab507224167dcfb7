#pragma once

// Runs a program as a child process: on pipes, or under a pseudo-terminal.
// Every run has a time limit, so a hang fails the test instead of stalling.

#include <cstddef>
#include <string>
#include <vector>

namespace test_support {

struct RunOptions {
  std::string cwd;           // empty: the test's own
  std::string stdin_data;    // fed on standard input, then closed
  bool close_stdin = false;  // start with standard input closed instead
  // Extra "NAME=value" entries. LANG/LC_ALL default to C, where a pipe or a
  // file gets the PC's bytes as they are.
  std::vector<std::string> env;
  int timeout_ms = 20000;
  std::string stdout_path;  // when set, standard output goes to this file
};

struct RunResult {
  int exit_status = -1;  // exit code, or -1 when killed by a signal
  int signal = 0;        // the signal that ended it, 0 when it exited
  bool timed_out = false;
  std::string out;
  std::string err;
};

// argv[0] is the program path.
RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options = {});

// The built tomescan binary with the given arguments. Its output's lines end
// with LF, as the program ends them on a POSIX host; on Windows, where it
// ends them with CR LF, each CR LF is given as LF (and a lone LF fails the
// test).
RunResult run_tomescan(const std::vector<std::string>& args, const RunOptions& options = {});

// The command that runs tomescan as the unprivileged user 65534 when the tests
// run as root (through setpriv, from a copy in a temporary directory, so that
// the user may execute it wherever the build tree lies; through the emulator,
// where there is one, from that copy too); tomescan itself when they do not
// run as root; empty when root cannot drop its privileges here. The copy is
// the command's last word.
std::vector<std::string> unprivileged_tomescan();

struct PtyOptions {
  std::string cwd;
  std::vector<std::string> env;  // extra entries; LANG/LC_ALL default to C.UTF-8
  int rows = 25;
  int columns = 80;
  int timeout_ms = 20000;
  bool nonblocking = false;  // the terminal opened with O_NONBLOCK set
};

// A child running on the slave side of a pseudo-terminal whose master the
// test holds: what it writes is read back, keys are typed into it.
class PtySession {
 public:
  PtySession(const std::vector<std::string>& argv, const PtyOptions& options = {});
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Reads output until `text` has appeared `times` times in all output so far
  // (true), or the time runs out or the child ends first (false).
  bool wait_for(const std::string& text, int timeout_ms = 10000, std::size_t times = 1);
  void type(const std::string& keys);
  // Waits for the child's end and reads the rest of its output.
  RunResult finish(int timeout_ms = 10000);
  // All output read so far.
  const std::string& output() const { return output_; }
  int pid() const { return pid_; }
  // The master's file descriptor (for reading the terminal's settings).
  int master() const { return master_; }

 private:
  void pump(int timeout_ms);
  int pid_ = -1;
  int master_ = -1;
  std::string output_;
  bool ended_ = false;
  int status_ = 0;
};

}  // namespace test_support
