// The console over DOS handles: standard output through handle 1, so that
// "> FILE" and "| MORE" take it, and the BIOS's own count of the screen's rows.

#include "platform/console.h"

#include <cstdio>
#include <cstring>

#include "dos_call.h"
#include "platform/ascii.h"

namespace platform {
namespace {

constexpr std::uint16_t standard_input = 0;
// Of a device: the console's output (not NUL, PRN or AUX).
constexpr std::uint16_t console_output_bit = 0x02;

constexpr std::size_t output_capacity = 512;
char output_buffer[output_capacity];
std::size_t output_used = 0;
// The first failure writing standard output: DOS's error code, or
// disk_full; all later output is dropped.
constexpr long disk_full = -1;
long output_error = 0;

void flush_buffer() {
  if (output_error == 0 && output_used > 0) {
    const long written = dos::write_handle(dos::standard_output, output_buffer, output_used);
    // A full disk takes what fits and says how much.
    if (written < 0) {
      output_error = -written;
    } else if (static_cast<std::size_t>(written) < output_used) {
      output_error = disk_full;
    }
  }
  output_used = 0;
}

void append(const char* bytes, std::size_t size) {
  while (size > 0) {
    if (output_used == output_capacity) flush_buffer();
    std::size_t part = output_capacity - output_used;
    if (part > size) part = size;
    std::memcpy(output_buffer + output_used, bytes, part);
    output_used += part;
    bytes += part;
    size -= part;
  }
}

// One keystroke from the keyboard, without echo: an extended key (an arrow)
// comes as a zero and its scan code, and both are read.
int read_console_key() {
  dos::Registers r{dos::service(0x07), 0, 0, 0, 0, 0};
  dos::call_dos(r);
  const auto key = static_cast<std::uint8_t>(r.ax & 0xFF);
  if (key == 0) {
    dos::Registers scan{dos::service(0x07), 0, 0, 0, 0, 0};
    dos::call_dos(scan);
  }
  return key;
}

// One byte of a redirected standard input; -1 at its end, where 07h would
// wait for ever.
int read_input_byte() {
  unsigned char byte = 0;
  dos::Registers r{dos::service(0x3F), standard_input, 1, dos::offset_of(&byte), 0, 0};
  if (dos::call_dos(r) || r.ax == 0) return -1;
  return byte;
}

std::uint8_t bios_rows_less_one() {
  // The BIOS video data at 0040:0084 holds the screen's last row (rows less one).
  std::uint8_t rows = 0;
  asm volatile(
      "pushw %%es\n\t"
      "mov $0x40, %%ax\n\t"
      "mov %%ax, %%es\n\t"
      "movb %%es:0x84, %%al\n\t"
      "popw %%es"
      : "=a"(rows)
      :
      : "memory");
  return rows;
}

}  // namespace

// DOS shows the PC's bytes itself, and the console's driver (ANSI.SYS)
// obeys what they hold: an ESC sequence of a guide's title would clear the
// screen, colour it or remap a key. The controls that act are written as
// '?', every other byte as it is.
void write_output(std::string_view text) {
  put_masked(text, [](std::string_view run) { append(run.data(), run.size()); });
}

// A DOS name is text like any other.
std::size_t write_host_name(std::string_view name) {
  write_output(name);
  return name.size();
}

std::size_t host_name_columns(std::string_view name) {
  return name.size();
}

// DOS writes bytes as they are; what the screen makes of UTF-8 acts on
// nothing.
bool output_takes_utf8() {
  return true;
}

void write_utf8(std::string_view text) {
  append(text.data(), text.size());
}

// On the console each line shows when it ends; into a file or a pipe the
// buffer fills first.
void write_line_end() {
  append("\r\n", 2);
  if (output_is_console()) flush_buffer();
}

void flush_output() {
  flush_buffer();
}

bool output_failed() {
  return output_error != 0;
}

bool output_is_console() {
  // 0 undecided, 1 not the console, 2 the console.
  static std::uint8_t decided = 0;
  if (decided == 0) {
    const std::uint16_t info = dos::device_information(dos::standard_output);
    decided = (info & dos::device_bit) != 0 && (info & console_output_bit) != 0 ? 2 : 1;
  }
  return decided == 2;
}

int read_key() {
  flush_buffer();
  if (output_error != 0) return -1;
  return dos::is_device(standard_input) ? read_console_key() : read_input_byte();
}

std::int16_t screen_columns() {
  static std::int16_t columns = -1;
  if (columns < 0) {
    // The BIOS video data at 0040:004A holds the columns of the text mode.
    std::uint16_t count = 0;
    asm volatile(
        "pushw %%es\n\t"
        "mov $0x40, %%ax\n\t"
        "mov %%ax, %%es\n\t"
        "movw %%es:0x4A, %%ax\n\t"
        "popw %%es"
        : "=a"(count)
        :
        : "memory");
    columns = count > 0x7FFF ? std::int16_t{0} : static_cast<std::int16_t>(count);
  }
  return columns;
}

std::int16_t screen_last_row() {
  static std::int16_t last_row = -1;
  if (last_row < 0) {
    const std::uint8_t rows = bios_rows_less_one();
    // An old BIOS (before the EGA) leaves the byte 0: 25 rows.
    last_row = rows == 0 ? std::int16_t{24} : std::int16_t{rows};
  }
  return last_row;
}

int finish_output() {
  flush_buffer();
  if (output_error == 0) return 0;
  char message[64];
  const char* reason = output_error == disk_full ? "disk full"
                       : output_error == 5       ? "access denied"
                       : output_error == 6       ? "invalid handle"
                                                 : nullptr;
  if (reason != nullptr) {
    static_cast<void>(std::snprintf(message, sizeof message,
                                    "tomescan: error writing standard output: %s\r\n", reason));
  } else {
    static_cast<void>(std::snprintf(message, sizeof message,
                                    "tomescan: error writing standard output: DOS error %ld\r\n",
                                    output_error));
  }
  dos::write_handle(dos::standard_error, message, std::strlen(message));
  return 1;
}

}  // namespace platform
