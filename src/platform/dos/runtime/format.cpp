#include "format.h"

#include <cstdint>

#include "memory.h"

namespace runtime {
namespace {

// The output and how much of it there is room for.
struct Sink {
  char* out;
  std::size_t size;
  std::size_t length;
};

void put(Sink& sink, char c) {
  if (sink.length + 1 < sink.size) sink.out[sink.length] = c;
  ++sink.length;
}

void put_padded(Sink& sink, const char* text, std::size_t length, std::size_t width, bool left) {
  const std::size_t pad = length < width ? width - length : 0;
  if (!left)
    for (std::size_t i = 0; i < pad; ++i) put(sink, ' ');
  for (std::size_t i = 0; i < length; ++i) put(sink, text[i]);
  if (left)
    for (std::size_t i = 0; i < pad; ++i) put(sink, ' ');
}

// The digits of the magnitude at the end of the scratch area; returns where they start.
char* digits_of(std::uint64_t magnitude, char* end) {
  char* at = end;
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  return at;
}

enum class Length { plain, half, long_, long_long };

struct Conversion {
  bool left;
  std::size_t width;
  Length length;
  char type;
};

// Reads the flags, width and length after a '%'; `format` ends on the type.
Conversion read_conversion(const char*& format) {
  Conversion c{false, 0, Length::plain, '\0'};
  while (*format == '-') {
    c.left = true;
    ++format;
  }
  while (*format >= '0' && *format <= '9') c.width = c.width * 10 + std::size_t(*format++ - '0');
  if (*format == 'h') {
    c.length = Length::half;
    ++format;
  } else if (*format == 'l') {
    ++format;
    c.length = Length::long_;
    if (*format == 'l') {
      c.length = Length::long_long;
      ++format;
    }
  }
  c.type = *format;
  return c;
}

std::int64_t signed_argument(Length length, std::va_list& arguments) {
  switch (length) {
    case Length::long_long:
      return va_arg(arguments, long long);
    case Length::long_:
      return va_arg(arguments, long);
    case Length::half:
      return static_cast<short>(va_arg(arguments, int));
    case Length::plain:
      break;
  }
  return va_arg(arguments, int);
}

std::uint64_t unsigned_argument(Length length, std::va_list& arguments) {
  switch (length) {
    case Length::long_long:
      return va_arg(arguments, unsigned long long);
    case Length::long_:
      return va_arg(arguments, unsigned long);
    case Length::half:
      return static_cast<unsigned short>(va_arg(arguments, unsigned));
    case Length::plain:
      break;
  }
  return va_arg(arguments, unsigned);
}

void put_number(Sink& sink, const Conversion& c, std::va_list& arguments) {
  char scratch[24];
  char* end = scratch + sizeof scratch;
  char* start = nullptr;
  if (c.type == 'u') {
    start = digits_of(unsigned_argument(c.length, arguments), end);
  } else {
    const std::int64_t value = signed_argument(c.length, arguments);
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    start = digits_of(magnitude, end);
    if (value < 0) *--start = '-';
  }
  put_padded(sink, start, static_cast<std::size_t>(end - start), c.width, c.left);
}

}  // namespace

int format_text(char* out, std::size_t size, const char* format, std::va_list arguments) noexcept {
  Sink sink{out, size, 0};
  // A copy to take the arguments from through a reference: where va_list is
  // an array, the parameter is a pointer and cannot be bound to one.
  std::va_list rest;  // NOLINT(cppcoreguidelines-init-variables): va_copy sets it
  va_copy(rest, arguments);
  while (*format != '\0') {
    if (*format != '%') {
      put(sink, *format++);
      continue;
    }
    const char* start = format++;
    const Conversion c = read_conversion(format);
    switch (c.type) {
      case 'd':
      case 'i':
      case 'u':
        put_number(sink, c, rest);
        break;
      case 's': {
        const char* text = va_arg(rest, const char*);
        put_padded(sink, text, text_length(text), c.width, c.left);
        break;
      }
      case 'c': {
        const char ch = static_cast<char>(va_arg(rest, int));
        put_padded(sink, &ch, 1, c.width, c.left);
        break;
      }
      case '%':
        put(sink, '%');
        break;
      default:
        // Not a conversion of ours: the text as it stands, the '%' included.
        while (start != format && *start != '\0') put(sink, *start++);
        if (*format != '\0') put(sink, *format);
        break;
    }
    if (*format != '\0') ++format;
  }
  va_end(rest);
  if (size > 0) out[sink.length < size ? sink.length : size - 1] = '\0';
  return static_cast<int>(sink.length);
}

}  // namespace runtime
