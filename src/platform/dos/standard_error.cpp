#include "platform/standard_error.h"

#include "dos_call.h"

namespace platform {

// Straight to handle 2, which DOS leaves on the console when output is
// redirected.
void write_error_line(std::span<const std::string_view> pieces) {
  for (const std::string_view piece : pieces)
    dos::write_handle(dos::standard_error, piece.data(), piece.size());
  dos::write_handle(dos::standard_error, "\r\n", 2);
}

}  // namespace platform
