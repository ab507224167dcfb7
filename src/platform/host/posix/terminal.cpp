// The host seam's console operations on a POSIX host: standard output, the
// terminal's rows and character set, and the raw one-key read of a pause.

#include "platform/host/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>

namespace platform::host {
namespace {

// SIGPIPE is set to its default action on first use, so a closed pipe
// downstream ends the process by that signal, as it ends any filter. Only
// when the caller blocked SIGPIPE does a write see EPIPE; the run then ends
// just as quietly, with the status a shell gives a filter ended by SIGPIPE.
constexpr int broken_pipe_status = 128 + SIGPIPE;

// The key wait below: a run that ends at a closed pipe gives the terminal
// back first.
void give_terminal_back();

// Standard output may have been left non-blocking by whoever opened it.
void wait_until_writable() {
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  poll(&out, 1, -1);
}

// --- The key wait on a terminal ---
//
// While a pause waits, the terminal reads keys raw. Every signal that would
// end or stop the process gives the terminal back first: an ending one then
// ends the process by its default action, so the exit status still tells; a
// stopping one stops it for real, and once continued in the foreground the
// terminal reads raw again and the wait goes on.

termios settings_before_wait;
termios settings_for_key;
// Read by the signal handlers: whether the terminal reads raw now, and
// whether a key is still awaited.
volatile sig_atomic_t terminal_raw = 0;
volatile sig_atomic_t awaiting_key = 0;

void give_terminal_back() {
  if (terminal_raw != 0) {
    tcsetattr(STDIN_FILENO, TCSANOW, &settings_before_wait);
    terminal_raw = 0;
  }
}

// A process in the background leaves the terminal to the foreground; its
// read stops it (SIGTTIN) until it is brought back.
void take_terminal() {
  const pid_t foreground = tcgetpgrp(STDIN_FILENO);
  if (foreground == -1 || foreground == getpgrp()) {
    terminal_raw = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &settings_for_key);
  }
}

bool is_stop_signal(int signal_number) {
  return signal_number == SIGTSTP || signal_number == SIGTTIN || signal_number == SIGTTOU;
}

// Signals whose default action neither ends nor stops the process, and those
// that cannot be caught.
bool is_left_alone(int signal_number) {
  constexpr int left_alone[] = {SIGKILL, SIGSTOP, SIGCHLD, SIGCONT, SIGURG, SIGWINCH};
  return std::ranges::find(left_alone, signal_number) != std::end(left_alone);
}

void set_action(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  // No other signal interrupts the handler; no SA_RESTART, so a wait sees EINTR.
  sigfillset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

// The handlers run on the thread that waits for the key: the read-ahead's
// workers block every signal. They return into the code they interrupted,
// so they leave errno as they found it.
void end_by_signal(int signal_number) {
  const int saved_errno = errno;
  give_terminal_back();
  set_action(signal_number, SIG_DFL);
  // Blocked while this handler runs, the signal ends the process on return.
  static_cast<void>(raise(signal_number));
  errno = saved_errno;
}

void stop_by_signal(int signal_number) {
  const int saved_errno = errno;
  give_terminal_back();
  set_action(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  static_cast<void>(raise(signal_number));
  // Continued.
  pthread_sigmask(SIG_BLOCK, &only, nullptr);
  set_action(signal_number, stop_by_signal);
  if (awaiting_key != 0) {
    take_terminal();
  }
  errno = saved_errno;
}

// The actions in place before the wait, by signal number.
struct sigaction actions_before_wait[NSIG];
bool caught[NSIG];

// A signal that the process was started to ignore stays ignored.
void catch_signals() {
  for (int s = 1; s < NSIG; ++s) {
    caught[s] = !is_left_alone(s) && sigaction(s, nullptr, &actions_before_wait[s]) == 0 &&
                actions_before_wait[s].sa_handler != SIG_IGN;
    if (caught[s]) {
      set_action(s, is_stop_signal(s) ? stop_by_signal : end_by_signal);
    }
  }
}

void release_signals() {
  for (int s = 1; s < NSIG; ++s) {
    if (caught[s]) {
      sigaction(s, &actions_before_wait[s], nullptr);
    }
  }
}

// Waits for input on a descriptor left non-blocking by whoever opened it:
// "try again" is no end of input.
void wait_until_readable() {
  pollfd in{STDIN_FILENO, POLLIN, 0};
  poll(&in, 1, -1);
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
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      wait_until_readable();
      continue;
    }
    return -1;
  }
}

// True when a locale name ("en_US.UTF-8", "de_DE.utf8@euro") names the
// UTF-8 character set, in any case, with or without its hyphen.
bool names_utf8(const char* name) {
  const char* dot = std::strchr(name, '.');
  if (dot == nullptr) return false;
  const char* set = dot + 1;
  const std::size_t length = std::strcspn(set, "@");
  return (length == 5 && strncasecmp(set, "UTF-8", 5) == 0) ||
         (length == 4 && strncasecmp(set, "UTF8", 4) == 0);
}

// The locale the user named for characters: the first of LC_ALL, LC_CTYPE
// and LANG that is set and not empty.
const char* named_locale() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return nullptr;
}

// True when the locale's character set is UTF-8. A locale object of its own,
// so the process's locale stays "C" for the character tests of the rest of
// the program. A UTF-8 locale that is named but not installed (a fresh
// container) still means a UTF-8 terminal: its name tells.
bool locale_is_utf8() {
  const locale_t user = newlocale(LC_CTYPE_MASK, "", locale_t{});
  if (user == locale_t{}) {
    const char* name = named_locale();
    return name != nullptr && names_utf8(name);
  }
  const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0;
  freelocale(user);
  return utf8;
}

// --- One keystroke from a terminal ---
//
// A key may reach the terminal as several bytes: an escape sequence for an
// arrow, a function key or Alt with a key, several bytes for a UTF-8
// character. They are read by their grammar, each following byte awaited
// for a short while, as full-screen programs wait for them: a terminal sends
// them together, a slow link soon after. A byte that breaks the grammar ends
// the keystroke with it.

constexpr int next_byte_wait_ms = 100;

// The next byte of the keystroke, or -1 when none comes in time.
int next_byte() {
  pollfd in{STDIN_FILENO, POLLIN, 0};
  int ready = 0;
  do {
    ready = poll(&in, 1, next_byte_wait_ms);
  } while (ready < 0 && errno == EINTR);
  unsigned char byte = 0;
  return ready > 0 && read(STDIN_FILENO, &byte, 1) == 1 ? byte : -1;
}

// In a UTF-8 locale a character beyond ASCII comes as several bytes; in
// another, each byte is a character of its own.
bool keys_are_utf8() {
  static const bool utf8 = locale_is_utf8();
  return utf8;
}

// The continuation bytes that a UTF-8 lead byte announces.
void take_character_rest(int lead) {
  if (!keys_are_utf8()) {
    return;
  }
  int count = lead >= 0xF0 && lead <= 0xF4   ? 3
              : lead >= 0xE0 && lead <= 0xEF ? 2
              : lead >= 0xC2 && lead <= 0xDF ? 1
                                             : 0;
  for (; count > 0; --count) {
    const int next = next_byte();
    if (next < 0x80 || next > 0xBF) {
      return;
    }
  }
}

// A control sequence after ESC [ or ESC O: parameter and intermediate bytes,
// then one final byte. The Linux console's F1 to F5 are ESC [ [ and a letter.
void take_control_sequence(bool after_bracket) {
  int next = next_byte();
  if (after_bracket && next == '[') {
    next_byte();
    return;
  }
  while (next >= 0x20 && next <= 0x3F) {
    next = next_byte();
  }
}

// What follows ESC: nothing (the Escape key), a control sequence, or the key
// that Alt was held with; Alt with a key that sends a sequence of its own
// sends ESC before it.
void take_escape_rest() {
  int next = next_byte();
  if (next == 0x1B) {
    next = next_byte();
  }
  if (next == '[' || next == 'O') {
    take_control_sequence(next == '[');
  } else if (next >= 0) {
    take_character_rest(next);
  }
}

int read_keystroke() {
  const int first = read_one_byte();
  if (first == 0x1B) {
    take_escape_rest();
  } else if (first >= 0x80) {
    take_character_rest(first);
  }
  return first;
}

// One keystroke straight from the keyboard: no line editing, no echo. The
// signal keys keep their meaning (Ctrl-C ends the run, Ctrl-\ quits, Ctrl-Z
// stops it), through the handlers above; Ctrl-S and Ctrl-Q are keys like any
// other.
int read_terminal_key(bool (*ready)()) {
  settings_for_key = settings_before_wait;
  settings_for_key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  settings_for_key.c_iflag &= ~static_cast<tcflag_t>(IXON);
  settings_for_key.c_cc[VMIN] = 1;
  settings_for_key.c_cc[VTIME] = 0;
  catch_signals();
  awaiting_key = 1;
  take_terminal();
  // The prompt shows only once keys are read raw, so that no key pressed on
  // seeing it is echoed or held for a line end.
  const int key = ready() ? read_keystroke() : -1;
  awaiting_key = 0;
  give_terminal_back();
  release_signals();
  return key;
}

// The size of the terminal on fd; false when fd is no terminal.
bool size_of(int fd, TerminalSize& out) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) return false;
  out = {size.ws_row, size.ws_col};
  return true;
}

// Set by SIGWINCH: the terminal's size is to be asked for again.
volatile sig_atomic_t size_changed = 0;

void note_resize(int /*signal_number*/) {
  size_changed = 1;
}

}  // namespace

std::span<const char* const> program_arguments(int argc, char** argv) {
  return {argv, static_cast<std::size_t>(argc)};
}

void prepare_output() {
  static_cast<void>(signal(SIGPIPE, SIG_DFL));
  // A terminal that changes its size says so; reads and writes in progress
  // go on (SA_RESTART), as they would without the handler.
  struct sigaction resize {};
  resize.sa_handler = note_resize;
  resize.sa_flags = SA_RESTART;
  sigemptyset(&resize.sa_mask);
  sigaction(SIGWINCH, &resize, nullptr);
}

bool output_is_terminal() {
  return isatty(STDOUT_FILENO) != 0;
}

bool text_is_utf8() {
  return locale_is_utf8();
}

// A POSIX name is bytes, which the locale's encoding reads as it will.
std::size_t name_for_output(std::string_view name, std::span<char> out) {
  return name.copy(out.data(), out.size());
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
      give_terminal_back();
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

void describe_dos_error(DosError error, std::span<char> out) {
  // The errno that the file system's map gives each DOS error for; a
  // component that is no directory maps to path not found as well, but a
  // missing one is by far the common case.
  int number = dos_code(error) == error_path_too_long ? ENAMETOOLONG : EIO;
  switch (error) {
    case DosError::file_not_found:
    case DosError::path_not_found:
      number = ENOENT;
      break;
    case DosError::access_denied:
      number = EACCES;
      break;
    case DosError::too_many_open_files:
      number = EMFILE;
      break;
    case DosError::insufficient_memory:
      number = ENOMEM;
      break;
    case DosError::invalid_handle:
      number = EBADF;
      break;
    default:
      break;
  }
  describe_error(number, out);
}

std::optional<TerminalSize> terminal_size() {
  TerminalSize size{};
  bool found = false;
  const int controlling = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (controlling >= 0) {
    found = size_of(controlling, size);
    close(controlling);
  }
  for (const int fd : {STDOUT_FILENO, STDIN_FILENO, STDERR_FILENO}) {
    if (!found) found = size_of(fd, size);
  }
  if (!found) return std::nullopt;
  return size;
}

bool terminal_resized() {
  if (size_changed == 0) return false;
  size_changed = 0;
  return true;
}

std::optional<unsigned char> read_key(bool (*ready)()) {
  int key = -1;
  if (tcgetattr(STDIN_FILENO, &settings_before_wait) != 0) {
    key = ready() ? read_one_byte() : -1;
  } else {
    key = read_terminal_key(ready);
  }
  if (key < 0) return std::nullopt;
  return static_cast<unsigned char>(key);
}

}  // namespace platform::host
