#include "platform/glyphs.h"

#include <array>
#include <string_view>

#include "platform/utf8.h"

namespace platform {
namespace {

// Each glyph's UTF-8 text, made from its code point when the program is
// built: the console writes it as it is.
struct Glyph {
  char text[4];  // the glyphs are in the Basic Multilingual Plane: 3 bytes at most
};

constexpr std::array<Glyph, 256> make_glyphs() {
  std::array<Glyph, 256> made{};
  for (std::size_t b = 0; b < made.size(); ++b) {
    made[b].text[utf8_encode(cp437_code_points[b], made[b].text)] = '\0';
  }
  return made;
}

constexpr std::array<Glyph, 256> glyphs = make_glyphs();

static_assert(std::string_view(glyphs[0x09].text) == "\t");
static_assert(std::string_view(glyphs[0x1B].text) == "\xE2\x86\x90");  // U+2190
static_assert(std::string_view(glyphs[0x41].text) == "A");
static_assert(std::string_view(glyphs[0x7F].text) == "\xE2\x8C\x82");  // U+2302
static_assert(std::string_view(glyphs[0xB3].text) == "\xE2\x94\x82");  // U+2502
static_assert(std::string_view(glyphs[0xFF].text) == "\xC2\xA0");      // U+00A0

}  // namespace

const char* cp437_glyph(unsigned char b) {
  return glyphs[b].text;
}

}  // namespace platform
