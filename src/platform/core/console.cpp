#include "platform/console.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/ascii.h"
#include "platform/core/console_state.h"
#include "platform/core/read_ahead.h"
#include "platform/glyphs.h"
#include "platform/host/terminal.h"
#include "platform/limits.h"
#include "platform/standard_error.h"
#include "platform/utf8.h"

namespace platform {
namespace {

// How the bytes of a text reach standard output; decided on first use:
// the PC's bytes but for the controls that would act (a file or a pipe in
// a locale that is not UTF-8), glyphs, or a terminal's mask of every
// control byte.
enum class OutputMode { undecided, pc_bytes, glyphs, masked };
enum class Decision { undecided, no, yes };

constexpr std::size_t output_capacity = std::size_t{64} * 1024;
char output_buffer[output_capacity];
std::size_t output_used = 0;
OutputMode output_mode = OutputMode::undecided;
Decision output_on_terminal = Decision::undecided;
// The first failure writing standard output; all later output is dropped.
int output_error = 0;

constexpr std::int16_t default_last_row = 24;

bool on_terminal() {
  if (output_on_terminal == Decision::undecided) {
    output_on_terminal = host::output_is_terminal() ? Decision::yes : Decision::no;
  }
  return output_on_terminal == Decision::yes;
}

// Where text is UTF-8, a file gets what the screen shows, so that tools that
// read text read it; elsewhere a file or a pipe keeps the PC's bytes, which
// a terminal at the end of a pipe still must not take for controls.
OutputMode current_mode() {
  if (output_mode == OutputMode::undecided) {
    host::prepare_output();
    if (host::text_is_utf8()) {
      output_mode = OutputMode::glyphs;
    } else {
      output_mode = on_terminal() ? OutputMode::masked : OutputMode::pc_bytes;
    }
  }
  return output_mode;
}

void write_block(const char* data, std::size_t size) {
  if (output_error == 0 && size > 0) {
    output_error = host::write_output(data, size);
    // The listing stops here: what was fetched ahead for it is given up,
    // and nothing more is fetched.
    if (output_error != 0) read_ahead::forget_all();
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

// A byte that is its own glyph and no control: printable ASCII and the tab.
constexpr bool shows_as_itself(unsigned char b) {
  return (b >= 0x20 && b < 0x7F) || b == '\t';
}

// Flushes the prompt of a pause; false when it could not be shown.
bool show_prompt() {
  flush_buffer();
  return output_error == 0;
}

// The screen's size as last asked for: -1 until then, and again after the
// terminal's size changed.
std::int16_t last_row = -1;
std::int16_t columns = -1;

void find_screen_size() {
  if (host::terminal_resized()) last_row = -1;
  if (last_row >= 0) return;
  const std::optional<host::TerminalSize> size = host::terminal_size();
  last_row = !size || size->rows < 2
                 ? default_last_row
                 : static_cast<std::int16_t>(std::min(size->rows - 1, int{INT16_MAX}));
  columns = size ? static_cast<std::int16_t>(std::clamp(size->columns, 0, int{INT16_MAX}))
                 : std::int16_t{0};
}

}  // namespace

void write_output(std::string_view text) {
  const OutputMode mode = current_mode();
  if (output_error != 0) {
    return;
  }
  if (mode == OutputMode::pc_bytes) {
    put_masked(text, [](std::string_view run) { append(run.data(), run.size()); });
    return;
  }
  // Most of a listing is plain ASCII, which every mode shows as it is: such
  // runs go into the buffer at once, and only the bytes between them are
  // turned into their glyphs or masked.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size() && shows_as_itself(static_cast<unsigned char>(text[end]))) ++end;
    append(text.data() + start, end - start);
    if (end == text.size()) break;
    const auto b = static_cast<unsigned char>(text[end]);
    if (mode == OutputMode::glyphs) {
      const char* glyph = cp437_glyph(b);
      append(glyph, std::strlen(glyph));
    } else {
      const char shown = is_control(b) ? masked_control : text[end];
      append(&shown, 1);
    }
    start = end + 1;
  }
}

std::size_t write_host_name(std::string_view name) {
  const OutputMode mode = current_mode();
  if (output_error != 0) return 0;
  std::size_t width = 0;
  if (mode == OutputMode::glyphs) {
    for (std::size_t at = 0; at < name.size(); ++width) {
      const Utf8Character character = utf8_character_at(name, at);
      if (character.valid && !is_control_character(character.code)) {
        append(name.data() + at, character.length);
      } else {
        append(&masked_control, 1);
      }
      at += character.length;
    }
    return width;
  }
  char encoded[host_name_size * 2];
  const std::size_t size = host::name_for_output(name, encoded);
  for (std::size_t at = 0; at < size; ++at) {
    const auto b = static_cast<unsigned char>(encoded[at]);
    // A tab would move the rest of the line: in a name it is a control too.
    const bool control =
        is_acting_control(b) || b == '\t' || (mode == OutputMode::masked && is_control(b));
    append(control ? &masked_control : &encoded[at], 1);
  }
  return size;
}

std::size_t host_name_columns(std::string_view name) {
  if (current_mode() != OutputMode::glyphs) {
    char encoded[host_name_size * 2];
    return host::name_for_output(name, encoded);
  }
  std::size_t width = 0;
  for (std::size_t at = 0; at < name.size(); ++width) {
    at += utf8_character_at(name, at).length;
  }
  return width;
}

bool output_takes_utf8() {
  return current_mode() != OutputMode::masked;
}

void write_utf8(std::string_view text) {
  current_mode();
  if (output_error == 0) append(text.data(), text.size());
}

// On a terminal each line shows when it ends, also when the files behind
// it answer slowly; into a file or a pipe the buffer fills first.
void write_line_end() {
  current_mode();
  if (output_error == 0) {
    append(host::line_end.data(), host::line_end.size());
    if (on_terminal()) flush_buffer();
  }
}

void flush_output() {
  flush_buffer();
}

bool output_failed() {
  return output_error != 0;
}

bool output_is_console() {
  return on_terminal();
}

int read_key() {
  // Nobody sees a prompt that could not be written: no key is awaited.
  if (output_error != 0) {
    return -1;
  }
  // Files may change while the user reads the page: after the key they are
  // looked at anew, as they were when nothing was read ahead.
  read_ahead::forget_all();
  const std::optional<unsigned char> key = host::read_key(show_prompt);
  return key ? *key : -1;
}

int finish_output() {
  flush_output();
  if (output_error == 0) {
    return 0;
  }
  char reason[160];
  host::describe_error(output_error, reason);
  // Ended as the host ends its lines, as the note on arguments past the tenth is.
  const std::string_view pieces[] = {"tomescan: error writing standard output: ", reason};
  write_error_line(pieces);
  return 1;
}

void forget_console() {
  output_used = 0;
  output_mode = OutputMode::undecided;
  output_on_terminal = Decision::undecided;
  output_error = 0;
  last_row = -1;
  columns = -1;
}

std::int16_t screen_last_row() {
  find_screen_size();
  return last_row;
}

std::int16_t screen_columns() {
  find_screen_size();
  return columns;
}

}  // namespace platform
