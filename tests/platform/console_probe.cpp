// Drives the console the way the program does, one step per argument, so
// that tests can watch it from outside: on a pseudo-terminal, a pipe, a file.
//
//   text HEX      write_output of the bytes given in hex
//   line          write_line_end
//   lines N       N numbered lines
//   fill N        N bytes 'x' in one write_output
//   rows          "rows=" and screen_last_row, a line
//   key           read_key, then "key=" and its result, a line
//   rest          reads what is left on standard input itself: "rest=" and it
//   same          "same=yes" when standard input's terminal settings equal
//                 those at start, else "same=no"
//   ignore N      ignores signal number N from here on
//   latepipe MS   standard input from here on: a pipe left non-blocking (as
//                 a caller may leave it) whose writer ends after MS ms
//   handlers      "handlers=" and, for every signal whose action is not the
//                 one at start, its number and a letter: D default,
//                 I ignored, H a handler ("1:I,10:I")
// The exit status is finish_output's.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace {

termios settings_at_start;
bool started_on_terminal = false;

void write_text(std::string_view text) {
  platform::write_output(text);
}

void write_number_line(std::string_view label, long value) {
  write_text(label);
  write_text(std::to_string(value));
  platform::write_line_end();
}

std::string from_hex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// '-' for a signal whose action cannot be read (those the C library keeps).
char handler_letter(int signal_number) {
  struct sigaction action {};
  if (sigaction(signal_number, nullptr, &action) != 0) return '-';
  if (action.sa_handler == SIG_DFL) return 'D';
  if (action.sa_handler == SIG_IGN) return 'I';
  return 'H';
}

char letters_at_start[NSIG];

std::string changed_handlers() {
  std::string changed;
  for (int s = 1; s < NSIG; ++s) {
    const char letter = handler_letter(s);
    if (letter != letters_at_start[s]) {
      changed += (changed.empty() ? "" : ",") + std::to_string(s) + ":" + letter;
    }
  }
  return changed;
}

bool same_settings() {
  termios now{};
  if (!started_on_terminal || tcgetattr(STDIN_FILENO, &now) != 0) {
    return false;
  }
  return now.c_iflag == settings_at_start.c_iflag && now.c_oflag == settings_at_start.c_oflag &&
         now.c_cflag == settings_at_start.c_cflag && now.c_lflag == settings_at_start.c_lflag &&
         std::memcmp(now.c_cc, settings_at_start.c_cc, sizeof now.c_cc) == 0;
}

std::string rest_of_input() {
  std::string rest;
  char buffer[256];
  ssize_t got = 0;
  while ((got = read(STDIN_FILENO, buffer, sizeof buffer)) > 0) {
    rest.append(buffer, static_cast<std::size_t>(got));
  }
  return rest;
}

}  // namespace

int main(int argc, char** argv) {
  // A test that ends the probe with SIGQUIT wants no core file.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  started_on_terminal = tcgetattr(STDIN_FILENO, &settings_at_start) == 0;
  // The console sets SIGPIPE to its default on first use: the actions at
  // start are those after it.
  platform::write_output("");
  for (int s = 1; s < NSIG; ++s) letters_at_start[s] = handler_letter(s);

  const std::span<char*> args(argv + 1, static_cast<std::size_t>(argc - 1));
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view step = args[i];
    const char* operand = i + 1 < args.size() ? args[i + 1] : "";
    if (step == "text") {
      write_text(from_hex(operand));
      ++i;
    } else if (step == "line") {
      platform::write_line_end();
    } else if (step == "lines") {
      const long count = std::atol(operand);
      for (long n = 0; n < count; ++n) {
        char text[32];
        std::snprintf(text, sizeof text, "line %05ld", n);
        write_text(text);
        platform::write_line_end();
      }
      ++i;
    } else if (step == "fill") {
      write_text(std::string(static_cast<std::size_t>(std::atol(operand)), 'x'));
      ++i;
    } else if (step == "rows") {
      write_number_line("rows=", platform::screen_last_row());
    } else if (step == "key") {
      write_number_line("key=", platform::read_key());
    } else if (step == "rest") {
      write_text("rest=" + rest_of_input());
      platform::write_line_end();
    } else if (step == "same") {
      write_text(same_settings() ? "same=yes" : "same=no");
      platform::write_line_end();
    } else if (step == "ignore") {
      signal(std::atoi(operand), SIG_IGN);
      ++i;
    } else if (step == "latepipe") {
      int ends[2];
      if (pipe(ends) != 0) return 3;
      if (fork() == 0) {
        close(ends[0]);
        usleep(static_cast<useconds_t>(std::atoi(operand)) * 1000U);
        _exit(0);
      }
      close(ends[1]);
      dup2(ends[0], STDIN_FILENO);
      close(ends[0]);
      fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
      ++i;
    } else if (step == "handlers") {
      write_text("handlers=" + changed_handlers());
      platform::write_line_end();
    }
  }
  return platform::finish_output();
}
