#pragma once

// Reading files named by DOS paths, as raw bytes.

#include <cstddef>
#include <cstdint>

namespace platform {

// Wide enough for any host's handle.
using FileHandle = std::intptr_t;
inline constexpr FileHandle no_file = -1;

// Opens a regular file for reading only. Anything that is not a regular file
// (a directory, FIFO, socket, device) counts as a file that cannot be opened,
// and opening never blocks. Returns no_file on failure.
FileHandle open_file(const char* dos_path);

// One read request: the bytes read (0 at the end of the file), or -1.
long read_file(FileHandle file, void* buffer, std::size_t count);

void close_file(FileHandle file);

}  // namespace platform
