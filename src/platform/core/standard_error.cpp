#include "platform/standard_error.h"

#include "platform/host/dos_error.h"
#include "platform/host/terminal.h"

namespace platform {

void write_error_line(std::span<const std::string_view> pieces) {
  for (const std::string_view piece : pieces) host::write_error(piece);
  // With no pieces, this alone is written.
  host::write_error(host::line_end);
}

void describe_dos_error(std::uint16_t code, std::span<char> out) {
  if (out.empty()) return;
  host::describe_dos_error(static_cast<DosError>(code), out);
  // "No such file or directory" after a colon, as the host's own tools write
  // it; a word in capitals ("I/O") keeps them.
  const auto is_upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  const auto is_lower = [](char c) { return c >= 'a' && c <= 'z'; };
  if (out.size() > 1 && is_upper(out[0]) && is_lower(out[1]))
    out[0] = static_cast<char>(out[0] - 'A' + 'a');
}

}  // namespace platform
