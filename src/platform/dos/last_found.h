#pragma once

// The file that the last search found, kept so that its size comes from the
// find record instead of an open: a listing then opens each guide once.

#include <cstdint>

#include "platform/dos_services.h"

namespace platform::dos {

// find_first keeps the directory of its pattern; each search call that
// finds a file keeps that file's record (and one that fails forgets it).
void note_search(const char* pattern);
void note_found(const FindRecord& record);
void forget_found();

// True, with the size, when the path names the file last found: the same
// name in the same directory of the same drive, as DOS reads the texts (no
// case, either separator, a run of separators as one). False for any other
// path, and for a size the record cannot hold.
bool found_size(const char* dos_path, std::uint32_t& size);

}  // namespace platform::dos
