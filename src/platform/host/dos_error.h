#pragma once

// The one error type of the host seam and the DOS core: every operation that
// can fail gives a DosError, the host's own failure mapped, by one map per
// host, to the code DOS gives for it. The core passes it on through its own
// functions; only the DOS services' answers turn it into DOS's number.

#include <cstdint>

#include "platform/dos_services.h"

namespace platform {

enum class DosError : std::uint16_t {
  none = dos_ok,
  file_not_found = dos_file_not_found,
  path_not_found = dos_path_not_found,
  too_many_open_files = dos_too_many_open_files,
  access_denied = dos_access_denied,
  invalid_handle = 6,
  insufficient_memory = dos_insufficient_memory,
  no_more_files = dos_no_more_files,
  read_fault = 30,
  // What DOS answers for a failure it has no code of its own for.
  general_failure = 31,
};

// The DOS code of the error, as the DOS services return it.
constexpr std::uint16_t dos_code(DosError error) {
  return static_cast<std::uint16_t>(error);
}

}  // namespace platform
