/*
 * Converts text between UTF-8 and UTF-16 one code point at a time, into buffers the caller owns.
 * Towards UTF-16, each sequence is decoded and checked before its one or two units are written;
 * towards UTF-8, surrogate pairs are joined first and then encoded. Failure is reported as 0,
 * which empty input can give too, so a caller that cares must tell them apart. After a failure the
 * buffer may hold the part already converted.
 */
#include "wide_text.h"

#include <cstdint>

namespace platform::host {
namespace {

static_assert(sizeof(wchar_t) == 2, "Windows names are UTF-16");

constexpr char32_t last_code_point = 0x10FFFF;
constexpr char32_t surrogates_first = 0xD800;
constexpr char32_t low_surrogates_first = 0xDC00;
constexpr char32_t surrogates_last = 0xDFFF;
constexpr char32_t plane_1_first = 0x10000;

// The length of the sequence that the lead byte starts, 0 when it starts none.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  // C0 and C1 could only start overlong forms of ASCII, so they start nothing.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Decodes the sequence at the start of the text; 0 when it is not one.
std::size_t decode(std::string_view text, char32_t& code_point) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = sequence_length(lead);
  // Also keeps the loop below from reading past the end of a cut sequence.
  if (length == 0 || length > text.size()) return 0;
  if (length == 1) {
    code_point = lead;
    return 1;
  }
  // Keeps the lead's payload bits: for E2 82 AC the mask is 0x0F, and the value grows 2, 0x82,
  // 0x20AC.
  char32_t value = lead & (0x7FU >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0U) != 0x80) return 0;
    value = value << 6 | (next & 0x3FU);
  }
  // The shortest form only, and nothing past the last code point.
  constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, plane_1_first};
  // E0 80 80 is refused as 0 is below 0x800. Surrogate values pass, so to_utf8's lone ones convert
  // back.
  if (value < smallest[length] || value > last_code_point) return 0;
  code_point = value;
  return length;
}

std::size_t encode(char32_t code_point, std::span<char> out, std::size_t at) {
  const std::size_t length = code_point < 0x80            ? 1
                             : code_point < 0x800         ? 2
                             : code_point < plane_1_first ? 3
                                                          : 4;
  if (at + length > out.size()) return 0;
  if (length == 1) {
    out[at] = static_cast<char>(code_point);
    return 1;
  }
  constexpr unsigned char lead_marks[] = {0, 0, 0xC0, 0xE0, 0xF0};
  // Filled from the last byte; what remains after the shifts fits beside the lead's mark.
  for (std::size_t i = length - 1; i > 0; --i) {
    out[at + i] = static_cast<char>(0x80U | (code_point & 0x3FU));
    code_point >>= 6;
  }
  out[at] = static_cast<char>(lead_marks[length] | code_point);
  return length;
}

}  // namespace

std::size_t to_wide(std::string_view text, std::span<wchar_t> out, std::size_t at) {
  while (!text.empty()) {
    char32_t code_point = 0;
    const std::size_t used = decode(text, code_point);
    if (used == 0) return 0;
    text.remove_prefix(used);
    if (code_point < plane_1_first) {
      // An equality test, so `at` must not start beyond the buffer's end.
      if (at == out.size()) return 0;
      out[at++] = static_cast<wchar_t>(code_point);
    } else {
      if (at + 2 > out.size()) return 0;
      const char32_t offset = code_point - plane_1_first;
      // U+1F600 has offset 0xF600 and becomes D83D DE00.
      out[at++] = static_cast<wchar_t>(surrogates_first + (offset >> 10));
      out[at++] = static_cast<wchar_t>(low_surrogates_first + (offset & 0x3FFU));
    }
  }
  return at;
}

std::size_t to_utf8(std::wstring_view text, std::span<char> out) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t code_point = static_cast<std::uint16_t>(text[i]);
    const bool high = code_point >= surrogates_first && code_point < low_surrogates_first;
    if (high && i + 1 < text.size()) {
      const char32_t low = static_cast<std::uint16_t>(text[i + 1]);
      if (low >= low_surrogates_first && low <= surrogates_last) {
        code_point =
            plane_1_first + ((code_point - surrogates_first) << 10) + (low - low_surrogates_first);
        // Without this the low half would be encoded again by itself.
        ++i;
      }
    }
    const std::size_t length = encode(code_point, out, at);
    if (length == 0) return 0;
    at += length;
  }
  return at;
}

std::size_t whole_sequences(std::string_view text) {
  // A sequence is at most four bytes: only the last three can be cut short.
  const std::size_t earliest = text.size() > 3 ? text.size() - 3 : 0;
  for (std::size_t start = text.size(); start > earliest; --start) {
    const auto byte = static_cast<unsigned char>(text[start - 1]);
    if ((byte & 0xC0U) == 0x80) continue;
    const std::size_t length = sequence_length(byte);
    // "a" E2 82 gives 1, holding two bytes back. An invalid lead has length 0 and counts as whole,
    // leaving decode to refuse it.
    return length > text.size() - (start - 1) ? start - 1 : text.size();
  }
  return text.size();
}

}  // namespace platform::host
