#pragma once

// Builds the bytes of guide files for tests and examples.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace test_support {

struct GuideSpec {
  std::string_view signature = "NG";
  std::string_view title;                     // up to 40 bytes; longer is cut
  std::array<std::string_view, 5> credits{};  // each up to 66 bytes; longer is cut
  std::size_t body_size = 64;                 // bytes after the 378-byte header
};

// The header bytes laid out as guide files keep them: signature at 0, title
// at 8 (40 bytes), five 66-byte credit lines from 48, then the body (filled
// with a repeating pattern).
std::string guide_bytes(const GuideSpec& spec);

}  // namespace test_support
