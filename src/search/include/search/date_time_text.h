#pragma once

// The date text (" 4-08-93") and time text (" 9:05a") of a packed DOS stamp.
// Every operation writes into the caller's buffer and returns it; a buffer
// too small for the text gets the empty text.

#include <cstdint>
#include <span>

namespace search {

inline constexpr std::size_t date_text_size = 9;
inline constexpr std::size_t time_text_size = 7;

// The texts of the entry found last; blanks when no entry is current.
char* found_file_date(std::span<char> out) noexcept;
char* found_file_time(std::span<char> out) noexcept;

char* packed_date_text(std::span<char> out, std::uint16_t packed_date) noexcept;
char* packed_time_text(std::uint16_t packed_time, std::span<char> out) noexcept;

char* format_date(std::int16_t year, std::int16_t month, std::int16_t day,
                  std::span<char> out) noexcept;
char* format_time(std::int16_t hour, std::int16_t minute, std::int16_t second,
                  std::span<char> out) noexcept;

// The value right-justified in a field of `width`; '*' x width when it is wider.
char* number_field(std::int16_t value, std::uint16_t width, std::span<char> out) noexcept;

// Overwrites every character of the text (up to its zero byte or the
// buffer's end) with the low byte of c.
char* fill_text(std::span<char> text, int c) noexcept;

}  // namespace search
