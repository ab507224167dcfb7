#include "platform/core/dos_names.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/ascii.h"

namespace platform {
namespace {

constexpr std::size_t base_width = 8;
constexpr std::size_t extension_width = 3;
// An alias keeps at least one character of its base, so "~N" has at most
// six digits.
constexpr unsigned max_digits = base_width - 2;
constexpr std::array<unsigned, max_digits + 1> powers_of_ten = {1,      10,      100,      1000,
                                                                10'000, 100'000, 1'000'000};

bool is_name_char(char c) {
  return is_dos_name_char(static_cast<unsigned char>(c));
}

// One part of a DOS-valid name: 1 to `width` name characters.
bool is_valid_part(std::string_view part, std::size_t width) {
  return !part.empty() && part.size() <= width && std::ranges::all_of(part, is_name_char);
}

unsigned digit_count(unsigned n) {
  unsigned digits = 1;
  while (digits < max_digits + 1 && n >= powers_of_ten[digits]) {
    ++digits;
  }
  return digits;
}

// What an alias keeps of its host name: as much of the cleaned base as any
// alias can use, and the cleaned extension.
struct AliasParts {
  char base[base_width - 2];
  std::size_t base_length;
  char extension[extension_width];
  std::size_t extension_length;
};

// Copies the name characters of `text`, upper-cased, until `out` is full.
std::size_t clean_into(std::string_view text, std::span<char> out) {
  std::size_t length = 0;
  for (const char c : text) {
    if (length == out.size()) {
      break;
    }
    if (is_name_char(c)) {
      out[length++] = ascii_upper(c);
    }
  }
  return length;
}

AliasParts alias_parts(std::string_view host_name) {
  AliasParts parts{};
  const std::size_t dot = host_name.rfind('.');
  // A leading dot alone marks a hidden file, not an extension.
  const bool has_extension = dot != std::string_view::npos && dot != 0;
  parts.base_length = clean_into(has_extension ? host_name.substr(0, dot) : host_name, parts.base);
  if (parts.base_length == 0) {
    parts.base[0] = '_';
    parts.base_length = 1;
  }
  if (has_extension) {
    parts.extension_length = clean_into(host_name.substr(dot + 1), parts.extension);
  }
  return parts;
}

// The base cut so that "~n" fits beside it, "~n", and the extension if any;
// `digits` is the digit count of n, at most max_digits.
void format_alias(const AliasParts& parts, unsigned n, unsigned digits, DosName& out) noexcept {
  const std::size_t base_length = std::min(parts.base_length, base_width - 1 - digits);
  std::size_t at = 0;
  for (std::size_t i = 0; i < base_length; ++i) {
    out.text[at++] = parts.base[i];
  }
  out.text[at++] = '~';
  at += decimal_text(n, std::span(out.text).subspan(at, digits));
  if (parts.extension_length > 0) {
    out.text[at++] = '.';
    for (std::size_t i = 0; i < parts.extension_length; ++i) {
      out.text[at++] = parts.extension[i];
    }
  }
  out.text[at] = '\0';
}

std::uint32_t hash_text(const char* text) {
  std::uint32_t hash = 2166136261U;
  for (; *text != '\0'; ++text) {
    hash = (hash ^ static_cast<unsigned char>(*text)) * 16777619U;
  }
  return hash ^ (hash >> 16);
}

// Open addressing over indices: a slot holds index + 1 of an item, 0 when
// empty. Returns the slot that holds `text`, or the empty slot where it
// belongs. The table is a power of two in size and never more than half full.
template <typename TextOf>
std::uint32_t& probe(std::vector<std::uint32_t>& slots, const char* text, TextOf text_of) {
  const std::size_t mask = slots.size() - 1;
  for (std::size_t at = hash_text(text) & mask;; at = (at + 1) & mask) {
    std::uint32_t& slot = slots[at];
    if (slot == 0 || std::strcmp(text_of(slot - 1), text) == 0) {
      return slot;
    }
  }
}

std::size_t table_size_for(std::size_t count) {
  std::size_t size = 16;
  while (size < 2 * count) {
    size *= 2;
  }
  return size;
}

// The aliases of one base, extension and digit count: every N of those
// digits below `next` is known to be taken, since names are only ever added.
// `first` is the series' alias for its smallest N, which identifies it.
struct Series {
  DosName first;
  unsigned next;
};

// Kept from call to call, so that indexing directories does not allocate per
// name once the vectors have grown.
struct Workspace {
  std::vector<std::uint32_t> claimed;  // indices into the output
  std::vector<std::uint32_t> series_slots;
  std::vector<Series> series;
  std::vector<std::uint32_t> pending;  // entries that need an alias, in order
};

Workspace workspace;

// The claimed slot for the name in out[i] (or where it belongs).
std::uint32_t& claimed_slot(std::span<DosName> out, std::size_t i) {
  return probe(workspace.claimed, out[i].text,
               [out](std::uint32_t index) { return out[index].text; });
}

// Claims the name in out[i] for entry i; false, leaving out[i] empty, when
// another entry holds it already.
bool claim_name(std::span<DosName> out, std::size_t i) {
  std::uint32_t& slot = claimed_slot(out, i);
  if (slot == 0) {
    slot = static_cast<std::uint32_t>(i + 1);
    return true;
  }
  out[i].text[0] = '\0';
  return false;
}

std::uint32_t& series_slot(const char* first) {
  return probe(workspace.series_slots, first,
               [](std::uint32_t index) { return workspace.series[index].first.text; });
}

void grow_series_table() {
  workspace.series_slots.assign(workspace.series_slots.size() * 2, 0);
  for (std::size_t i = 0; i < workspace.series.size(); ++i) {
    series_slot(workspace.series[i].first.text) = static_cast<std::uint32_t>(i + 1);
  }
}

Series& series_for(const AliasParts& parts, unsigned digits) {
  Series fresh{.first = {}, .next = powers_of_ten[digits - 1]};
  format_alias(parts, fresh.next, digits, fresh.first);
  std::uint32_t* slot = &series_slot(fresh.first.text);
  if (*slot == 0) {
    if (2 * (workspace.series.size() + 1) > workspace.series_slots.size()) {
      grow_series_table();
      slot = &series_slot(fresh.first.text);
    }
    workspace.series.push_back(fresh);
    *slot = static_cast<std::uint32_t>(workspace.series.size());
  }
  return workspace.series[*slot - 1];
}

// Gives out[i] the alias with the smallest free N, or the empty name.
void assign_alias(std::string_view host_name, std::span<DosName> out, std::size_t i) {
  const AliasParts parts = alias_parts(host_name);
  for (unsigned digits = 1; digits <= max_digits; ++digits) {
    Series& series = series_for(parts, digits);
    for (; series.next < powers_of_ten[digits]; ++series.next) {
      format_alias(parts, series.next, digits, out[i]);
      std::uint32_t& slot = claimed_slot(out, i);
      if (slot == 0) {
        slot = static_cast<std::uint32_t>(i + 1);
        ++series.next;
        return;
      }
    }
  }
  out[i].text[0] = '\0';
}

// Writes the upper-cased form of a DOS-valid name.
void upper_into(std::string_view host_name, DosName& out) {
  std::ranges::transform(host_name, out.text, ascii_upper);
  out.text[host_name.size()] = '\0';
}

}  // namespace

bool is_dos_name_char(unsigned char c) noexcept {
  constexpr std::string_view punctuation = "!#$%&'()-@^_`{}~";
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         punctuation.find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_dos_valid_name(std::string_view host_name) noexcept {
  if (is_dot_name(host_name)) {
    return true;
  }
  const std::size_t dot = host_name.find('.');
  if (dot == std::string_view::npos) {
    return is_valid_part(host_name, base_width);
  }
  return is_valid_part(host_name.substr(0, dot), base_width) &&
         is_valid_part(host_name.substr(dot + 1), extension_width);
}

bool make_alias(std::string_view host_name, unsigned n, DosName& out) noexcept {
  const unsigned digits = digit_count(n);
  if (n == 0 || digits > max_digits) {
    out.text[0] = '\0';
    return false;
  }
  format_alias(alias_parts(host_name), n, digits, out);
  return true;
}

void assign_dos_names(std::span<const std::string_view> names, std::span<DosName> out) {
  assign_dos_names(names, {}, out);
}

void assign_dos_names(std::span<const std::string_view> names,
                      std::span<const std::string_view> kept_short_names, std::span<DosName> out) {
  const std::size_t count = std::min(names.size(), out.size());
  workspace.claimed.assign(table_size_for(count), 0);
  workspace.pending.clear();
  // The short names that the file system keeps are claimed first, so that
  // every tool of the host shows the same name for the entry.
  for (std::size_t i = 0; i < count; ++i) {
    out[i].text[0] = '\0';
    if (i < kept_short_names.size() && is_dos_valid_name(kept_short_names[i])) {
      upper_into(kept_short_names[i], out[i]);
      claim_name(out, i);
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (out[i].text[0] != '\0') {
      continue;
    }
    if (is_dos_valid_name(names[i])) {
      upper_into(names[i], out[i]);
      if (claim_name(out, i)) {
        continue;
      }
    }
    workspace.pending.push_back(static_cast<std::uint32_t>(i));
  }

  workspace.series.clear();
  workspace.series_slots.assign(table_size_for(workspace.pending.size()), 0);
  for (const std::uint32_t i : workspace.pending) {
    assign_alias(names[i], out, i);
  }
}

}  // namespace platform
