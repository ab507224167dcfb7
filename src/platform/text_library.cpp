#include <cstring>

#include "platform/library.h"

namespace platform {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The length of a zero-terminated text within the buffer, or the buffer's
// size when it holds no zero byte.
std::size_t bounded_length(std::span<const char> text) {
  const void* end = std::memchr(text.data(), '\0', text.size());
  return end == nullptr ? text.size()
                        : static_cast<std::size_t>(static_cast<const char*>(end) - text.data());
}

}  // namespace

char* trim_left(char* text) {
  const std::size_t blanks = std::strspn(text, " ");
  std::memmove(text, text + blanks, std::strlen(text + blanks) + 1);
  return text;
}

char* long_to_text(std::int64_t value, std::span<char> out) {
  // The magnitude is taken unsigned, so that the most negative value has one.
  std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  char digits[20];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);

  const std::size_t sign = value < 0 ? 1 : 0;
  if (sign + count + 1 > out.size()) {
    if (!out.empty()) {
      out[0] = '\0';
    }
    return out.data();
  }
  std::size_t at = 0;
  if (sign != 0) {
    out[at++] = '-';
  }
  while (count > 0) {
    out[at++] = digits[--count];
  }
  out[at] = '\0';
  return out.data();
}

char* insert_thousands(std::span<char> text) {
  const std::size_t length = bounded_length(text);
  if (length == text.size()) {
    return text.data();
  }
  std::size_t first = std::strspn(text.data(), " ");
  if (text[first] == '-' || text[first] == '+') {
    ++first;
  }
  std::size_t end = first;
  while (is_digit(text[end])) {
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
