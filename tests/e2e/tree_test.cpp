// /S end to end, on Linux and under Wine: the directories below each spec's,
// depth first in DOS name order, each a block of its own, then the run's total.

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "e2e/listing_text.h"
#include "gtest/gtest.h"
#include "support/guide_fixture.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

using e2e::banner;
using e2e::file_line;
using e2e::put_file;
using e2e::spec_block;
using test_support::guide_bytes;
using test_support::run_tomescan;
using test_support::RunResult;
using test_support::TempDir;

// 442 bytes each.
std::string guide(std::string_view title) {
  return guide_bytes({.title = title, .credits = {"  By its author"}});
}

std::string both(const std::string& directory) {
  return directory + "\\*.NG;" + directory + "\\*.EH";
}

std::string total_line(std::string_view bytes, int files, int directories) {
  return "  Total: " + std::string(bytes) + " bytes in " + std::to_string(files) +
         " NG file(s) in " + std::to_string(directories) + " directories\n";
}

// Three levels below the top, with what a walk must leave out: a directory
// without guides (EMPTY, and NOTES, which holds another file), a hidden one,
// and C, whose guides are one level further down.
void make_tree(const TempDir& dir) {
  put_file(dir, "tree/top.ng", guide("Top"));
  put_file(dir, "tree/a/a1.ng", guide("A one"));
  put_file(dir, "tree/a/a2.eh", guide_bytes({.signature = "EH", .title = "A two"}));
  dir.make_dir("tree/a/empty");
  put_file(dir, "tree/a/deep/x/x.ng", guide("Three down"));
  put_file(dir, "tree/.hidden/h.ng", guide("Hidden"));
  put_file(dir, "tree/b/b.ng", "MZ not a guide");
  put_file(dir, "tree/c/d/d.ng", guide("C D"));
  put_file(dir, "tree/notes/read.me", "text");
}

const std::string tree_listing =
    spec_block(both("tree"), file_line("TOP.NG", 442, "Top"), "442", 1) +
    spec_block(both("tree\\A"), file_line("A1.NG", 442, "A one") + file_line("A2.EH", 442, "A two"),
               "884", 2) +
    spec_block(both("tree\\A\\DEEP\\X"), file_line("X.NG", 442, "Three down"), "442", 1) +
    spec_block(both("tree\\B"), file_line("B.NG", 14, "Not a norton guide."), "0", 0) +
    spec_block(both("tree\\C\\D"), file_line("D.NG", 442, "C D"), "442", 1);

TEST(Tree, EachDirectoryBelowIsABlockInSearchOrderThenTheRunsTotal) {
  TempDir dir;
  make_tree(dir);
  const RunResult result = run_tomescan({"/S", "tree"}, {.cwd = dir.path()});
  EXPECT_EQ(result.out, banner + tree_listing + total_line("2,210", 5, 5));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_status, 0);
}

TEST(Tree, OptionsByTheirSecondCharacterAndWithCredits) {
  TempDir dir;
  put_file(dir, "g/top.ng", guide("Top"));
  put_file(dir, "g/sub/s.ng", guide("Sub"));
  const std::string credits = "By its author\n\n";
  const std::string expected =
      banner + spec_block(both("g"), file_line("TOP.NG", 442, "Top") + credits, "442", 1) +
      spec_block(both("g\\SUB"), file_line("S.NG", 442, "Sub") + credits, "442", 1) +
      total_line("884", 2, 2);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/S", "/C", "g"}, {"-s", "g", "-c"}, {"/Sub", "/c", "g"}}) {
    SCOPED_TRACE(args[0]);
    const RunResult result = run_tomescan(args, {.cwd = dir.path()});
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.exit_status, 0);
  }
}

TEST(Tree, EverySpecOfTheTextAndEveryArgumentIsWalked) {
  TempDir dir;
  put_file(dir, "g/sub/s.ng", guide("Sub"));
  put_file(dir, "g/sub/s.eh", guide_bytes({.signature = "EH", .title = "Sub EH"}));
  put_file(dir, "g/sub/other.ng", guide("Other"));
  put_file(dir, "h/t.ng", guide("T"));
  // A pattern keeps its name part below; the current directory's walk has
  // plain names below it; a second argument is walked after the first.
  const RunResult result = run_tomescan({"/S", "g\\S*.NG;g\\*.EH", "h"}, {.cwd = dir.path()});
  const std::string expected =
      banner + e2e::nothing_found("g\\S*.NG;g\\*.EH") +
      spec_block("g\\SUB\\S*.NG;g\\SUB\\*.EH",
                 file_line("S.NG", 442, "Sub") + file_line("S.EH", 442, "Sub EH"), "884", 2) +
      spec_block(both("h"), file_line("T.NG", 442, "T"), "442", 1) + total_line("1,326", 3, 3);
  EXPECT_EQ(result.out, expected);

  const RunResult here = run_tomescan({"/S"}, {.cwd = dir.path()});
  EXPECT_EQ(here.out,
            banner + e2e::nothing_found("*.NG;*.EH") +
                spec_block("G\\SUB\\*.NG;G\\SUB\\*.EH",
                           file_line("OTHER.NG", 442, "Other") + file_line("S.NG", 442, "Sub") +
                               file_line("S.EH", 442, "Sub EH"),
                           "1,326", 3) +
                spec_block("H\\*.NG;H\\*.EH", file_line("T.NG", 442, "T"), "442", 1) +
                total_line("1,768", 4, 3));
}

TEST(Tree, ADirectoryReachedTwiceIsListedOnce) {
  TempDir dir;
  make_tree(dir);
  std::error_code error;
  // A loop back to the top, and a second way into A\DEEP.
  std::filesystem::create_directory_symlink("..", dir / "tree/b/loop", error);
  if (!error) std::filesystem::create_directory_symlink("../a/deep", dir / "tree/b/also", error);
  if (error) GTEST_SKIP() << "no links to directories here: " << error.message();
  const RunResult result = run_tomescan({"/S", "tree"}, {.cwd = dir.path()});
  // B\ALSO comes before A\DEEP\X no more: A was walked first, in DOS order.
  EXPECT_EQ(result.out, banner + tree_listing + total_line("2,210", 5, 5));
  EXPECT_EQ(result.exit_status, 0);
}

TEST(Tree, MoreDirectoriesInOneThanTheWalkHoldsAtOnceAreAllWalkedInOrder) {
  // The walk holds the names of 128 directories of the top at a time and
  // scans it again for the rest.
  TempDir dir;
  std::string expected = banner + e2e::nothing_found(both("many"));
  int guides = 0;
  for (int i = 0; i < 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "D%04d", i);
    if (i == 0 || i == 127 || i == 128 || i == 255 || i == 256 || i == 299) {
      put_file(dir, "many/" + std::string(name) + "/g.ng", guide("G"));
      expected +=
          spec_block(both("many\\" + std::string(name)), file_line("G.NG", 442, "G"), "442", 1);
      ++guides;
    } else {
      dir.make_dir("many/" + std::string(name));
    }
  }
  const RunResult result = run_tomescan({"/S", "many"}, {.cwd = dir.path(), .timeout_ms = 120000});
  expected += total_line("2,652", guides, guides + 1);
  EXPECT_EQ(result.out, expected);
}

TEST(Tree, WithoutTheOptionNothingBelowIsListed) {
  TempDir dir;
  make_tree(dir);
  const RunResult result = run_tomescan({"tree"}, {.cwd = dir.path()});
  EXPECT_EQ(result.out,
            banner + spec_block(both("tree"), file_line("TOP.NG", 442, "Top"), "442", 1));
}

}  // namespace
