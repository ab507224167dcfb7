#pragma once

// How often a piece of text occurs in a program's output.

#include <cstddef>
#include <string>

namespace test_support {

inline std::size_t count_of(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace test_support
