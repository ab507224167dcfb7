#pragma once

// The formatting that the listing uses, as snprintf does it (c_library.cpp
// gives it that name on DOS): the conversions d, i, u, s, c and %, the flag
// '-', a decimal width and the lengths h, l and ll. Anything else is written
// out as it stands in the format.

#include <cstdarg>
#include <cstddef>

namespace runtime {

// Writes at most size - 1 bytes and a zero byte (nothing when size is 0).
// Returns the length of the whole text, also when it was cut.
int format_text(char* out, std::size_t size, const char* format, std::va_list arguments) noexcept;

}  // namespace runtime
