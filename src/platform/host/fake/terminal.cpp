// The fake host's console and process: what is written is kept for the
// test, the keys are the test's, and the terminal is what the test says.

#include "platform/host/terminal.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>

#include "fake_state.h"

namespace platform::fake {
namespace {

// The lock guards the other fields: test-side setters and the host functions below take it before
// touching them, since writes and checks may come from different threads.
struct ConsoleState {
  std::mutex lock;
  Console console;
  std::string output;
  std::string error;
  std::string keys;
  // Index in keys of the next one to hand out, never past keys.size(); equal to it, no key is
  // left.
  std::size_t next_key;
  std::uint32_t writes;  // since the console was set
  bool resized;
};

// The host error of a write that fails: a full disk.
constexpr int no_space_left = 28;

// Built on first call, so there is no order of static initialisation to rely on; both namespaces
// below reach the same object through it.
ConsoleState& console_state() {
  static ConsoleState the_state;
  return the_state;
}

}  // namespace

namespace detail {

// The reset works on the one object in place, so keys and next_key must go back together: an old
// index into an emptied string would lie past its end.
void reset_console() {
  const OwnWork own;
  ConsoleState& s = console_state();
  const std::lock_guard<std::mutex> held(s.lock);
  s.console = {false, true, -1, 0, 0};
  s.resized = false;
  s.writes = 0;
  s.output.clear();
  s.error.clear();
  s.keys.clear();
  s.next_key = 0;
}

}  // namespace detail

// Restarts the write count, so failing_write counts from here; kept output, unread keys and a
// pending resize stay.
void set_console(const Console& console) {
  const std::lock_guard<std::mutex> held(console_state().lock);
  console_state().console = console;
  console_state().writes = 0;
}

void resize_terminal(int rows, int columns) {
  const std::lock_guard<std::mutex> held(console_state().lock);
  console_state().console.rows = rows;
  console_state().console.columns = columns;
  console_state().resized = true;
}

// The copy is made before the lock is released, so a later write cannot change what the caller
// holds.
std::string output() {
  const std::lock_guard<std::mutex> held(console_state().lock);
  return console_state().output;
}

std::string error_output() {
  const std::lock_guard<std::mutex> held(console_state().lock);
  return console_state().error;
}

// Appends behind keys not yet read, leaving next_key where it is.
void type_keys(std::string_view keys) {
  const detail::OwnWork own;
  const std::lock_guard<std::mutex> held(console_state().lock);
  console_state().keys.append(keys);
}

}  // namespace platform::fake

namespace platform::host {

std::span<const char* const> program_arguments(int argc, char** argv) {
  // A negative argc would turn into a huge size in the cast.
  return {argv, static_cast<std::size_t>(std::max(argc, 0))};
}

void prepare_output() {}

bool output_is_terminal() {
  const std::lock_guard<std::mutex> held(fake::console_state().lock);
  return fake::console_state().console.terminal;
}

bool text_is_utf8() {
  const std::lock_guard<std::mutex> held(fake::console_state().lock);
  return fake::console_state().console.utf8;
}

std::size_t name_for_output(std::string_view name, std::span<char> out) {
  return name.copy(out.data(), out.size());
}

int write_output(const char* data, std::size_t size) {
  const fake::detail::OwnWork own;
  const std::lock_guard<std::mutex> held(fake::console_state().lock);
  fake::ConsoleState& s = fake::console_state();
  const std::uint32_t failing = s.console.failing_write;
  // With failing_write 3, writes 1 and 2 are kept, and the third and later ones return 28 and
  // store nothing. At 0 no write fails and none is counted.
  if (failing != 0 && ++s.writes >= failing) return fake::no_space_left;
  s.output.append(data, size);
  return 0;
}

void write_error(std::string_view text) {
  const fake::detail::OwnWork own;
  const std::lock_guard<std::mutex> held(fake::console_state().lock);
  fake::console_state().error.append(text);
}

void describe_error(int error, std::span<char> out) {
  // Keeps size() - 1 below from wrapping round.
  if (out.empty()) return;
  const fake::detail::OwnWork own;
  const std::string text = "fake error " + std::to_string(error);
  // One place is left for the zero byte: error 28 in 8 chars gives "fake er" and the zero at index
  // 7.
  out[text.copy(out.data(), out.size() - 1)] = '\0';
}

void describe_dos_error(DosError error, std::span<char> out) {
  describe_error(dos_code(error), out);
}

std::optional<TerminalSize> terminal_size() {
  const std::lock_guard<std::mutex> held(fake::console_state().lock);
  const fake::Console& console = fake::console_state().console;
  if (console.rows < 0) return std::nullopt;
  return TerminalSize{console.rows, console.columns};
}

// Reading clears the flag under the same lock, so several resizes between two calls are told once.
bool terminal_resized() {
  const std::lock_guard<std::mutex> held(fake::console_state().lock);
  const bool resized = fake::console_state().resized;
  fake::console_state().resized = false;
  return resized;
}

std::optional<unsigned char> read_key(bool (*ready)()) {
  // Called before the lock is taken: the mutex is not recursive, so a callback that types keys or
  // reads the output would otherwise block on it. When it declines, no key is used up.
  if (!ready()) return std::nullopt;
  fake::ConsoleState& s = fake::console_state();
  const std::lock_guard<std::mutex> held(s.lock);
  if (s.next_key == s.keys.size()) return std::nullopt;
  return static_cast<unsigned char>(s.keys[s.next_key++]);
}

}  // namespace platform::host
