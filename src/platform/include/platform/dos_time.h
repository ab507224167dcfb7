#pragma once

// Packed DOS date and time words, as a directory entry holds them.

#include <cstdint>

namespace platform {

inline constexpr unsigned dos_year_shift = 9;
inline constexpr std::uint16_t dos_year_mask = 0x7F;
inline constexpr unsigned dos_month_shift = 5;
inline constexpr std::uint16_t dos_month_mask = 0x0F;
inline constexpr std::uint16_t dos_day_mask = 0x1F;
inline constexpr unsigned dos_hour_shift = 11;
inline constexpr std::uint16_t dos_hour_mask = 0x1F;
inline constexpr unsigned dos_minute_shift = 5;
inline constexpr std::uint16_t dos_minute_mask = 0x3F;
inline constexpr std::uint16_t dos_half_second_mask = 0x1F;
inline constexpr int dos_epoch_year = 1980;
inline constexpr int dos_last_year = 2107;

struct DosStamp {
  std::uint16_t date;
  std::uint16_t time;
};

namespace detail {

// A moment as year, month, day, hour, minute and second.
using DosMoment = int[6];

// True when the moment a comes before b, compared field by field.
constexpr bool moment_before(const DosMoment& a, const DosMoment& b) {
  for (int i = 0; i < 6; ++i) {
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return false;
}

constexpr std::uint16_t dos_field(int value, std::uint16_t mask, unsigned shift) {
  return static_cast<std::uint16_t>((static_cast<unsigned>(value) & mask) << shift);
}

}  // namespace detail

// Packs a broken-down local time (year as written, month 1-12). A moment
// before 1980-01-01 00:00:00 packs as that moment, one after
// 2107-12-31 23:59:58 as that one; seconds are kept in two-second units.
// Inline and pure: each host packs its own times without calling the core.
constexpr DosStamp pack_dos_stamp(int year, int month, int day, int hour, int minute, int second) {
  constexpr detail::DosMoment first = {dos_epoch_year, 1, 1, 0, 0, 0};
  constexpr detail::DosMoment last = {dos_last_year, 12, 31, 23, 59, 58};
  const detail::DosMoment given = {year, month, day, hour, minute, second};
  const detail::DosMoment& moment = detail::moment_before(given, first)  ? first
                                    : detail::moment_before(last, given) ? last
                                                                         : given;
  // A leap second (60) counts as the second before it.
  const int seconds = moment[5] < 59 ? moment[5] : 59;
  return DosStamp{
      .date = static_cast<std::uint16_t>(
          detail::dos_field(moment[0] - dos_epoch_year, dos_year_mask, dos_year_shift) |
          detail::dos_field(moment[1], dos_month_mask, dos_month_shift) |
          detail::dos_field(moment[2], dos_day_mask, 0)),
      .time = static_cast<std::uint16_t>(
          detail::dos_field(moment[3], dos_hour_mask, dos_hour_shift) |
          detail::dos_field(moment[4], dos_minute_mask, dos_minute_shift) |
          detail::dos_field(seconds / 2, dos_half_second_mask, 0)),
  };
}

}  // namespace platform
