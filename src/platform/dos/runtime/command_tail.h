#pragma once

// The command line of a DOS program: the tail that DOS keeps in the program
// segment prefix (a length byte, then up to 127 bytes ended by CR), split into
// arguments.

#include <cstddef>
#include <span>

namespace runtime {

// The longest tail DOS keeps, and the most arguments it can give: the
// program's name and one for every two bytes of the tail.
inline constexpr std::size_t tail_size = 127;
inline constexpr std::size_t max_arguments = 1 + (tail_size + 1) / 2;

// Blanks and tabs separate arguments; a double quote starts or ends a quoted
// run, in which they do not, and is itself dropped ("C:\MY GUIDES" is one
// argument). The tail ends at its length, a CR or a zero byte. Each argument
// goes into `storage` (tail_size + 1 bytes hold any tail) with its zero byte
// and gets a pointer in `arguments` after the program's name, which goes
// first. Returns the count of arguments, the name included; what finds no
// room in either is cut or left out.
std::size_t split_command_tail(std::span<const char> tail, const char* program_name,
                               std::span<char> storage, std::span<const char*> arguments) noexcept;

}  // namespace runtime
