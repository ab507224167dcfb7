#pragma once

// The catalogue (--json): one JSON object per file found, one per line, in
// the order of the listing, for programs that index a collection.

#include <cstdint>
#include <string_view>

#include "lister/guide_header.h"

namespace lister {

// What the listing knows of one file, as the catalogue gives it.
struct CatalogueEntry {
  std::string_view spec;       // the block's spec text
  std::string_view name;       // the DOS name found
  std::string_view host_name;  // the host's own name of the file
  std::string_view path;       // its path as a user of the host writes it
  std::uint64_t size;
  std::uint16_t date;  // the packed DOS stamp
  std::uint16_t time;
  std::string_view signature;  // "NG", "EH", or empty when the file has neither
  const GuideHeader* guide;    // the header of a good guide, else null
  std::string_view error;      // the title column's error text, empty for a good guide
};

// Writes the entry as one line of JSON:
// {"spec":…,"name":…,"host_name":…,"path":…,"size":…,"modified":…,
//  "signature":…,"title":…,"credits":[…],"error":…}
// Title and credit lines are code page 437 text as a UTF-8 terminal shows
// it: each byte its glyph. Names, paths and the spec are the platform's
// text: on a host UTF-8, where each byte that starts no UTF-8 character
// (a POSIX name in another encoding; the three bytes of a lone surrogate of
// a Windows name) is written as the escape \udcXX of its value XX, the form
// of Python's "surrogateescape", so that the bytes can be had back; on DOS
// code page 437 like the titles. Control characters are escaped, and where
// the output cannot take UTF-8 as it is (a terminal whose text is not
// UTF-8) so is every character past ASCII.
void write_catalogue_line(const CatalogueEntry& entry);

}  // namespace lister
