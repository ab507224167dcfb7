/*
 * Packs a calendar moment into the date and time words of a DOS stamp, after clamping it to the
 * span between two fixed bounds.
 */
#include "platform/dos_time.h"

#include <algorithm>
#include <array>

namespace platform {
namespace {

// Year, month, day, hour, minute, second: compared field by field.
using Moment = std::array<int, 6>;

constexpr Moment first_moment = {dos_epoch_year, 1, 1, 0, 0, 0};
// Seconds are stored halved: 59 becomes 29, the same as 58.
constexpr Moment last_moment = {dos_last_year, 12, 31, 23, 59, 58};

// Masking before the shift keeps an oversized value from spilling into the neighbouring fields.
std::uint16_t field(int value, std::uint16_t mask, unsigned shift) {
  return static_cast<std::uint16_t>((static_cast<unsigned>(value) & mask) << shift);
}

}  // namespace

DosStamp pack_dos_stamp(int year, int month, int day, int hour, int minute, int second) {
  // Moments compare as a whole: a year before dos_epoch_year yields first_moment entirely,
  // whatever the month or time, while in years between the bounds the other fields pass unchanged.
  const Moment moment =
      std::clamp(Moment{year, month, day, hour, minute, second}, first_moment, last_moment);
  // A leap second (60) counts as the second before it.
  const int seconds = std::min(moment[5], 59);
  return DosStamp{
      .date = static_cast<std::uint16_t>(
          field(moment[0] - dos_epoch_year, dos_year_mask, dos_year_shift) |
          field(moment[1], dos_month_mask, dos_month_shift) | field(moment[2], dos_day_mask, 0)),
      .time = static_cast<std::uint16_t>(field(moment[3], dos_hour_mask, dos_hour_shift) |
                                         field(moment[4], dos_minute_mask, dos_minute_shift) |
                                         field(seconds / 2, dos_half_second_mask, 0)),
  };
}

}  // namespace platform
