/*
 * Loads the header record from an open file and turns its fixed-width fields, which may lack a
 * zero byte, into terminated texts. The signature test and the text functions look only at the
 * record, so the caller fills it first.
 */
#include "lister/guide_header.h"

#include <cstring>
#include <span>

namespace lister {

namespace {

// A field's text: up to its first zero byte or the end of the field.
void copy_field(const char* field, std::size_t field_size, std::span<char> out) noexcept {
  // Without room for a zero byte, the size minus one below would wrap around.
  if (out.empty()) return;
  const void* zero = std::memchr(field, '\0', field_size);
  std::size_t length = zero != nullptr
                           ? static_cast<std::size_t>(static_cast<const char*>(zero) - field)
                           : field_size;
  // Equality cuts too, keeping a byte for the terminator: 40 title characters fit 41 bytes whole,
  // but 40 bytes get 39.
  if (length >= out.size()) {
    length = out.size() - 1;
  }
  std::memcpy(out.data(), field, length);
  out[length] = '\0';
}

}  // namespace

int read_guide_header(platform::FileHandle file, GuideHeader& record) {
  const long got = platform::read_file(file, &record, sizeof record);
  return got == static_cast<long>(sizeof record) ? 0 : 1;
}

bool is_guide_signature(const GuideHeader& record) noexcept {
  // The letters count as a pair, in upper case: "NH" fails.
  const char first = record.signature[0];
  const char second = record.signature[1];
  return (first == 'N' && second == 'G') || (first == 'E' && second == 'H');
}

void guide_title(const GuideHeader& record, std::span<char> out) noexcept {
  copy_field(record.title, title_size, out);
}

void credit_line(const GuideHeader& record, std::size_t index, std::span<char> out) noexcept {
  if (index >= credit_line_count) {
    copy_field("", 0, out);
    return;
  }
  copy_field(record.credit_lines[index], credit_line_size, out);
}

}  // namespace lister
