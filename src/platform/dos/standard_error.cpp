#include "platform/standard_error.h"

#include "dos_call.h"
#include "platform/dos_services.h"

namespace platform {

// Straight to handle 2, which DOS leaves on the console when output is
// redirected.
void write_error_line(std::span<const std::string_view> pieces) {
  for (const std::string_view piece : pieces)
    dos::write_handle(dos::standard_error, piece.data(), piece.size());
  dos::write_handle(dos::standard_error, "\r\n", 2);
}

void describe_dos_error(std::uint16_t code, std::span<char> out) {
  if (out.empty()) return;
  // DOS's own words for its codes, as its commands show them.
  const char* text = "error";
  switch (code) {
    case dos_file_not_found:
      text = "file not found";
      break;
    case dos_path_not_found:
      text = "path not found";
      break;
    case dos_too_many_open_files:
      text = "too many open files";
      break;
    case dos_access_denied:
      text = "access denied";
      break;
    case dos_insufficient_memory:
      text = "insufficient memory";
      break;
    case error_path_too_long:
      text = "path too long";
      break;
    default:
      break;
  }
  std::size_t length = 0;
  while (text[length] != '\0' && length + 1 < out.size()) {
    out[length] = text[length];
    ++length;
  }
  out[length] = '\0';
}

}  // namespace platform
