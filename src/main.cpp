#include <span>

#include "lister/command_line.h"
#include "lister/guide_listing.h"
#include "lister/paged_output.h"
#include "platform/console.h"

namespace {

// Large enough for the directory forms of ten host paths; kept out of the stack.
lister::SpecList specs;

}  // namespace

int main(int argc, char** argv) {
  lister::page_length = platform::screen_last_row();
  lister::show_banner();
  const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
  const bool stop = lister::parse_command_line(arguments, specs);
  if (!stop) {
    lister::list_guides(specs);
  }
  const int output_status = platform::finish_output();
  if (output_status != 0) {
    return output_status;
  }
  return lister::invalid_option_given ? 2 : 0;
}
