#pragma once

// DOS names for host directory entries: the 8.3 validity test, the alias
// rule and the assignment of one unique name per entry of a directory.
// Pure functions of their inputs; no I/O.

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/limits.h"

namespace platform {

struct DosName {
  char text[dos_name_size];
};

// A character that may stand in a DOS name once ASCII letters are upper-cased:
// A-Z, a-z, 0-9 and ! # $ % & ' ( ) - @ ^ _ ` { } ~.
bool is_dos_name_char(unsigned char c) noexcept;

// A host name that is its own DOS name once upper-cased: a base of 1 to 8
// name characters, optionally one dot and an extension of 1 to 3.
// "." and ".." count as valid.
bool is_dos_valid_name(std::string_view host_name) noexcept;

// The alias of a host name for the number n (n >= 1): cleaned base cut so that
// it and "~n" fit in 8 characters, then "." and the cleaned extension if any.
// The base keeps at least one character, so n has at most six digits; returns
// false, leaving out empty, for n = 0 or n above 999999.
bool make_alias(std::string_view host_name, unsigned n, DosName& out) noexcept;

// Gives every host name of one directory its DOS name. `names` are the
// directory's host names other than "." and "..", in ascending byte order;
// out[i] receives the name of names[i] (out.size() == names.size()). An entry
// for which no alias can be found gets the empty name. The result depends only
// on the set of names.
void assign_dos_names(std::span<const std::string_view> names, std::span<DosName> out);

// As above, on a file system that keeps short names of its own:
// kept_short_names[i] is the one it keeps for names[i], empty when it keeps
// none (a shorter span counts as empty for the rest). A kept short name is
// the entry's DOS name, upper-cased; the others are named as above, unique
// also against the kept ones.
void assign_dos_names(std::span<const std::string_view> names,
                      std::span<const std::string_view> kept_short_names, std::span<DosName> out);

}  // namespace platform
