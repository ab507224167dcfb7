#include "lister/program.h"

#include "lister/command_line.h"
#include "lister/guide_listing.h"
#include "lister/paged_output.h"
#include "platform/console.h"
#include "platform/standard_error.h"

namespace lister {

namespace {

// The spec arguments of the run, in the room the platform gives. Constant
// from the start: the DOS start-up runs no constructors.
constinit SpecList specs{};

}  // namespace

int run_program(std::span<const char* const> arguments) {
  page_length = platform::screen_last_row();
  if (asks_for_version(arguments)) {
    show_version();
    return platform::finish_output();
  }
  // A program reads the catalogue: it starts with its first object.
  if (!asks_for_catalogue(arguments)) show_banner();
  const bool stop = parse_command_line(arguments, specs);
  if (!stop) {
    list_guides(specs);
  }
  const int output_status = platform::finish_output();
  if (output_status != 0) {
    // The line that names the failure is all that standard error says.
    return output_status;
  }
  // After the listing, so that on a terminal it is the last line the user sees.
  if (!stop) {
    report_dropped_specs();
  }
  if (invalid_option_given) return 2;
  // Something asked for could not be listed; each was said on standard error.
  return platform::run_failed() ? 1 : 0;
}

}  // namespace lister
