// Arbitrary patterns and names through the DOS wildcard matcher. The input's
// first piece (up to a zero byte) is the pattern; the pieces after it are
// names: those that are valid 8.3 names, upper-cased as a DOS name shows
// them, and the alias each would get.
//
// A pattern compiles exactly when it holds no control byte; a compiled
// pattern matches a name as a plain field-by-field reading of the DOS rule
// says, also once the name is laid out; "*.*" matches every valid name, and
// a valid name matches itself written in any case; the empty name never
// matches.

#include <algorithm>

#include "fuzz/fuzz_support.h"
#include "platform/core/dos_names.h"
#include "platform/core/wildcard.h"

namespace {

char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

struct Parts {
  std::string_view name;
  std::string_view extension;
};

// The last dot parts name and extension, except in a text of dots alone
// ("." and "..").
Parts parts_of(std::string_view text) {
  const std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos || text.find_first_not_of('.') == std::string_view::npos) {
    return {text, {}};
  }
  return {text.substr(0, dot), text.substr(dot + 1)};
}

// One part of the pattern against the same part of the name, both cut to the
// width: '*' matches the rest, '?' any character or the padding.
bool part_matches(std::string_view pattern, std::string_view name, std::size_t width) {
  pattern = pattern.substr(0, std::min(pattern.size(), width));
  name = name.substr(0, std::min(name.size(), width));
  for (std::size_t at = 0; at < width; ++at) {
    const char want = at < pattern.size() ? ascii_upper(pattern[at]) : ' ';
    if (want == '*') return true;
    const char have = at < name.size() ? ascii_upper(name[at]) : ' ';
    if (want != '?' && want != have) return false;
  }
  return true;
}

bool reference_match(std::string_view pattern, std::string_view name) {
  if (name.empty()) return false;
  const Parts p = parts_of(pattern);
  const Parts n = parts_of(name);
  return part_matches(p.name, n.name, 8) && part_matches(p.extension, n.extension, 3);
}

bool matches(std::string_view pattern, std::string_view name) {
  platform::CompiledPattern compiled{};
  fuzz::require(platform::compile_pattern(pattern, compiled),
                "a pattern without control bytes compiles");
  return platform::matches_pattern(compiled, name);
}

// Only DOS names reach the matcher from a search; any other text must merely
// not upset it.
void check_name(std::string_view pattern, bool pattern_compiles, std::string_view name) {
  platform::CompiledPattern compiled{};
  if (platform::compile_pattern(pattern, compiled)) platform::matches_pattern(compiled, name);
  if (!platform::is_dos_valid_name(name)) return;
  std::string shown(name);
  std::ranges::transform(shown, shown.begin(), ascii_upper);
  if (pattern_compiles) {
    const bool matched = matches(pattern, shown);
    fuzz::require(matched == reference_match(pattern, shown),
                  "the pattern matches as the DOS rule reads");
    platform::CompiledPattern laid_out{};
    platform::lay_out_name(shown, laid_out);
    fuzz::require(platform::matches_laid_out(compiled, laid_out) == matched,
                  "a name laid out once matches as the name itself");
  }
  fuzz::require(matches("*.*", shown), "*.* matches every valid name");
  fuzz::require(matches(name, shown), "a valid name matches itself in any case");
  fuzz::require(matches(shown, shown), "a valid name matches itself");
  if (name.find('.') == std::string_view::npos) {
    fuzz::require(matches("*", shown), "* matches every name without an extension");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> pieces = fuzz::split(fuzz::as_text(data, size), '\0');
  const std::string& pattern = pieces[0];
  const bool has_control =
      std::ranges::any_of(pattern, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  platform::CompiledPattern compiled{};
  fuzz::require(platform::compile_pattern(pattern, compiled) == !has_control,
                "a pattern is refused exactly when it holds a control byte");
  fuzz::require(!platform::matches_pattern(compiled, ""), "the empty name never matches");
  fuzz::require(
      platform::has_wildcards(pattern) == (pattern.find_first_of("*?") != std::string::npos),
      "has_wildcards sees * and ?");

  for (std::size_t i = 1; i < pieces.size() && i < 64; ++i) {
    const std::string& name = pieces[i];
    check_name(pattern, !has_control, name);
    platform::DosName alias{};
    if (platform::make_alias(name, 1 + static_cast<unsigned>(i), alias)) {
      check_name(pattern, !has_control, alias.text);
    }
  }
  check_name(pattern, !has_control, ".");
  check_name(pattern, !has_control, "..");
  return 0;
}
