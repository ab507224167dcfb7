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

// Names, paths and arguments are UTF-8: a POSIX name that is not keeps its
// bytes; Windows names are UTF-16, given as UTF-8.
inline constexpr bool names_are_utf8 = true;

// The host's name of one entry with its zero byte: 255 UTF-16 units of a
// Windows name take at most 765 bytes of UTF-8, a POSIX name 255 bytes.
inline constexpr std::size_t host_name_size = 1024;

}  // namespace platform
