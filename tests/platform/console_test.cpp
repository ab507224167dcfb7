// The console seen from outside: a probe program drives it on a real
// pseudo-terminal, on pipes, on files and on /dev/full.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

using test_support::PtyOptions;
using test_support::PtySession;
using test_support::RunOptions;
using test_support::RunResult;

// The probe's path goes in front of the steps because it serves both as the program to start and
// as its argv[0].
std::vector<std::string> probe(std::vector<std::string> steps) {
  steps.insert(steps.begin(), CONSOLE_PROBE);
  return steps;
}

RunResult run_probe(const std::vector<std::string>& steps, const RunOptions& options = {}) {
  return test_support::run_program(probe(steps), options);
}

// Waits until the terminal behind the master has line editing off, that is
// until the probe is waiting for its key.
bool wait_for_key_wait(int master) {
  // Up to 1000 tries 10 ms apart, so about ten seconds before giving up. Asking through the master
  // works because both sides of a Linux pseudo-terminal share one set of settings.
  for (int tries = 0; tries < 1000; ++tries) {
    termios settings{};
    if (tcgetattr(master, &settings) == 0 && (settings.c_lflag & ICANON) == 0) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Line editing, echo, signal keys and flow control on, as a new terminal has them.
bool has_usual_settings(int terminal) {
  termios settings{};
  return tcgetattr(terminal, &settings) == 0 && (settings.c_lflag & ICANON) != 0 &&
         (settings.c_lflag & ECHO) != 0 && (settings.c_lflag & ISIG) != 0 &&
         (settings.c_iflag & IXON) != 0;
}

// A child on descriptors of the test's choosing: setup runs in the child
// before the probe is started.
pid_t spawn_probe(const std::vector<std::string>& steps, const std::function<void()>& setup) {
  std::vector<std::string> argv = probe(steps);
  const pid_t pid = fork();
  if (pid == 0) {
    setup();
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    // execv expects the pointer array to end in a null pointer. The pointers refer to the strings
    // in argv, which stay in place until the new program takes over.
    pointers.push_back(nullptr);
    execv(pointers[0], pointers.data());
    // Reached only if execv fails. _exit leaves without running the exit handlers or flushing the
    // stdio buffers that the child copied from the test program, and 127 is what a shell gives for
    // a command it cannot find.
    _exit(127);
  }
  return pid;
}

// Returns the raw wait status, not the exit code. It is zero for a normal exit with status 0;
// other outcomes need WIFEXITED, WIFSIGNALED and their companions.
int wait_status(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// On a pipe the end comes only when each copy of the write end is closed, so callers close their
// own copy before they read.
std::string read_to_end(int fd) {
  std::string out;
  char buffer[65536];
  ssize_t got = 0;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) {
    out.append(buffer, static_cast<std::size_t>(got));
  }
  return out;
}

// A pseudo-terminal of the given height, both sides held by the test.
struct Terminal {
  int master = -1;
  int slave = -1;
  explicit Terminal(int rows) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = 80;
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  }
  ~Terminal() {
    close(master);
    close(slave);
  }
  // A copy would close the same two descriptors a second time.
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Output the terminal shows until a line end has come.
  std::string read_line() {
    std::string out;
    while (out.find('\n') == std::string::npos) {
      pollfd ready{master, POLLIN, 0};
      // Gives up after ten seconds without output and returns what has come so far, so a silent
      // probe fails the comparison instead of hanging the test.
      if (poll(&ready, 1, 10000) <= 0) break;
      char buffer[256];
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got <= 0) break;
      out.append(buffer, static_cast<std::size_t>(got));
    }
    return out;
  }
};

// --- screen_last_row ---

struct RowsCase {
  const char* name;
  int controlling_rows;  // 0: no controlling terminal
  int stdin_rows;        // 0: that descriptor is no terminal
  int stdout_rows;
  int stderr_rows;
  const char* expected;
};

TEST(ScreenLastRow, ComesFromTheProcesssTerminal) {
  // The expected value is the height minus one, so 30 rows give 29. The order is controlling
  // terminal, standard output, standard input, standard error. A terminal of one row gives the
  // same 24 as having no terminal at all.
  const RowsCase cases[] = {
      {"controlling terminal of 30 rows", 30, 0, 0, 0, "rows=29"},
      {"controlling terminal of 43 rows", 43, 0, 0, 0, "rows=42"},
      {"controlling terminal of 1 row", 1, 0, 0, 0, "rows=24"},
      {"controlling terminal first", 40, 20, 30, 50, "rows=39"},
      {"then standard output", 0, 40, 30, 50, "rows=29"},
      {"then standard input", 0, 40, 0, 50, "rows=39"},
      {"then standard error", 0, 0, 0, 50, "rows=49"},
      {"no terminal at all", 0, 0, 0, 0, "rows=24"},
  };
  for (const RowsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A terminal is opened even for a height of 0, but the child's setup then leaves it
    // unconnected.
    Terminal controlling(c.controlling_rows);
    Terminal in(c.stdin_rows);
    Terminal out(c.stdout_rows);
    Terminal err(c.stderr_rows);
    int out_pipe[2];
    ASSERT_EQ(pipe(out_pipe), 0);
    const pid_t pid = spawn_probe({"rows"}, [&] {
      // A new session has no controlling terminal, which cuts the child off from the one the tests
      // were started on. It also makes the child session leader, as TIOCSCTTY requires.
      setsid();
      if (c.controlling_rows > 0) ioctl(controlling.slave, TIOCSCTTY, 0);
      const int null = open("/dev/null", O_RDWR);
      dup2(c.stdin_rows > 0 ? in.slave : null, 0);
      dup2(c.stdout_rows > 0 ? out.slave : out_pipe[1], 1);
      dup2(c.stderr_rows > 0 ? err.slave : null, 2);
    });
    close(out_pipe[1]);
    // A terminal is read up to its first line end only, since the test holds the slave side open
    // itself and the output would have no end to wait for.
    const std::string shown = c.stdout_rows > 0 ? out.read_line() : read_to_end(out_pipe[0]);
    close(out_pipe[0]);
    EXPECT_EQ(wait_status(pid), 0);
    // Cuts at either character because a terminal turns the line end into "\r\n" while a pipe
    // passes a plain "\n".
    EXPECT_EQ(shown.substr(0, shown.find_first_of("\r\n")), c.expected);
  }
}

// --- output translation ---

struct GlyphCase {
  const char* locale;
  const char* hex;
  const char* expected;
};

TEST(ConsoleOutput, ShowsEveryByteAsItsGlyphOnATerminal) {
  const GlyphCase cases[] = {
      {"C.UTF-8", "1bb3", "\xE2\x86\x90\xE2\x94\x82"},
      {"C.UTF-8", "41097f", "A\t\xE2\x8C\x82"},
      {"C.UTF-8", "0a0d07", "\xE2\x97\x99\xE2\x99\xAA\xE2\x80\xA2"},
      {"C.UTF-8", "80e1ff", "\xC3\x87\xC3\x9F\xC2\xA0"},
      // Named but not installed: the name says UTF-8.
      {"xx_XX.UTF-8", "1bb3", "\xE2\x86\x90\xE2\x94\x82"},
      {"xx_XX.utf8@euro", "80e1", "\xC3\x87\xC3\x9F"},
      {"xx_XX.ISO-8859-1", "1bb3", "?\xB3"},
      {"C", "1bb3", "?\xB3"},
      {"C", "41097f01", "A\t??"},
      {"C", "0a0d", "??"},
      {"C", "809b9fa0e1ff", "???\xA0\xE1\xFF"},
  };
  for (const GlyphCase& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.hex);
    PtyOptions options;
    options.env = {std::string("LANG=") + c.locale, std::string("LC_ALL=") + c.locale};
    PtySession session(probe({"text", "5b", "text", c.hex, "text", "5d", "line"}), options);
    const RunResult result = session.finish();
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, std::string("[") + c.expected + "]\r\n");
  }
}

// The PC's bytes, but for the controls that would act on a terminal at the
// pipe's end or split a line: those are '?'. 0x80-0x9F stay.
TEST(ConsoleOutput, PassesThePCsBytesIntoAPipeAndAFileButNoControlThatActs) {
  const std::string bytes("?\xB3???\t\xFF\x9B", 8);
  const RunResult piped = run_probe({"text", "1bb30a7f0109ff9b", "line"});
  EXPECT_EQ(piped.exit_status, 0);
  EXPECT_EQ(piped.out, bytes + "\n");

  const test_support::TempDir dir;
  RunOptions options;
  options.stdout_path = dir / "out";
  const RunResult filed = run_probe({"text", "1bb30a7f0109ff9b", "line"}, options);
  EXPECT_EQ(filed.exit_status, 0);
  const int fd = open(options.stdout_path.c_str(), O_RDONLY);
  EXPECT_EQ(read_to_end(fd), bytes + "\n");
  close(fd);
}

TEST(ConsoleOutput, LeavesInLargeBlocks) {
  // On a packet socket every write arrives as one packet of its own.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
  const pid_t pid = spawn_probe({"lines", "10000"}, [&] { dup2(pair[1], 1); });
  close(pair[1]);
  std::string out;
  int packets = 0;
  // The buffer is far larger than the whole output, because recv cuts off whatever part of a
  // packet does not fit.
  std::vector<char> packet(1 << 20);
  ssize_t got = 0;
  while ((got = recv(pair[0], packet.data(), packet.size(), 0)) > 0) {
    out.append(packet.data(), static_cast<std::size_t>(got));
    ++packets;
  }
  close(pair[0]);
  EXPECT_EQ(wait_status(pid), 0);
  // "line " with five digits and a line end makes 11 bytes, times 10000 lines.
  ASSERT_EQ(out.size(), 110000u);
  EXPECT_EQ(out.substr(0, 22), "line 00000\nline 00001\n");
  EXPECT_EQ(out.substr(out.size() - 11), "line 09999\n");
  // One write per line would give 10000 packets; four at most mean blocks of 27500 bytes or more
  // on average.
  EXPECT_LE(packets, 4);
}

// On a terminal each line shows when it ends, before the program goes on
// (here: waits for the end of its input); into a pipe the lines wait in the
// buffer (the test above).
TEST(ConsoleOutput, ATerminalShowsEachLineWhenItEnds) {
  PtySession session(probe({"text", "41", "line", "text", "42", "rest"}));
  EXPECT_TRUE(session.wait_for("A\r\n", 5000)) << session.output();
  EXPECT_EQ(session.output().find('B'), std::string::npos);
  session.type("\x04");
  const RunResult result = session.finish();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_NE(result.out.find("A\r\nBrest=\r\n"), std::string::npos) << result.out;
}

TEST(ConsoleOutput, WaitsOnAStandardOutputLeftNonBlocking) {
  int out_pipe[2];
  ASSERT_EQ(pipe(out_pipe), 0);
  // The flag belongs to the open pipe end and not to the descriptor number, so the child's
  // standard output is non-blocking too after fork and dup2.
  fcntl(out_pipe[1], F_SETFL, O_NONBLOCK);
  const pid_t pid = spawn_probe({"fill", "1000000"}, [&] { dup2(out_pipe[1], 1); });
  close(out_pipe[1]);
  // Nobody reads during this pause. A million bytes do not fit into a pipe of default size, so the
  // probe meets a full pipe and has to wait for room without losing bytes.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string out = read_to_end(out_pipe[0]);
  close(out_pipe[0]);
  const int status = wait_status(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(out, std::string(1000000, 'x'));
}

// --- write failures ---

TEST(ConsoleOutput, ReportsAFailedWriteOnceAndEndsWithStatusOne) {
  // Little output, a large block with more output after it, and a key wait between two writes.
  // Each run writes more than once, yet the message must come out a single time.
  const std::vector<std::string> runs[] = {
      {"text", "41", "line"},
      {"fill", "300000", "line", "fill", "10"},
      {"text", "41", "key", "text", "42"},
  };
  for (const std::vector<std::string>& steps : runs) {
    SCOPED_TRACE(steps[0] + " " + steps[1]);
    RunOptions options;
    options.stdout_path = "/dev/full";
    const RunResult result = run_probe(steps, options);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "tomescan: error writing standard output: No space left on device\n");
  }
}

TEST(ConsoleOutput, EndsQuietlyWhenThePipeIsClosedDownstream) {
  struct Case {
    const char* name;
    bool block;  // SIGPIPE blocked rather than ignored by the parent
    int signal;
    int exit_status;
  };
  // The signal column is 0 where the probe must end by itself; 141 is 128 plus 13, the number of
  // SIGPIPE.
  const Case cases[] = {
      {"ignored SIGPIPE is put back to its default", false, SIGPIPE, 0},
      {"blocked SIGPIPE ends with the shell's status for it", true, 0, 141},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int out_pipe[2];
    int err_pipe[2];
    ASSERT_EQ(pipe(out_pipe), 0);
    ASSERT_EQ(pipe(err_pipe), 0);
    // Closing the only read end before the fork means that no process holds one, so the probe's
    // first write already meets a broken pipe.
    close(out_pipe[0]);
    const pid_t pid = spawn_probe({"fill", "200000"}, [&] {
      if (c.block) {
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        sigprocmask(SIG_BLOCK, &pipe_signal, nullptr);
      } else {
        // An ignored signal stays ignored across execv, as a blocked one stays blocked, so the
        // probe starts with what the setup chose.
        signal(SIGPIPE, SIG_IGN);
      }
      dup2(out_pipe[1], 1);
      dup2(err_pipe[1], 2);
    });
    close(out_pipe[1]);
    close(err_pipe[1]);
    const std::string err = read_to_end(err_pipe[0]);
    close(err_pipe[0]);
    const int status = wait_status(pid);
    EXPECT_EQ(err, "");
    if (c.signal != 0) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exit_status);
    }
  }
}

// --- read_key on a terminal ---

TEST(ReadKey, OneKeyEndsTheWaitWithoutEchoTheSignalKeysKept) {
  struct Case {
    const char* name;
    const char* key;
    const char* expected;
  };
  // Ctrl-S would be swallowed by the terminal if flow control stayed on during the wait. Escape
  // also begins longer key sequences, so alone it must still end the wait.
  const Case cases[] = {
      {"a letter", "Q", ">key=81\r\nsame=yes\r\n"},
      {"Ctrl-S", "\x13", ">key=19\r\nsame=yes\r\n"},
      {"Escape alone", "\x1B", ">key=27\r\nsame=yes\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession session(probe({"text", "3e", "key", "same"}));
    // Seeing the prompt first shows that pending output leaves before the wait begins. Typing
    // before line editing is off could get the key echoed.
    ASSERT_TRUE(session.wait_for(">"));
    ASSERT_TRUE(wait_for_key_wait(session.master()));
    termios during{};
    ASSERT_EQ(tcgetattr(session.master(), &during), 0);
    // Masks out the two flags of interest: echo must be off, while the signal keys must still
    // work.
    EXPECT_EQ(during.c_lflag & (ECHO | ISIG), tcflag_t{ISIG});
    session.type(c.key);
    const RunResult result = session.finish();
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, c.expected);
  }
}

TEST(ReadKey, AKeystrokeTakesItsOwnBytesAndNoMore) {
  // Typed at once: one key of several bytes, then a letter for the next wait.
  struct Case {
    const char* name;
    const char* keys;
    const char* expected;
  };
  const Case cases[] = {
      {"two letters", "ab", "key=97\r\nkey=98\r\n"},
      {"an arrow, then a letter", "\x1B[Ax", "key=27\r\nkey=120\r\n"},
      {"a UTF-8 character, then a letter", "\xC3\xA9z", "key=195\r\nkey=122\r\n"},
      // F4 leads the last four-byte characters (up to U+10FFFF).
      {"the highest four-byte character, then a letter", "\xF4\x8F\xBF\xBFz",
       "key=244\r\nkey=122\r\n"},
      // A blank is an intermediate byte of a sequence, not its end.
      {"a sequence with a blank, then a letter", "\x1B[1 qx", "key=27\r\nkey=120\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession session(probe({"key", "key"}));
    ASSERT_TRUE(wait_for_key_wait(session.master()));
    session.type(c.keys);
    const RunResult result = session.finish();
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, c.expected);
  }
}

TEST(ReadKey, GivesTheSettingsBackWhenASignalEndsTheWait) {
  const int signals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
  for (const int signal_number : signals) {
    SCOPED_TRACE(strsignal(signal_number));
    PtySession session(probe({"text", "3e", "key"}));
    // The slave stays open here, so its settings can be read after the end.
    const int slave = open(ptsname(session.master()), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    ASSERT_TRUE(session.wait_for(">"));
    ASSERT_TRUE(wait_for_key_wait(session.master()));
    kill(session.pid(), signal_number);
    const RunResult result = session.finish();
    // The probe must die from the signal itself, so that its parent sees the true cause and not an
    // ordinary exit after the settings were restored.
    EXPECT_EQ(result.signal, signal_number);
    EXPECT_TRUE(has_usual_settings(slave));
    close(slave);
  }
}

TEST(ReadKey, LeavesAnIgnoredSignalIgnoredAndTheHandlersAsTheyWere) {
  // Ignored before the wait: an ending, a stopping and a real-time signal.
  const int ignored[] = {SIGHUP, SIGUSR1, SIGTSTP, SIGRTMIN + 1};
  std::vector<std::string> steps;
  // The probe lists changed actions by rising signal number, so the signals have to be named in
  // that order for this text to match.
  std::string expected_changes;
  for (const int signal_number : ignored) {
    steps.insert(steps.end(), {"ignore", std::to_string(signal_number)});
    expected_changes +=
        (expected_changes.empty() ? "" : ",") + std::to_string(signal_number) + ":I";
  }
  steps.insert(steps.end(), {"text", "3e", "key", "handlers"});
  PtySession session(probe(steps));
  ASSERT_TRUE(session.wait_for(">"));
  ASSERT_TRUE(wait_for_key_wait(session.master()));
  // Sent while the probe waits. If the wait had replaced an ignored action, one of these could end
  // or stop the probe before it gets its key.
  for (const int signal_number : ignored) kill(session.pid(), signal_number);
  session.type("k");
  const RunResult result = session.finish();
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  // The list holds the four ignored signals and nothing else; a handler left behind by the wait
  // would add an entry with the letter H.
  EXPECT_EQ(result.out, ">key=107\r\nhandlers=" + expected_changes + "\r\n");
}

TEST(ReadKey, GivesTheSettingsBackWhenThePromptMeetsAClosedPipe) {
  struct Case {
    const char* name;
    bool block;  // SIGPIPE blocked: the write sees EPIPE instead
  };
  for (const Case c : {Case{"SIGPIPE", false}, Case{"SIGPIPE blocked", true}}) {
    SCOPED_TRACE(c.name);
    Terminal terminal(25);
    int out_pipe[2];
    ASSERT_EQ(pipe(out_pipe), 0);
    close(out_pipe[0]);
    const pid_t pid = spawn_probe({"text", "3e", "key"}, [&] {
      // Standard input has to be the child's controlling terminal here, while its output goes to
      // the pipe without a reader, so the prompt fails around the key wait.
      setsid();
      ioctl(terminal.slave, TIOCSCTTY, 0);
      dup2(terminal.slave, 0);
      dup2(out_pipe[1], 1);
      if (c.block) {
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        sigprocmask(SIG_BLOCK, &pipe_signal, nullptr);
      }
    });
    close(out_pipe[1]);
    const int status = wait_status(pid);
    if (c.block) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGPIPE);
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE);
    }
    // The test's own slave descriptor outlives the probe, so the settings it left behind can still
    // be read after its end.
    EXPECT_TRUE(has_usual_settings(terminal.slave));
  }
}

// --- read_key without a terminal ---

TEST(ReadKey, ReadsOneByteAtATimeFromAPipeAndEndsAtItsEnd) {
  struct Case {
    const char* name;
    const char* input;
    bool closed;
    std::vector<std::string> steps;
    const char* expected;
  };
  // An empty input and a closed descriptor both give -1, as does a second key after the last byte.
  // In the "abc" case the first key takes only 97 for 'a'; reading ahead into a buffer would leave
  // "rest" without its "bc".
  const Case cases[] = {
      {"empty input", "", false, {"key"}, "key=-1\n"},
      {"closed input", "", true, {"key"}, "key=-1\n"},
      {"one byte, then the end", "z", false, {"key", "key"}, "key=122\nkey=-1\n"},
      {"the rest stays unread", "abc", false, {"key", "rest"}, "key=97\nrest=bc\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.stdin_data = c.input;
    options.close_stdin = c.closed;
    const RunResult result = run_probe(c.steps, options);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, c.expected);
  }
}

TEST(ReadKey, OnlyTryAgainWaitsForInput) {
  struct Case {
    const char* name;
    std::vector<std::string> command;
  };
  const Case cases[] = {
      // Each read fails (EISDIR), which is no "try again": the wait ends as
      // at the input's end.
      {"a directory as standard input", {"/bin/sh", "-c", "exec \"$0\" key </", CONSOLE_PROBE}},
      // The first read says "try again"; the end that comes later is the
      // end, whatever errno still holds from before.
      {"a non-blocking pipe that ends later", probe({"latepipe", "300", "key"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.timeout_ms = 5000;
    const RunResult result = test_support::run_program(c.command, options);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, "key=-1\n");
  }
}

}  // namespace
