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

// Packs a broken-down local time (year as written, month 1-12). A moment
// before 1980-01-01 00:00:00 packs as that moment, one after
// 2107-12-31 23:59:58 as that one; seconds are kept in two-second units.
DosStamp pack_dos_stamp(int year, int month, int day, int hour, int minute, int second);

}  // namespace platform
