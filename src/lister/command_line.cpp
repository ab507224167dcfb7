#include "lister/command_line.h"

#include <cstring>
#include <string_view>

#include "lister/paged_output.h"
#include "platform/ascii.h"
#include "platform/files.h"
#include "search/found_path.h"

namespace lister {

ListerOptions options = {false, false};
bool invalid_option_given = false;

namespace {

constexpr char version_text[] = "V1.0";

bool is_option(const char* argument) {
  return argument[0] == '-' || argument[0] == '/';
}

void report_invalid_option(const char* argument) {
  const std::string_view pieces[] = {"Invalid option ", argument, "."};
  print_line(pieces);
}

void report_spec_too_long(const char* argument) {
  const std::string_view pieces[] = {"Spec too long: ", argument};
  print_line(pieces);
}

// Handles one option by its second character. Returns true when it stops the run.
bool take_option(const char* argument) {
  switch (platform::ascii_upper(argument[1])) {
    case 'P':
      options.pause = true;
      return false;
    case 'C':
      options.credits = true;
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
  if (platform::is_directory(argument)) {
    search::concat_texts(slot, {argument, "\\*.NG;", argument, "\\*.EH"});
  } else {
    search::concat_texts(slot, {argument});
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
}

bool parse_command_line(std::span<const char* const> arguments, SpecList& specs) {
  bool stop = false;
  std::size_t stored = 0;
  for (std::size_t index = 1; index < arguments.size() && !stop; ++index) {
    const char* argument = arguments[index];
    if (is_option(argument)) {
      stop = take_option(argument);
    } else if (stored < spec_slots && argument[0] != '\0') {
      if (store_spec(argument, specs.slots[stored])) {
        ++stored;
      } else {
        report_spec_too_long(argument);
      }
    }
  }
  if (!stop && specs.slots[0][0] == '\0') {
    std::memcpy(specs.slots[stored], default_spec, sizeof default_spec);
  }
  return stop;
}

}  // namespace lister
