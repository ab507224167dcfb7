#pragma once

#include <cstddef>

// The sizes of the platform being built, from its own include directory:
// path_max, spec_text_size, spec_token_size and host_name_size.
#include "platform_limits.h"

namespace platform {

// An 8.3 name, upper case, zero-terminated: at most 12 characters.
inline constexpr std::size_t dos_name_size = 13;

}  // namespace platform
