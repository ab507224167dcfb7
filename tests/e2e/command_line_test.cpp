// The command line end to end: options, stops, spec arguments and exit status.

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/listing_text.h"
#include "gtest/gtest.h"
#include "platform/dos_services.h"
#include "platform/standard_error.h"
#include "search/spec_search.h"
#include "support/dos_paths.h"
#include "support/guide_fixture.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

using e2e::banner;
using e2e::file_line;
using e2e::nothing_found;
using e2e::spec_block;
using e2e::usage;
using test_support::guide_bytes;
using test_support::run_tomescan;
using test_support::TempDir;

const std::string default_spec = "*.NG;*.EH";

struct Case {
  std::vector<std::string> args;
  std::string out;
  int status;
  std::string err = "";
};

// The line that says what could not be listed, in the host's words.
std::string unlisted(const std::string& name, std::uint16_t code) {
  char reason[160];
  platform::describe_dos_error(code, reason);
  return "tomescan: " + name + ": " + reason + "\n";
}

std::string describe(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) {
    text += "[" + arg + "] ";
  }
  return text;
}

void run_cases(const TempDir& dir, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.args));
    const test_support::RunResult result = run_tomescan(c.args, {.cwd = dir.path()});
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.exit_status, c.status);
    EXPECT_EQ(e2e::without_carriage_returns(result.err), c.err);
  }
}

TEST(CommandLine, OptionsStopsAndExitStatus) {
  TempDir dir;
  e2e::put_file(dir, "help.ng", guide_bytes({.title = "Help", .credits = {"  By someone"}}));
  const std::string listing = spec_block(default_spec, file_line("HELP.NG", 442, "Help"), "442", 1);
  const std::string with_credits =
      spec_block(default_spec, file_line("HELP.NG", 442, "Help") + "By someone\n\n", "442", 1);
  run_cases(
      dir,
      {
          {{}, banner + listing, 0},
          {{"/?"}, banner + usage, 0},
          // A mistake on the command line is a diagnostic: standard error.
          {{"/X"}, banner, 2, "Invalid option /X.\n" + usage},
          {{"/X", "/?"}, banner, 2, "Invalid option /X.\n" + usage},
          {{"/?", "/X"}, banner + usage, 0},
          {{"/Pause"}, banner + listing, 0},
          {{"-c"}, banner + with_credits, 0},
          {{"/"}, banner, 2, "Invalid option /.\n" + usage},
          {{"-xyz long"}, banner, 2, "Invalid option -xyz long.\n" + usage},
          {{"/C", "/?"}, banner + usage, 0},
          {{"help.ng", "/Q", "/C"}, banner, 2, "Invalid option /Q.\n" + usage},
          {{"help.ng", "/c"},
           banner + spec_block("help.ng", file_line("HELP.NG", 442, "Help") + "By someone\n\n",
                               "442", 1),
           0},
          // Switches written together, as DOS users write DIR /W/P, each take
          // effect; one invalid makes the whole argument invalid. Anything
          // else is read by its second character.
          {{"/P/C"}, banner + with_credits, 0},
          {{"/c/P/c"}, banner + with_credits, 0},
          {{"/C/X"}, banner, 2, "Invalid option /C/X.\n" + usage},
          {{"/C/?"}, banner + usage, 0},
          {{"/?/X"}, banner, 2, "Invalid option /?/X.\n" + usage},
          {{"-c/p"}, banner + with_credits, 0},
          // "--" ends the options: what follows is a spec, "/C" and "--" too.
          {{"--", "help.ng", "/C"},
           banner + spec_block("help.ng", file_line("HELP.NG", 442, "Help"), "442", 1) +
               nothing_found("/C"),
           1,
           unlisted("/C", platform::dos_file_not_found)},
          {{"/C", "--", "--", "help.ng"},
           banner + nothing_found("--") +
               spec_block("help.ng", file_line("HELP.NG", 442, "Help") + "By someone\n\n", "442",
                          1),
           1,
           unlisted("--", platform::dos_file_not_found)},
          {{"--", "--version"},
           banner + nothing_found("--version"),
           1,
           unlisted("--version", platform::dos_file_not_found)},
          // The forms every command-line tool answers; any other "--" is read as "-".
          {{"--version"}, std::string("tomescan ") + TOMESCAN_VERSION + "\n", 0},
          {{"/C", "help.ng", "--version"}, std::string("tomescan ") + TOMESCAN_VERSION + "\n", 0},
          {{"--version", "/X"}, std::string("tomescan ") + TOMESCAN_VERSION + "\n", 0},
          // An option that ends the run comes first: nothing after it counts.
          {{"/X", "--version"}, banner, 2, "Invalid option /X.\n" + usage},
          {{"/C/?", "--version"}, banner + usage, 0},
          {{"--help", "--version"}, banner + usage, 0},
          {{"--help"}, banner + usage, 0},
          {{"/C", "--help", "help.ng"}, banner + usage, 0},
          {{"--verbose"}, banner, 2, "Invalid option --verbose.\n" + usage},
      });
}

TEST(CommandLine, DirectoryArgumentsAndPlainSpecs) {
  TempDir dir;
  dir.make_dir("guides");
  e2e::put_file(dir, "guides/help.ng", guide_bytes({.title = "Help"}));
  e2e::put_file(dir, "guides/tips.eh", guide_bytes({.signature = "EH", .title = "Tips"}));
  const std::string both = file_line("HELP.NG", 442, "Help") + file_line("TIPS.EH", 442, "Tips");
  const std::string absolute = test_support::dos(dir / "guides");
  // The same directory from the root of the current drive, in backslashes.
  std::string backslashed = absolute.substr(2);
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  run_cases(
      dir,
      {
          {{"guides"}, banner + spec_block("guides\\*.NG;guides\\*.EH", both, "884", 2), 0},
          {{absolute},
           banner + spec_block(absolute + "\\*.NG;" + absolute + "\\*.EH", both, "884", 2),
           0},
          {{backslashed},
           banner + spec_block(backslashed + "\\*.NG;" + backslashed + "\\*.EH", both, "884", 2),
           0},
          {{"guides\\T*.*"},
           banner + spec_block("guides\\T*.*", file_line("TIPS.EH", 442, "Tips"), "442", 1),
           0},
          {{"nosuch"},
           banner + nothing_found("nosuch"),
           1,
           unlisted("nosuch", platform::dos_file_not_found)},
          {{"", "guides/*.NG"},
           banner + spec_block("guides/*.NG", file_line("HELP.NG", 442, "Help"), "442", 1),
           0},
          {{"guides/*.NG", "guides/*.EH"},
           banner + spec_block("guides/*.NG", file_line("HELP.NG", 442, "Help"), "442", 1) +
               spec_block("guides/*.EH", file_line("TIPS.EH", 442, "Tips"), "442", 1),
           0},
      });
}

// What was asked for and could not be listed is said on standard error, by
// the argument as typed and the host's reason, and the run ends with status
// 1 after everything else was listed; standard output is as ever.
TEST(CommandLine, WhatCannotBeListedIsSaidAndTheRunFails) {
  TempDir dir;
  e2e::put_file(dir, "guides/help.ng", guide_bytes({.title = "Help"}));
  dir.make_dir("empty");
  const std::string help =
      spec_block("guides\\*.NG;guides\\*.EH", file_line("HELP.NG", 442, "Help"), "442", 1);
  const std::string missing = unlisted("nosuchdir", platform::dos_file_not_found);
  run_cases(dir,
            {
                // A name that names nothing: stored as typed, since it is no directory.
                {{"nosuchdir", "guides"}, banner + nothing_found("nosuchdir") + help, 1, missing},
                {{"guides", "nosuchdir"}, banner + help + nothing_found("nosuchdir"), 1, missing},
                {{"guides/none.ng"},
                 banner + nothing_found("guides/none.ng"),
                 1,
                 unlisted("guides/none.ng", platform::dos_file_not_found)},
                // A directory part that is missing, or no directory.
                {{"nosuchdir/*.NG"},
                 banner + nothing_found("nosuchdir/*.NG"),
                 1,
                 unlisted("nosuchdir/*.NG", platform::dos_path_not_found)},
                {{"guides/help.ng/*.NG"},
                 banner + nothing_found("guides/help.ng/*.NG"),
                 1,
                 unlisted("guides/help.ng/*.NG", platform::dos_path_not_found)},
                // One token of a spec text is enough, and it is said once.
                {{"guides\\*.NG;nosuchdir\\*.NG;gone\\*.EH"},
                 banner + spec_block("guides\\*.NG;nosuchdir\\*.NG;gone\\*.EH",
                                     file_line("HELP.NG", 442, "Help"), "442", 1),
                 1,
                 unlisted("guides\\*.NG;nosuchdir\\*.NG;gone\\*.EH", platform::dos_path_not_found)},
                // A pattern that matches nothing in its directory, and a directory
                // without guides, are no failure.
                {{"guides/*.XX", "empty"},
                 banner + nothing_found("guides/*.XX") + nothing_found("empty\\*.NG;empty\\*.EH"),
                 0},
            });
}

// "D:" is that drive's current directory, as DOS takes "D:*.NG"; "D:\*.NG"
// would be its root.
TEST(CommandLine, ADriveAloneIsItsCurrentDirectory) {
  TempDir dir;
  e2e::put_file(dir, "help.ng", guide_bytes({.title = "Help"}));
  const std::string drive = test_support::dos(dir.path()).substr(0, 2);
  std::string lower = drive;
  lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
  const std::string help = file_line("HELP.NG", 442, "Help");
  run_cases(dir,
            {
                {{drive}, banner + spec_block(drive + "*.NG;" + drive + "*.EH", help, "442", 1), 0},
                {{lower}, banner + spec_block(lower + "*.NG;" + lower + "*.EH", help, "442", 1), 0},
            });
}

TEST(CommandLine, RootDirectoryKeepsItsDoubledBackslash) {
  TempDir dir;
  const test_support::RunResult result = run_tomescan({"C:\\"}, {.cwd = dir.path()});
  // What the root holds is not the test's to know: only the heading is compared.
  EXPECT_TRUE(result.out.starts_with(banner + "\nDirectory of C:\\\\*.NG;C:\\\\*.EH\n"))
      << result.out;
  EXPECT_EQ(result.exit_status, 0);
}

// As a shell gives a pattern it expanded, or find -exec {} + a tree's
// directories: every spec argument is listed, however many.
TEST(CommandLine, EverySpecArgumentIsListed) {
  TempDir dir;
  std::vector<std::string> args;
  std::string all = banner;
  for (int i = 1; i <= 36; ++i) {
    const std::string name = "g" + std::to_string(i) + ".ng";
    e2e::put_file(dir, name, guide_bytes({.title = "Guide", .credits = {"", "credit"}}));
    args.push_back(name);
    std::string upper = "G" + std::to_string(i) + ".NG";
    all += spec_block(name, file_line(upper, 442, "Guide") + "credit\n\n", "442", 1);
  }
  // 2,000 arguments, as many as a Windows command line holds of these: each listed.
  std::vector<std::string> thousands;
  std::string listed = banner;
  for (int i = 0; i < 2000; ++i) {
    thousands.push_back(args[static_cast<std::size_t>(i % 36)]);
    const std::string upper = "G" + std::to_string(i % 36 + 1) + ".NG";
    listed += spec_block(thousands.back(), file_line(upper, 442, "Guide"), "442", 1);
  }
  const test_support::RunResult result = run_tomescan(thousands, {.cwd = dir.path()});
  EXPECT_EQ(result.out, listed);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  args.emplace_back("/C");
  run_cases(dir, {
                     {args, all, 0},
                     // Nothing is listed after a stop.
                     {{args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7],
                       args[8], args[9], args[10], "/?"},
                      banner + usage,
                      0},
                 });
}

TEST(CommandLine, LongArguments) {
  TempDir dir;
  // A directory argument of 200 characters, relative to the current directory.
  std::string deep;
  while (deep.size() + 9 < 200) {
    deep += deep.empty() ? "guides01" : "/guides01";
  }
  deep += "/" + std::string(200 - deep.size() - 1, 'd');
  ASSERT_EQ(deep.size(), 200u);
  dir.make_dir(deep);
  e2e::put_file(dir, deep + "/deep.ng", guide_bytes({.title = "Deep"}));
  e2e::put_file(dir, "here.ng", guide_bytes({.title = "Here"}));
  // An argument whose stored form cannot fit a slot is refused and takes none.
  const std::string too_long(2 * 4095 + 12, 'x');
  run_cases(dir, {
                     {{deep},
                      banner + spec_block(deep + "\\*.NG;" + deep + "\\*.EH",
                                          file_line("DEEP.NG", 442, "Deep"), "442", 1),
                      0},
                     {{too_long, "here.ng"},
                      banner + spec_block("here.ng", file_line("HERE.NG", 442, "Here"), "442", 1),
                      1,
                      "Spec too long: " + too_long + "\n"},
                     // The refused argument named a spec: the current directory,
                     // which holds a guide, is not listed in its place.
                     {{too_long}, banner, 1, "Spec too long: " + too_long + "\n"},
                     // Longer than any host path, whatever its first character.
                     {{"/" + too_long, "-" + too_long},
                      banner,
                      1,
                      "Spec too long: /" + too_long + "\nSpec too long: -" + too_long + "\n"},
                 });
}

// The DOS name under which a search of the platform shows the one
// directory in the directory at the host path.
std::string dos_name_of_the_directory_in(const std::string& host_path) {
  platform::FindRecord record{};
  platform::set_transfer_area(&record);
  const std::string pattern = test_support::dos(host_path) + "\\*.*";
  std::string name;
  for (std::uint16_t code = platform::find_first(pattern.c_str(), platform::attr_directory);
       code == platform::dos_ok; code = platform::find_next()) {
    if ((record.attribute & platform::attr_directory) != 0 && record.name[0] != '.') {
      name = record.name;
    }
  }
  return name;
}

// The DOS name under which a search of the platform shows a file in the
// directory at the host path, other than the one named.
std::string dos_name_of_a_file_other_than(const std::string& host_path, std::string_view other) {
  platform::FindRecord record{};
  platform::set_transfer_area(&record);
  const std::string pattern = test_support::dos(host_path) + "\\*.*";
  std::string name;
  for (std::uint16_t code = platform::find_first(pattern.c_str(), 0); code == platform::dos_ok;
       code = platform::find_next()) {
    if (other != record.name) name = record.name;
  }
  return name;
}

TEST(CommandLine, AnExactHostNameFindsThatFile) {
  TempDir dir;
  // guide1000.ng cut to 8 characters is GUIDE100.NG, another guide.
  e2e::put_file(dir, "guide100.ng", guide_bytes({.title = "Hundred"}));
  e2e::put_file(dir, "guide1000.ng", guide_bytes({.title = "Thousand", .body_size = 100}));
  struct NameCase {
    std::string arg;
    std::string title;
  };
  const NameCase cases[] = {
      {"guide1000.ng", "Thousand"},
      {"GUIDE1000.NG", "Thousand"},
      {"guide100.ng", "Hundred"},
      // No host name is that: the DOS rule cuts it.
      {"guide10000.ng", "Hundred"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.arg);
    const test_support::RunResult result = run_tomescan({c.arg}, {.cwd = dir.path()});
    const std::vector<std::string> lines = e2e::lines_of(result.out);
    ASSERT_EQ(lines.size(), 6U) << result.out;
    EXPECT_EQ(lines[3], "Directory of " + c.arg);
    EXPECT_TRUE(lines[4].ends_with(std::string(e2e::stamp) + " " + c.title)) << lines[4];
    EXPECT_EQ(lines[5] + "\n", e2e::totals_line(c.title == "Thousand" ? "478" : "442", 1));
  }
}

// A blank, ';' or ',' separates specs: a directory whose name holds one is
// stored under its DOS name, which the search does not split.
TEST(CommandLine, DirectoriesWhoseNamesHoldSeparators) {
  TempDir dir;
  e2e::put_file(dir, "Clipper Collection/help.ng", guide_bytes({.title = "Help"}));
  e2e::put_file(dir, "Clipper Collection/tips.eh",
                guide_bytes({.signature = "EH", .title = "Tips"}));
  // The current directory holds a guide that a split argument would list.
  e2e::put_file(dir, "Clipper", guide_bytes({.title = "Decoy"}));
  const std::string clipper = dos_name_of_the_directory_in(dir.path());
  ASSERT_FALSE(clipper.empty());
  const std::string both = file_line("HELP.NG", 442, "Help") + file_line("TIPS.EH", 442, "Tips");
  // From the root, as "C:\Program Files\Guides": only the component with a blank changes.
  const std::string base = test_support::dos(dir.path());
  ASSERT_EQ(base.find_first_of(search::spec_delimiters), std::string::npos);
  const std::string absolute = base + "/" + clipper;
  run_cases(
      dir, {
               {{base + "/Clipper Collection"},
                banner + spec_block(absolute + "\\*.NG;" + absolute + "\\*.EH", both, "884", 2),
                0},
               {{"Clipper Collection"},
                banner + spec_block(clipper + "\\*.NG;" + clipper + "\\*.EH", both, "884", 2),
                0},
               {{"Clipper Collection/*.ng"},
                banner + spec_block(clipper + "/*.ng", file_line("HELP.NG", 442, "Help"), "442", 1),
                0},
               {{"./Clipper Collection\\"},
                banner + spec_block("./" + clipper + "\\\\*.NG;./" + clipper + "\\\\*.EH", both,
                                    "884", 2),
                0},
           });
  // A guide whose own name holds a blank goes by its DOS name too; split, the
  // argument would list the decoy GUIDE.NG beside it instead.
  TempDir files;
  e2e::put_file(files, "guides/My Guide.ng", guide_bytes({.title = "Mine"}));
  e2e::put_file(files, "guides/guide.ng", guide_bytes({.title = "Decoy"}));
  const std::string mine = dos_name_of_a_file_other_than(files.path() + "/guides", "GUIDE.NG");
  ASSERT_FALSE(mine.empty());
  run_cases(files, {{{"guides/My Guide.ng"},
                     banner + spec_block("guides/" + mine, file_line(mine, 442, "Mine"), "442", 1),
                     0}});
  // A name that the search would split in three.
  TempDir other;
  e2e::put_file(other, "old;new,guides/a.ng", guide_bytes({.title = "A"}));
  const std::string odd = dos_name_of_the_directory_in(other.path());
  ASSERT_FALSE(odd.empty());
  run_cases(other, {{{"old;new,guides"},
                     banner + spec_block(odd + "\\*.NG;" + odd + "\\*.EH",
                                         file_line("A.NG", 442, "A"), "442", 1),
                     0}});
}

}  // namespace
