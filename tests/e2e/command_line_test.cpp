// The command line end to end: options, stops, spec arguments and exit status.

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/listing_text.h"
#include "gtest/gtest.h"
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
};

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
    EXPECT_EQ(result.err, "");
  }
}

TEST(CommandLine, OptionsStopsAndExitStatus) {
  TempDir dir;
  e2e::put_file(dir, "help.ng", guide_bytes({.title = "Help", .credits = {"  By someone"}}));
  const std::string listing = spec_block(default_spec, file_line("HELP.NG", 442, "Help"), "442", 1);
  const std::string with_credits =
      spec_block(default_spec, file_line("HELP.NG", 442, "Help") + "By someone\n\n", "442", 1);
  run_cases(
      dir, {
               {{}, banner + listing, 0},
               {{"/?"}, banner + usage, 0},
               {{"/X"}, banner + "Invalid option /X.\n" + usage, 2},
               {{"/X", "/?"}, banner + "Invalid option /X.\n" + usage, 2},
               {{"/?", "/X"}, banner + usage, 0},
               {{"/Pause"}, banner + listing, 0},
               {{"-c"}, banner + with_credits, 0},
               {{"/"}, banner + "Invalid option /.\n" + usage, 2},
               {{"-xyz long"}, banner + "Invalid option -xyz long.\n" + usage, 2},
               {{"/C", "/?"}, banner + usage, 0},
               {{"help.ng", "/Q", "/C"}, banner + "Invalid option /Q.\n" + usage, 2},
               {{"help.ng", "/c"},
                banner + spec_block("help.ng", file_line("HELP.NG", 442, "Help") + "By someone\n\n",
                                    "442", 1),
                0},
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
          {{"nosuch"}, banner + nothing_found("nosuch"), 0},
          {{"", "guides/*.NG"},
           banner + spec_block("guides/*.NG", file_line("HELP.NG", 442, "Help"), "442", 1),
           0},
          {{"guides/*.NG", "guides/*.EH"},
           banner + spec_block("guides/*.NG", file_line("HELP.NG", 442, "Help"), "442", 1) +
               spec_block("guides/*.EH", file_line("TIPS.EH", 442, "Tips"), "442", 1),
           0},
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

TEST(CommandLine, TenSpecsAreListedAndTheEleventhDropped) {
  TempDir dir;
  std::vector<std::string> args;
  std::string expected = banner;
  for (int i = 1; i <= 11; ++i) {
    const std::string name = "g" + std::to_string(i) + ".ng";
    e2e::put_file(dir, name, guide_bytes({.title = "Guide", .credits = {"", "credit"}}));
    args.push_back(name);
    if (i <= 10) {
      std::string upper = "G" + std::to_string(i) + ".NG";
      expected += spec_block(name, file_line(upper, 442, "Guide") + "credit\n\n", "442", 1);
    }
  }
  args.push_back("/C");
  run_cases(dir, {{args, expected, 0}});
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
  // An argument whose stored form cannot fit a slot is refused and takes none.
  const std::string too_long(2 * 4095 + 12, 'x');
  run_cases(dir, {
                     {{deep},
                      banner + spec_block(deep + "\\*.NG;" + deep + "\\*.EH",
                                          file_line("DEEP.NG", 442, "Deep"), "442", 1),
                      0},
                     {{too_long, "nosuch.ng"},
                      banner + "Spec too long: " + too_long + "\n" + nothing_found("nosuch.ng"),
                      0},
                     {{too_long},
                      banner + "Spec too long: " + too_long + "\n" + nothing_found(default_spec),
                      0},
                 });
}

}  // namespace
