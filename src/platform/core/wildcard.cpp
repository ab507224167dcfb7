#include "platform/core/wildcard.h"

#include <algorithm>
#include <span>

#include "platform/ascii.h"

namespace platform {
namespace {

constexpr std::size_t name_width = 8;
constexpr std::size_t extension_width = 3;

// Lays one part of a name into its field: upper-cased, cut to the field's
// width, padded with blanks. A '*' turns itself and the rest of the field
// into '?', and whatever follows it in the part is ignored.
void fill_field(std::string_view part, std::span<char> field) noexcept {
  std::size_t at = 0;
  while (at < field.size() && at < part.size() && part[at] != '*') {
    field[at] = ascii_upper(part[at]);
    ++at;
  }
  std::ranges::fill(field.subspan(at), at < part.size() ? '?' : ' ');
}

// Splits a name or pattern at its last dot into the 8 + 3 fields. A text of
// dots alone ("." and "..") is all name, so that it stands for those entries.
void lay_out(std::string_view text, char (&fields)[name_width + extension_width]) noexcept {
  std::string_view name = text;
  std::string_view extension;
  const std::size_t dot = text.rfind('.');
  if (text.find_first_not_of('.') != std::string_view::npos && dot != std::string_view::npos) {
    name = text.substr(0, dot);
    extension = text.substr(dot + 1);
  }
  const std::span<char> all(fields);
  fill_field(name, all.first(name_width));
  fill_field(extension, all.subspan(name_width));
}

}  // namespace

bool compile_pattern(std::string_view pattern, CompiledPattern& out) noexcept {
  if (std::ranges::any_of(pattern, [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
    return false;
  }
  lay_out(pattern, out.fields);
  return true;
}

bool matches_pattern(const CompiledPattern& pattern, std::string_view dos_name) noexcept {
  // An entry left without a DOS name is never found.
  if (dos_name.empty()) {
    return false;
  }
  CompiledPattern name;
  lay_out_name(dos_name, name);
  return matches_laid_out(pattern, name);
}

void lay_out_name(std::string_view dos_name, CompiledPattern& out) noexcept {
  lay_out(dos_name, out.fields);
}

bool matches_laid_out(const CompiledPattern& pattern, const CompiledPattern& name) noexcept {
  return std::ranges::equal(pattern.fields, name.fields,
                            [](char want, char have) { return want == '?' || want == have; });
}

bool has_wildcards(std::string_view text) noexcept {
  return std::ranges::any_of(text, [](char c) { return c == '*' || c == '?'; });
}

}  // namespace platform
