#pragma once

// Internal to the platform: what the DOS services share with the rest of the
// core: the attribute rule of a search, and the failure kept for the
// extended error.

#include <cstdint>

#include "platform/host/dos_error.h"

namespace platform {

// True when a search with the attribute request offers an entry with these
// attributes: plain files always, directories, hidden and system entries
// only when asked for.
bool offered(std::uint8_t entry_attribute, std::uint8_t request);

// Keeps the failure of an operation of this layer for get_extended_error.
void note_dos_error(DosError error);

}  // namespace platform
