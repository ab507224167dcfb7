#pragma once

// Paged console output: every line the program writes goes through here.

#include <cstdint>
#include <span>
#include <string_view>

namespace lister {

// Rows per page: the display's last row number, set at start and read
// again at each pause's test, since the terminal's size may change.
extern std::int16_t page_length;
// Rows written since the start of the run or the last pause: a line takes
// the rows its glyphs fill at the display's width (one where it is not known).
extern std::int16_t line_count;

// Writes the text and a line end, first pausing with "Press a key to
// continue..." when /P is on and a page is full.
void print_line(const char* text);

// The same for a file's line that starts with the host's name of the file
// (/L): the name in the output's encoding, padded with blanks to the twelve
// columns of a DOS name (a longer one written whole), then the rest.
void print_named_line(std::string_view name, std::string_view rest);

// The same for a line made of several pieces written one after another; for
// lines that carry an argument of any length.
void print_line(std::span<const std::string_view> pieces);

}  // namespace lister
