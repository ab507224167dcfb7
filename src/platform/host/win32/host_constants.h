#pragma once

// Facts of a Windows host that the DOS core builds on.

#include <string_view>

namespace platform::host {

// Lines end as DOS ended them, and as Windows text files still do.
inline constexpr std::string_view line_end = "\r\n";
// Put between the components of the host paths the core builds.
inline constexpr char path_separator = '\\';
// Paths start with a drive or a share, never with "/": an argument that starts
// with "/" is an option.
inline constexpr bool paths_start_at_root_slash = false;

}  // namespace platform::host
