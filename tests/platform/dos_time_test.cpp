/*
 * Checks that a calendar date and time are packed into the two 16-bit DOS words, and that moments
 * outside the DOS range are clamped to its ends. One test compares whole words with fixed hex
 * values; the other takes a stamp apart with the platform's own shifts and masks.
 */
#include "platform/dos_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct StampCase {
  const char* what;
  int year, month, day, hour, minute, second;
  std::uint16_t date, time;
};

// Expected words written out in hex, so that a wrong shift or mask shows.
constexpr StampCase stamp_cases[] = {
    {"epoch", 1980, 1, 1, 0, 0, 0, 0x0021, 0x0000},
    {"one second after the epoch", 1980, 1, 1, 0, 0, 1, 0x0021, 0x0000},
    {"last second of 1979", 1979, 12, 31, 23, 59, 59, 0x0021, 0x0000},
    {"long before the epoch", 1900, 6, 15, 12, 30, 0, 0x0021, 0x0000},
    {"a leap day, odd second", 2024, 2, 29, 13, 45, 31, 0x585D, 0x6DAF},
    {"even second", 2024, 2, 29, 13, 45, 30, 0x585D, 0x6DAF},
    {"last moment", 2107, 12, 31, 23, 59, 58, 0xFF9F, 0xBF7D},
    {"past the last moment", 2107, 12, 31, 23, 59, 59, 0xFF9F, 0xBF7D},
    {"2108", 2108, 1, 1, 0, 0, 0, 0xFF9F, 0xBF7D},
    {"far future", 3000, 6, 1, 8, 0, 0, 0xFF9F, 0xBF7D},
    {"leap second", 2016, 12, 31, 23, 59, 60, 0x499F, 0xBF7D},
    {"noon on new year's day 2000", 2000, 1, 1, 12, 0, 1, 0x2821, 0x6000},
};

TEST(PackDosStamp, PacksAndClamps) {
  // For 2024-02-29 13:45:31 the date is 44 << 9 | 2 << 5 | 29 = 0x585D and the time 13 << 11 | 45
  // << 5 | 15 = 0x6DAF. Seconds are stored halved, so 30 and 31 give the same word, and a leap
  // second 60 is held at 29, the value for 58.
  for (const StampCase& c : stamp_cases) {
    SCOPED_TRACE(c.what);
    const platform::DosStamp stamp =
        platform::pack_dos_stamp(c.year, c.month, c.day, c.hour, c.minute, c.second);
    EXPECT_EQ(stamp.date, c.date);
    EXPECT_EQ(stamp.time, c.time);
  }
}

TEST(PackDosStamp, FieldsReadBackThroughTheMasks) {
  const platform::DosStamp stamp = platform::pack_dos_stamp(2045, 11, 30, 21, 7, 43);
  using namespace platform;
  EXPECT_EQ((stamp.date >> dos_year_shift) & dos_year_mask, 2045 - dos_epoch_year);
  EXPECT_EQ((stamp.date >> dos_month_shift) & dos_month_mask, 11);
  EXPECT_EQ(stamp.date & dos_day_mask, 30);
  EXPECT_EQ((stamp.time >> dos_hour_shift) & dos_hour_mask, 21);
  EXPECT_EQ((stamp.time >> dos_minute_shift) & dos_minute_mask, 7);
  // 43 seconds halve to 21; the odd second is lost.
  EXPECT_EQ(stamp.time & dos_half_second_mask, 21);
}

}  // namespace
