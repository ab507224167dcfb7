#pragma once

// The header record at the front of a guide file.

#include <cstddef>
#include <span>

#include "platform/files.h"

namespace lister {

inline constexpr std::size_t title_size = 40;
inline constexpr std::size_t credit_line_count = 5;
inline constexpr std::size_t credit_line_size = 66;

// 378 bytes of header and the first byte of the body, read in one request.
struct GuideHeader {
  char signature[2];  // "NG" or "EH"
  char unused[6];
  char title[title_size];  // ended by a zero byte or the field's end
  char credit_lines[credit_line_count][credit_line_size];  // each likewise
  char body_start;
};
static_assert(sizeof(GuideHeader) == 379);
// Guide files put the credit lines right after the title, at 48: read from a
// title end byte at 48 and lines from 49, each line would lose its first byte.
static_assert(offsetof(GuideHeader, credit_lines) == 48);
// Bytes only, so that the file's bytes are the record on a machine of either
// byte order, read straight into it; a wider field would have to be composed
// from its bytes instead.
static_assert(alignof(GuideHeader) == 1);

// Reads the record, in as many requests as the file answers with fewer
// bytes. Returns 0, or nonzero when the file ended or a read failed before
// 379 bytes: those read stand at the front, the rest are unchanged.
int read_guide_header(platform::FileHandle file, GuideHeader& record);

bool is_guide_signature(const GuideHeader& record) noexcept;

// The title as a zero-terminated text of at most 40 characters; out holds
// title_size + 1 bytes for any title, and a smaller one gets the title cut.
void guide_title(const GuideHeader& record, std::span<char> out) noexcept;

// Credit line `index` (0 to 4) as a zero-terminated text of at most 66
// characters; out holds credit_line_size + 1 bytes for any line, and a smaller
// one gets the line cut. The empty text for an index past the last line.
void credit_line(const GuideHeader& record, std::size_t index, std::span<char> out) noexcept;

}  // namespace lister
