#include "platform/text_library.h"

#include <cstring>

#include "platform/ascii.h"

namespace platform {
namespace {

// The length of a zero-terminated text within the buffer, or the buffer's
// size when it holds no zero byte.
std::size_t bounded_length(std::span<const char> text) noexcept {
  if (text.empty()) return 0;
  const void* end = std::memchr(text.data(), '\0', text.size());
  return end == nullptr ? text.size()
                        : static_cast<std::size_t>(static_cast<const char*>(end) - text.data());
}

}  // namespace

char* trim_left(std::span<char> text) noexcept {
  const std::size_t length = bounded_length(text);
  std::size_t blanks = 0;
  while (blanks < length && text[blanks] == ' ') ++blanks;
  if (blanks == 0) return text.data();
  std::memmove(text.data(), text.data() + blanks, length - blanks);
  text[length - blanks] = '\0';
  return text.data();
}

char* long_to_text(std::int64_t value, std::span<char> out) noexcept {
  if (out.empty()) return out.data();
  out[decimal_text(value, out.first(out.size() - 1))] = '\0';
  return out.data();
}

char* insert_thousands(std::span<char> text) noexcept {
  const std::size_t length = bounded_length(text);
  if (length == text.size()) {
    return text.data();
  }
  std::size_t first = std::strspn(text.data(), " ");
  if (text[first] == '-' || text[first] == '+') {
    ++first;
  }
  std::size_t end = first;
  while (is_ascii_digit(text[end])) {
    ++end;
  }
  const std::size_t digits = end - first;
  const std::size_t commas = digits == 0 ? 0 : (digits - 1) / 3;
  if (length + commas + 1 > text.size()) {
    return text.data();
  }

  // From the right: the rest after the digits moves out by all the commas,
  // then each digit moves by the commas still to its left.
  std::memmove(text.data() + end + commas, text.data() + end, length - end + 1);
  std::size_t from = end;
  std::size_t to = end + commas;
  std::size_t in_group = 0;
  while (from > first) {
    if (in_group == 3) {
      text[--to] = ',';
      in_group = 0;
    }
    text[--to] = text[--from];
    ++in_group;
  }
  return text.data();
}

}  // namespace platform
