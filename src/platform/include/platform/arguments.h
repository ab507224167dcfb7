#pragma once

// The command line as the program sees it.

#include <cstddef>
#include <span>

namespace platform {

// The program's arguments as UTF-8 texts, argv[0] first, from main's own or,
// on a host whose command line is wider than main's, from the host's. They
// stay valid until the process ends.
std::span<const char* const> program_arguments(int argc, char** argv);

// Room for the spec arguments of a command line of `count` arguments, valid
// until the next call. On a host one slot for each, so that every spec
// argument is listed (none when memory runs out); on DOS the ten of its spec
// list, which a command tail of 126 characters rarely passes.
std::span<const char*> spec_argument_room(std::size_t count);

}  // namespace platform
