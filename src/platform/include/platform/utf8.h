#pragma once

// UTF-8 read one character at a time, strictly: what the host gives as a
// name may hold bytes that are not UTF-8, and those are told apart.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

struct Utf8Character {
  std::uint32_t code;  // the code point, or the byte itself when length is 1 and it is not ASCII
  std::size_t length;  // bytes taken: 1 to 4; 1 also for a byte that starts no character
  bool valid;          // false for a byte that starts no well-formed character
};

// The character at `at` (before the text's end). Overlong forms, surrogates
// (the three bytes a lone surrogate of a Windows name takes) and code
// points past U+10FFFF are not well formed: each of their bytes is taken
// alone.
constexpr Utf8Character utf8_character_at(std::string_view text, std::size_t at) noexcept {
  const auto byte = [&](std::size_t offset) {
    return static_cast<std::uint8_t>(text[at + offset]);
  };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  std::uint32_t code = 0;
  std::uint32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1FU;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0FU;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07U;
    least = 0x10000;
  }
  const Utf8Character lone = {lead, 1, false};
  if (length == 0 || text.size() - at < length) return lone;
  for (std::size_t offset = 1; offset < length; ++offset) {
    if ((byte(offset) & 0xC0U) != 0x80) return lone;
    code = code << 6 | (byte(offset) & 0x3FU);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return lone;
  return {code, length, true};
}

// Writes the UTF-8 form of the code point (below U+110000) to the front of
// out, which holds 4 bytes; returns its length.
constexpr std::size_t utf8_encode(std::uint32_t code, char* out) noexcept {
  const auto byte = [](std::uint32_t value) { return static_cast<char>(value & 0xFFU); };
  if (code < 0x80) {
    out[0] = byte(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = byte(0xC0U | code >> 6);
    out[1] = byte(0x80U | (code & 0x3FU));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = byte(0xE0U | code >> 12);
    out[1] = byte(0x80U | (code >> 6 & 0x3FU));
    out[2] = byte(0x80U | (code & 0x3FU));
    return 3;
  }
  out[0] = byte(0xF0U | code >> 18);
  out[1] = byte(0x80U | (code >> 12 & 0x3FU));
  out[2] = byte(0x80U | (code >> 6 & 0x3FU));
  out[3] = byte(0x80U | (code & 0x3FU));
  return 4;
}

// A control character in any encoding a terminal reads: C0, DEL and C1.
constexpr bool is_control_character(std::uint32_t code) noexcept {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

}  // namespace platform
