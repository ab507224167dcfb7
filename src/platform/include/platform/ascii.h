#pragma once

// The byte rules of DOS text shared by every layer: single-byte text in which
// only the ASCII letters have a case, either slash separates directories, and
// decimal digits are made one way.

#include <cstddef>
#include <cstdint>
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
