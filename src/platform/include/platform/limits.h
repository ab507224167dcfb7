#pragma once

#include <cstddef>

// The sizes of the platform being built, from its own include directory:
// path_max, spec_text_size, spec_token_size, host_name_size, and whether
// names are UTF-8 (names_are_utf8).
#include "platform_limits.h"

namespace platform {

// An 8.3 name, upper case, zero-terminated: at most 12 characters.
inline constexpr std::size_t dos_name_size = 13;

}  // namespace platform
