#include "lister/paged_output.h"

#include <algorithm>
#include <cstdint>

#include "lister/command_line.h"
#include "platform/console.h"

namespace lister {

std::int16_t page_length = 0;
std::int16_t line_count = 0;

namespace {

// The column of a file line that an 8.3 name fills.
constexpr std::size_t dos_name_columns = 12;

constexpr std::size_t tab_stop = 8;

// The screen columns the line's glyphs fill after the first `start`: a byte
// is one glyph, a tab reaches the next tab stop.
std::size_t glyph_columns(std::span<const std::string_view> pieces, std::size_t start) {
  std::size_t column = start;
  for (const std::string_view piece : pieces) {
    for (const char c : piece) {
      column = c == '\t' ? (column / tab_stop + 1) * tab_stop : column + 1;
    }
  }
  return column;
}

// The rows the line takes on a screen of that width (0: not known, a line
// is one row): a line of exactly the width takes one, an empty line one.
// `start` columns come before the pieces.
std::int16_t rows_taken(std::span<const std::string_view> pieces, std::int16_t width,
                        std::size_t start) {
  if (width <= 0) return 1;
  const std::size_t columns = glyph_columns(pieces, start);
  const std::size_t rows = columns == 0 ? 1
                                        : (columns + static_cast<std::size_t>(width) - 1) /
                                              static_cast<std::size_t>(width);
  return static_cast<std::int16_t>(std::min<std::size_t>(rows, INT16_MAX));
}

// With /P, a full page on the console waits for a key before the next line
// is written; a listing into a file or a pipe has nobody to wait for and
// runs to its end. The page counts the rows the lines take on the screen,
// so that a line that wraps does not push the page's first rows off it
// unseen: the pause comes once the rows written reach the page, or before a
// line that would pass it. A count past the page is a full page too: on a
// terminal of 2 rows the two banner lines pass the page of one line before
// /P takes effect. The page follows the terminal's size when it changes.
// True when it paused.
bool pause_if_page_full(std::int16_t rows) {
  if (!options.pause || !platform::output_is_console()) return false;
  page_length = platform::screen_last_row();
  const bool full =
      line_count >= page_length || (line_count > 0 && line_count + rows > page_length);
  if (!full) return false;
  // The page's lines go out before the terminal is set to read the key, so
  // that a pipe closed downstream ends the run with the terminal untouched.
  platform::flush_output();
  platform::write_output("Press a key to continue...");
  platform::read_key();
  platform::write_line_end();
  line_count = 0;
  return true;
}

// Pauses first when the page is full, and counts the rows the line takes:
// `start` columns, then the pieces.
void start_line(std::span<const std::string_view> pieces, std::size_t start) {
  // Rows matter only where a pause can come: on the console.
  const std::int16_t width =
      platform::output_is_console() ? platform::screen_columns() : std::int16_t{0};
  std::int16_t rows = rows_taken(pieces, width, start);
  // The terminal may have taken another size while the pause waited.
  if (pause_if_page_full(rows)) rows = rows_taken(pieces, platform::screen_columns(), start);
  line_count = static_cast<std::int16_t>(std::min(int{line_count} + rows, int{INT16_MAX}));
}

}  // namespace

void print_line(const char* text) {
  const std::string_view pieces[] = {text};
  print_line(pieces);
}

void print_named_line(std::string_view name, std::string_view rest) {
  const std::string_view after_name[] = {rest};
  start_line(after_name, std::max(platform::host_name_columns(name), dos_name_columns));
  const std::size_t columns = platform::write_host_name(name);
  if (columns < dos_name_columns) {
    platform::write_output(std::string_view("            ", dos_name_columns - columns));
  }
  platform::write_output(rest);
  platform::write_line_end();
}

void print_line(std::span<const std::string_view> pieces) {
  start_line(pieces, 0);
  for (const std::string_view piece : pieces) {
    platform::write_output(piece);
  }
  platform::write_line_end();
}

}  // namespace lister
