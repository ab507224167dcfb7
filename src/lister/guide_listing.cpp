#include "lister/guide_listing.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

#include "lister/catalogue.h"
#include "lister/guide_header.h"
#include "lister/paged_output.h"
#include "lister/tree_walk.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/limits.h"
#include "platform/standard_error.h"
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
// A total of up to 39 digits with its commas.
constexpr std::size_t total_text_size = 56;
constexpr std::size_t stamp_text_size = 10;

// The byte total, held as whole units of 10^18 bytes and the rest: any
// number of sizes of 64 bits adds up without wrapping (the units hold 2^64
// of them; a listing meets fewer than 2^61 files of the largest size), on
// every host, also where the compiler has no type of 128 bits.
inline constexpr std::uint64_t total_unit = 1'000'000'000'000'000'000;
struct ByteTotal {
  std::uint64_t units;
  std::uint64_t rest;  // below total_unit
};

struct SpecTotals {
  std::uint64_t files;
  ByteTotal bytes;
};

void add_bytes(ByteTotal& total, std::uint64_t size) {
  total.units += size / total_unit;
  total.rest += size % total_unit;  // below 2 * 10^18: no wrap
  if (total.rest >= total_unit) {
    total.rest -= total_unit;
    ++total.units;
  }
}

// The decimal digits of the value, at least `width` of them (zeros in front),
// written at `at`; returns the position after them.
std::size_t put_digits(std::uint64_t value, std::size_t width, std::span<char> out,
                       std::size_t at) {
  char digits[20];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count < width) digits[count++] = '0';
  while (count > 0 && at + 1 < out.size()) out[at++] = digits[--count];
  return at;
}

// The total's decimal text: no leading zeros, "0" for none.
void total_to_text(const ByteTotal& total, std::span<char> out) {
  std::size_t at = 0;
  if (total.units != 0) {
    at = put_digits(total.units, 1, out, at);
    at = put_digits(total.rest, 18, out, at);
  } else {
    at = put_digits(total.rest, 1, out, at);
  }
  out[at] = '\0';
}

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

// "%-12s %7lu %s %s %s"; with /L the host's name of the file takes the DOS
// name's place.
void print_file_line(const char* name, const char* path, std::uint64_t size,
                     const GuideHeader& header) {
  char date[stamp_text_size];
  char time[stamp_text_size];
  search::found_file_date(date);
  search::found_file_time(time);
  char title[title_size + 1];
  guide_title(header, title);
  char line[file_line_size];
  static_cast<void>(std::snprintf(line, sizeof line, "%-12s %7" PRIu64 " %s %s %s", name, size,
                                  date, time, title));
  // A DOS name fills its column of 12 exactly: with /L the host's name takes
  // that column's place.
  constexpr std::size_t name_column = platform::dos_name_size - 1;
  char host_name[platform::host_name_size];
  if (options.long_names && platform::host_name(path, host_name)) {
    print_named_line(host_name, line + name_column);
    return;
  }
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

void list_file(const char* spec, const char* name, const char* path, GuideHeader& header,
               SpecTotals& totals) {
  const std::uint64_t size = found_file_size(path);
  const bool good = read_and_check(path, header);
  if (options.catalogue) {
    write_catalogue_line(spec, name, path, size, good, header);
    return;
  }
  print_file_line(name, path, size, header);
  if (!good) {
    return;
  }
  ++totals.files;
  add_bytes(totals.bytes, size);
  if (options.credits) {
    print_credit_lines(header);
  }
}

void print_totals(std::string_view label, const SpecTotals& totals, std::string_view tail) {
  char bytes[total_text_size];
  total_to_text(totals.bytes, bytes);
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

void add_totals(RunTotals& run, const SpecTotals& totals) {
  run.all.files += totals.files;
  add_bytes(run.all.bytes, totals.bytes.rest);
  run.all.bytes.units += totals.bytes.units;
  ++run.directories;
}

// What listing one block came to.
struct SpecOutcome {
  bool found;          // any file
  bool path_too_long;  // a file whose path no host path can be, not listed
};

// Lists one directory's block. The spec's own block says when nothing was
// found; a block of a directory below is left out then. The catalogue has
// the files' objects alone.
SpecOutcome list_spec(const char* spec, GuideHeader& header, bool below, RunTotals& run) {
  char name[platform::dos_name_size];
  char path[search::found_path_size];
  const bool listing = !options.catalogue;
  if (!below && listing) print_heading(spec);
  search::spec_find_first(spec, 0, name);
  search::found_file_path(path);
  const bool found = name[0] != '\0';
  if (!found) {
    if (below) return {false, false};
    const std::string_view nothing[] = {"No Norton Guides found in ", spec, "."};
    if (listing) print_line(nothing);
  } else if (below && listing) {
    print_heading(spec);
  }
  SpecTotals totals = {0, {0, 0}};
  bool path_too_long = false;
  // Once standard output is gone nobody reads the listing: no further guide
  // is opened, as no line of it could be written.
  while (name[0] != '\0' && !platform::output_failed()) {
    // A directory at the host's bound leaves no room for the name: said once
    // for the spec, not as an error line for each file of it.
    if (std::strlen(path) < platform::path_max) {
      list_file(spec, name, path, header, totals);
    } else {
      path_too_long = true;
    }
    // Nor does the search go on: its next find would fetch ahead again.
    if (platform::output_failed()) break;
    search::spec_find_next(name);
    search::found_file_path(path);
  }
  if (listing) print_totals("  ", totals, "");
  add_totals(run, totals);
  return {found, path_too_long};
}

struct BlockContext {
  GuideHeader* header;
  RunTotals* run;
};

// A directory below that cannot be searched or read is said as the
// argument's own would be; a name that names nothing there is no failure.
bool list_block_below(const char* spec, void* context) {
  const auto* block = static_cast<const BlockContext*>(context);
  const bool path_too_long = list_spec(spec, *block->header, true, *block->run).path_too_long;
  std::uint16_t code = search::spec_error;
  if (code == platform::dos_file_not_found) code = platform::dos_ok;
  if (path_too_long) code = platform::error_path_too_long;
  if (code != platform::dos_ok) platform::report_unlisted(spec, code);
  return !platform::output_failed();
}

void print_run_totals(const RunTotals& run) {
  char directories[total_text_size];
  static_cast<void>(std::snprintf(directories, sizeof directories, " in %" PRIu64 " directories",
                                  run.directories));
  print_totals("  Total: ", run.all, directories);
}

// The spec's stored form, filled when its turn comes: one for the whole run,
// kept out of the stack (twice the longest host path).
char slot[spec_slot_size];

// Lists one spec argument under its stored form. What it asked for that
// could not be listed is said on standard error, naming it as typed: a
// directory part that is missing or cannot be read, a name that names no
// file, a directory the user may not enter.
void list_argument(const char* argument, GuideHeader& header, RunTotals& run) {
  if (!store_spec(argument, slot)) {
    const std::string_view pieces[] = {"Spec too long: ", argument};
    platform::report_unlisted(pieces);
    return;
  }
  const SpecOutcome outcome = list_spec(slot, header, false, run);
  std::uint16_t code = search::spec_error;
  // Taken as a name, a directory that may not be entered gives nothing: the
  // reason is the permission.
  if (!outcome.found && platform::directory_status(argument) == platform::dos_access_denied) {
    code = platform::dos_access_denied;
  }
  if (outcome.path_too_long) code = platform::error_path_too_long;
  if (code != platform::dos_ok) platform::report_unlisted(argument, code);
  if (options.subdirectories) {
    BlockContext below = {&header, &run};
    walk_below(slot, list_block_below, &below);
  }
}

}  // namespace

void list_guides(const SpecList& specs) {
  // One record for the whole listing: a short read shows the previous file's bytes.
  GuideHeader header;
  std::memset(&header, 0, sizeof header);
  RunTotals run = {{0, {0, 0}}, 0};
  for (std::size_t index = 0; index < specs.count && !platform::output_failed(); ++index) {
    list_argument(specs.arguments[index], header, run);
  }
  if (options.subdirectories && !options.catalogue) print_run_totals(run);
}

}  // namespace lister
