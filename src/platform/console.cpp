#include "platform/console.h"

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
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/glyphs.h"
#include "platform/library.h"

namespace platform {
namespace {

// How the bytes of a text reach standard output; decided on first use.
enum class OutputMode { undecided, unchanged, glyphs, masked };

constexpr std::size_t output_capacity = std::size_t{64} * 1024;
char output_buffer[output_capacity];
std::size_t output_used = 0;
OutputMode output_mode = OutputMode::undecided;
// The first failure writing standard output; all later output is dropped.
int output_error = 0;

// SIGPIPE is set to its default action on first use, so a closed pipe
// downstream ends the process by that signal, as it ends any filter. Only
// when the caller blocked SIGPIPE does a write see EPIPE; the run then ends
// just as quietly, with the status a shell gives a filter ended by SIGPIPE.
constexpr int broken_pipe_status = 128 + SIGPIPE;

constexpr std::int16_t default_last_row = 24;

bool locale_is_utf8() {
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

OutputMode current_mode() {
  if (output_mode == OutputMode::undecided) {
    static_cast<void>(signal(SIGPIPE, SIG_DFL));
    if (isatty(STDOUT_FILENO) == 0) {
      output_mode = OutputMode::unchanged;
    } else {
      output_mode = locale_is_utf8() ? OutputMode::glyphs : OutputMode::masked;
    }
  }
  return output_mode;
}

// Standard output may have been left non-blocking by whoever opened it.
void wait_until_writable() {
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  poll(&out, 1, -1);
}

void write_block(const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size && output_error == 0) {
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
      output_error = written < 0 ? errno : EIO;
    }
  }
}

void flush_buffer() {
  write_block(output_buffer, output_used);
  output_used = 0;
}

void append(const char* bytes, std::size_t size) {
  while (size > 0) {
    if (output_used == output_capacity) {
      flush_buffer();
    }
    const std::size_t part = std::min(size, output_capacity - output_used);
    std::memcpy(output_buffer + output_used, bytes, part);
    output_used += part;
    bytes += part;
    size -= part;
  }
}

// In a locale that is not UTF-8, a byte that could steer the terminal: the C0
// controls, DEL, and the C1 controls that 8-bit terminals obey (0x9B opens a
// control sequence as ESC [ does).
bool is_control(unsigned char b) {
  return (b < 0x20 && b != '\t') || (b >= 0x7F && b <= 0x9F);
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
int read_terminal_key() {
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
  flush_output();
  const int key = read_one_byte();
  tcsetattr(STDIN_FILENO, TCSANOW, &settings_before_wait);
  release_ending_signals(previous);
  return key;
}

// The rows of the terminal on fd, or -1 when fd is no terminal.
int terminal_rows(int fd) {
  winsize size{};
  return ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_row : -1;
}

std::int16_t find_last_row() {
  int rows = -1;
  const int controlling = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (controlling >= 0) {
    rows = terminal_rows(controlling);
    close(controlling);
  }
  for (const int fd : {STDOUT_FILENO, STDIN_FILENO, STDERR_FILENO}) {
    if (rows < 0) {
      rows = terminal_rows(fd);
    }
  }
  if (rows < 2) {
    return default_last_row;
  }
  return static_cast<std::int16_t>(std::min(rows - 1, int{INT16_MAX}));
}

}  // namespace

void write_output(std::string_view text) {
  const OutputMode mode = current_mode();
  if (output_error != 0) {
    return;
  }
  if (mode == OutputMode::unchanged) {
    append(text.data(), text.size());
    return;
  }
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (mode == OutputMode::glyphs) {
      const char* glyph = cp437_glyph(b);
      append(glyph, std::strlen(glyph));
    } else {
      const char shown = is_control(b) ? '?' : c;
      append(&shown, 1);
    }
  }
}

void write_line_end() {
  current_mode();
  if (output_error == 0) {
    append("\n", 1);
  }
}

void flush_output() {
  flush_buffer();
}

int read_key() {
  if (tcgetattr(STDIN_FILENO, &settings_before_wait) != 0) {
    flush_output();
    return read_one_byte();
  }
  return read_terminal_key();
}

int finish_output() {
  flush_output();
  if (output_error == 0) {
    return 0;
  }
  char message[200];
  const int length =
      std::snprintf(message, sizeof message, "tomescan: error writing standard output: %s\n",
                    std::strerror(output_error));
  if (length > 0) {
    // Nothing is left to tell if standard error fails as well.
    [[maybe_unused]] const ssize_t written = write(
        STDERR_FILENO, message, std::min(static_cast<std::size_t>(length), sizeof message - 1));
  }
  return 1;
}

std::int16_t screen_last_row() {
  static const std::int16_t last_row = find_last_row();
  return last_row;
}

}  // namespace platform
