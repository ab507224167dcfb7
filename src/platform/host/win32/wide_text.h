#pragma once

// UTF-8 and the UTF-16 of Windows names, converted both ways without loss:
// a lone surrogate, which a Windows name may hold, takes the three bytes
// that UTF-8 would give its code point, so that every name comes back as it
// was. Pure functions; no I/O.

#include <cstddef>
#include <span>
#include <string_view>

namespace platform::host {

// Appends the UTF-16 form of the text to out from `at` on. Returns the new
// length, or 0 when the text is not UTF-8 (a lone surrogate's three bytes
// included) or does not fit; no zero unit is written.
std::size_t to_wide(std::string_view text, std::span<wchar_t> out, std::size_t at = 0);

// Writes the UTF-8 form of the UTF-16 text to out. Returns its length, or 0
// when it does not fit; no zero byte is written.
std::size_t to_utf8(std::wstring_view text, std::span<char> out);

// The length of the longest start of the text that ends at a whole UTF-8
// sequence: what can be converted now when more bytes may follow.
std::size_t whole_sequences(std::string_view text);

}  // namespace platform::host
