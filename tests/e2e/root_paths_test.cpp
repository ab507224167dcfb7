// Arguments that start with "/" on a host whose paths start there: a path
// from the root that names something is a spec, everything else an option.

#include <string>
#include <vector>

#include "e2e/listing_text.h"
#include "gtest/gtest.h"
#include "support/guide_fixture.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

using e2e::banner;
using e2e::file_line;
using e2e::spec_block;
using e2e::usage;
using test_support::guide_bytes;
using test_support::TempDir;

TEST(RootPaths, APathThatNamesSomethingIsASpecAndEveryOtherSlashAnOption) {
  TempDir dir;
  e2e::put_file(dir, "guides/help.ng", guide_bytes({.title = "Help", .credits = {"By someone"}}));
  e2e::put_file(dir, "Clipper Collection/tips.eh",
                guide_bytes({.signature = "EH", .title = "Tips"}));
  // What the current directory holds shows when an argument is taken for an option.
  e2e::put_file(dir, "here.ng", guide_bytes({.title = "Here"}));
  const std::string guides = dir / "guides";
  const std::string help = file_line("HELP.NG", 442, "Help");
  const std::string here = spec_block("*.NG;*.EH", file_line("HERE.NG", 442, "Here"), "442", 1);
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int status;
    std::string err = "";
  };
  const Case cases[] = {
      {{guides}, banner + spec_block(guides + "\\*.NG;" + guides + "\\*.EH", help, "442", 1), 0},
      {{guides + "/"},
       banner + spec_block(guides + "/\\*.NG;" + guides + "/\\*.EH", help, "442", 1),
       0},
      {{guides + "/*.NG"}, banner + spec_block(guides + "/*.NG", help, "442", 1), 0},
      {{guides + "/help.ng", "/C"},
       banner + spec_block(guides + "/help.ng", help + "By someone\n\n", "442", 1),
       0},
      {{guides + "/nosuch.ng"},
       banner + e2e::nothing_found(guides + "/nosuch.ng"),
       1,
       "tomescan: " + guides + "/nosuch.ng: no such file or directory\n"},
      // A directory with a blank from the root: stored under its DOS name.
      {{dir / "Clipper Collection"},
       banner + spec_block(dir / "CLIPPE~1\\*.NG;" + dir / "CLIPPE~1\\*.EH",
                           file_line("TIPS.EH", 442, "Tips"), "442", 1),
       0},
      // Options as ever: two characters, or nothing of that name below the root.
      {{"/Pause"}, banner + here, 0},
      {{"/nonexistent-tomescan/guides"},
       banner,
       2,
       "Invalid option /nonexistent-tomescan/guides.\n" + usage},
      {{"/nonexistent-tomescan/*.NG"},
       banner,
       2,
       "Invalid option /nonexistent-tomescan/*.NG.\n" + usage},
      {{"/X"}, banner, 2, "Invalid option /X.\n" + usage},
      {{"//"}, banner, 2, "Invalid option //.\n" + usage},
      {{"/?"}, banner + usage, 0},
      // The root itself is no directory below it.
      {{"/*.NG"}, banner, 2, "Invalid option /*.NG.\n" + usage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const test_support::RunResult result = test_support::run_tomescan(c.args, {.cwd = dir.path()});
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.exit_status, c.status);
    EXPECT_EQ(result.err, c.err);
  }
}

}  // namespace
