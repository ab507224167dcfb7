#pragma once

// Code page 437 glyphs as UTF-8: PC text as a terminal shows it, and as the
// catalogue gives it.

namespace platform {

// The UTF-8 text of the glyph of byte b (0x00 to 0xFF). 0x09 is a tab itself.
const char* cp437_glyph(unsigned char b);

}  // namespace platform
