#include "lister/command_line.h"

#include <cstring>
#include <string_view>

#include "lister/paged_output.h"
#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/standard_error.h"
#include "search/found_path.h"

namespace lister {

ListerOptions options = {};
bool invalid_option_given = false;
std::size_t dropped_specs = 0;

namespace {

// The DOS program's own version, which its banner keeps.
constexpr char version_text[] = "V1.0";

// A path from the root is a spec on a host whose paths start with "/"; "/C"
// and every other text of two characters stay options, as on DOS.
bool is_option(const char* argument) {
  if (argument[0] == '-') return true;
  if (argument[0] != '/') return false;
  return argument[1] == '\0' || argument[2] == '\0' || !platform::names_path_from_root(argument);
}

void report_invalid_option(const char* argument) {
  const std::string_view pieces[] = {"Invalid option ", argument, "."};
  print_line(pieces);
}

void report_spec_too_long(const char* argument) {
  const std::string_view pieces[] = {"Spec too long: ", argument};
  print_line(pieces);
}

constexpr std::string_view catalogue_option = "--json";

// /P, /C, /L and --json set a flag and parsing goes on; every other option
// ends the run.
bool sets_a_flag(const char* argument) {
  if (argument == catalogue_option) return true;
  const char second = platform::ascii_upper(argument[1]);
  return second == 'P' || second == 'C' || second == 'L';
}

// True when the option is among the arguments before any option that ends
// the run (/?, --help, an invalid option): nothing after such an option has
// an effect.
bool option_given(std::span<const char* const> arguments, std::string_view option) {
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    const char* argument = arguments[index];
    if (!is_option(argument)) continue;
    if (argument == option) return true;
    if (!sets_a_flag(argument)) return false;
  }
  return false;
}

// Handles one option by its second character ("--help" whole, as every
// command-line tool takes it). Returns true when it stops the run.
bool take_option(const char* argument) {
  if (std::string_view(argument) == "--help") {
    show_usage();
    return true;
  }
  if (argument == catalogue_option) {
    options.catalogue = true;
    return false;
  }
  switch (platform::ascii_upper(argument[1])) {
    case 'P':
      options.pause = true;
      return false;
    case 'C':
      options.credits = true;
      return false;
    case 'L':
      options.long_names = true;
      return false;
    case '?':
      show_usage();
      return true;
    default:
      report_invalid_option(argument);
      show_usage();
      invalid_option_given = true;
      return true;
  }
}

// Puts the argument's stored form into the slot: a directory becomes its
// "*.NG" and "*.EH" specs. False, with the slot left empty, when that form
// does not fit.
bool store_spec(const char* argument, std::span<char> slot) {
  // A directory or a guide whose name holds a blank, ';' or ',' goes by its
  // DOS name, which the search does not split and the user may type.
  char renamed[platform::path_max];
  const char* text = argument;
  if (platform::with_dos_names(argument, search::spec_delimiters, renamed)) {
    text = renamed;
  }
  if (platform::is_directory(text)) {
    search::concat_texts(slot, {text, "\\*.NG;", text, "\\*.EH"});
  } else {
    search::concat_texts(slot, {text});
  }
  return slot[0] != '\0';
}

}  // namespace

void show_banner() {
  const std::string_view title[] = {"TOMESCAN ", version_text,
                                    "      The TOMESCAN Listing      April 8, 1993"};
  print_line(title);
  print_line("Written by the TOMESCAN authors.");
}

void show_usage() {
  print_line("Usage:");
  print_line("   TOMESCAN [options] [directories]");
  print_line("   /C   Display credit information");
  print_line("   /P   Pause after a screen full of information");
  print_line("   /?   This help screen");
  print_line("   /L   Show each file by the host's own long name");
  print_line("   --json  A catalogue instead: one JSON object per file found");
}

bool asks_for_version(std::span<const char* const> arguments) {
  return option_given(arguments, "--version");
}

bool asks_for_catalogue(std::span<const char* const> arguments) {
  return option_given(arguments, catalogue_option);
}

void show_version() {
  const std::string_view line[] = {"tomescan ", TOMESCAN_VERSION};
  print_line(line);
}

bool parse_command_line(std::span<const char* const> arguments, SpecList& specs) {
  bool stop = false;
  std::size_t stored = 0;
  // A spec argument refused as too long still names a spec: the current
  // directory is not listed in its place.
  bool spec_named = false;
  dropped_specs = 0;
  for (std::size_t index = 1; index < arguments.size() && !stop; ++index) {
    const char* argument = arguments[index];
    if (is_option(argument)) {
      stop = take_option(argument);
    } else if (argument[0] == '\0') {
      continue;
    } else if (stored == spec_slots) {
      ++dropped_specs;
    } else {
      spec_named = true;
      if (store_spec(argument, specs.slots[stored])) {
        ++stored;
      } else {
        report_spec_too_long(argument);
      }
    }
  }
  if (!stop && !spec_named) {
    std::memcpy(specs.slots[0], default_spec, sizeof default_spec);
  }
  return stop;
}

void report_dropped_specs() {
  if (dropped_specs == 0) return;
  char count[platform::max_decimal_length];
  const std::size_t length =
      platform::decimal_text(static_cast<std::int64_t>(dropped_specs), count);
  // Within 79 columns for any count a DOS command line can give, so that it
  // keeps to one row of an 80-column console. A quoted pattern is one
  // argument in sh, cmd, PowerShell and on DOS alike.
  const std::string_view pieces[] = {
      "tomescan: ", std::string_view(count, length), dropped_specs == 1 ? " spec" : " specs",
      " past the tenth left out; quote a pattern or name a directory"};
  platform::write_error_line(pieces);
}

}  // namespace lister
