#pragma once

// The byte rules of DOS text shared by every layer: single-byte text in which
// only the ASCII letters have a case, either slash separates directories, and
// decimal digits are made one way.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace platform {

// The letters a to z in upper case; every other byte, those above 0x7F
// included, stays as it is.
constexpr char ascii_upper(char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool is_ascii_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}

// DOS takes "/" as a separator as well as "\".
constexpr bool is_path_separator(char c) noexcept {
  return c == '\\' || c == '/';
}

// Exactly "." or "..": the names of a directory's entries for itself and its
// parent.
constexpr bool is_dot_name(std::string_view name) noexcept {
  return name == "." || name == "..";
}

// The names a search that skips the dot entries skips: "." and any name that
// starts with two dots, as DOS counts such a name as "..".
constexpr bool counts_as_dot_entry(std::string_view name) noexcept {
  return name == "." || name.starts_with("..");
}

// A byte that would act on a screen or split a line where bytes reach the
// output as they are (a locale that is not UTF-8, a Windows pipe or file,
// DOS, where ANSI.SYS obeys ESC sequences): the C0 controls other than the
// tab, and DEL. Taken from a guide or a host name, it is written as '?'.
constexpr bool is_acting_control(unsigned char b) noexcept {
  return (b < 0x20 && b != '\t') || b == 0x7F;
}

inline constexpr char masked_control = '?';

// Writes each acting control byte of the text as '?', in place; every other
// byte stays the PC's.
constexpr void mask_acting_controls(std::span<char> text) noexcept {
  for (char& c : text) {
    if (is_acting_control(static_cast<unsigned char>(c))) c = masked_control;
  }
}

// Where the first acting control of the text stands, from `from` on (the
// text's size when there is none). Nearly every line holds none: eight
// bytes are tested at once, and only a word that may hold one is looked at
// byte by byte.
inline std::size_t find_acting_control(std::string_view text, std::size_t from) noexcept {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t high_bits = 0x8080808080808080;
  std::size_t at = from;
  while (at + 8 <= text.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, 8);
    // A byte below 0x20 (a tab among them), or one of 0x7F, sets its high
    // bit in these; a byte of 0x80 or more never does. A borrow from such a
    // byte may set a neighbour's too, which the byte test below sorts out.
    const std::uint64_t below_space = (word - ones * 0x20) & ~word & high_bits;
    const std::uint64_t from_delete = word ^ (ones * 0x7F);
    const std::uint64_t is_delete = (from_delete - ones) & ~from_delete & high_bits;
    if ((below_space | is_delete) != 0) {
      for (const std::size_t end = at + 8; at < end; ++at) {
        if (is_acting_control(static_cast<unsigned char>(text[at]))) return at;
      }
    } else {
      at += 8;
    }
  }
  while (at < text.size() && !is_acting_control(static_cast<unsigned char>(text[at]))) ++at;
  return at;
}

// Gives the text to `put` as it is to be written out unchanged: its runs
// without acting controls as they are, each acting control as "?".
template <typename Put>
void put_masked(std::string_view text, Put put) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = find_acting_control(text, start);
    if (end > start) put(text.substr(start, end - start));
    if (end == text.size()) break;
    put(std::string_view(&masked_control, 1));
    start = end + 1;
  }
}

// The longest decimal text of a 64-bit value: "-9223372036854775808".
inline constexpr std::size_t max_decimal_length = 20;

// Writes the decimal text of the value to the front of out: '-' before a
// negative value, then the digits without leading zeros ("0" for zero), and
// no zero byte. Returns its length, or 0, writing nothing, when it does not
// fit.
constexpr std::size_t decimal_text(std::int64_t value, std::span<char> out) noexcept {
  // The magnitude is taken unsigned, so that the most negative value has one.
  std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::size_t digits = 1;
  for (std::uint64_t rest = magnitude / 10; rest != 0; rest /= 10) ++digits;
  const std::size_t length = (value < 0 ? 1 : 0) + digits;
  if (length > out.size()) return 0;
  if (value < 0) out[0] = '-';
  for (std::size_t at = length; digits > 0; --digits) {
    out[--at] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  }
  return length;
}

}  // namespace platform
