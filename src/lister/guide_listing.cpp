#include "lister/guide_listing.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "lister/guide_header.h"
#include "lister/paged_output.h"
#include "lister/tree_walk.h"
#include "platform/files.h"
#include "platform/limits.h"
#include "platform/text_library.h"
#include "search/date_time_text.h"
#include "search/found_path.h"
#include "search/spec_search.h"

namespace lister {

namespace {

constexpr char error_opening[] = "Error opening NG.";
constexpr char error_reading[] = "Error reading header from Norton Guide.";
constexpr char error_not_guide[] = "Not a norton guide.";

// A name, a 20-digit size, the date, the time, a title and four blanks.
constexpr std::size_t file_line_size = 128;
// A 64-bit total with its commas.
constexpr std::size_t total_text_size = 32;
constexpr std::size_t stamp_text_size = 10;

struct SpecTotals {
  std::uint64_t files;
  std::uint64_t bytes;
};

// The error text takes the title's place in the file's line.
template <std::size_t N>
void set_error_title(GuideHeader& header, const char (&text)[N]) {
  static_assert(N <= title_size);
  std::memcpy(header.title, text, N);
}

// Opens the file, reads its header and tests its signature; a later failure's
// text replaces an earlier one's. True for a good guide.
bool read_and_check(const char* path, GuideHeader& header) {
  const platform::FileHandle file = platform::open_file(path);
  if (file == platform::no_file) {
    set_error_title(header, error_opening);
    return false;
  }
  bool good = true;
  if (read_guide_header(file, header) != 0) {
    set_error_title(header, error_reading);
    good = false;
  }
  if (!is_guide_signature(header)) {
    set_error_title(header, error_not_guide);
    good = false;
  }
  platform::close_file(file);
  return good;
}

// The size by the path; the size the search found when it cannot be taken.
std::uint64_t found_file_size(const char* path) {
  const std::int64_t size = platform::file_size(path);
  if (size < 0) {
    return search::find_state.entry.size;
  }
  return static_cast<std::uint64_t>(size);
}

void print_file_line(const char* name, std::uint64_t size, const char* date, const char* time,
                     const GuideHeader& header) {
  char title[title_size + 1];
  guide_title(header, title);
  char line[file_line_size];
  static_cast<void>(std::snprintf(line, sizeof line, "%-12s %7" PRIu64 " %s %s %s", name, size,
                                  date, time, title));
  print_line(line);
}

void print_credit_lines(const GuideHeader& header) {
  for (std::size_t index = 0; index < credit_line_count; ++index) {
    char line[credit_line_size + 1];
    credit_line(header, index, line);
    if (line[0] != '\0') {
      print_line(platform::trim_left(line));
    }
  }
  print_line("");
}

void list_file(const char* name, const char* path, GuideHeader& header, SpecTotals& totals) {
  const std::uint64_t size = found_file_size(path);
  char date[stamp_text_size];
  char time[stamp_text_size];
  search::found_file_date(date);
  search::found_file_time(time);
  const bool good = read_and_check(path, header);
  print_file_line(name, size, date, time, header);
  if (!good) {
    return;
  }
  ++totals.files;
  totals.bytes += size;
  if (options.credits) {
    print_credit_lines(header);
  }
}

void print_totals(std::string_view label, const SpecTotals& totals, std::string_view tail) {
  char bytes[total_text_size];
  platform::long_to_text(static_cast<std::int64_t>(totals.bytes), bytes);
  platform::insert_thousands(bytes);
  char files[total_text_size];
  static_cast<void>(std::snprintf(files, sizeof files, "%" PRIu64, totals.files));
  const std::string_view line[] = {label, bytes, " bytes in ", files, " NG file(s)", tail};
  print_line(line);
}

void print_heading(const char* spec) {
  print_line("");
  const std::string_view heading[] = {"Directory of ", spec};
  print_line(heading);
}

// What /S adds up over the whole run: every block's totals and the number of
// blocks listed.
struct RunTotals {
  SpecTotals all;
  std::uint64_t directories;
};

struct BlockContext {
  GuideHeader* header;
  RunTotals* run;
};

// One directory's block. The spec's own block says when nothing was found;
// a block of a directory below is left out then.
void list_block(const char* spec, GuideHeader& header, bool below, RunTotals& run) {
  char name[platform::dos_name_size];
  char path[search::found_path_size];
  if (!below) print_heading(spec);
  search::spec_find_first(spec, 0, name);
  search::found_file_path(path);
  if (name[0] == '\0') {
    if (below) return;
    const std::string_view nothing[] = {"No Norton Guides found in ", spec, "."};
    print_line(nothing);
  } else if (below) {
    print_heading(spec);
  }
  SpecTotals totals = {0, 0};
  while (name[0] != '\0') {
    list_file(name, path, header, totals);
    search::spec_find_next(name);
    search::found_file_path(path);
  }
  print_totals("  ", totals, "");
  run.all.files += totals.files;
  run.all.bytes += totals.bytes;
  ++run.directories;
}

void list_block_below(const char* spec, void* context) {
  const auto* block = static_cast<const BlockContext*>(context);
  list_block(spec, *block->header, true, *block->run);
}

void print_run_totals(const RunTotals& run) {
  char directories[total_text_size];
  static_cast<void>(std::snprintf(directories, sizeof directories, " in %" PRIu64 " directories",
                                  run.directories));
  print_totals("  Total: ", run.all, directories);
}

}  // namespace

void list_guides(const SpecList& specs) {
  // One record for the whole listing: a short read shows the previous file's bytes.
  GuideHeader header;
  std::memset(&header, 0, sizeof header);
  RunTotals run = {{0, 0}, 0};
  BlockContext below = {&header, &run};
  for (std::size_t slot = 0; slot < spec_slots && specs.slots[slot][0] != '\0'; ++slot) {
    list_block(specs.slots[slot], header, false, run);
    if (options.subdirectories) walk_below(specs.slots[slot], list_block_below, &below);
  }
  if (options.subdirectories) print_run_totals(run);
}

}  // namespace lister
