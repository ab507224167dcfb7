#include "platform/arguments.h"

#include <memory>

#include "platform/host/terminal.h"

namespace platform {
namespace {

// One allocation for the run, never one per line of output; running out of
// memory for it ends the run as any allocation does.
std::unique_ptr<const char*[]> room;

}  // namespace

std::span<const char* const> program_arguments(int argc, char** argv) {
  return host::program_arguments(argc, argv);
}

std::span<const char*> spec_argument_room(std::size_t count) {
  room = std::make_unique<const char*[]>(count);
  return {room.get(), count};
}

}  // namespace platform
