// The date and time texts. At start, every packed date and every packed time
// against a model of the field layout; then arbitrary 16-bit numbers through
// format_date, format_time and number_field: a date is always exactly 8
// characters, a time 6, a field exactly its width, and a buffer one byte too
// small gives the empty text.

#include <cstring>

#include "fuzz/fuzz_support.h"
#include "search/date_time_text.h"

namespace {

using search::date_text_size;
using search::time_text_size;

// The value wraps to 16 bits before it is printed. Width 2 turns 7 into " 7", keeps -5 as it is
// and turns 100 into "**". Width 0 gives the empty text, since even "0" has one digit too many.
std::string reference_field(int value, unsigned width) {
  const std::string digits = std::to_string(static_cast<std::int16_t>(value));
  if (digits.size() > width) return std::string(width, '*');
  return std::string(width - digits.size(), ' ') + digits;
}

// Just a leading blank becomes a zero, so 5 gives "05", while -5 and "**" stay as they are.
std::string two_digits(int value) {
  std::string field = reference_field(value, 2);
  if (field[0] == ' ') field[0] = '0';
  return field;
}

// 1992 leaves 992 and then 92; a negative year such as -1992 skips the second step, stays -992 and
// shows as "**". The blank test looks at the 16-bit sum, not at each field, so month 1, day -1 and
// year 2000 also give blanks.
std::string reference_date(std::int16_t year, std::int16_t month, std::int16_t day) {
  int shown = year % 1000;
  if (shown >= 100) shown %= 100;
  if (static_cast<std::int16_t>(month + day + shown) == 0) return std::string(8, ' ');
  return reference_field(month, 2) + "-" + two_digits(day) + "-" + two_digits(shown);
}

// Seconds are never shown, but they decide whether midnight is blank: 0, 0, 0 gives six blanks and
// 0, 0, 1 gives "12:00a". Hour 13 becomes " 1" with "p"; a negative hour is shown unchanged with
// "a".
std::string reference_time(std::int16_t hour, std::int16_t minute, std::int16_t second) {
  if (static_cast<std::int16_t>(hour + minute + second) == 0) return std::string(6, ' ');
  const int clock = hour == 0 ? 12 : hour <= 12 ? hour : hour - 12;
  return reference_field(clock, 2) + ":" + two_digits(minute) + (hour < 12 ? "a" : "p");
}

// The text in a buffer of exactly its size, and the empty text in one less.
template <typename Format>
std::string formatted(std::size_t size, Format format) {
  fuzz::ExactBuffer exact(size);
  fuzz::require(format(exact.span()) == exact.data(), "a formatter returns its buffer");
  fuzz::ExactBuffer short_of_one(size - 1);
  format(short_of_one.span());
  // Size 1 leaves a short buffer of no bytes, so the size test must come first to keep element 0
  // from being read.
  fuzz::require(size == 1 || short_of_one.data()[0] == '\0',
                "a buffer too small for the text gets the empty text");
  return std::string(exact.text());
}

void check_date(std::int16_t year, std::int16_t month, std::int16_t day) {
  const std::string text = formatted(date_text_size, [&](std::span<char> out) {
    return search::format_date(year, month, day, out);
  });
  fuzz::require(text.size() == 8, "a date text has exactly 8 characters");
  fuzz::require(text == reference_date(year, month, day), "the date text's fields");
}

void check_time(std::int16_t hour, std::int16_t minute, std::int16_t second) {
  const std::string text = formatted(time_text_size, [&](std::span<char> out) {
    return search::format_time(hour, minute, second, out);
  });
  fuzz::require(text.size() == 6, "a time text has exactly 6 characters");
  fuzz::require(text == reference_time(hour, minute, second), "the time text's fields");
}

void check_every_packed_word() {
  // The counter is wider than 16 bits; a 16-bit one would wrap to 0 after 0xFFFF and never end the
  // loop.
  for (unsigned word = 0; word <= 0xFFFF; ++word) {
    const auto packed = static_cast<std::uint16_t>(word);
    char date[date_text_size];
    search::packed_date_text(date, packed);
    // For 0x1821 the date fields are 12 + 1980 = 1992, month 1 and day 1, giving " 1-01-92"; as a
    // time the same word is hour 3, minute 1, second 1, giving " 3:01a". Out-of-range fields, such
    // as month 15 or hour 31, are compared too.
    const auto year = static_cast<std::int16_t>((word >> 9) + 1980);
    const auto month = static_cast<std::int16_t>((word >> 5) & 15U);
    const auto day = static_cast<std::int16_t>(word & 31U);
    fuzz::require(reference_date(year, month, day) == date, "every packed date's text");
    char time[time_text_size];
    search::packed_time_text(packed, time);
    const auto hour = static_cast<std::int16_t>(word >> 11);
    const auto minute = static_cast<std::int16_t>((word >> 5) & 63U);
    const auto second = static_cast<std::int16_t>(word & 31U);
    fuzz::require(reference_time(hour, minute, second) == time, "every packed time's text");
  }
}

// Advances the caller's pointer and size, so the order of the calls fixes the input layout. Bytes
// missing at the end of the input stay zero, which lets even an empty input run every check.
template <typename T>
T take(const std::uint8_t*& data, std::size_t& size) {
  T value{};
  const std::size_t n = std::min(sizeof value, size);
  std::memcpy(&value, data, n);
  data += n;
  size -= n;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  check_every_packed_word();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto a = take<std::int16_t>(data, size);
  const auto b = take<std::int16_t>(data, size);
  const auto c = take<std::int16_t>(data, size);
  // The remainder keeps the width at 4095 or less, which bounds the buffers allocated below.
  const auto width = static_cast<std::uint16_t>(take<std::uint16_t>(data, size) % 4096U);
  const auto fill = take<char>(data, size);
  check_date(a, b, c);
  check_time(a, b, c);

  // One byte more than the width holds the terminating zero.
  const std::string field = formatted(std::size_t{width} + 1, [&](std::span<char> out) {
    return search::number_field(a, width, out);
  });
  fuzz::require(field.size() == width, "a number field is exactly its width");
  fuzz::require(field == reference_field(a, width), "a number field right-justifies, or stars");

  // The rest of the input, up to a zero byte, filled with one character.
  const std::string_view rest = fuzz::as_text(data, size);
  fuzz::ExactBuffer text = fuzz::exact_text(rest.substr(0, rest.find('\0')));
  // Measured before the call, because fill_text overwrites the text in place.
  const std::size_t length = std::strlen(text.data());
  // A zero filler would end the text at its first character and fail the length check, so a blank
  // replaces it.
  const char filler = fill == '\0' ? ' ' : fill;
  fuzz::require(search::fill_text(text.span(), filler) == text.data(),
                "fill_text returns its text");
  fuzz::require(
      std::strlen(text.data()) == length &&
          std::string_view(text.data()).find_first_not_of(filler) == std::string_view::npos,
      "fill_text overwrites every character and keeps the length");
  return 0;
}
