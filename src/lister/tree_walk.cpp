#include "lister/tree_walk.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/dos_services.h"
#include "platform/files.h"
#include "platform/limits.h"
#include "platform/standard_error.h"
#include "search/spec_search.h"

namespace lister {

namespace {

// A search that offers directories alone: DOS offers hidden and system
// directories only when asked for them, and the filter passes only entries
// with the directory bit; "." and ".." are left out.
constexpr std::int16_t directory_request = platform::attr_directory | search::skip_dot_entries;

// Each level below adds a name and a separator to a path of path_max.
constexpr std::size_t max_depth = platform::path_max / 2 + 1;

// The names of subdirectories waiting to be walked, level above level. A
// level takes at most half the room left, at least one name, so that the
// levels below it find room too; one that meets a full share scans its
// directory again for the names after the last it took (a directory of n
// subdirectories is scanned about n / 128 times; on DOS, whose paths hold
// 33 levels, n / 33 times). Beyond the shared room each level has one name
// of its own.
constexpr std::size_t shared_names = std::min<std::size_t>(256, platform::path_max);
constexpr std::size_t pool_names = shared_names + max_depth;

using Name = char[platform::dos_name_size];

struct Level {
  std::size_t path_end;  // where this level's directory ends in `below`
  std::size_t first;     // its names in the pool
  std::size_t count;
  std::size_t next;
  bool complete;  // the scan reached the directory's end
  Name last;      // the name taken last: a scan again goes on after it
};

// A text built piece by piece into a fixed buffer; `fits` turns false, for
// good, when a piece does not fit.
struct Builder {
  std::span<char> out;
  std::size_t length;
  bool fits;
};

void append(Builder& text, std::string_view piece) {
  if (!text.fits || piece.size() >= text.out.size() - text.length) {
    text.fits = false;
    return;
  }
  std::memcpy(text.out.data() + text.length, piece.data(), piece.size());
  text.length += piece.size();
  text.out[text.length] = '\0';
}

Builder start_text(std::span<char> out) {
  out[0] = '\0';
  return {out, 0, true};
}

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// The drive and directory of a spec, up to its name pattern, ending in one
// separator ("C:\\*.NG", the form of the root "C:\", gives "C:\").
std::string_view directory_part(std::string_view spec) {
  std::size_t end = spec.find_last_of("\\/:");
  end = end == std::string_view::npos ? 0 : end + 1;
  while (end >= 2 && is_separator(spec[end - 1]) && is_separator(spec[end - 2])) --end;
  return {spec.data(), end};
}

std::string_view token(const char* spec, int number) {
  const search::TokenPosition position =
      search::locate_token(spec, search::spec_delimiters, number);
  if (position.start == nullptr) return {};
  return {position.start, position.length};
}

// The spec text of the directory `below` (relative to each spec's own
// directory): each spec with it put in before the name pattern.
bool block_text(const char* spec, std::string_view below, std::span<char> out) {
  Builder text = start_text(out);
  for (int number = 1;; ++number) {
    const std::string_view whole = token(spec, number);
    if (whole.empty()) break;
    const std::string_view directory = directory_part(whole);
    const std::size_t start = text.length;
    if (number > 1) append(text, ";");
    append(text, directory);
    append(text, below);
    append(text, "\\");
    append(text, {whole.data() + directory.size(), whole.size() - directory.size()});
    // The search takes each spec into a token buffer.
    if (text.length - start >= search::token_size) return false;
  }
  return text.fits;
}

struct Walk {
  std::string_view base;  // the first spec's directory
  char below[platform::path_max];
  std::size_t below_length;
  char following_below[platform::path_max];  // the directory listed after `below`'s
  char following_block[search::spec_text_size];
  Level levels[max_depth];
  std::size_t depth;
  Name pool[pool_names];
  char block[search::spec_text_size];
  char pattern[search::token_size];
};

// One walk at a time, kept out of the stack.
constinit Walk walk{};

// The search pattern of the directory `below` (to its first `length`
// characters): the directories it holds, the files among them.
bool directory_pattern(std::size_t length) {
  Builder text = start_text(walk.pattern);
  append(text, walk.base);
  append(text, std::string_view(walk.below, length));
  if (length > 0) append(text, "\\");
  append(text, "*.*");
  return text.fits;
}

bool same_name(const char* a, const char* b) {
  return std::string_view(a) == std::string_view(b);
}

// Takes the next names of the level's directory into its share of the pool:
// after the name it took last, when it took one.
bool fill(Level& level) {
  level.count = 0;
  level.next = 0;
  level.complete = true;
  if (!directory_pattern(level.path_end)) return false;
  const std::size_t room =
      level.first < shared_names ? std::max<std::size_t>(1, (shared_names - level.first) / 2) : 1;
  bool skipping = level.last[0] != '\0';
  Name name;
  for (search::spec_find_first(walk.pattern, directory_request, name); name[0] != '\0';
       search::spec_find_next(name)) {
    if (skipping) {
      skipping = !same_name(name, level.last);
      continue;
    }
    if (level.count == room) {
      level.complete = false;
      break;
    }
    std::memcpy(walk.pool[level.first + level.count], name, sizeof name);
    ++level.count;
  }
  return level.count > 0;
}

void start_level(std::size_t depth, std::size_t path_end, std::size_t first) {
  Level& level = walk.levels[depth];
  level = Level{path_end, first, 0, 0, false, {}};
}

// The next directory of the level's, or null when it has no more.
const char* next_name(Level& level) {
  if (level.next == level.count && (level.complete || !fill(level))) return nullptr;
  const char* name = walk.pool[level.first + level.next];
  ++level.next;
  std::memcpy(level.last, name, sizeof level.last);
  return name;
}

// Puts the directory of that name, in the directory that ends at path_end
// in `below`, into `out`.
bool path_of(std::size_t path_end, const char* name, std::span<char> out) {
  Builder text = start_text(out);
  append(text, std::string_view(walk.below, path_end));
  if (path_end > 0) append(text, "\\");
  append(text, name);
  return text.fits;
}

// The level whose next name the walk takes after listing the directory of
// the level at `depth` (its names scanned already): that level itself when
// it has subdirectories, else the nearest level up with a name in hand; none
// when a level on the way has names still to scan.
const Level* following_level(std::size_t depth) {
  for (std::size_t at = depth + 1; at-- > 0;) {
    const Level& level = walk.levels[at];
    if (level.next < level.count) return &level;
    if (!level.complete) return nullptr;
  }
  return nullptr;
}

// Tells the search which block follows the one of the directory at `depth`,
// when the walk has its name in hand.
void tell_following(const char* spec, std::size_t depth) {
  const Level* from = following_level(depth);
  if (from == nullptr ||
      !path_of(from->path_end, walk.pool[from->first + from->next], walk.following_below) ||
      !block_text(spec, walk.following_below, walk.following_block)) {
    search::set_following_spec(nullptr);
    return;
  }
  search::set_following_spec(walk.following_block);
}

void report_too_deep(std::size_t path_end, const char* name) {
  const std::string_view line[] = {"Spec too long: ", walk.base,
                                   std::string_view(walk.below, path_end), path_end > 0 ? "\\" : "",
                                   name};
  platform::report_unlisted(line);
}

// Puts the directory of that name, in the directory `below` ends at
// path_end, into `below`.
bool step_into(std::size_t path_end, const char* name) {
  Builder text{walk.below, path_end, true};
  walk.below[path_end] = '\0';
  if (path_end > 0) append(text, "\\");
  append(text, name);
  walk.below_length = text.length;
  return text.fits;
}

}  // namespace

void walk_below(const char* spec, BlockFunction list_block, void* context) {
  walk.base = directory_part(token(spec, 1));
  if (token(spec, 1).empty()) return;
  walk.below_length = 0;
  walk.below[0] = '\0';
  platform::forget_entered_directories();
  if (!directory_pattern(0)) return;
  static_cast<void>(platform::enter_directory_once(walk.pattern));
  walk.depth = 0;
  start_level(0, 0, 0);
  for (;;) {
    Level& level = walk.levels[walk.depth];
    const char* name = next_name(level);
    if (name == nullptr) {
      if (walk.depth == 0) return;
      --walk.depth;
      continue;
    }
    if (!step_into(level.path_end, name) || !directory_pattern(walk.below_length) ||
        walk.depth + 1 == max_depth ||
        !block_text(spec, std::string_view(walk.below, walk.below_length), walk.block)) {
      report_too_deep(level.path_end, name);
      continue;
    }
    if (!platform::enter_directory_once(walk.pattern)) continue;
    // The directory's own subdirectories are scanned before its block is
    // listed, so that the search knows the block that comes next.
    ++walk.depth;
    start_level(walk.depth, walk.below_length, level.first + level.count);
    fill(walk.levels[walk.depth]);
    tell_following(spec, walk.depth);
    const bool go_on = list_block(walk.block, context);
    search::set_following_spec(nullptr);
    if (!go_on) return;
  }
}

}  // namespace lister
