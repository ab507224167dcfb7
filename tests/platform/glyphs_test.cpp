/*
 * Checks the UTF-8 string that platform::cp437_glyph gives for each code page 437 byte. A strict
 * decoder reduces a string to its code point, so that the first test can demand exactly one
 * character per byte and no controls but tab. The other tests compare the strings themselves: with
 * each other, with iconv's conversion, and with fixed pictures for bytes that iconv would turn
 * into controls.
 */
#include "platform/glyphs.h"

#include <iconv.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "gtest/gtest.h"

namespace {

// The one code point of a UTF-8 text, or -1 when the text is not exactly one
// well-formed, shortest-form code point.
long single_code_point(const std::string& text) {
  if (text.empty()) return -1;
  const auto lead = static_cast<unsigned char>(text[0]);
  struct Form {
    unsigned char mask;  // the lead byte's marker bits
    unsigned char marker;
    std::size_t length;
    long smallest;  // below this the form is overlong
  };
  // At most one row can match a lead byte: 0xE2 & 0xF0 is 0xE0, the three-byte form. A stray
  // continuation byte such as 0x80 matches none.
  constexpr Form forms[] = {
      {0x80, 0x00, 1, 0}, {0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};
  const Form* form = nullptr;
  for (const Form& f : forms) {
    if ((lead & f.mask) == f.marker) form = &f;
  }
  if (form == nullptr) return -1;
  const std::size_t length = form->length;
  const long smallest = form->smallest;
  // The inverted mask keeps the payload bits. For E2 98 BA the point grows from 0x2 to 0x98 to
  // 0x263A.
  long point = lead & static_cast<unsigned char>(~form->mask);
  // Refuses trailing bytes and keeps the loop's index inside the text.
  if (text.size() != length) return -1;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return -1;
    point = (point << 6) | (next & 0x3F);
  }
  // C0 80 decodes to 0, below its form's 0x80, and so is refused; surrogates are no characters.
  if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return -1;
  return point;
}

bool is_control_point(long point) {
  return point < 0x20 || (point >= 0x7F && point <= 0x9F);
}

TEST(Cp437Glyph, EveryByteIsOnePrintableCodePoint) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string glyph = platform::cp437_glyph(static_cast<unsigned char>(b));
    const long point = single_code_point(glyph);
    ASSERT_GE(point, 0) << "not one UTF-8 code point";
    if (b == '\t') {
      EXPECT_EQ(point, '\t');
    } else {
      EXPECT_FALSE(is_control_point(point)) << std::hex << point;
    }
  }
}

TEST(Cp437Glyph, EveryByteHasAGlyphOfItsOwn) {
  // 0x00 and 0x20 are both blank; no other two bytes share a glyph.
  std::set<std::string> seen;
  // Starting at 1 leaves out 0x00, whose blank would collide with that of 0x20.
  for (int b = 1; b < 256; ++b) {
    SCOPED_TRACE(b);
    EXPECT_TRUE(seen.insert(platform::cp437_glyph(static_cast<unsigned char>(b))).second);
  }
  EXPECT_STREQ(platform::cp437_glyph(0x00), " ");
}

TEST(Cp437Glyph, PrintableBytesMatchTheSystemsCodePage437) {
  // The C library's converter maps the control range to controls, so it
  // checks the printable bytes only.
  const iconv_t converter = iconv_open("UTF-8", "IBM437");
  if (converter == reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1))) {
    GTEST_SKIP() << "the C library has no IBM437 converter";
  }
  for (int b = 0x20; b < 256; ++b) {
    // iconv gives the DEL control here, not the picture the last test expects.
    if (b == 0x7F) continue;
    SCOPED_TRACE(b);
    char in[1] = {static_cast<char>(b)};
    char out[8] = {};
    char* in_at = in;
    char* out_at = out;
    std::size_t in_left = 1;
    std::size_t out_left = sizeof out;
    ASSERT_NE(iconv(converter, &in_at, &in_left, &out_at, &out_left), static_cast<std::size_t>(-1));
    // iconv lowers out_left by the bytes it wrote: a three-byte glyph leaves 5 of 8.
    EXPECT_EQ(std::string(platform::cp437_glyph(static_cast<unsigned char>(b))),
              std::string(out, sizeof out - out_left));
  }
  iconv_close(converter);
}

TEST(Cp437Glyph, ControlBytesShowThePcsPictures) {
  struct Case {
    unsigned char byte;
    const char* glyph;
  };
  const Case cases[] = {
      {0x01, "\u263A"}, {0x03, "\u2665"}, {0x07, "\u2022"}, {0x08, "\u25D8"}, {0x0A, "\u25D9"},
      {0x0D, "\u266A"}, {0x10, "\u25BA"}, {0x13, "\u203C"}, {0x15, "\u00A7"}, {0x1A, "\u2192"},
      {0x1B, "\u2190"}, {0x1F, "\u25BC"}, {0x7F, "\u2302"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_STREQ(platform::cp437_glyph(c.byte), c.glyph);
  }
}

}  // namespace
