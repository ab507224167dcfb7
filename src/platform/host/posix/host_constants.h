#pragma once

// Facts of a POSIX host that the DOS core builds on.

#include <string_view>

namespace platform::host {

// Lines end as the host's text files end them.
inline constexpr std::string_view line_end = "\n";
// Put between the components of the host paths the core builds.
inline constexpr char path_separator = '/';
// Paths from the root start with "/": an argument such as "/usr/share/guides"
// may be a path, not an option.
inline constexpr bool paths_start_at_root_slash = true;

}  // namespace platform::host
