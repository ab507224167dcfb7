/*
 * Sends an error line to the host piece by piece, without joining it.
 */
#include "platform/standard_error.h"

#include "platform/host/terminal.h"

namespace platform {

void write_error_line(std::span<const std::string_view> pieces) {
  for (const std::string_view piece : pieces) host::write_error(piece);
  // With no pieces, this alone is written.
  host::write_error(host::line_end);
}

}  // namespace platform
