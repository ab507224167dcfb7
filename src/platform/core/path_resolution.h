#pragma once

// Internal to the platform: DOS paths resolved to host paths, component by
// component through the directory indexes. What was resolved is kept while
// it is still current (see validity.h), so that a listing, which resolves
// the same directory for every file and takes each file's path twice, costs
// no lookup more than the first.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/host/file_system.h"

namespace platform {

// A DOS path taken apart: its drive, where it starts, the directory
// components before its last separator, and the last component (empty after
// a trailing separator or for a bare drive).
struct DosPath {
  char drive;  // upper case; the current drive when the path names none
  // The share the path starts with, as the host names shares (on Windows
  // "\\server\share"), else empty; the path goes on from its root.
  std::string_view share;
  std::size_t start;  // where the components start: after the drive or the share
  bool rooted;
  std::string_view prefix;  // the text up to and including the last separator
  std::string_view directory;
  std::string_view name;
};

// Splits the text; path_not_found for a drive that does not exist.
DosError split_dos_path(const char* text, DosPath& out);

// The host path of the directory that the path's directory part names.
DosError resolve_directory(const DosPath& path, HostPath& out);

// Keeps, for the generation, the directory that a search resolved its pattern
// to. A path whose directory part names the same components without regard
// to case resolves to it: the system builds the paths of the entries found
// from the pattern upper-cased, and on a case-sensitive host that text may
// resolve elsewhere (a long name beside one that differs only in case, a
// directory that cannot be read and so is looked up by its exact name).
void keep_searched_directory(const DosPath& pattern, const HostPath& host);

// The host path of what the whole DOS path text names, with what is known of
// it; the directory itself when the path's name is empty. file_not_found
// when only the last component is missing.
DosError resolve_path(const char* text, HostPath& out, EntryInfo& info);

// Resolves the components of the text that stand before `end` (an offset at
// a separator or at the text's end) as directories, the last of the whole
// text as any entry, and writes the text into out with each of them that
// holds one of the bytes of `marks` replaced by its DOS name; what follows
// `end` is copied as it is. A component that no index names (one looked up
// by the host alone) stays as written. The failure of the resolution, or
// path_not_found when out is too small.
DosError write_dos_names(const char* text, std::size_t end, std::string_view marks,
                         std::span<char> out);

}  // namespace platform
