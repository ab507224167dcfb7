#include "platform/ascii.h"

#include <string>
#include <string_view>

#include "gtest/gtest.h"

namespace {

constexpr std::string_view lower = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view digits = "0123456789";

// Every byte, those above 0x7F (negative as a char) included: only a to z
// change case, only 0 to 9 are digits, only "\" and "/" separate.
TEST(Ascii, EveryByteAgainstTheLettersDigitsAndSeparators) {
  for (int value = 0; value <= 255; ++value) {
    const auto c = static_cast<char>(value);
    SCOPED_TRACE(value);
    const std::size_t letter = lower.find(c);
    const char want_upper = letter == std::string_view::npos ? c : upper[letter];
    EXPECT_EQ(platform::ascii_upper(c), want_upper);
    EXPECT_EQ(platform::is_ascii_digit(c), digits.find(c) != std::string_view::npos);
    EXPECT_EQ(platform::is_path_separator(c), value == 0x5C || value == 0x2F);
  }
}

// The two meanings: a directory's own entries by their exact names, and the
// wider set a search skips, where any name starting with two dots counts.
TEST(Ascii, DotNamesAndTheEntriesCountedAsDots) {
  struct Case {
    std::string_view name;
    bool dot_name;
    bool dot_entry;
  };
  const Case cases[] = {
      {".", true, true},     {"..", true, true},        {"...", false, true},
      {"..X", false, true},  {".HIDDEN", false, false}, {"X.", false, false},
      {"X..", false, false}, {"", false, false},        {std::string_view(".\0", 2), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(platform::is_dot_name(c.name), c.dot_name);
    EXPECT_EQ(platform::counts_as_dot_entry(c.name), c.dot_entry);
  }
}

// Exactly as many bytes as the text needs, or nothing written at all.
TEST(Ascii, DecimalTextFitsOrWritesNothing) {
  struct Case {
    long long value;
    std::size_t room;
    std::string_view written;
  };
  const Case cases[] = {
      {0, 1, "0"},
      {-32768, 6, "-32768"},
      {-32768, 5, ""},
      {10, 2, "10"},
      {10, 1, ""},
      {-9223372036854775807LL - 1, platform::max_decimal_length, "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.written) + " in " + std::to_string(c.room));
    char out[32];
    std::string(sizeof out, '#').copy(out, sizeof out);
    const std::size_t length = platform::decimal_text(c.value, std::span(out, c.room));
    EXPECT_EQ(std::string_view(out, length), c.written);
    EXPECT_EQ(std::string_view(out + length, sizeof out - length),
              std::string(sizeof out - length, '#'));
  }
  static_assert(platform::decimal_text(-7, std::span<char>()) == 0);
}

// Every byte at every place of a text that is tested eight bytes at a time
// and then byte by byte: only the C0 controls but the tab, and DEL, are
// found, and the first of two. Masked, each is '?' and nothing else changes.
TEST(AsciiRules, TheFirstActingControlIsFoundWhereverItStands) {
  constexpr std::size_t length = 21;
  for (int b = 0; b < 256; ++b) {
    const bool acting = (b < 0x20 && b != '\t') || b == 0x7F;
    for (std::size_t at = 0; at < length; ++at) {
      std::string text(length, 'x');
      text[at] = static_cast<char>(b);
      ASSERT_EQ(platform::find_acting_control(text, 0), acting ? at : length)
          << "byte " << b << " at " << at;
      if (at + 3 < length) {
        text[at + 3] = '\x1B';
        ASSERT_EQ(platform::find_acting_control(text, 0), acting ? at : at + 3);
      }
    }
  }
  std::string masked;
  platform::put_masked(std::string_view("A\x1B[2J\n\tB\x7F\x9B\xFF", 11),
                       [&](std::string_view run) { masked += run; });
  EXPECT_EQ(masked, std::string("A?[2J?\tB?\x9B\xFF"));
}

}  // namespace
