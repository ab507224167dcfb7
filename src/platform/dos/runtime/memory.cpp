#include "memory.h"

namespace runtime {

// Plain loops on purpose: this is where memcpy and kin come from on DOS, so
// nothing here may call them (the build keeps the compiler from turning
// these loops back into such calls).

void* copy_bytes(void* to, const void* from, std::size_t count) noexcept {
  auto* out = static_cast<unsigned char*>(to);
  const auto* in = static_cast<const unsigned char*>(from);
  for (std::size_t at = 0; at < count; ++at) out[at] = in[at];
  return to;
}

void* move_bytes(void* to, const void* from, std::size_t count) noexcept {
  auto* out = static_cast<unsigned char*>(to);
  const auto* in = static_cast<const unsigned char*>(from);
  if (out < in) return copy_bytes(to, from, count);
  // From the end, so that an area moved up is read before it is overwritten.
  while (count > 0) {
    --count;
    out[count] = in[count];
  }
  return to;
}

void* fill_bytes(void* to, int value, std::size_t count) noexcept {
  auto* out = static_cast<unsigned char*>(to);
  const auto byte = static_cast<unsigned char>(value);
  for (std::size_t at = 0; at < count; ++at) out[at] = byte;
  return to;
}

int compare_bytes(const void* a, const void* b, std::size_t count) noexcept {
  const auto* left = static_cast<const unsigned char*>(a);
  const auto* right = static_cast<const unsigned char*>(b);
  for (std::size_t at = 0; at < count; ++at) {
    if (left[at] != right[at]) return left[at] < right[at] ? -1 : 1;
  }
  return 0;
}

const void* find_byte(const void* area, int value, std::size_t count) noexcept {
  const auto* bytes = static_cast<const unsigned char*>(area);
  const auto byte = static_cast<unsigned char>(value);
  for (std::size_t at = 0; at < count; ++at) {
    if (bytes[at] == byte) return bytes + at;
  }
  return nullptr;
}

std::size_t text_length(const char* text) noexcept {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

std::size_t bounded_text_length(const char* text, std::size_t limit) noexcept {
  std::size_t length = 0;
  while (length < limit && text[length] != '\0') ++length;
  return length;
}

const char* find_character(const char* text, int c) noexcept {
  const auto wanted = static_cast<char>(c);
  for (;; ++text) {
    if (*text == wanted) return text;
    if (*text == '\0') return nullptr;
  }
}

std::size_t run_of(const char* text, const char* set) noexcept {
  std::size_t length = 0;
  // A zero byte ends the text before the set is asked, so the set's own end never matches.
  while (text[length] != '\0' && find_character(set, text[length]) != nullptr) ++length;
  return length;
}

}  // namespace runtime
