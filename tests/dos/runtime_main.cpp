// RUNTIME.COM: the runtime's checks under DOS, where the compiler's 64-bit
// division and the C names of the routines are the runtime's own. Writes
// each failure, then "runtime: N passed, N failed"; exits 1 when one failed.

#include <cstdio>

#include "platform/console.h"
#include "runtime_checks.h"

namespace {

void report(const char* group, const char* what) {
  platform::write_output("FAILED ");
  platform::write_output(group);
  platform::write_output(": ");
  platform::write_output(what);
  platform::write_line_end();
}

}  // namespace

int main(int, char**) {
  runtime_checks::Counts (*const groups[])(runtime_checks::Report) = {
      runtime_checks::memory, runtime_checks::division, runtime_checks::format,
      runtime_checks::command_tail};
  runtime_checks::Counts total{0, 0};
  for (const auto group : groups) {
    const runtime_checks::Counts counts = group(report);
    total.passed += counts.passed;
    total.failed += counts.failed;
  }
  char line[48];
  static_cast<void>(std::snprintf(line, sizeof line, "runtime: %d passed, %d failed", total.passed,
                                  total.failed));
  platform::write_output(line);
  platform::write_line_end();
  const int status = platform::finish_output();
  return status != 0 ? status : total.failed != 0 ? 1 : 0;
}
