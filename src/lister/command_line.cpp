#include "lister/command_line.h"

#include <cstring>
#include <string_view>

#include "lister/paged_output.h"
#include "platform/arguments.h"
#include "platform/ascii.h"
#include "platform/console.h"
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

// "/C/P", as DOS users write DIR /W/P: groups of "/" and one character, at
// least two of them.
bool is_switch_run(std::string_view argument) {
  if (argument.size() < 4 || argument.size() % 2 != 0) return false;
  for (std::size_t at = 0; at < argument.size(); at += 2) {
    if (argument[at] != '/' || argument[at + 1] == '/') return false;
  }
  return true;
}

// A path from the root is a spec on a host whose paths start with "/"; "/C",
// every other text of two characters and a run of switches ("/C/P") stay
// options, as on DOS.
bool is_option(const char* argument) {
  // Longer than any path the platform holds, it is a spec refused as too
  // long, whatever its first character.
  if (std::strlen(argument) >= search::token_size) return false;
  if (argument[0] == '-') return true;
  if (argument[0] != '/') return false;
  if (argument[1] == '\0' || argument[2] == '\0' || is_switch_run(argument)) return true;
  return !platform::names_path_from_root(argument);
}

// The usage text: the five lines of the DOS program, then the forms that
// every command-line tool answers.
constexpr const char* usage_lines[] = {
    "Usage:",
    "   TOMESCAN [options] [directories]",
    "   /C   Display credit information",
    "   /P   Pause after a screen full of information",
    "   /?   This help screen",
    "   /L   Show each file by the host's own long name",
    "   /S   List the directories below too",
    "   --help      This help screen",
    "   --version   The program's name and version",
    "   --json      A catalogue instead: one JSON object per file found",
    "   --          Every argument after it is a directory or a file spec",
};

// A mistake on the command line is a diagnostic: standard error, so that a
// listing redirected into a file shows it on the screen.
void report_usage() {
  for (const char* line : usage_lines) {
    const std::string_view pieces[] = {line};
    platform::write_error_line(pieces);
  }
}

void report_invalid_option(const char* argument) {
  // The banner first, where both go to one place.
  platform::flush_output();
  const std::string_view pieces[] = {"Invalid option ", argument, "."};
  platform::write_error_line(pieces);
  report_usage();
}

// What an option argument asks for: flags to set, and whether it ends the
// run (and how).
enum class Stop : unsigned char { none, usage, invalid, version };
struct Option {
  bool pause;
  bool credits;
  bool long_names;
  bool catalogue;
  bool subdirectories;
  Stop stop;
};

// One switch letter of an option: /P, /C, /L and /S set a flag, /? asks for the
// usage text, any other is invalid.
void take_switch(char letter, Option& option) {
  switch (platform::ascii_upper(letter)) {
    case 'P':
      option.pause = true;
      break;
    case 'C':
      option.credits = true;
      break;
    case 'L':
      option.long_names = true;
      break;
    case 'S':
      option.subdirectories = true;
      break;
    case '?':
      if (option.stop == Stop::none) option.stop = Stop::usage;
      break;
    default:
      option.stop = Stop::invalid;
      break;
  }
}

// An option by its second character ("/Pause" is /P), a run of switches by
// each, "--help", "--version" and "--json" whole. An invalid switch in a run
// makes the whole argument invalid.
Option read_option(const char* argument) {
  const std::string_view text(argument);
  Option option{false, false, false, false, false, Stop::none};
  if (text == "--help") {
    option.stop = Stop::usage;
  } else if (text == "--version") {
    option.stop = Stop::version;
  } else if (text == "--json") {
    option.catalogue = true;
  } else if (is_switch_run(text)) {
    for (std::size_t at = 1; at < text.size(); at += 2) take_switch(text[at], option);
  } else {
    take_switch(argument[1], option);
  }
  return option;
}

// A drive letter and a colon, and nothing after them.
bool is_drive_alone(const char* text) {
  const char letter = platform::ascii_upper(text[0]);
  return letter >= 'A' && letter <= 'Z' && text[1] == ':' && text[2] == '\0';
}

// "--" ends the options: every argument after it is a spec.
bool ends_options(const char* argument) {
  return std::string_view(argument) == "--";
}

// The options as the run takes them before the command line is parsed: up
// to the first that ends the run (/?, --help, an invalid option, --version),
// which is the one whose stop is kept; nothing after it has an effect.
Option options_up_to_stop(std::span<const char* const> arguments) {
  Option taken{false, false, false, false, false, Stop::none};
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    const char* argument = arguments[index];
    if (ends_options(argument)) break;
    if (!is_option(argument)) continue;
    const Option option = read_option(argument);
    taken.catalogue = taken.catalogue || option.catalogue;
    if (option.stop != Stop::none) {
      taken.stop = option.stop;
      break;
    }
  }
  return taken;
}

void set_flags(const Option& option) {
  options.pause = options.pause || option.pause;
  options.credits = options.credits || option.credits;
  options.long_names = options.long_names || option.long_names;
  options.catalogue = options.catalogue || option.catalogue;
  options.subdirectories = options.subdirectories || option.subdirectories;
}

// Handles one option. Returns true when it stops the run.
bool take_option(const char* argument) {
  const Option option = read_option(argument);
  switch (option.stop) {
    case Stop::invalid:
      invalid_option_given = true;
      report_invalid_option(argument);
      return true;
    case Stop::usage:
      set_flags(option);
      show_usage();
      return true;
    case Stop::none:
      set_flags(option);
      return false;
    case Stop::version:
      // The run writes the version line alone before the command line is
      // read (asks_for_version); after a stop it has no effect.
      return false;
  }
  return false;
}

}  // namespace

bool store_spec(const char* argument, std::span<char> slot) {
  // A directory or a guide whose name holds a blank, ';' or ',' goes by its
  // DOS name, which the search does not split and the user may type.
  char renamed[platform::path_max];
  const char* text = argument;
  if (platform::with_dos_names(argument, search::spec_delimiters, renamed)) {
    text = renamed;
  }
  if (is_drive_alone(text)) {
    // "D:\*.NG" would be the drive's root; DOS takes "D:*.NG" in the drive's
    // current directory, which is what "D:" names.
    search::concat_texts(slot, {text, "*.NG;", text, "*.EH"});
  } else if (platform::is_directory(text)) {
    search::concat_texts(slot, {text, "\\*.NG;", text, "\\*.EH"});
  } else {
    search::concat_texts(slot, {text});
  }
  // Each spec of it must fit the search's token, which holds the longest
  // host path: a longer one could name nothing, and would be passed over
  // unseen.
  for (int number = 1;; ++number) {
    const search::TokenPosition token =
        search::locate_token(slot.data(), search::spec_delimiters, number);
    if (token.start == nullptr) break;
    if (token.length >= search::token_size) slot[0] = '\0';
  }
  return slot[0] != '\0';
}

void show_banner() {
  const std::string_view title[] = {"TOMESCAN ", version_text,
                                    "      The TOMESCAN Listing      April 8, 1993"};
  print_line(title);
  print_line("Written by the TOMESCAN authors.");
}

void show_usage() {
  for (const char* line : usage_lines) print_line(line);
}

bool asks_for_version(std::span<const char* const> arguments) {
  return options_up_to_stop(arguments).stop == Stop::version;
}

bool asks_for_catalogue(std::span<const char* const> arguments) {
  return options_up_to_stop(arguments).catalogue;
}

void show_version() {
  const std::string_view line[] = {"tomescan ", TOMESCAN_VERSION};
  print_line(line);
}

bool parse_command_line(std::span<const char* const> arguments, SpecList& specs) {
  bool stop = false;
  bool options_ended = false;
  // Room for every argument, and for the default spec when there is none.
  specs.arguments = platform::spec_argument_room(arguments.size());
  specs.count = 0;
  dropped_specs = 0;
  for (std::size_t index = 1; index < arguments.size() && !stop; ++index) {
    const char* argument = arguments[index];
    if (!options_ended && ends_options(argument)) {
      options_ended = true;
    } else if (!options_ended && is_option(argument)) {
      stop = take_option(argument);
    } else if (argument[0] == '\0') {
      continue;
    } else if (specs.count == specs.arguments.size()) {
      ++dropped_specs;
    } else {
      specs.arguments[specs.count++] = argument;
    }
  }
  // A spec argument refused later as too long still names a spec: the
  // current directory is not listed in its place.
  if (!stop && specs.count == 0 && dropped_specs == 0 && !specs.arguments.empty()) {
    specs.arguments[specs.count++] = default_spec;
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
  platform::report_unlisted(pieces);
}

}  // namespace lister
