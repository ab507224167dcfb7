#pragma once

// Standard error: the notes that are about the run, not part of the listing.

#include <span>
#include <string_view>

namespace platform {

// Writes the pieces, one after another, and the host's line end to standard
// error, unbuffered and unpaged. Best effort: a failure leaves nothing to
// tell.
void write_error_line(std::span<const std::string_view> pieces);

}  // namespace platform
