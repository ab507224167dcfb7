// The host seam's console operations on a POSIX host: standard output, the
// terminal's rows and character set, and the raw one-key read of a pause.

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "platform/host/host.h"

namespace platform::host {
namespace {

// SIGPIPE is set to its default action on first use, so a closed pipe
// downstream ends the process by that signal, as it ends any filter. Only
// when the caller blocked SIGPIPE does a write see EPIPE; the run then ends
// just as quietly, with the status a shell gives a filter ended by SIGPIPE.
constexpr int broken_pipe_status = 128 + SIGPIPE;

// Standard output may have been left non-blocking by whoever opened it.
void wait_until_writable() {
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  poll(&out, 1, -1);
}

// The terminal settings of standard input while a key is awaited, given back
// by the handler when an ending signal comes during the wait.
termios settings_before_wait;
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
using SignalActions = struct sigaction[std::size(ending_signals)];

void restore_terminal_and_end(int signal_number) {
  tcsetattr(STDIN_FILENO, TCSANOW, &settings_before_wait);
  // The signal is blocked while its handler runs: raised again with its
  // default action, it ends the process as soon as the handler returns.
  static_cast<void>(signal(signal_number, SIG_DFL));
  static_cast<void>(raise(signal_number));
}

// A signal that the process was started to ignore stays ignored.
void catch_ending_signals(SignalActions& previous) {
  struct sigaction action {};
  action.sa_handler = restore_terminal_and_end;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(ending_signals); ++i) {
    sigaction(ending_signals[i], nullptr, &previous[i]);
    if (previous[i].sa_handler != SIG_IGN) {
      sigaction(ending_signals[i], &action, nullptr);
    }
  }
}

void release_ending_signals(const SignalActions& previous) {
  for (std::size_t i = 0; i < std::size(ending_signals); ++i) {
    sigaction(ending_signals[i], &previous[i], nullptr);
  }
}

int read_one_byte() {
  unsigned char key = 0;
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, &key, 1);
    if (got == 1) {
      return key;
    }
    if (got < 0 && errno == EINTR) {
      continue;
    }
    return -1;
  }
}

// One byte straight from the keyboard: no line editing, no echo; Ctrl-C,
// Ctrl-\ and Ctrl-Z, and Ctrl-S and Ctrl-Q, are keys like any other.
int read_terminal_key(void (*ready)()) {
  SignalActions previous;
  catch_ending_signals(previous);
  termios raw = settings_before_wait;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  // The prompt shows only once keys are read raw, so that no key pressed on
  // seeing it is echoed or held for a line end.
  ready();
  const int key = read_one_byte();
  tcsetattr(STDIN_FILENO, TCSANOW, &settings_before_wait);
  release_ending_signals(previous);
  return key;
}

// The rows of the terminal on fd, or -1 when fd is no terminal.
int rows_of(int fd) {
  winsize size{};
  return ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_row : -1;
}

}  // namespace

void prepare_output() {
  static_cast<void>(signal(SIGPIPE, SIG_DFL));
}

bool output_is_terminal() {
  return isatty(STDOUT_FILENO) != 0;
}

bool terminal_is_utf8() {
  // A locale object of its own, so the process's locale stays "C" for the
  // character tests of the rest of the program.
  const locale_t user = newlocale(LC_CTYPE_MASK, "", locale_t{});
  if (user == locale_t{}) {
    return false;
  }
  const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0;
  freelocale(user);
  return utf8;
}

int write_output(const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t written = write(STDOUT_FILENO, data + done, size - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      wait_until_writable();
    } else if (written < 0 && errno == EPIPE) {
      _exit(broken_pipe_status);
    } else {
      return written < 0 ? errno : EIO;
    }
  }
  return 0;
}

void write_error(std::string_view text) {
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
}

void describe_error(int error, std::span<char> out) {
  if (out.empty()) return;
  const std::string_view text = std::strerror(error);
  out[text.copy(out.data(), out.size() - 1)] = '\0';
}

int terminal_rows() {
  int rows = -1;
  const int controlling = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (controlling >= 0) {
    rows = rows_of(controlling);
    close(controlling);
  }
  for (const int fd : {STDOUT_FILENO, STDIN_FILENO, STDERR_FILENO}) {
    if (rows < 0) {
      rows = rows_of(fd);
    }
  }
  return rows;
}

int read_key(void (*ready)()) {
  if (tcgetattr(STDIN_FILENO, &settings_before_wait) != 0) {
    ready();
    return read_one_byte();
  }
  return read_terminal_key(ready);
}

}  // namespace platform::host
