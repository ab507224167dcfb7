/*
 * Checks the three text functions that trim leading blanks, write a 64-bit number in decimal and
 * put commas between its thousands. Most tests walk a table and trace each row, so a failure names
 * its case. The two number functions work within a caller's span: when the result and its zero
 * byte do not fit, long_to_text gives the empty text and insert_thousands leaves the text as it
 * was. Guard bytes behind the span reveal a write past its end. The last test chains the two, the
 * second editing in place what the first wrote.
 */
#include "platform/text_library.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>

#include "gtest/gtest.h"

namespace {

constexpr char guard = '#';

// A buffer of `size` bytes followed by guard bytes that must stay untouched.
struct GuardedBuffer {
  char bytes[64];
  std::size_t size;
  // `usable` may be at most 64. The text is copied over the guard fill with its zero byte and cut
  // at `usable`, so a size of 0 copies nothing.
  explicit GuardedBuffer(std::size_t usable, const char* text = "") : size(usable) {
    std::memset(bytes, guard, sizeof bytes);
    std::memcpy(bytes, text, std::min(std::strlen(text) + 1, usable));
  }
  std::span<char> span() { return {bytes, size}; }
  bool guard_intact() const {
    for (std::size_t i = size; i < sizeof bytes; ++i) {
      if (bytes[i] != guard) return false;
    }
    return true;
  }
};

TEST(TrimLeft, RemovesLeadingBlanksOnly) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // Only spaces count as blanks: trimming stops at a tab, so " \t blank" loses one character.
  const Case cases[] = {
      {"  Written by someone", "Written by someone"},
      {"no blanks", "no blanks"},
      {"   trailing stays  ", "trailing stays  "},
      {"\tTab stays", "\tTab stays"},
      {" \t blank before a tab", "\t blank before a tab"},
      {"     ", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    char text[64];
    std::strcpy(text, c.input);
    // The result must be the start of the buffer, so the text is moved down in place and the
    // pointer is not advanced.
    EXPECT_EQ(platform::trim_left(text), text);
    EXPECT_STREQ(text, c.expected);
  }
}

constexpr std::int64_t int64_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64_min = std::numeric_limits<std::int64_t>::min();

TEST(LongToText, WritesTheDecimalText) {
  struct Case {
    std::int64_t value;
    const char* expected;
  };
  const Case cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1000"},
      {-1, "-1"},
      {-1234, "-1234"},
      {12345678, "12345678"},
      {2147483647, "2147483647"},
      {-2147483648LL, "-2147483648"},
      {int64_max, "9223372036854775807"},
      {int64_min, "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // The longest value, int64_min, takes 20 characters and a zero byte, exactly 21. The stale
    // text shows a missing zero byte, as "0" would then read "0tale text".
    GuardedBuffer buffer(21, "stale text");
    EXPECT_EQ(platform::long_to_text(c.value, buffer.span()), buffer.bytes);
    EXPECT_STREQ(buffer.bytes, c.expected);
    EXPECT_TRUE(buffer.guard_intact());
  }
}

TEST(LongToText, GivesTheEmptyTextWhenTheBufferIsTooSmall) {
  struct Case {
    std::int64_t value;
    std::size_t size;
    const char* expected;
  };
  // The cases come in pairs, the smallest size that fits and one byte less: 12345 needs five
  // digits and a zero byte, so 6 holds it and 5 does not.
  const Case cases[] = {
      {12345, 6, "12345"},
      {12345, 5, ""},
      {-1, 3, "-1"},
      {-1, 2, ""},
      {0, 2, "0"},
      {0, 1, ""},
      {int64_min, 21, "-9223372036854775808"},
      {int64_min, 20, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " in " + std::to_string(c.size));
    GuardedBuffer buffer(c.size, "");
    // The constructor has already put a zero byte here. Overwriting it makes sure that an empty
    // result was written by the function.
    buffer.bytes[0] = 'x';
    platform::long_to_text(c.value, buffer.span());
    EXPECT_EQ(std::string(buffer.bytes, std::strlen(c.expected) + 1),
              std::string(c.expected, std::strlen(c.expected) + 1));
    EXPECT_TRUE(buffer.guard_intact());
  }
  // An empty span has no room even for the zero byte, so nothing at all may be written.
  GuardedBuffer none(0, "");
  platform::long_to_text(5, none.span());
  EXPECT_TRUE(none.guard_intact());
}

TEST(InsertThousands, GroupsTheIntegerDigitsByThree) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // A sign is not counted as a digit, so -123 gets no comma, and digits after the point are not
  // grouped.
  const Case cases[] = {
      {"0", "0"},
      {"999", "999"},
      {"1000", "1,000"},
      {"1234", "1,234"},
      {"100000", "100,000"},
      {"1234567", "1,234,567"},
      {"12345678", "12,345,678"},
      {"-123", "-123"},
      {"-1234", "-1,234"},
      {"+1234", "+1,234"},
      {"-123456", "-123,456"},
      {"1234.5678", "1,234.5678"},
      {"1234567.1234567", "1,234,567.1234567"},
      {".5", ".5"},
      {"9223372036854775807", "9,223,372,036,854,775,807"},
      {"-9223372036854775808", "-9,223,372,036,854,775,808"},
      {"", ""},
      {"-", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    GuardedBuffer buffer(32, c.input);
    EXPECT_EQ(platform::insert_thousands(buffer.span()), buffer.bytes);
    EXPECT_STREQ(buffer.bytes, c.expected);
    EXPECT_TRUE(buffer.guard_intact());
  }
}

TEST(InsertThousands, LeavesTheTextWhenTheCommasDoNotFit) {
  struct Case {
    const char* input;
    std::size_t size;
    const char* expected;
  };
  // The smallest value has 20 characters and gains 6 commas, so with the zero byte it needs 27. At
  // 26 no comma is inserted at all.
  const Case cases[] = {
      {"1234", 6, "1,234"},
      {"1234", 5, "1234"},
      {"-9223372036854775808", 27, "-9,223,372,036,854,775,808"},
      {"-9223372036854775808", 26, "-9223372036854775808"},
      {"1234567.5", 12, "1,234,567.5"},
      {"1234567.5", 11, "1234567.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " in " + std::to_string(c.size));
    GuardedBuffer buffer(c.size, c.input);
    platform::insert_thousands(buffer.span());
    EXPECT_STREQ(buffer.bytes, c.expected);
    EXPECT_TRUE(buffer.guard_intact());
  }
}

TEST(InsertThousands, LeavesABufferWithoutAZeroByteAlone) {
  GuardedBuffer buffer(4, "");
  // This overwrites the zero byte, so the span holds four digits and no end of text.
  std::memcpy(buffer.bytes, "1234", 4);
  platform::insert_thousands(buffer.span());
  EXPECT_EQ(std::string(buffer.bytes, 4), "1234");
  EXPECT_TRUE(buffer.guard_intact());
}

TEST(TotalsText, LongToTextThenInsertThousands) {
  struct Case {
    std::int64_t value;
    const char* expected;
  };
  const Case cases[] = {
      {0, "0"},
      {123456, "123,456"},
      {12345678, "12,345,678"},
      {-2147483648LL, "-2,147,483,648"},
      {int64_min, "-9,223,372,036,854,775,808"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    char text[27];
    // The span covers the whole array and not just the text, since the commas need the room behind
    // it.
    platform::insert_thousands({platform::long_to_text(c.value, text), sizeof text});
    EXPECT_STREQ(text, c.expected);
  }
}

}  // namespace
