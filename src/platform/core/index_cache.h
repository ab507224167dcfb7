#pragma once

// Internal to the platform: the indexes of a few recently used directories,
// kept under the validity rule of validity.h. An index in its slot is
// checked against its directory once per generation, at its first use: an
// unchanged directory keeps its names and forgets its entries' facts; a
// changed one, or one changed too shortly before it was read to tell, is read
// again. A lookup that misses may read its directory again once per
// generation.

#include <cstdint>

#include "platform/core/directory_index.h"
#include "platform/host/file_system.h"

namespace platform {

// A kept index, the same while the slot holds the same build.
struct IndexRef {
  std::uint8_t slot;
  std::uint32_t build;
};

// What an index is opened for. The cache keeps a directory open only for
// the search that runs over it; the others are closed once read, their
// entries' facts asked for by path.
enum class IndexUse : std::uint8_t { lookup, search };

// The index of the directory at the host path: kept, checked, or read now.
// access_denied when the directory cannot be read, path_not_found when it is
// not a directory, else the host's error. A read that fails for lack of
// descriptors or memory is made again once what can be given back is
// (give_back_room).
DosError open_index(const HostPath& directory, IndexRef& out, IndexUse use = IndexUse::lookup);

DirectoryIndex& index_in(IndexRef ref);

// After a lookup in the index missed, reads its directory again for an entry
// that came after it was read; once per generation. none when it was read
// again (look again), file_not_found when it was read again already in this
// generation (the miss stands), else the error of reading it, after which
// the slot holds no index.
DosError read_again_after_miss(IndexRef& ref);

// A call failed with the error. When it says the host ran short of
// descriptors or memory, gives back what the listing can do without (the
// read-ahead's fetches, the kept directories' descriptors, with memory short
// the kept indexes) and returns true when anything was given: the call is
// worth making again. Allocations that find no memory free the kept indexes
// the same way; with none left, the listing written so far is flushed, "out
// of memory" said on standard error, and the program ends with status 1.
bool give_back_room(DosError error);

}  // namespace platform
