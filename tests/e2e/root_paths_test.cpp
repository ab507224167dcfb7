// Arguments that name host paths: from the root on a host whose paths start
// there, names that only a case-sensitive host can tell apart, and paths at
// the host's bound.

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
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
  const std::string here_with_credits =
      spec_block("*.NG;*.EH", file_line("HERE.NG", 442, "Here") + "\n", "442", 1);
  std::string upper_guides = guides;
  for (char& c : upper_guides) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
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
      // Another "/" makes a path, whether or not it exists: a missing
      // directory (a CD not mounted), said so, and the run fails.
      {{"/nonexistent-tomescan/guides"},
       banner + e2e::nothing_found("/nonexistent-tomescan/guides"),
       1,
       "tomescan: /nonexistent-tomescan/guides: no such file or directory\n"},
      {{"/nonexistent-tomescan/*.NG", guides},
       banner + e2e::nothing_found("/nonexistent-tomescan/*.NG") +
           spec_block(guides + "\\*.NG;" + guides + "\\*.EH", help, "442", 1),
       1,
       "tomescan: /nonexistent-tomescan/*.NG: no such file or directory\n"},
      {{"/C/"},
       banner + e2e::nothing_found("/C/"),
       1,
       "tomescan: /C/: no such file or directory\n"},
      // Found by the lookup's own case rule, as C:\TMP\... would be.
      {{upper_guides},
       banner + spec_block(upper_guides + "\\*.NG;" + upper_guides + "\\*.EH", help, "442", 1),
       0},
      // Options as ever: two characters, a run of switches, or nothing of
      // that name at the root.
      {{"/Pause"}, banner + here, 0},
      {{"/C/P"}, banner + here_with_credits, 0},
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
  // A name from the root without another "/" is a path when it names an
  // entry, by the lookup's case rule.
  for (const char* root_path : {"/TMP"}) {
    SCOPED_TRACE(root_path);
    const test_support::RunResult result =
        test_support::run_tomescan({root_path}, {.cwd = dir.path()});
    const std::string spec = std::string(root_path) + "\\*.NG;" + root_path + "\\*.EH";
    EXPECT_TRUE(result.out.starts_with(banner + "\nDirectory of " + spec + "\n")) << result.out;
  }
}

// A name typed exactly finds that file: a CD's DOS5.ng beside a lower-case
// copy dos5.NG, where the DOS name DOS5.NG is the CD's.
TEST(HostPaths, ANameTypedExactlyFindsThatFile) {
  TempDir dir;
  e2e::put_file(dir, "names/DOS5.ng", guide_bytes({.title = "From the CD"}));
  e2e::put_file(dir, "names/dos5.NG", guide_bytes({.title = "The copy"}));
  const struct {
    const char* arg;
    const char* line;
  } cases[] = {
      {"names/dos5.NG", "DOS5~1.NG"},
      {"names/DOS5.ng", "DOS5.NG"},
      // No host name is that: the DOS name decides.
      {"names/DOS5.NG", "DOS5.NG"},
      {"names/Dos5.ng", "DOS5.NG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    const test_support::RunResult result = test_support::run_tomescan({c.arg}, {.cwd = dir.path()});
    const std::string title = std::string(c.line) == "DOS5.NG" ? "From the CD" : "The copy";
    EXPECT_EQ(result.out, banner + spec_block(c.arg, file_line(c.line, 442, title), "442", 1));
    EXPECT_EQ(result.exit_status, 0);
  }
}

// A directory below `dir` whose absolute path has exactly `length` bytes.
std::string directory_of_length(const TempDir& dir, char letter, std::size_t length) {
  std::string path = dir.path() + "/" + letter;
  EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
  while (path.size() < length) {
    const std::size_t left = length - path.size() - 1;
    // No component of one character is left for the last.
    const std::size_t part = left <= 200 ? left : left - 200 < 2 ? 150 : 200;
    path += "/" + std::string(part, letter);
    EXPECT_EQ(mkdir(path.c_str(), 0755), 0) << path.size();
  }
  return path;
}

// Paths at the host's bound (PATH_MAX, 4,096 bytes with the zero): what
// cannot be held is said so, once.
TEST(HostPaths, PathsAtTheHostsBound) {
  TempDir dir;
  // "\A.NG" still fits after a directory of 4,090 bytes; "\LONGNAME.NG" does not.
  const std::string near = directory_of_length(dir, 'n', 4090);
  e2e::put_file(dir, near.substr(dir.path().size() + 1) + "/a.ng", guide_bytes({.title = "Fits"}));
  // Its path is past the bound itself: made from inside the directory.
  e2e::put_file(dir, "longname.ng", guide_bytes({.title = "Past"}));
  ASSERT_EQ(test_support::run_program(
                {"/bin/sh", "-c", "cd \"$1\" && mv \"$2\" .", "sh", near, dir / "longname.ng"})
                .exit_status,
            0);
  // Its specs "\*.NG" would be longer than any host path.
  const std::string at = directory_of_length(dir, 'a', 4092);
  const std::string past(4200, 'p');
  const std::string slash_past = "/" + past;
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {{near},
       banner +
           spec_block(near + "\\*.NG;" + near + "\\*.EH", file_line("A.NG", 442, "Fits"), "442", 1),
       "tomescan: " + near + ": file name too long\n"},
      {{at}, banner, "Spec too long: " + at + "\n"},
      // Whatever its first character.
      {{past, slash_past},
       banner,
       "Spec too long: " + past + "\nSpec too long: " + slash_past + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0].size());
    const test_support::RunResult result = test_support::run_tomescan(c.args, {.cwd = dir.path()});
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exit_status, 1);
  }
}

}  // namespace
