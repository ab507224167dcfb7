#pragma once

// The byte and text routines that the C library gives a hosted build; on DOS
// they are ours (c_library.cpp gives them their C names).

#include <cstddef>

namespace runtime {

void* copy_bytes(void* to, const void* from, std::size_t count) noexcept;
// Correct for overlapping areas, in either direction.
void* move_bytes(void* to, const void* from, std::size_t count) noexcept;
void* fill_bytes(void* to, int value, std::size_t count) noexcept;
// Compares as unsigned bytes: below 0, 0 or above 0.
int compare_bytes(const void* a, const void* b, std::size_t count) noexcept;
// The first byte equal to the low byte of value among the first count, or null.
const void* find_byte(const void* area, int value, std::size_t count) noexcept;

std::size_t text_length(const char* text) noexcept;
// The length, at most limit: the text need not end within limit.
std::size_t bounded_text_length(const char* text, std::size_t limit) noexcept;
// The first c in the text, its zero byte included when c is 0; or null.
const char* find_character(const char* text, int c) noexcept;
// The length of the text's first run of bytes that the set holds.
std::size_t run_of(const char* text, const char* set) noexcept;

}  // namespace runtime
