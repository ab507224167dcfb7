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
  // A file server, a network redirector or a device may answer a request
  // with fewer bytes than the file still holds: the record is read until it
  // is whole or the file ends.
  char* bytes = static_cast<char*>(static_cast<void*>(&record));
  std::size_t got = 0;
  while (got < sizeof record) {
    const long part = platform::read_file(file, bytes + got, sizeof record - got);
    if (part <= 0) break;
    got += static_cast<std::size_t>(part);
  }
  return got == sizeof record ? 0 : 1;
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
