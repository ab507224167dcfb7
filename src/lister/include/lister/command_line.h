#pragma once

// Program entry pieces: options, the spec list, the banner and the usage text.

#include <cstddef>
#include <span>

#include "search/spec_search.h"

namespace lister {

struct ListerOptions {
  bool pause;           // /P
  bool credits;         // /C
  bool long_names;      // /L: the host's own names in the file lines
  bool catalogue;       // --json: the catalogue instead of the listing
  bool subdirectories;  // /S: the directories below each spec's too
};
extern ListerOptions options;

// True once an invalid option ended parsing (the run's exit status is 2).
extern bool invalid_option_given;

// The spec arguments past the room the platform gives (on DOS, past the
// tenth), which are not listed.
extern std::size_t dropped_specs;

// A slot holds one spec text: the stored form of an argument, in the platform's size.
inline constexpr std::size_t spec_slot_size = search::spec_text_size;

// The spec arguments as typed, in order, in the room the platform gives
// (platform::spec_argument_room): every one on a host, ten on DOS. Each is
// turned into its stored form (store_spec) when its turn to be listed
// comes, into one slot.
struct SpecList {
  std::span<const char*> arguments;
  std::size_t count;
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

// Fills the options and the spec list from the arguments, the first of which
// is the program's name; with no spec argument, the list holds the default
// spec. Returns true when the run ends without a listing (/? or an invalid
// option).
bool parse_command_line(std::span<const char* const> arguments, SpecList& specs);

// The argument's stored form into the slot: a directory becomes its "*.NG"
// and "*.EH" specs, a drive alone ("D:") its current directory's. False,
// with the slot left empty, when that form does not fit.
bool store_spec(const char* argument, std::span<char> slot);

// One line on standard error when spec arguments were dropped (on DOS): how
// many, and how to list them all. The listing itself stays as ten arguments
// make it, and the run ends with status 1.
void report_dropped_specs();

}  // namespace lister
