#pragma once

// The whole run of the program over its command line: banner, options and
// the listing. Returns the exit status.

#include <span>

namespace lister {

int run_program(std::span<const char* const> arguments);

}  // namespace lister
