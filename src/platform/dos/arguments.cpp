#include "platform/arguments.h"

namespace platform {
namespace {

// The spec list's ten slots: DOS has no heap to take more from.
constexpr std::size_t spec_slots = 10;
const char* room[spec_slots];

}  // namespace

// The start-up split the command tail already, as main's arguments.
std::span<const char* const> program_arguments(int argc, char** argv) {
  return {argv, static_cast<std::size_t>(argc)};
}

std::span<const char*> spec_argument_room(std::size_t count) {
  return {room, count < spec_slots ? count : spec_slots};
}

}  // namespace platform
