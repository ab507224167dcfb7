/*
 * Passes the argument vector to the host layer, returning its span.
 */
#include "platform/arguments.h"

#include "platform/host/terminal.h"

namespace platform {

std::span<const char* const> program_arguments(int argc, char** argv) {
  return host::program_arguments(argc, argv);
}

}  // namespace platform
