#pragma once

// The text operations of the function library: blanks, decimal numbers and
// thousands separators.

#include <cstdint>
#include <span>

namespace platform {

// Moves the text after its leading blanks (0x20; tabs stay) to the front. A
// buffer without a zero byte is taken whole.
char* trim_left(std::span<char> text) noexcept;

// The decimal text of the value: '-' before a negative one, no leading zeros.
// The buffer needs 21 bytes for any value; a smaller one that cannot hold the
// text gets the empty text.
char* long_to_text(std::int64_t value, std::span<char> out) noexcept;

// Puts ',' between groups of three digits of the integer part (before the
// first '.') of the zero-terminated decimal text in the buffer, in place; a
// leading '-' or '+' stays in front. Leaves the text unchanged when the
// commas would not fit the buffer.
char* insert_thousands(std::span<char> text) noexcept;

}  // namespace platform
