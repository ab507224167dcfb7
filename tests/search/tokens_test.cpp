/*
 * Checks how one token is picked from a list by its number and copied out as a text of its own.
 * Numbers start at 1, and -2 names the last token; 0, -1, -3 and numbers past the end find none.
 * locate_token answers with a pointer into the caller's text and a length, or with null, while
 * copy_token writes the token to the caller's buffer, or the empty text where none is found or it
 * does not fit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "search/spec_search.h"

namespace {

struct TokenCase {
  const char* text;
  int number;
  int offset;  // -1: no such token
  std::size_t length;
};

TEST(LocateToken, NumbersTokensBetweenRunsOfBlanksSemicolonsAndCommas) {
  // Runs of delimiters make no empty tokens: in " ;,A,,;  B ; " the B at offset 9 is both number 2
  // and number -2.
  const TokenCase cases[] = {
      {"*.NG;*.EH", 1, 0, 4},
      {"*.NG;*.EH", 2, 5, 4},
      {"*.NG;*.EH", 3, -1, 0},
      {"*.NG;*.EH", 0, -1, 0},
      {"*.NG;*.EH", -1, -1, 0},
      {"*.NG;*.EH", -3, -1, 0},
      {"*.NG;*.EH", -2, 5, 4},
      {" ;,A,,;  B ; ", 1, 3, 1},
      {" ;,A,,;  B ; ", 2, 9, 1},
      {" ;,A,,;  B ; ", 3, -1, 0},
      {" ;,A,,;  B ; ", -2, 9, 1},
      {"A\tB C", 1, 0, 3},  // a tab does not separate
      {"A\tB C", 2, 4, 1},
      {"\t\t", 1, 0, 2},
      {"ONE", -2, 0, 3},
      {"ONE", 1, 0, 3},
      {"", 1, -1, 0},
      {"", -2, -1, 0},
      {" ;, ,", 1, -1, 0},
      {" ;, ,", -2, -1, 0},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " #" + std::to_string(c.number));
    const search::TokenPosition token =
        search::locate_token(c.text, search::spec_delimiters, c.number);
    if (c.offset < 0) {
      EXPECT_EQ(token.start, nullptr);
    } else {
      // Ends the test on null, before the offset is worked out from the pointer.
      ASSERT_NE(token.start, nullptr);
      EXPECT_EQ(token.start - c.text, c.offset);
      EXPECT_EQ(token.length, c.length);
    }
  }
}

TEST(LocateToken, TakesTheDelimiterSetItIsGiven) {
  // With ":" alone the space is part of a token, so number 1 is "a b".
  const search::TokenPosition token = search::locate_token("a b:c", ":", 2);
  ASSERT_NE(token.start, nullptr);
  EXPECT_STREQ(token.start, "c");
  EXPECT_EQ(search::locate_token("a b:c", ":", 1).length, 3u);
}

TEST(CopyToken, CopiesTheTokenAndAZeroByteWithinItsBuffer) {
  struct CopyCase {
    const char* text;
    int number;
    std::size_t room;
    const char* expected;
  };
  const CopyCase cases[] = {
      {"AB;CDE;F", 2, 4, "CDE"},  // exactly fits
      {"AB;CDE;F", 2, 3, ""},     // one byte short: refused, not cut
      {"AB;CDE;F", -2, 2, "F"},  {"AB;CDE;F", 4, 8, ""}, {",,", 1, 8, ""},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " #" + std::to_string(c.number) + " in " +
                 std::to_string(c.room));
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    const char* result =
        search::copy_token(c.text, search::spec_delimiters, c.number, {buffer, c.room});
    EXPECT_EQ(result, buffer);
    EXPECT_STREQ(buffer, c.expected);
    for (std::size_t i = c.room; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 'x') << i;
  }
}

TEST(CopyToken, EmptyBufferIsLeftAlone) {
  char guard = 'x';
  // With no room there is no place even for the zero byte of an empty text.
  search::copy_token("A", search::spec_delimiters, 1, {&guard, 0});
  EXPECT_EQ(guard, 'x');
}

}  // namespace
