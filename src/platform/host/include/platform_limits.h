#pragma once

// The sizes of texts over a host file system, whose paths are far longer than
// DOS's.

#include <cstddef>

namespace platform {

// The host's path limit (PATH_MAX, checked where the platform is built): the
// longest host path is path_max - 1 characters and its zero byte.
inline constexpr std::size_t path_max = 4096;

// A spec text holds the longest directory form of one argument: twice the
// longest host path, the two patterns and ";".
inline constexpr std::size_t spec_text_size = 2 * (path_max - 1) + 11 + 1;

// A token holds the longest host path; a longer one cannot name a host path.
inline constexpr std::size_t spec_token_size = path_max;

}  // namespace platform
