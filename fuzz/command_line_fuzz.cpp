// Arbitrary argument lists through the command-line parser. The input is the
// arguments separated by zero bytes; within one, the byte 0xFF followed by k
// repeats the byte before it 64 * k times (0xFF 0x00 stands for 0xFF itself),
// so that short inputs reach the longest arguments a slot takes.
//
// Checked against a model of the rules: the options, the stop flag, every
// spec argument's stored form (zero-terminated within its slot, a directory
// in its two-spec form, the default when no spec was named), and
// the exact standard output: the usage text of /? (a mistake and "Spec too
// long" go to standard error).

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "lister/command_line.h"
#include "lister/paged_output.h"
#include "platform/console.h"
#include "platform/files.h"
#include "search/spec_search.h"

namespace {

using lister::spec_slot_size;

fuzz::OutputCapture output;
lister::SpecList specs;

const std::string usage_text =
    "Usage:\n"
    "   TOMESCAN [options] [directories]\n"
    "   /C   Display credit information\n"
    "   /P   Pause after a screen full of information\n"
    "   /?   This help screen\n"
    "   /L   Show each file by the host's own long name\n"
    "   /S   List the directories below too\n"
    "   --help      This help screen\n"
    "   --version   The program's name and version\n"
    "   --json      A catalogue instead: one JSON object per file found\n"
    "   --          Every argument after it is a directory or a file spec\n";

std::string decode_argument(std::string_view raw) {
  std::string argument;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\xFF' || i + 1 == raw.size()) {
      argument.push_back(raw[i]);
      continue;
    }
    const auto count = static_cast<unsigned char>(raw[++i]);
    if (count == 0) {
      argument.push_back('\xFF');
      continue;
    }
    const char repeated = argument.empty() ? 'x' : argument.back();
    argument.append(std::size_t{count} * 64, repeated);
  }
  return argument;
}

struct Expected {
  bool stop = false;
  bool pause = false;
  bool credits = false;
  bool long_names = false;
  bool subdirectories = false;
  bool catalogue = false;
  bool invalid = false;
  std::vector<std::string> slots;
  std::string output;
};

// "/C/P": groups of "/" and one character, at least two.
bool is_switch_run(const std::string& argument) {
  bool run = argument.size() >= 4 && argument.size() % 2 == 0;
  for (std::size_t at = 0; run && at < argument.size(); at += 2) {
    run = argument[at] == '/' && argument[at + 1] != '/';
  }
  return run;
}

bool is_option(const std::string& argument) {
  if (argument.size() >= search::token_size) return false;
  if (argument.empty() || (argument[0] != '/' && argument[0] != '-')) return false;
  return argument[0] == '-' || argument.size() <= 2 || is_switch_run(argument) ||
         !platform::names_path_from_root(argument.c_str());
}

// Every spec of the stored form fits the search's token.
bool tokens_fit(const std::string& stored) {
  std::size_t start = 0;
  while (start < stored.size()) {
    const std::size_t end = std::min(stored.find_first_of(" ;,", start), stored.size());
    if (end - start >= search::token_size) return false;
    start = end + 1;
  }
  return true;
}

// The argument with the directories and the file whose names hold a blank,
// ';' or ',' under their DOS names.
std::string renamed(const std::string& argument) {
  char out[platform::path_max];
  return platform::with_dos_names(argument.c_str(), " ;,", out) ? out : argument;
}

// The switch letters of an option: each of a run of "/" and one character
// ("/C/P"), else the second character alone.
std::string switches_of(const std::string& argument) {
  if (argument == "--help") return "?";
  if (!is_switch_run(argument)) return std::string(1, argument.size() > 1 ? argument[1] : '\0');
  std::string letters;
  for (std::size_t at = 1; at < argument.size(); at += 2) letters.push_back(argument[at]);
  return letters;
}

Expected model(const std::vector<std::string>& arguments) {
  Expected e;
  bool named = false;
  bool ended = false;
  for (std::size_t i = 1; i < arguments.size() && !e.stop; ++i) {
    const std::string& argument = arguments[i];
    if (!ended && argument == "--") {
      ended = true;
      continue;
    }
    // --version is answered before the command line is parsed; here it does nothing.
    if (!ended && argument == "--version") continue;
    if (!ended && argument == "--json") {
      e.catalogue = true;
      continue;
    }
    if (!ended && is_option(argument)) {
      const std::string letters = switches_of(argument);
      const bool invalid = letters.find_first_not_of("PpCcLlSs?") != std::string::npos;
      if (invalid) {
        e.invalid = true;
        e.stop = true;
        continue;
      }
      e.pause = e.pause || letters.find_first_of("Pp") != std::string::npos;
      e.credits = e.credits || letters.find_first_of("Cc") != std::string::npos;
      e.long_names = e.long_names || letters.find_first_of("Ll") != std::string::npos;
      e.subdirectories = e.subdirectories || letters.find_first_of("Ss") != std::string::npos;
      if (letters.find('?') != std::string::npos) {
        e.output += usage_text;
        e.stop = true;
      }
      continue;
    }
    if (argument.empty()) continue;
    named = true;
    const std::string text = renamed(argument);
    // A drive alone is its current directory, whose specs have no "\\".
    const bool drive_alone =
        text.size() == 2 && text[1] == ':' &&
        ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
    const std::string stored = drive_alone ? text + "*.NG;" + text + "*.EH"
                               : platform::is_directory(text.c_str())
                                   ? text + "\\*.NG;" + text + "\\*.EH"
                                   : text;
    if (stored.size() < spec_slot_size && tokens_fit(stored)) e.slots.push_back(stored);
  }
  // A refused argument named a spec all the same.
  if (!e.stop && !named) e.slots.emplace_back(lister::default_spec);
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::use_c_locale();
  output.start();
  // Directories for the arguments to name: one plain, one with a blank
  // (stored as TWOWOR~1). Inputs reach past a slot's 8,202 bytes.
  fuzz::enter_scratch_directory("command-line-fuzz", argc, argv, {"-max_len=20000"});
  mkdir("GUIDES", 0755);
  mkdir("two words", 0755);
  lister::page_length = INT16_MAX;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments{"tomescan"};
  for (const std::string& raw : fuzz::split(fuzz::as_text(data, size), '\0')) {
    arguments.push_back(decode_argument(raw));
  }
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());

  const Expected expected = model(arguments);
  specs = {};
  lister::options = {};
  lister::invalid_option_given = false;
  lister::line_count = 0;
  const bool stop = lister::parse_command_line(pointers, specs);
  platform::flush_output();
  const std::string written = output.take();

  fuzz::require(stop == expected.stop, "the stop flag follows the first /? or invalid option");
  fuzz::require(lister::options.pause == expected.pause, "/P before any stop sets pause");
  fuzz::require(lister::options.credits == expected.credits, "/C before any stop sets credits");
  fuzz::require(lister::options.long_names == expected.long_names, "/L before any stop sets it");
  fuzz::require(lister::options.subdirectories == expected.subdirectories,
                "/S before any stop sets it");
  fuzz::require(lister::options.catalogue == expected.catalogue, "--json before any stop sets it");
  fuzz::require(lister::invalid_option_given == expected.invalid, "an invalid option is noted");
  fuzz::require(written == expected.output, "the usage text of /? alone on standard output");
  // Every spec argument is kept, each put into its stored form when listed;
  // one too long for its slot is refused then.
  std::vector<std::string> stored;
  static char slot[spec_slot_size];
  for (std::size_t index = 0; index < specs.count; ++index) {
    std::memset(slot, 'z', sizeof slot);
    if (lister::store_spec(specs.arguments[index], slot)) {
      fuzz::require(std::memchr(slot, '\0', spec_slot_size) != nullptr,
                    "every stored form is zero-terminated within its slot");
      stored.emplace_back(slot);
    }
  }
  fuzz::require(stored == expected.slots, "each argument's stored form, in order");
  return 0;
}
