#pragma once

// The sizes of texts on DOS, where DOS itself keeps the paths.

#include <cstddef>

namespace platform {

// A DOS path as the spec search keeps its current token: a drive, a
// directory and a name in 65 characters, and the zero byte.
inline constexpr std::size_t path_max = 66;

// One spec text, a slot of the spec list: 99 characters and the zero byte. A
// directory argument of more than 44 characters does not fit.
inline constexpr std::size_t spec_text_size = 100;

// A token of a spec text: any that the spec list can hold.
inline constexpr std::size_t spec_token_size = spec_text_size;

// Names, paths and arguments are code page 437 text.
inline constexpr bool names_are_utf8 = false;

// The name of one entry, its DOS name, with its zero byte.
inline constexpr std::size_t host_name_size = 13;

}  // namespace platform
