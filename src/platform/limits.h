#pragma once

#include <cstddef>

namespace platform {

// The host's path limit (PATH_MAX, checked where the platform is built): the
// longest host path is path_max - 1 characters and its zero byte.
inline constexpr std::size_t path_max = 4096;

}  // namespace platform
