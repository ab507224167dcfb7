// DOSTEST.COM: what the DOSBox suite needs of DOS that COMMAND.COM does not
// give.
//
//   DOSTEST KEYS SSAA...         puts keystrokes (scan code SS, character AA,
//                                in hex) into the emptied BIOS keyboard
//                                buffer, for a program that reads the keyboard
//   DOSTEST SCREEN               writes the text screen's rows, trailing
//                                blanks cut, then "keys left: N"
//   DOSTEST LASTROW NN           sets the BIOS's rows-less-one byte to NN
//                                (hex) and writes the screen's last row as
//                                the platform takes it from there
//   DOSTEST COLUMNS NNNN         sets the BIOS's column count to NNNN (hex)
//                                and writes the screen's width as the
//                                platform takes it from there
//   DOSTEST TRANSFER PATTERN     sets the transfer area to one record and to
//                                another around a find first of the pattern,
//                                and writes what the platform got of them
//   DOSTEST RUN [/E FILE] [/X] [/M PARAGRAPHS] [/O FILE] PROGRAM [ARGUMENTS]
//                                runs the program with standard error going
//                                to FILE (/E), standard output closed (/X)
//                                or only PARAGRAPHS (hex) of memory left for
//                                it (/M), and ends with its exit code; /O
//                                writes "opens: N" to FILE, the count of
//                                files it opened (int 21h, 3Dh)

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/console.h"
#include "platform/dos_services.h"

namespace {

std::uint8_t far_byte(std::uint16_t segment, std::uint16_t offset) {
  std::uint8_t value = 0;
  asm volatile(
      "pushw %%es\n\t"
      "movw %1, %%es\n\t"
      "movb %%es:(%%bx), %0\n\t"
      "popw %%es"
      : "=q"(value)
      : "r"(segment), "b"(offset)
      : "memory");
  return value;
}

void set_far_byte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  asm volatile(
      "pushw %%es\n\t"
      "movw %0, %%es\n\t"
      "movb %2, %%es:(%%bx)\n\t"
      "popw %%es"
      :
      : "r"(segment), "b"(offset), "q"(value)
      : "memory");
}

std::uint16_t far_word(std::uint16_t segment, std::uint16_t offset) {
  return static_cast<std::uint16_t>(far_byte(segment, offset) |
                                    far_byte(segment, static_cast<std::uint16_t>(offset + 1)) << 8);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::uint16_t hex_value(const char* text) {
  std::uint16_t value = 0;
  for (const char* p = text; *p != '\0'; ++p)
    value = static_cast<std::uint16_t>(value << 4 | hex_digit(*p));
  return value;
}

// Int 16h, 01h sets the zero flag when no key waits; 00h takes the key.
bool key_waiting() {
  bool none = false;
  std::uint16_t ax = 0x0100;
  asm volatile("int $0x16" : "=@ccz"(none), "+a"(ax) : : "memory");
  return !none;
}

int put_keys(std::span<const char* const> keys) {
  // What an earlier case left there would be read first.
  while (key_waiting()) {
    std::uint16_t ax = 0x0000;
    asm volatile("int $0x16" : "+a"(ax) : : "memory", "cc");
  }
  for (const char* key : keys) {
    const std::uint16_t code = hex_value(key);
    // Int 16h, 05h: store the keystroke in the keyboard buffer (AL set when full).
    std::uint16_t ax = 0x0500;
    asm volatile("int $0x16" : "+a"(ax) : "c"(code) : "memory", "cc");
    if ((ax & 0xFF) != 0) return 1;
  }
  return 0;
}

constexpr std::uint16_t bios_data = 0x40;
constexpr std::uint16_t text_screen = 0xB800;

int write_screen() {
  const std::uint16_t columns = far_word(bios_data, 0x4A);
  const unsigned rows = far_byte(bios_data, 0x84) + 1u;
  char line[132];
  for (unsigned row = 0; row < rows; ++row) {
    std::size_t length = 0;
    for (unsigned column = 0; column < columns && column < sizeof line; ++column) {
      line[column] = static_cast<char>(
          far_byte(text_screen, static_cast<std::uint16_t>((row * columns + column) * 2)));
      if (line[column] != ' ') length = column + 1;
    }
    platform::write_output({line, length});
    platform::write_line_end();
  }
  // The buffer's head and tail (0040:001A, 001C) stand two bytes a key apart
  // in a ring of 32 bytes.
  const unsigned left = ((far_word(bios_data, 0x1C) - far_word(bios_data, 0x1A)) & 31u) / 2;
  char text[24];
  static_cast<void>(std::snprintf(text, sizeof text, "keys left: %u", left));
  platform::write_output(text);
  platform::write_line_end();
  return platform::finish_output();
}

// The byte is given back before anything is written, so that the BIOS
// scrolls the screen by its true rows.
int write_last_row(const char* byte) {
  constexpr std::uint16_t rows_less_one = 0x84;
  const std::uint8_t saved = far_byte(bios_data, rows_less_one);
  set_far_byte(bios_data, rows_less_one, static_cast<std::uint8_t>(hex_value(byte)));
  const std::int16_t last_row = platform::screen_last_row();
  set_far_byte(bios_data, rows_less_one, saved);
  char text[8];
  static_cast<void>(std::snprintf(text, sizeof text, "%d", last_row));
  platform::write_output(text);
  platform::write_line_end();
  return platform::finish_output();
}

// The word is given back before anything is written, so that the BIOS
// writes the screen by its true columns.
int write_columns(const char* word) {
  constexpr std::uint16_t column_count = 0x4A;
  const std::uint16_t saved = far_word(bios_data, column_count);
  const auto value = static_cast<std::uint16_t>(hex_value(word));
  set_far_byte(bios_data, column_count, static_cast<std::uint8_t>(value & 0xFF));
  set_far_byte(bios_data, column_count + 1, static_cast<std::uint8_t>(value >> 8));
  const std::int16_t columns = platform::screen_columns();
  set_far_byte(bios_data, column_count, static_cast<std::uint8_t>(saved & 0xFF));
  set_far_byte(bios_data, column_count + 1, static_cast<std::uint8_t>(saved >> 8));
  char text[8];
  static_cast<void>(std::snprintf(text, sizeof text, "%d", columns));
  platform::write_output(text);
  platform::write_line_end();
  return platform::finish_output();
}

// Each area set is the one the platform gets back, and find first writes
// its record into the area in force, not into the one before it.
int check_transfer_area(const char* pattern) {
  static platform::FindRecord first;
  static platform::FindRecord second;
  platform::set_transfer_area(&first);
  const bool got_first = platform::get_transfer_area() == &first;
  const bool found = platform::find_first(pattern, 0) == platform::dos_ok;
  platform::set_transfer_area(&second);
  const bool got_second = platform::get_transfer_area() == &second;
  char text[64];
  static_cast<void>(std::snprintf(text, sizeof text, "get %s %s, found %s, second %s",
                                  got_first ? "first" : "other", got_second ? "second" : "other",
                                  found ? first.name : "nothing",
                                  second.name[0] == '\0' ? "untouched" : "written"));
  platform::write_output(text);
  platform::write_line_end();
  return platform::finish_output();
}

struct Registers {
  std::uint16_t ax, bx, cx, dx;
};

bool dos(Registers& r) {
  bool carry = false;
  asm volatile("int $0x21"
               : "=@ccc"(carry), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
               :
               : "memory");
  return carry;
}

std::uint16_t offset_of(const void* p) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

std::uint16_t program_segment() {
  std::uint16_t segment = 0;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

#pragma pack(push, 1)
struct ExecBlock {
  std::uint16_t environment;  // 0: the parent's
  std::uint16_t tail_offset, tail_segment;
  std::uint16_t fcb1_offset, fcb1_segment;
  std::uint16_t fcb2_offset, fcb2_segment;
};
#pragma pack(pop)

// The count of opens: a handler of int 21h that counts calls of 3Dh and
// goes on to DOS's own handler. It runs with the caller's segments, so it
// takes its data through CS, which is this program's one segment.
extern "C" {
std::uint16_t dostest_open_count;
std::uint16_t dostest_previous_vector[2];  // offset, segment
void dostest_count_opens();
}
asm(R"(
	.text
	.code16
	.globl dostest_count_opens
dostest_count_opens:
	cmpb $0x3D, %ah
	jne 1f
	incw %cs:dostest_open_count
1:
	ljmp *%cs:dostest_previous_vector
	.code16gcc
)");

void count_opens() {
  Registers get{0x3521, 0, 0, 0};
  std::uint16_t segment = 0;
  asm volatile("int $0x21\n\tmovw %%es, %0"
               : "=r"(segment), "+a"(get.ax), "=b"(get.bx)
               :
               : "memory");
  asm volatile("pushw %%ds\n\tpopw %%es" : : : "memory");
  dostest_previous_vector[0] = get.bx;
  dostest_previous_vector[1] = segment;
  dostest_open_count = 0;
  Registers set{0x2521, 0, 0, offset_of(reinterpret_cast<const void*>(&dostest_count_opens))};
  dos(set);
}

// Gives int 21h back to DOS's handler and writes the count.
bool write_opens(const char* file) {
  std::uint16_t ax = 0x2521;
  asm volatile(
      "pushw %%ds\n\t"
      "movw %2, %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      : "+a"(ax)
      : "d"(dostest_previous_vector[0]), "r"(dostest_previous_vector[1])
      : "memory");
  char text[24];
  const int length = std::snprintf(text, sizeof text, "opens: %u\r\n", dostest_open_count);
  Registers create{0x3C00, 0, 0, offset_of(file)};
  if (dos(create)) return false;
  Registers write{0x4000, create.ax, static_cast<std::uint16_t>(length), offset_of(text)};
  const bool written = !dos(write);
  Registers close{0x3E00, create.ax, 0, 0};
  dos(close);
  return written;
}

char tail[128];
ExecBlock block;
std::uint16_t saved_sp;
std::uint16_t saved_bp;

// EXEC (4B00h). DOS 2 keeps no register but CS:IP across it: the stack and
// frame pointers are kept in memory, and the segments are the program's one.
bool exec(const char* program) {
  std::uint16_t ax = 0x4B00;
  bool carry = false;
  asm volatile(
      "movw %%sp, %[sp]\n\t"
      "movw %%bp, %[bp]\n\t"
      "pushw %%ds\n\t"
      "popw %%es\n\t"
      "int $0x21\n\t"
      "movw %%cs, %%bp\n\t"
      "movw %%bp, %%ds\n\t"
      "movw %%bp, %%es\n\t"
      "cli\n\t"
      "movw %%bp, %%ss\n\t"
      "movw %[sp], %%sp\n\t"
      "sti\n\t"
      "movw %[bp], %%bp"
      : "=@ccc"(carry), "+a"(ax), [sp] "+m"(saved_sp), [bp] "+m"(saved_bp)
      : "d"(offset_of(program)), "b"(offset_of(&block))
      : "cx", "si", "di", "memory");
  return !carry;
}

// Takes all free memory but the paragraphs given (48h), for the program run next.
bool leave_memory(std::uint16_t paragraphs) {
  Registers largest{0x4800, 0xFFFF, 0, 0};
  dos(largest);
  if (largest.bx <= paragraphs) return false;
  Registers take{0x4800, static_cast<std::uint16_t>(largest.bx - paragraphs), 0, 0};
  return !dos(take);
}

int run(std::span<const char* const> arguments) {
  std::uint16_t memory_left = 0;
  const char* opens_file = nullptr;
  std::size_t at = 0;
  while (at < arguments.size() && arguments[at][0] == '/') {
    const std::string_view option = arguments[at];
    if (option == "/X") {
      Registers close{0x3E00, 1, 0, 0};
      dos(close);
      ++at;
    } else if (option == "/M" && at + 1 < arguments.size()) {
      memory_left = hex_value(arguments[at + 1]);
      at += 2;
    } else if (option == "/O" && at + 1 < arguments.size()) {
      opens_file = arguments[at + 1];
      at += 2;
    } else if (option == "/E" && at + 1 < arguments.size()) {
      Registers create{0x3C00, 0, 0, offset_of(arguments[at + 1])};
      if (dos(create)) return 3;
      Registers duplicate{0x4600, create.ax, 2, 0};
      if (dos(duplicate)) return 3;
      Registers close{0x3E00, create.ax, 0, 0};
      dos(close);
      at += 2;
    } else {
      return 3;
    }
  }
  if (at == arguments.size()) return 3;
  const char* program = arguments[at++];
  std::size_t length = 0;
  for (; at < arguments.size(); ++at) {
    const std::size_t size = std::strlen(arguments[at]);
    if (length + 1 + size + 1 >= sizeof tail) return 3;
    tail[1 + length++] = ' ';
    std::memcpy(tail + 1 + length, arguments[at], size);
    length += size;
  }
  tail[0] = static_cast<char>(length);
  tail[1 + length] = '\r';
  // The program keeps its 64 KiB segment; the rest of memory goes to the child.
  const std::uint16_t segment = program_segment();
  Registers shrink{0x4A00, 0x1000, 0, 0};
  asm volatile("movw %0, %%es" : : "r"(segment));
  if (dos(shrink)) return 3;
  if (memory_left != 0 && !leave_memory(memory_left)) return 3;
  block = {0, offset_of(tail), segment, 0x5C, segment, 0x6C, segment};
  if (opens_file != nullptr) count_opens();
  const bool ran = exec(program);
  if (opens_file != nullptr && !write_opens(opens_file)) return 3;
  if (!ran) return 3;
  Registers code{0x4D00, 0, 0, 0};
  dos(code);
  return code.ax & 0xFF;
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
  if (arguments.size() < 2) return 3;
  const std::string_view command = arguments[1];
  if (command == "KEYS") return put_keys(arguments.subspan(2));
  if (command == "SCREEN") return write_screen();
  if (command == "LASTROW" && arguments.size() == 3) return write_last_row(arguments[2]);
  if (command == "COLUMNS" && arguments.size() == 3) return write_columns(arguments[2]);
  if (command == "TRANSFER" && arguments.size() == 3) return check_transfer_area(arguments[2]);
  if (command == "RUN") return run(arguments.subspan(2));
  return 3;
}
