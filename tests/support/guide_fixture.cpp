/*
 * Starts from a zero-filled header, overwrites its fields in place and appends the body, so a
 * short or empty field is followed by NUL bytes.
 */
#include "support/guide_fixture.h"

#include <algorithm>

namespace test_support {
namespace {

constexpr std::size_t header_size = 378;
constexpr std::size_t title_offset = 8;
constexpr std::size_t title_size = 40;
constexpr std::size_t credits_offset = 48;
constexpr std::size_t credit_size = 66;

// Replaces exactly as many bytes as it writes, so the header keeps its size and later offsets stay
// right.
void put(std::string& bytes, std::size_t offset, std::string_view text, std::size_t room) {
  const std::size_t n = std::min(text.size(), room);
  bytes.replace(offset, n, text.substr(0, n));
}

}  // namespace

std::string guide_bytes(const GuideSpec& spec) {
  std::string bytes(header_size, '\0');
  put(bytes, 0, spec.signature, 2);
  put(bytes, title_offset, spec.title, title_size);
  // The fifth line starts at 48 + 4 * 66 = 312 and ends at 378, the header's end.
  for (std::size_t line = 0; line < spec.credits.size(); ++line) {
    put(bytes, credits_offset + line * credit_size, spec.credits[line], credit_size);
  }
  for (std::size_t i = 0; i < spec.body_size; ++i) {
    bytes.push_back(static_cast<char>('a' + i % 26));
  }
  return bytes;
}

}  // namespace test_support
