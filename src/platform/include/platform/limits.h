#pragma once

#include <cstddef>

namespace platform {

// The host's path limit (PATH_MAX, checked where the platform is built): the
// longest host path is path_max - 1 characters and its zero byte.
inline constexpr std::size_t path_max = 4096;

// An 8.3 name, upper case, zero-terminated: at most 12 characters.
inline constexpr std::size_t dos_name_size = 13;

}  // namespace platform
