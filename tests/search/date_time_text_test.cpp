/*
 * Checks how DOS date and time words become fixed-width text: eight characters for a date, six for
 * a time, blanks when the numbers shown add up to zero. Tables cover the edge cases of the packed
 * forms and of the formatters that take separate numbers, and two loops compare all 65536 words
 * with a second rendering made by snprintf. The last tests fill the shared search::find_state and
 * read the stamp of the current entry from it, so they need it reset around each test.
 */
#include "search/date_time_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "search/spec_search.h"

namespace {

// The year takes the top seven bits, counted from 1980, the month four and the day five. April 8,
// 1993 is 13 << 9 | 4 << 5 | 8, or 0x1A88. Values are not masked: a month above 15 would spill
// into the year.
constexpr std::uint16_t packed_date(int year, int month, int day) {
  return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

// Five bits of hour, six of minute and five of seconds in steps of two. 9:05:00 is 9 << 11 | 5 <<
// 5, or 0x48A0.
constexpr std::uint16_t packed_time(int hour, int minute, int half_seconds) {
  return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | half_seconds);
}

TEST(DateText, ShowsMonthDayAndTwoDigitYear) {
  struct DateCase {
    int year, month, day;
    const char* expected;
  };
  const DateCase cases[] = {
      {1993, 4, 8, " 4-08-93"},   {1992, 12, 25, "12-25-92"}, {2000, 1, 1, " 1-01-00"},
      {2107, 12, 31, "12-31-07"}, {1980, 0, 0, " 0-00-80"},  // packed zero is not blanked
      {2000, 0, 0, "        "},                              // month, day and shown year all zero
      {1999, 13, 0, "13-00-99"},  {2009, 15, 31, "15-31-09"},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.expected);
    char text[10] = "?";
    EXPECT_EQ(search::packed_date_text(text, packed_date(c.year, c.month, c.day)), text);
    EXPECT_STREQ(text, c.expected);
  }
}

TEST(DateText, ShownYearAndBlankTestOfTheFormatter) {
  struct FormatCase {
    std::int16_t year, month, day;
    const char* expected;
  };
  // The remainder keeps the sign: -150 ends as -50, three characters for a field of two, so stars
  // are shown. With -5, month 5 and day 0 the sum is zero and the text is blank.
  const FormatCase cases[] = {
      {2345, 6, 7, " 6-07-45"},  // remainder by 1000, then by 100
      {123, 6, 7, " 6-07-23"},  {99, 6, 7, " 6-07-99"},    {1000, 0, 0, "        "},
      {-5, 6, 7, " 6-07--5"},   {-5, 5, 0, "        "},  // the sum of the shown numbers is zero
      {-150, 6, 7, " 6-07-**"}, {1990, -1, 1, "-1-01-90"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.expected);
    char text[9];
    EXPECT_STREQ(search::format_date(c.year, c.month, c.day, text), c.expected);
  }
}

TEST(DateText, EveryPackedDateMatchesItsPrintedForm) {
  for (unsigned word = 0; word <= 0xFFFF; ++word) {
    const int year = static_cast<int>(word >> 9) + 1980;
    const int month = static_cast<int>((word >> 5) & 15);
    const int day = static_cast<int>(word & 31);
    char expected[16];
    // No part is negative here, so the sum is zero only if all three are. That happens for two
    // words, month and day zero in 2000 and in 2100.
    if (month + day + year % 100 == 0) {
      std::snprintf(expected, sizeof expected, "%8s", "");
    } else {
      std::snprintf(expected, sizeof expected, "%2d-%02d-%02d", month, day, year % 100);
    }
    char text[9];
    search::packed_date_text(text, static_cast<std::uint16_t>(word));
    ASSERT_STREQ(text, expected) << "packed date " << word;
  }
}

TEST(TimeText, ShowsTheTwelveHourClock) {
  struct TimeCase {
    int hour, minute, half_seconds;
    const char* expected;
  };
  // Hour 0 shows as 12 and hours above 12 lose 12, with no check of the range: 24 gives 12 and 31
  // gives 19, both with 'p'.
  const TimeCase cases[] = {
      {9, 5, 0, " 9:05a"},    {0, 15, 0, "12:15a"},   {12, 0, 0, "12:00p"},
      {12, 30, 0, "12:30p"},  {13, 30, 0, " 1:30p"},  {23, 59, 0, "11:59p"},
      {11, 59, 29, "11:59a"}, {0, 0, 0, "      "},  // 0:00:00 and 0:00:01
      {0, 0, 1, "12:00a"},  // 0:00:02: the seconds take part in the blank test
      {24, 0, 0, "12:00p"},   {31, 63, 31, "19:63p"},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.expected);
    char text[10] = "?";
    EXPECT_EQ(search::packed_time_text(packed_time(c.hour, c.minute, c.half_seconds), text), text);
    EXPECT_STREQ(text, c.expected);
  }
}

TEST(TimeText, FormatterTakesSignedNumbers) {
  struct FormatCase {
    std::int16_t hour, minute, second;
    const char* expected;
  };
  // A minute of 100 does not fit its two digits and turns into stars, while the hour beside it is
  // still shown.
  const FormatCase cases[] = {
      {10, 5, 30, "10:05a"},  // seconds are never shown
      {-1, 1, 0, "      "},   // a zero sum blanks the text
      {-1, 5, 0, "-1:05a"},  {7, 100, 0, " 7:**a"}, {0, 0, 0, "      "},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.expected);
    char text[7];
    EXPECT_STREQ(search::format_time(c.hour, c.minute, c.second, text), c.expected);
  }
}

TEST(TimeText, EveryPackedTimeMatchesItsPrintedForm) {
  for (unsigned word = 0; word <= 0xFFFF; ++word) {
    const int hour = static_cast<int>(word >> 11);
    const int minute = static_cast<int>((word >> 5) & 63);
    const int clock = hour == 0 ? 12 : hour <= 12 ? hour : hour - 12;
    char expected[16];
    // Hour, minute and seconds are never negative: only the zero word sums to zero.
    if (word == 0) {
      std::snprintf(expected, sizeof expected, "%6s", "");
    } else {
      std::snprintf(expected, sizeof expected, "%2d:%02d%c", clock, minute, hour < 12 ? 'a' : 'p');
    }
    char text[7];
    search::packed_time_text(static_cast<std::uint16_t>(word), text);
    ASSERT_STREQ(text, expected) << "packed time " << word;
  }
}

// The sign counts toward the width: -5 fits in two characters, -10 does not. A width of zero gives
// the empty text, even for the value 0.
TEST(NumberField, RightJustifiesOrFillsWithStars) {
  struct FieldCase {
    std::int16_t value;
    std::uint16_t width;
    const char* expected;
  };
  const FieldCase cases[] = {
      {0, 2, " 0"},          {5, 2, " 5"},           {42, 2, "42"},
      {100, 2, "**"},        {-5, 2, "-5"},          {-10, 2, "**"},
      {1993, 4, "1993"},     {10000, 4, "****"},     {0, 0, ""},
      {7, 1, "7"},           {-32768, 6, "-32768"},  {-32768, 5, "*****"},
      {32767, 7, "  32767"}, {12, 10, "        12"},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.expected);
    char field[16] = "?";
    EXPECT_EQ(search::number_field(c.value, c.width, field), field);
    EXPECT_STREQ(field, c.expected);
  }
}

// A buffer without room for the whole text gets the empty text; nothing is
// written past the buffer.
TEST(TextBuffers, TooSmallBufferGetsTheEmptyText) {
  // Each size in the first group is one short, as the terminator needs a byte too: a number of
  // width 4 takes 5, a date 9 and a time 7.
  char buffer[12];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_STREQ(search::number_field(1993, 4, {buffer, 4}), "");
  EXPECT_STREQ(search::packed_date_text({buffer, 8}, packed_date(1993, 4, 8)), "");
  EXPECT_STREQ(search::packed_time_text(packed_time(9, 5, 0), {buffer, 6}), "");
  // Only the terminator in the first byte was written; the rest is untouched, even inside the size
  // that was passed.
  EXPECT_EQ(std::string(buffer + 1, 11), std::string(11, 'x'));

  EXPECT_STREQ(search::number_field(1993, 4, {buffer, 5}), "1993");
  EXPECT_STREQ(search::packed_date_text({buffer, 9}, packed_date(1993, 4, 8)), " 4-08-93");
  EXPECT_EQ(buffer[9], 'x');
}

TEST(FillText, OverwritesEveryCharacterWithTheLowByte) {
  char text[] = "abc";
  // 0x141 is cut to its low byte 0x41, the letter 'A'. The terminator stays, so the length does
  // not change.
  EXPECT_EQ(search::fill_text(text, 0x141), text);
  EXPECT_STREQ(text, "AAA");
  char empty[] = "";
  EXPECT_STREQ(search::fill_text(empty, 'z'), "");
}

// find_state outlives a single test, so it is cleared before each one and again afterwards, which
// keeps an entry from leaking into other tests.
class FoundFileStamp : public ::testing::Test {
 protected:
  void SetUp() override { search::find_state = {}; }
  void TearDown() override { search::find_state = {}; }
};

TEST_F(FoundFileStamp, RendersTheEntryFoundLast) {
  std::strcpy(search::find_state.entry.name, "HELP.NG");
  search::find_state.entry.date = packed_date(1993, 4, 8);
  search::find_state.entry.time = packed_time(9, 5, 0);
  char date[10];
  char time[10];
  EXPECT_STREQ(search::found_file_date(date), " 4-08-93");
  EXPECT_STREQ(search::found_file_time(time), " 9:05a");
}

// Date and time are set but the name is left empty by SetUp. The empty name alone marks that there
// is no entry, so both texts are blank.
TEST_F(FoundFileStamp, BlanksWhenNoEntryIsCurrent) {
  search::find_state.entry.date = packed_date(1993, 4, 8);
  search::find_state.entry.time = packed_time(9, 5, 0);
  char date[10] = "?";
  char time[10] = "?";
  EXPECT_STREQ(search::found_file_date(date), "        ");
  EXPECT_STREQ(search::found_file_time(time), "      ");
}

}  // namespace
