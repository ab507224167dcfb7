// The C library routines and compiler helpers that the DOS build calls, by
// their C and libgcc names, over the runtime's own code. Built for DOS only:
// on any other host they are the C library's.

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "division.h"
#include "format.h"
#include "memory.h"

extern "C" {

void* memcpy(void* to, const void* from, std::size_t count) {
  return runtime::copy_bytes(to, from, count);
}

void* memmove(void* to, const void* from, std::size_t count) {
  return runtime::move_bytes(to, from, count);
}

void* memset(void* to, int value, std::size_t count) {
  return runtime::fill_bytes(to, value, count);
}

int memcmp(const void* a, const void* b, std::size_t count) {
  return runtime::compare_bytes(a, b, count);
}

// The C signatures: a found byte is given back without its const.
void* memchr(const void* area, int value, std::size_t count) {
  return const_cast<void*>(runtime::find_byte(area, value, count));
}

std::size_t strlen(const char* text) {
  return runtime::text_length(text);
}

std::size_t strnlen(const char* text, std::size_t limit) {
  return runtime::bounded_text_length(text, limit);
}

char* strchr(const char* text, int c) {
  return const_cast<char*>(runtime::find_character(text, c));
}

std::size_t strspn(const char* text, const char* set) {
  return runtime::run_of(text, set);
}

int snprintf(char* out, std::size_t size, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const int length = runtime::format_text(out, size, format, arguments);
  va_end(arguments);
  return length;
}

std::uint64_t __udivmoddi4(std::uint64_t dividend, std::uint64_t divisor,
                           std::uint64_t* remainder) {
  const runtime::UnsignedQuotient q = runtime::divide_unsigned(dividend, divisor);
  if (remainder != nullptr) *remainder = q.remainder;
  return q.quotient;
}

std::uint64_t __udivdi3(std::uint64_t dividend, std::uint64_t divisor) {
  return runtime::divide_unsigned(dividend, divisor).quotient;
}

std::uint64_t __umoddi3(std::uint64_t dividend, std::uint64_t divisor) {
  return runtime::divide_unsigned(dividend, divisor).remainder;
}

std::int64_t __divdi3(std::int64_t dividend, std::int64_t divisor) {
  return runtime::divide_signed(dividend, divisor).quotient;
}

std::int64_t __moddi3(std::int64_t dividend, std::int64_t divisor) {
  return runtime::divide_signed(dividend, divisor).remainder;
}

}  // extern "C"
