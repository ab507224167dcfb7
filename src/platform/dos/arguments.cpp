#include "platform/arguments.h"

namespace platform {

// The start-up split the command tail already, as main's arguments.
std::span<const char* const> program_arguments(int argc, char** argv) {
  return {argv, static_cast<std::size_t>(argc)};
}

}  // namespace platform
