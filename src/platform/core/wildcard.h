#pragma once

// DOS wildcard matching of 8.3 names. Pure functions; no I/O.

#include <cstddef>
#include <string_view>

namespace platform {

// A pattern laid out as DOS keeps it: name padded to 8, extension to 3, each
// '*' turned into '?' up to the end of its part.
struct CompiledPattern {
  char fields[11];
};

// Compiles the last path component of a find pattern. Returns false for an
// invalid pattern (one holding a byte below 0x20).
bool compile_pattern(std::string_view pattern, CompiledPattern& out) noexcept;

// True when the DOS name (upper case, "NAME.EXT") matches, without regard to
// case; '?' matches any character or the padding.
bool matches_pattern(const CompiledPattern& pattern, std::string_view dos_name) noexcept;

// A DOS name laid out in the pattern's fields (upper case, padded), so that a
// name matched by many searches is laid out once.
void lay_out_name(std::string_view dos_name, CompiledPattern& out) noexcept;

// matches_pattern for a name already laid out; the name must not be empty.
bool matches_laid_out(const CompiledPattern& pattern, const CompiledPattern& name) noexcept;

// True when the text holds '*' or '?'.
bool has_wildcards(std::string_view text) noexcept;

}  // namespace platform
