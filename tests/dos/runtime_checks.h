#pragma once

// The checks of the DOS program's runtime, written once and run twice: by
// GoogleTest on the build host and by RUNTIME.COM under DOS, where the
// compiler's own calls (64-bit '/', snprintf) land in the runtime itself.

namespace runtime_checks {

// Called for each check that fails, with its group and what it checked.
using Report = void (*)(const char* group, const char* what);

struct Counts {
  int passed;
  int failed;
};

Counts memory(Report report);
Counts division(Report report);
Counts format(Report report);
Counts command_tail(Report report);

}  // namespace runtime_checks
