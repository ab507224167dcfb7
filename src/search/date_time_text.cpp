#include "search/date_time_text.h"

#include "platform/ascii.h"
#include "platform/dos_time.h"
#include "search/spec_search.h"

namespace search {
namespace {

// The empty text in out, when out has room for its zero byte.
char* empty_text(std::span<char> out) {
  if (!out.empty()) out[0] = '\0';
  return out.data();
}

// A leading blank of a two-digit field becomes "0".
void zero_pad(char& c) {
  if (c == ' ') c = '0';
}

// The year's last two digits for the years a packed date can hold.
std::int16_t shown_year(std::int16_t year) {
  auto y = static_cast<std::int16_t>(year % 1000);
  if (y >= 100) y = static_cast<std::int16_t>(y % 100);
  return y;
}

std::int16_t clock_hour(std::int16_t hour) {
  if (hour == 0) return 12;
  if (hour <= 12) return hour;
  return static_cast<std::int16_t>(hour - 12);
}

// Blanks of the text's length, for an entry that has no stamp to show.
char* blank_text(std::span<char> out, std::size_t size) {
  if (out.size() < size) return empty_text(out);
  for (std::size_t i = 0; i + 1 < size; ++i) out[i] = ' ';
  out[size - 1] = '\0';
  return out.data();
}

bool entry_current() {
  return find_state.entry.name[0] != '\0';
}

}  // namespace

char* found_file_date(std::span<char> out) noexcept {
  if (!entry_current()) return blank_text(out, date_text_size);
  return packed_date_text(out, find_state.entry.date);
}

char* found_file_time(std::span<char> out) noexcept {
  if (!entry_current()) return blank_text(out, time_text_size);
  return packed_time_text(find_state.entry.time, out);
}

char* packed_date_text(std::span<char> out, std::uint16_t packed_date) noexcept {
  const auto year = static_cast<std::int16_t>(
      ((packed_date >> platform::dos_year_shift) & platform::dos_year_mask) +
      platform::dos_epoch_year);
  const auto month = static_cast<std::int16_t>((packed_date >> platform::dos_month_shift) &
                                               platform::dos_month_mask);
  const auto day = static_cast<std::int16_t>(packed_date & platform::dos_day_mask);
  return format_date(year, month, day, out);
}

char* packed_time_text(std::uint16_t packed_time, std::span<char> out) noexcept {
  const auto hour = static_cast<std::int16_t>((packed_time >> platform::dos_hour_shift) &
                                              platform::dos_hour_mask);
  const auto minute = static_cast<std::int16_t>((packed_time >> platform::dos_minute_shift) &
                                                platform::dos_minute_mask);
  const auto second = static_cast<std::int16_t>(packed_time & platform::dos_half_second_mask);
  return format_time(hour, minute, second, out);
}

char* format_date(std::int16_t year, std::int16_t month, std::int16_t day,
                  std::span<char> out) noexcept {
  if (out.size() < date_text_size) return empty_text(out);
  number_field(month, 2, out.subspan(0, 3));
  out[2] = '-';
  number_field(day, 2, out.subspan(3, 3));
  zero_pad(out[3]);
  out[5] = '-';
  const std::int16_t y = shown_year(year);
  number_field(y, 2, out.subspan(6, 3));
  zero_pad(out[6]);
  // A 16-bit sum, as DOS tests it, not each field: a zero packed date shows " 0-00-80".
  if (static_cast<std::int16_t>(month + day + y) == 0) fill_text(out.first(date_text_size), ' ');
  return out.data();
}

char* format_time(std::int16_t hour, std::int16_t minute, std::int16_t second,
                  std::span<char> out) noexcept {
  if (out.size() < time_text_size) return empty_text(out);
  number_field(clock_hour(hour), 2, out.subspan(0, 3));
  out[2] = ':';
  number_field(minute, 2, out.subspan(3, 3));
  zero_pad(out[3]);
  // From the 24-hour hour, not the clock hour, as DOS does: hours 24 to 31 show "p".
  out[5] = hour < 12 ? 'a' : 'p';
  out[6] = '\0';
  // A 16-bit sum, as DOS tests it: the seconds count too, so 0:00:02 shows "12:00a".
  if (static_cast<std::int16_t>(hour + minute + second) == 0)
    fill_text(out.first(time_text_size), ' ');
  return out.data();
}

char* number_field(std::int16_t value, std::uint16_t width, std::span<char> out) noexcept {
  if (out.size() < std::size_t{width} + 1) return empty_text(out);
  char digits[6];  // "-32768"
  const std::size_t length = platform::decimal_text(value, digits);
  std::size_t at = 0;
  if (length > width) {
    while (at < width) out[at++] = '*';
  } else {
    while (at < width - length) out[at++] = ' ';
    for (std::size_t i = 0; i < length; ++i) out[at++] = digits[i];
  }
  out[at] = '\0';
  return out.data();
}

char* fill_text(std::span<char> text, int c) noexcept {
  const auto fill = static_cast<char>(static_cast<unsigned char>(c));
  for (std::size_t at = 0; at < text.size() && text[at] != '\0'; ++at) text[at] = fill;
  return text.data();
}

}  // namespace search
