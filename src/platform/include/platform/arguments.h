#pragma once

// The command line as the program sees it.

#include <span>

namespace platform {

// The program's arguments as UTF-8 texts, argv[0] first, from main's own or,
// on a host whose command line is wider than main's, from the host's. They
// stay valid until the process ends.
std::span<const char* const> program_arguments(int argc, char** argv);

}  // namespace platform
