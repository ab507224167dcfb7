/*
 * Walks the tail once, left to right, and builds each argument in the storage as it reads. Nothing
 * is allocated, so the pointers it hands out last no longer than the storage does.
 */
#include "command_tail.h"

namespace runtime {
namespace {

bool is_separator(char c) {
  return c == ' ' || c == '\t';
}

bool ends_tail(char c) {
  return c == '\r' || c == '\0';
}

}  // namespace

std::size_t split_command_tail(std::span<const char> tail, const char* program_name,
                               std::span<char> storage, std::span<const char*> arguments) noexcept {
  if (arguments.empty()) return 0;
  arguments[0] = program_name;
  std::size_t count = 1;
  std::size_t stored = 0;
  std::size_t at = 0;
  const auto ended = [&] { return at >= tail.size() || ends_tail(tail[at]); };
  while (count < arguments.size()) {
    while (!ended() && is_separator(tail[at])) ++at;
    if (ended()) break;
    const std::size_t start = stored;
    bool quoted = false;
    while (!ended() && (quoted || !is_separator(tail[at]))) {
      const char c = tail[at++];
      if (c == '"') {
        quoted = !quoted;
      } else if (stored + 1 < storage.size()) {
        // One byte is kept back for the zero byte: with 4 bytes of storage, ABCDEF is stored as
        // ABC and its end.
        storage[stored++] = c;
      }
    }
    if (stored >= storage.size()) break;
    storage[stored++] = '\0';
    arguments[count++] = storage.data() + start;
  }
  return count;
}

}  // namespace runtime
