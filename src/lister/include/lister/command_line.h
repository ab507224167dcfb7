#pragma once

// Program entry pieces: options, the spec list, the banner and the usage text.

#include <cstddef>
#include <span>

#include "search/spec_search.h"

namespace lister {

struct ListerOptions {
  bool pause;       // /P
  bool credits;     // /C
  bool long_names;  // /L: the host's own names in the file lines
  bool catalogue;   // --json: the catalogue instead of the listing
};
extern ListerOptions options;

// True once an invalid option ended parsing (the run's exit status is 2).
extern bool invalid_option_given;

// The spec arguments past the tenth, which are not listed.
extern std::size_t dropped_specs;

inline constexpr std::size_t spec_slots = 10;
// A slot holds one spec text: the stored form of an argument, in the platform's size.
inline constexpr std::size_t spec_slot_size = search::spec_text_size;

struct SpecList {
  char slots[spec_slots][spec_slot_size];
};

inline constexpr char default_spec[] = "*.NG;*.EH";

void show_banner();
void show_usage();

// True when an argument is "--version" and no option before it ends the run
// (/?, --help, an invalid option): the run then writes the version line alone.
bool asks_for_version(std::span<const char* const> arguments);
// True when an option is "--json" and no option before it ends the run: the
// catalogue then takes the listing's place, banner included.
bool asks_for_catalogue(std::span<const char* const> arguments);
// The program's name and its release version, one line.
void show_version();

// Fills the options and the (zero-filled) spec list from the arguments, the
// first of which is the program's name. Returns true when the run ends
// without a listing (/? or an invalid option).
bool parse_command_line(std::span<const char* const> arguments, SpecList& specs);

// One line on standard error when spec arguments were dropped: how many, and
// how to list them all. The listing itself stays as ten arguments make it.
void report_dropped_specs();

}  // namespace lister
