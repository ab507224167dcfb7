// /S where only a POSIX host lets a test reach: the pauses of /S /C /P on a
// pseudo-terminal, and a tree deeper than a spec text holds.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/listing_text.h"
#include "gtest/gtest.h"
#include "support/guide_fixture.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

using e2e::without_carriage_returns;
using test_support::guide_bytes;
using test_support::run_tomescan;
using test_support::RunResult;
using test_support::TempDir;

constexpr char prompt[] = "Press a key to continue...";

// The lines of the text in pages of `page` lines, the prompt and its line
// end between them.
std::string paged(const std::string& text, std::size_t page) {
  const std::vector<std::string> lines = e2e::lines_of(text);
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0 && i % page == 0) out += std::string(prompt) + "\n";
    out += lines[i] + "\n";
  }
  return out;
}

TEST(TreeOnTerminal, CreditsAndPausesRunOnAcrossTheBlocksBelow) {
  TempDir dir;
  const std::string with_credits =
      guide_bytes({.title = "Guide", .credits = {"  First credit", "", "Third credit"}});
  e2e::put_file(dir, "tree/a.ng", with_credits);
  e2e::put_file(dir, "tree/one/b.ng", with_credits);
  e2e::put_file(dir, "tree/one/two/c.ng", with_credits);
  e2e::put_file(dir, "tree/one/two/three/d.eh", "EH but short");
  dir.make_dir("tree/.hidden");
  e2e::put_file(dir, "tree/.hidden/e.ng", with_credits);
  std::filesystem::create_directory_symlink("../..", dir / "tree/one/two/up");
  const RunResult plain = run_tomescan({"/S", "/C", "tree"}, {.cwd = dir.path()});
  ASSERT_EQ(plain.exit_status, 0);
  ASSERT_NE(plain.out.find("Directory of tree\\ONE\\TWO\\THREE\\"), std::string::npos);
  ASSERT_NE(plain.out.find("  Total: 1,326 bytes in 3 NG file(s) in 4 directories\n"),
            std::string::npos);

  // 8 rows: pages of 7 lines.
  test_support::PtySession session({TOMESCAN_BINARY, "/S", "/C", "/P", "tree"},
                                   {.cwd = dir.path(), .rows = 8});
  const std::string expected = paged(plain.out, 7);
  const std::size_t prompts = (e2e::lines_of(plain.out).size() - 1) / 7;
  ASSERT_GE(prompts, 3u);
  for (std::size_t i = 1; i <= prompts; ++i) {
    ASSERT_TRUE(session.wait_for(prompt, 10000, i)) << session.output();
    session.type(" ");
  }
  const RunResult result = session.finish();
  EXPECT_EQ(without_carriage_returns(result.out), expected);
  EXPECT_EQ(result.exit_status, 0);
}

// Makes `levels` directories of the name, each in the one before, below
// `top`, with a guide in those of the levels given; the host path grows past
// what one text of a path may hold, so each is made from the one before.
void make_chain(const std::string& top, const char* name, int levels,
                const std::vector<int>& with_guide) {
  int at = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(at, 0);
  const std::string bytes = guide_bytes({.title = "Deep"});
  for (int level = 1; level <= levels; ++level) {
    ASSERT_EQ(mkdirat(at, name, 0755), 0);
    const int next = openat(at, name, O_RDONLY | O_DIRECTORY);
    close(at);
    ASSERT_GE(next, 0);
    at = next;
    if (std::find(with_guide.begin(), with_guide.end(), level) == with_guide.end()) continue;
    const int file = openat(at, "g.ng", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    std::tm stamp{};
    stamp.tm_year = 93;
    stamp.tm_mon = 3;
    stamp.tm_mday = 8;
    stamp.tm_hour = 9;
    stamp.tm_min = 5;
    stamp.tm_isdst = -1;
    const timespec times[2] = {{std::mktime(&stamp), 0}, {std::mktime(&stamp), 0}};
    ASSERT_EQ(futimens(file, times), 0);
    close(file);
  }
  close(at);
}

TEST(TreeDepthSlow, ADirectoryTooDeepForItsSpecTextIsSaidAndTheRestListed) {
  TempDir dir;
  dir.make_dir("tree/b");
  e2e::put_file(dir, "tree/b/last.ng", guide_bytes({.title = "After"}));
  // "tree\" and 314 names of 12 characters with their separators, then
  // "\*.NG": 4095 characters, the longest spec a search takes. The 315th
  // directory's spec would be longer: it is refused, and nothing below it
  // is entered; B, after it in DOS order, is still listed.
  const std::string name = "ABCDEFGH.IJK";
  make_chain(dir / "tree", "abcdefgh.ijk", 316, {314, 315, 316});
  std::string deepest = "tree";
  for (int level = 1; level <= 314; ++level) deepest += "\\" + name;
  const std::string too_deep = deepest + "\\" + name;

  const RunResult result = run_tomescan({"/S", "tree"}, {.cwd = dir.path(), .timeout_ms = 120000});
  const std::string expected = e2e::banner + e2e::nothing_found("tree\\*.NG;tree\\*.EH") +
                               e2e::spec_block(deepest + "\\*.NG;" + deepest + "\\*.EH",
                                               e2e::file_line("G.NG", 442, "Deep"), "442", 1) +
                               e2e::spec_block("tree\\B\\*.NG;tree\\B\\*.EH",
                                               e2e::file_line("LAST.NG", 442, "After"), "442", 1) +
                               "  Total: 884 bytes in 2 NG file(s) in 3 directories\n";
  // Lines of 8 KiB: compared without printing them.
  EXPECT_TRUE(result.out == expected) << result.out.size() << " bytes against " << expected.size();
  EXPECT_TRUE(result.err == "Spec too long: " + too_deep + "\n") << result.err.size() << " bytes";
  EXPECT_EQ(result.exit_status, 1);
}

}  // namespace
