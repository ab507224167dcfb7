#pragma once

// Facts of the fake host that the DOS core builds on: POSIX's.

#include <string_view>

namespace platform::host {

inline constexpr std::string_view line_end = "\n";
// Put between the components of the host paths the core builds.
inline constexpr char path_separator = '/';

}  // namespace platform::host
