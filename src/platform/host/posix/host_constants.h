#pragma once

// Facts of a POSIX host that the DOS core builds on.

#include <string_view>

namespace platform::host {

// Lines end as the host's text files end them.
inline constexpr std::string_view line_end = "\n";
// Put between the components of the host paths the core builds.
inline constexpr char path_separator = '/';

}  // namespace platform::host
