#include "lister/paged_output.h"

#include "lister/command_line.h"
#include "platform/console.h"

namespace lister {

std::int16_t page_length = 0;
std::int16_t line_count = 0;

namespace {

// The column of a file line that an 8.3 name fills.
constexpr std::size_t dos_name_columns = 12;

// With /P, a full page on the console waits for a key before the next line
// is written; a listing into a file or a pipe has nobody to wait for and
// runs to its end. A count past the page is a full page too: on a terminal
// of 2 rows the two banner lines pass the page of one line before /P takes
// effect.
void pause_if_page_full() {
  if (!options.pause || line_count < page_length || !platform::output_is_console()) {
    return;
  }
  // The page's lines go out before the terminal is set to read the key, so
  // that a pipe closed downstream ends the run with the terminal untouched.
  platform::flush_output();
  platform::write_output("Press a key to continue...");
  platform::read_key();
  platform::write_line_end();
  line_count = 0;
}

}  // namespace

void print_line(const char* text) {
  pause_if_page_full();
  ++line_count;
  platform::write_output(text);
  platform::write_line_end();
}

void print_named_line(std::string_view name, std::string_view rest) {
  pause_if_page_full();
  ++line_count;
  const std::size_t columns = platform::write_host_name(name);
  if (columns < dos_name_columns) {
    platform::write_output(std::string_view("            ", dos_name_columns - columns));
  }
  platform::write_output(rest);
  platform::write_line_end();
}

void print_line(std::span<const std::string_view> pieces) {
  pause_if_page_full();
  ++line_count;
  for (const std::string_view piece : pieces) {
    platform::write_output(piece);
  }
  platform::write_line_end();
}

}  // namespace lister
