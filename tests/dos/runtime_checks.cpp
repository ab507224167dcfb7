/*
 * Runs the runtime's memory, division, formatting and command-tail routines on fixed inputs and
 * compares the results with known answers. Each group builds a local Checker from its name and the
 * caller's report function, passes it one verdict per check, and returns the counts by value. A
 * failed check is reported at once and the group carries on. The groups share no state, so they
 * can run in any order.
 */
#include "runtime_checks.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "runtime/command_tail.h"
#include "runtime/division.h"
#include "runtime/format.h"
#include "runtime/memory.h"

namespace runtime_checks {
namespace {

// The runtime is checked with its own routines only: on DOS nothing else is there.
bool same_text(const char* a, const char* b) {
  const std::size_t length = runtime::text_length(a);
  // The lengths are compared first, so the byte comparison never runs past the end of the shorter
  // text.
  return length == runtime::text_length(b) && runtime::compare_bytes(a, b, length) == 0;
}

// Tallies one group. The report pointer is called without a null test, so a caller must supply a
// function.
struct Checker {
  const char* group;
  Report report;
  Counts counts;

  void check(bool ok, const char* what) {
    if (ok) {
      ++counts.passed;
    } else {
      ++counts.failed;
      report(group, what);
    }
  }
};

}  // namespace

Counts memory(Report report) {
  Checker c{"memory", report, {0, 0}};
  // Fifteen letters and the zero byte fill the array exactly. The checks below edit it in place
  // and build on each other, so moving one changes what the later ones must expect.
  char area[16] = "abcdefghijklmno";
  // Copying in ascending order would overwrite source bytes before reading them and leave
  // "abababababklmno".
  runtime::move_bytes(area + 2, area, 8);  // up, overlapping
  c.check(same_text(area, "ababcdefghklmno"), "move up over an overlap");
  // Here descending order is the wrong one: it would leave "ghghghgh" in the first eight bytes.
  runtime::move_bytes(area, area + 2, 8);  // down, overlapping
  c.check(same_text(area, "abcdefghghklmno"), "move down over an overlap");
  runtime::fill_bytes(area, 0x141, 3);  // the low byte only
  c.check(same_text(area, "AAAdefghghklmno"), "fill with the low byte");
  // 0xE9 is 233 unsigned but -23 as a signed char, so a signed comparison would put it below 'z'
  // (122).
  const char high[] = "a\xE9";
  const char low[] = "az";
  c.check(runtime::compare_bytes(high, low, 2) > 0, "compare as unsigned bytes");
  c.check(runtime::compare_bytes(high, low, 1) == 0, "compare only the count");
  // The array now holds 'h' at 7 and 9. A count of 7 covers indexes 0 to 6 and stops just short of
  // the first.
  c.check(runtime::find_byte(area, 'h', 16) == area + 7, "find the first byte");
  c.check(runtime::find_byte(area, 'h', 7) == nullptr, "find within the count only");
  c.check(runtime::find_byte(high, 0x1E9, 2) == high + 1, "find by the low byte");
  c.check(runtime::bounded_text_length("abc", 2) == 2, "a length stops at the limit");
  c.check(runtime::bounded_text_length("abc", 9) == 3, "a length stops at the zero byte");
  const char* text = "a;b";
  c.check(runtime::find_character(text, ';') == text + 1, "find a character");
  c.check(runtime::find_character(text, '\0') == text + 3, "find the zero byte");
  c.check(runtime::find_character(text, ',') == nullptr, "a character that is not there");
  // The blank after 'x' is in the set too, but the run has already ended there.
  c.check(runtime::run_of(" ;,x ", " ;,") == 3, "a run of set bytes");
  c.check(runtime::run_of("", " ") == 0, "a run in the empty text");
  return c.counts;
}

Counts division(Report report) {
  Checker c{"division", report, {0, 0}};
  struct Unsigned {
    std::uint64_t dividend, divisor, quotient, remainder;
  };
  // The answers are literals because under DOS a '/' here would be computed by the routine under
  // check. Several rows straddle the 32-bit boundary, such as 0x100000000 / 0xFFFFFFFF = 1,
  // remainder 1.
  const Unsigned unsigned_cases[] = {
      {0, 7, 0, 0},
      {6, 7, 0, 6},
      {5162, 10, 516, 2},
      {0xFFFFFFFF, 1, 0xFFFFFFFF, 0},
      {0xFFFFFFFF, 0xFFFFFFFF, 1, 0},
      {0x100000000, 0xFFFFFFFF, 1, 1},
      {0xFFFFFFFF, 0x100000000, 0, 0xFFFFFFFF},
      {0xFFFFFFFFFFFFFFFF, 10, 1844674407370955161, 5},
      {0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF, 1, 0},
      {0xFFFFFFFFFFFFFFFE, 0xFFFFFFFFFFFFFFFF, 0, 0xFFFFFFFFFFFFFFFE},
      {0xFFFFFFFFFFFFFFFF, 0x8000000000000001, 1, 0x7FFFFFFFFFFFFFFE},
      {0x123456789ABCDEF0, 0x100000000, 0x12345678, 0x9ABCDEF0},
      {0x123456789ABCDEF0, 0x123456789, 0x10000000, 0xABCDEF0},
  };
  for (const Unsigned& u : unsigned_cases) {
    const runtime::UnsignedQuotient q = runtime::divide_unsigned(u.dividend, u.divisor);
    c.check(q.quotient == u.quotient && q.remainder == u.remainder, "unsigned quotient");
  }
  struct Signed {
    std::int64_t dividend, divisor, quotient, remainder;
  };
  // Quotients truncate toward zero and the remainder takes the dividend's sign: -7 / 2 is -3,
  // remainder -1. INT64_MIN is included because its magnitude does not fit in a signed 64-bit
  // value.
  const Signed signed_cases[] = {
      {7, 2, 3, 1},
      {-7, 2, -3, -1},
      {7, -2, -3, 1},
      {-7, -2, 3, -1},
      {INT64_MIN, 10, -922337203685477580, -8},
      {INT64_MIN, INT64_MIN, 1, 0},
      {INT64_MAX, INT64_MIN, 0, INT64_MAX},
  };
  for (const Signed& s : signed_cases) {
    const runtime::SignedQuotient q = runtime::divide_signed(s.dividend, s.divisor);
    c.check(q.quotient == s.quotient && q.remainder == s.remainder, "signed quotient");
  }
  // A sweep whose answers need no division to check.
  std::uint64_t x = 0x9E3779B97F4A7C15;
  for (int i = 0; i < 200; ++i) {
    // Unsigned arithmetic wraps modulo 2^64, and the fixed start makes each run test the same
    // numbers.
    x = x * 6364136223846793005 + 1442695040888963407;
    const std::uint64_t dividend = x;
    // The shift cycles through 0 to 63, so divisors range from full width down to 1. Setting the
    // low bit keeps the divisor from being zero.
    const std::uint64_t divisor = (x >> (i % 64)) | 1;
    const runtime::UnsignedQuotient q = runtime::divide_unsigned(dividend, divisor);
    // The bound on the remainder matters: without it, quotient 0 with the whole dividend as
    // remainder would pass.
    c.check(q.remainder < divisor && q.quotient * divisor + q.remainder == dividend,
            "quotient times divisor plus remainder");
  }
  return c.counts;
}

namespace {

// Turns a variable argument list into the va_list that format_text takes. The result is the length
// of the whole text, which can exceed what fits in the buffer.
std::size_t format_into(char* out, std::size_t size, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const int length = runtime::format_text(out, size, format, arguments);
  va_end(arguments);
  return static_cast<std::size_t>(length);
}

}  // namespace

Counts format(Report report) {
  Checker c{"format", report, {0, 0}};
  char out[96];
  // The listing's own lines.
  format_into(out, sizeof out, "%-12s %7llu %s %s %s", "BOXES.NG", 528ULL, " 6-01-92", "12:00p",
              "Title");
  c.check(same_text(out, "BOXES.NG         528  6-01-92 12:00p Title"), "a file line");
  // A width is a minimum: 13 characters in a field of 12 and 9 digits in a field of 7 are not cut.
  format_into(out, sizeof out, "%-12s %7llu|", "LONGNAME.EXT1", 123456789ULL);
  c.check(same_text(out, "LONGNAME.EXT1 123456789|"), "wider than the width");
  format_into(out, sizeof out, "  %s bytes in %llu NG file(s)", "5,162", 18446744073709551615ULL);
  c.check(same_text(out, "  5,162 bytes in 18446744073709551615 NG file(s)"), "a totals line");
  format_into(out, sizeof out, "%d|%5d|%-5d|%i", -32768, -42, 7, 0);
  c.check(same_text(out, "-32768|  -42|7    |0"), "int conversions");
  // The h modifier keeps the low 16 bits: 70000 - 65536 = 4464. The smallest 32-bit long is
  // written as a subtraction because 2147483648 itself does not fit in that type.
  format_into(out, sizeof out, "%ld %lu %lld %hd %hu", -2147483647L - 1, 4294967295UL, INT64_MIN,
              70000, 70000U);
  c.check(same_text(out, "-2147483648 4294967295 -9223372036854775808 4464 4464"),
          "length modifiers");
  format_into(out, sizeof out, "%c%3c%%%s", 'a', 'b', "");
  c.check(same_text(out, "a  b%"), "characters and percent");
  format_into(out, sizeof out, "%x%", 5);
  c.check(same_text(out, "%x%"), "unknown conversions stand as written");
  // Cut to the buffer, the whole length returned.
  char small[6] = "?????";
  // The whole text "abcd-1234" has 9 characters; six bytes hold five of them and the zero byte.
  const std::size_t length = format_into(small, sizeof small, "%s-%d", "abcd", 1234);
  c.check(same_text(small, "abcd-") && length == 9, "a cut text and its whole length");
  // Puts a marker back, so that even a lone zero byte written at size 0 would show.
  small[0] = '?';
  c.check(format_into(small, 0, "%s", "x") == 1 && small[0] == '?', "size 0 writes nothing");
  return c.counts;
}

namespace {

bool arguments_are(std::size_t count, const char* const* got, std::size_t expected_count,
                   const char* const* expected) {
  // Unused entries of a case's expected list are null, so the counts must agree before any text is
  // compared.
  if (count != expected_count) return false;
  for (std::size_t i = 0; i < count; ++i)
    if (!same_text(got[i], expected[i])) return false;
  return true;
}

}  // namespace

Counts command_tail(Report report) {
  Checker c{"command tail", report, {0, 0}};
  struct Case {
    const char* tail;
    std::size_t length;  // the tail's length byte
    std::size_t count;
    const char* expected[6];
    const char* what;
  };
  // Lengths 13 and 22 stop just before the CR, while the 8 and 6 of the tab and empty-quote rows
  // include it; neither may leave a CR in an argument.
  const Case cases[] = {
      {"", 0, 1, {"TOMESCAN"}, "an empty tail"},
      {" /C C:\\GUIDES\r", 13, 3, {"TOMESCAN", "/C", "C:\\GUIDES"}, "blanks separate"},
      {"\t a\t\tb \r", 8, 3, {"TOMESCAN", "a", "b"}, "tabs and runs separate like one"},
      {" \"C:\\MY GUIDES\" x\"y z\"\r",
       22,
       3,
       {"TOMESCAN", "C:\\MY GUIDES", "xy z"},
       "quotes group and are dropped"},
      {" \"\" a\r", 6, 3, {"TOMESCAN", "", "a"}, "an empty quoted argument"},
      {" a b\rc d", 8, 3, {"TOMESCAN", "a", "b"}, "a CR ends the tail"},
      {" abcdef", 4, 2, {"TOMESCAN", "abc"}, "the length byte ends the tail"},
  };
  for (const Case& k : cases) {
    char storage[runtime::tail_size + 1];
    const char* arguments[runtime::max_arguments];
    const std::size_t count = runtime::split_command_tail({k.tail, k.length}, "TOMESCAN", storage,
                                                          {arguments, runtime::max_arguments});
    c.check(arguments_are(count, arguments, k.count, k.expected), k.what);
  }
  // The longest tail of one-character arguments fills every slot.
  char tail[runtime::tail_size];
  // Alternating 'x' and blank gives an argument at each even index, and the program name adds one
  // more.
  for (std::size_t i = 0; i < sizeof tail; ++i) tail[i] = i % 2 == 0 ? 'x' : ' ';
  char storage[runtime::tail_size + 1];
  const char* arguments[runtime::max_arguments];
  const std::size_t count = runtime::split_command_tail({tail, sizeof tail}, "TOMESCAN", storage,
                                                        {arguments, runtime::max_arguments});
  c.check(count == runtime::max_arguments && same_text(arguments[count - 1], "x"),
          "the most arguments a tail holds");
  // Too few slots: the arguments past them are left out.
  const std::size_t three =
      runtime::split_command_tail({tail, sizeof tail}, "TOMESCAN", storage, {arguments, 3});
  // The name takes one slot, leaving two for the tail. This call reuses storage and arguments, so
  // the full split had to be checked before it.
  c.check(three == 3, "no more arguments than slots");
  return c.counts;
}

}  // namespace runtime_checks
