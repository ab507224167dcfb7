#include "platform/arguments.h"

#include <memory>
#include <new>

#include "platform/host/terminal.h"

namespace platform {
namespace {

// One allocation for the run, never one per line of output.
std::unique_ptr<const char*[]> room;

}  // namespace

std::span<const char* const> program_arguments(int argc, char** argv) {
  return host::program_arguments(argc, argv);
}

std::span<const char*> spec_argument_room(std::size_t count) {
  room = std::unique_ptr<const char*[]>(new (std::nothrow) const char*[count]);
  if (!room) return {};
  return {room.get(), count};
}

}  // namespace platform
