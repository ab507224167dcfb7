#pragma once

// The six library operations the system takes from its platform.

#include <cstdint>
#include <span>

namespace platform {

// True when the text, leading blanks skipped and cut at its first blank, names
// a directory the user may enter. Changes no current directory.
bool is_directory(const char* text);

// The display's last text row, counted from 0: the terminal's rows less one,
// 24 when there is no terminal or it reports fewer than 2 rows. Worked out on
// the first call and kept.
std::int16_t screen_last_row();

// The size in bytes of the regular file at the DOS path, or -1 when it cannot
// be opened. The file is opened for reading only and closed again.
std::int64_t file_size(const char* dos_path);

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
