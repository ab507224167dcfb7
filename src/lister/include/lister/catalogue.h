#pragma once

// The catalogue (--json): one JSON object per file found, one per line, in
// the order of the listing, for programs that index a collection.

#include <cstdint>

#include "lister/guide_header.h"

namespace lister {

// Writes the file the search found last as one line of JSON, from what the
// listing took of it: the block's spec text, its DOS name, the DOS path it
// was taken by, its size, whether it is a good guide, and the header read
// (whose title field holds the error text of a file that is not):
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
void write_catalogue_line(const char* spec, const char* name, const char* path, std::uint64_t size,
                          bool good, const GuideHeader& header);

}  // namespace lister
