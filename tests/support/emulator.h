#pragma once

// Whether the tests, and the programs they start, run under a user-mode
// emulator (qemu, in the cross builds for other processors): a few things
// of this machine's kernel the emulator does not pass on, and those cases
// leave out what it cannot give, saying why.

#include <string_view>

namespace test_support {

// The emulator's program name, empty on the build's own machine.
inline constexpr std::string_view emulator = TOMESCAN_EMULATOR;

}  // namespace test_support
