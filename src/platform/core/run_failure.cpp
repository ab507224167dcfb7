// What could not be listed, over the public platform alone: built for every
// platform, the DOS one included.

#include "platform/console.h"
#include "platform/standard_error.h"

namespace platform {
namespace {

bool failed = false;

// Long enough for any host's message of one error.
constexpr std::size_t reason_size = 160;

}  // namespace

void report_unlisted(std::string_view name, std::uint16_t dos_code) {
  char reason[reason_size];
  describe_dos_error(dos_code, reason);
  const std::string_view pieces[] = {"tomescan: ", name, ": ", reason};
  report_unlisted(pieces);
}

void report_unlisted(std::span<const std::string_view> pieces) {
  failed = true;
  // The listing's lines so far go first: `2>&1` keeps the note where it
  // belongs. Once standard output has failed, the line that says so is the
  // only one the run still writes.
  flush_output();
  if (!output_failed()) write_error_line(pieces);
}

bool run_failed() {
  return failed;
}

// Declared for the tests over the fake host in core/core_reset.h, which the
// DOS build, sharing this file, does not have.
void reset_run_failure() {
  failed = false;
}

}  // namespace platform
