// Arbitrary sets of host names through the DOS-name rules. The input's
// pieces between "/" or zero bytes (the two bytes a host name cannot hold)
// are one directory's names; empty pieces, "." and ".." and repeats are
// left out, as a directory holds none of them.
//
// Every entry gets a valid 8.3 name, upper case, unique in the directory
// without regard to case; a DOS-valid name keeps its upper-cased form
// unless an earlier name in byte order claimed it; every other name gets
// the alias with the smallest free number, of the form the alias rule
// gives; and the same set gets the same names again after another set.

#include <algorithm>
#include <set>
#include <unordered_map>

#include "fuzz/fuzz_support.h"
#include "platform/core/dos_names.h"

namespace {

using platform::DosName;

char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upper(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), ascii_upper);
  return out;
}

std::string cleaned(std::string_view text, std::size_t limit) {
  std::string out;
  for (const char c : text) {
    if (out.size() == limit) break;
    if (platform::is_dos_name_char(static_cast<unsigned char>(c))) out.push_back(ascii_upper(c));
  }
  return out;
}

// The alias rule written out plainly: the cleaned base before the last dot
// (the whole name when its only dot leads), cut to leave room for "~n",
// "_" when nothing is left; the first three name characters after the dot.
std::string reference_alias(std::string_view host, unsigned n) {
  const std::string number = "~" + std::to_string(n);
  const std::size_t dot = host.rfind('.');
  const bool has_extension = dot != std::string_view::npos && dot != 0;
  std::string base = cleaned(has_extension ? host.substr(0, dot) : host, 8 - number.size());
  if (base.empty()) base = "_";
  std::string alias = base + number;
  if (has_extension) {
    const std::string extension = cleaned(host.substr(dot + 1), 3);
    if (!extension.empty()) alias += "." + extension;
  }
  return alias;
}

// The n of an alias "BASE~n[.EXT]", 0 when the name is no alias.
unsigned alias_number(std::string_view name) {
  const std::size_t tilde = name.substr(0, name.find('.')).rfind('~');
  if (tilde == std::string_view::npos) return 0;
  unsigned n = 0;
  for (std::size_t at = tilde + 1; at < name.size() && name[at] != '.'; ++at) {
    if (name[at] < '0' || name[at] > '9') return 0;
    n = n * 10 + static_cast<unsigned>(name[at] - '0');
  }
  return n;
}

std::vector<DosName> assign(const std::vector<std::string_view>& names) {
  std::vector<DosName> out(names.size());
  platform::assign_dos_names(names, out);
  return out;
}

void check_assignment(const std::vector<std::string_view>& names, const std::vector<DosName>& out) {
  std::unordered_map<std::string, std::size_t> owner;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string_view name = out[i].text;
    fuzz::require(!name.empty() && platform::is_dos_valid_name(name),
                  "every entry gets a valid 8.3 name");
    fuzz::require(name == upper(name), "a DOS name is in upper case");
    fuzz::require(owner.emplace(upper(name), i).second,
                  "DOS names are unique in the directory without regard to case");
  }
  std::set<std::string> valid_claimed;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string_view host = names[i];
    const std::string_view name = out[i].text;
    if (platform::is_dos_valid_name(host) && valid_claimed.insert(upper(host)).second) {
      fuzz::require(name == upper(host), "a DOS-valid name first in byte order keeps its form");
      continue;
    }
    const unsigned n = alias_number(name);
    fuzz::require(n >= 1, "every other name gets an alias");
    fuzz::require(name == reference_alias(host, n), "the alias has the rule's base and extension");
    DosName made{};
    fuzz::require(platform::make_alias(host, n, made) && name == made.text,
                  "make_alias gives the same alias");
    for (unsigned smaller = 1; smaller < n; ++smaller) {
      const auto taken = owner.find(reference_alias(host, smaller));
      fuzz::require(taken != owner.end() && taken->second != i,
                    "an alias takes the smallest number not already taken");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(fuzz::as_text(data, size));
  std::ranges::replace(text, '\0', '/');
  std::set<std::string> unique;
  for (std::string& piece : fuzz::split(text, '/')) {
    if (!piece.empty() && piece != "." && piece != "..") unique.insert(std::move(piece));
  }
  const std::vector<std::string_view> names(unique.begin(), unique.end());
  const std::vector<DosName> first = assign(names);
  check_assignment(names, first);

  // Another directory in between (the same names with a prefix) leaves no
  // trace on the next assignment of this one.
  std::vector<std::string> others;
  for (const std::string_view name : names) others.push_back("x" + std::string(name));
  std::ranges::sort(others);
  assign(std::vector<std::string_view>(others.begin(), others.end()));
  const std::vector<DosName> again = assign(names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    fuzz::require(std::string_view(first[i].text) == again[i].text,
                  "the same set of names gets the same DOS names");
  }
  return 0;
}
