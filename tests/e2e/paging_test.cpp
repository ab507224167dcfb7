// Paging with /P: the prompt before line page_length + 1 on a terminal, keys
// from it, and no pause into a file or a pipe.

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/listing_text.h"
#include "gtest/gtest.h"
#include "support/guide_fixture.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

using e2e::without_carriage_returns;
using test_support::RunResult;
using test_support::TempDir;

constexpr char prompt[] = "Press a key to continue...";

// A directory whose listing, with the banner, is `lines` lines long: two banner
// lines, the separator, the heading, a line per guide and the totals line.
void make_listing_of(const TempDir& dir, int lines) {
  for (int i = 1; i <= lines - 5; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "g%02d.ng", i);
    e2e::put_file(dir, name, test_support::guide_bytes({.title = "Guide"}));
  }
}

std::string join(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i) {
    text += lines[i] + "\n";
  }
  return text;
}

// Waits until the program pauses with the terminal set for the key.
bool wait_for_pause_mode(const test_support::PtySession& session) {
  for (int tries = 0; tries < 1000; ++tries) {
    termios settings{};
    if (tcgetattr(session.master(), &settings) == 0 && (settings.c_lflag & ICANON) == 0) {
      return true;
    }
    usleep(10000);
  }
  return false;
}

TEST(Paging, PromptBeforeTheLineAfterAFullPage) {
  // A terminal of 25 rows: pages of 24 lines.
  struct Case {
    int lines;
    std::vector<std::string> args;
    bool prompted;
  };
  const Case cases[] = {
      {30, {"/P"}, true}, {30, {"*.NG", "/p"}, true}, {24, {"/P"}, false},
      {25, {"/P"}, true}, {30, {"*.NG"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines, " + std::to_string(c.args.size()) +
                 " arguments");
    TempDir dir;
    make_listing_of(dir, c.lines);
    std::vector<std::string> specs;
    for (const std::string& arg : c.args) {
      if (arg[0] != '/') specs.push_back(arg);
    }
    const RunResult plain = test_support::run_tomescan(specs, {.cwd = dir.path()});
    const std::vector<std::string> lines = e2e::lines_of(plain.out);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.lines));
    std::vector<std::string> argv{TOMESCAN_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    test_support::PtySession session(argv, {.cwd = dir.path()});
    if (c.prompted) {
      ASSERT_TRUE(session.wait_for(prompt));
      ASSERT_TRUE(wait_for_pause_mode(session));
      session.type("k");
    }
    const RunResult paged = session.finish();
    ASSERT_FALSE(paged.timed_out);
    const std::string expected =
        c.prompted ? join(lines, 0, 24) + prompt + "\n" + join(lines, 24, lines.size()) : plain.out;
    EXPECT_EQ(without_carriage_returns(paged.out), expected);
    EXPECT_EQ(paged.exit_status, 0);
  }
}

TEST(Paging, NoPauseIntoAFileOrAPipe) {
  // Typed at a terminal: 60 lines would pause twice on it, but the listing
  // goes elsewhere; no key is typed.
  TempDir dir;
  make_listing_of(dir, 60);
  const std::string plain = test_support::run_tomescan({}, {.cwd = dir.path()}).out;
  for (const char* redirect : {"> list.txt", "| cat > list.txt"}) {
    SCOPED_TRACE(redirect);
    test_support::PtySession session(
        {"/bin/sh", "-c", std::string("\"$0\" /P ") + redirect, TOMESCAN_BINARY},
        {.cwd = dir.path(), .env = {"LANG=C", "LC_ALL=C"}});
    const RunResult result = session.finish();
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, "");
    std::ifstream in(dir / "list.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              plain);
    termios after{};
    ASSERT_EQ(tcgetattr(session.master(), &after), 0);
    EXPECT_NE(after.c_lflag & ICANON, 0u);
  }
}

TEST(Paging, UsageTextPagesToo) {
  // The 2 banner lines and the usage lines on a terminal of 5 rows: pages of
  // 4, a pause before each further page.
  TempDir dir;
  const std::vector<std::string> lines = e2e::lines_of(e2e::banner + e2e::usage);
  test_support::PtySession session({TOMESCAN_BINARY, "/P", "/?"}, {.cwd = dir.path(), .rows = 5});
  std::string expected;
  for (std::size_t start = 0; start < lines.size(); start += 4) {
    if (start > 0) {
      ASSERT_TRUE(session.wait_for(prompt, 10000, start / 4));
      ASSERT_TRUE(wait_for_pause_mode(session));
      session.type("x");
      expected += std::string(prompt) + "\n";
    }
    expected += join(lines, start, std::min(start + 4, lines.size()));
  }
  const RunResult result = session.finish();
  const std::string out = without_carriage_returns(result.out);
  EXPECT_EQ(out, expected);
  EXPECT_EQ(result.exit_status, 0);
}

// "/C/P", as DOS users write DIR /W/P: both switches take effect.
TEST(Paging, SwitchesWrittenTogetherEachTakeEffect) {
  TempDir dir;
  make_listing_of(dir, 30);
  // With /C every guide's line is followed by its (empty) credits' blank line.
  const std::vector<std::string> lines =
      e2e::lines_of(test_support::run_tomescan({"/C"}, {.cwd = dir.path()}).out);
  ASSERT_EQ(lines.size(), 55U);
  test_support::PtySession session({TOMESCAN_BINARY, "/C/P"}, {.cwd = dir.path()});
  for (std::size_t pause = 1; pause <= 2; ++pause) {
    ASSERT_TRUE(session.wait_for(prompt, 10000, pause));
    ASSERT_TRUE(wait_for_pause_mode(session));
    session.type("k");
  }
  const RunResult result = session.finish();
  EXPECT_EQ(without_carriage_returns(result.out), join(lines, 0, 24) + prompt + "\n" +
                                                      join(lines, 24, 48) + prompt + "\n" +
                                                      join(lines, 48, 55));
  EXPECT_EQ(result.exit_status, 0);
}

TEST(Paging, TerminalRowsSetThePageAndEachKeyEndsOnePause) {
  // 10 rows: pages of 9 lines. A listing of 5 + 20 = 25 lines pauses after
  // lines 9 and 18.
  TempDir dir;
  make_listing_of(dir, 25);
  test_support::PtySession session({TOMESCAN_BINARY, "/P"}, {.cwd = dir.path(), .rows = 10});
  ASSERT_TRUE(session.wait_for(prompt));
  {
    const std::string shown = without_carriage_returns(session.output());
    EXPECT_EQ(e2e::lines_of(shown).size(), 9u);
    EXPECT_EQ(shown.substr(shown.size() - sizeof prompt + 1), prompt);
  }
  // Two characters at once, as an extended key sends them: the first ends
  // this pause, the second the next one.
  session.type("ab");
  const RunResult result = session.finish();
  const std::string out = without_carriage_returns(result.out);
  const std::vector<std::string> lines = e2e::lines_of(out);
  ASSERT_EQ(lines.size(), 27u);
  EXPECT_EQ(lines[9], prompt);
  EXPECT_EQ(lines[19], prompt);
  EXPECT_EQ(lines[26], "  8,840 bytes in 20 NG file(s)");
  // The keys are not echoed.
  EXPECT_EQ(out.find("ab"), std::string::npos);
  EXPECT_EQ(result.exit_status, 0);
}

// A page counts the rows its lines take at the terminal's width. On 10
// rows of 40 columns (a page of 9 rows) the banner's first line takes two
// rows, its second, the separator and the heading one each, and each guide's
// line of 57 characters two: two guides fill 9 rows and the prompt comes
// before the third. Made 20 rows of 80 columns during the pause (SIGWINCH),
// the next page is 19 lines of one row.
TEST(Paging, APageCountsTheRowsOfLinesThatWrapAndFollowsANewSize) {
  TempDir dir;
  for (int i = 1; i <= 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "g%02d.ng", i);
    e2e::put_file(dir, name, test_support::guide_bytes({.title = std::string(20, 'T')}));
  }
  test_support::PtySession session({TOMESCAN_BINARY, "/P"},
                                   {.cwd = dir.path(), .rows = 10, .columns = 40});
  ASSERT_TRUE(session.wait_for(prompt));
  EXPECT_EQ(e2e::lines_of(without_carriage_returns(session.output())).size(), 6u);
  ASSERT_TRUE(wait_for_pause_mode(session));
  winsize size{};
  size.ws_row = 20;
  size.ws_col = 80;
  ASSERT_EQ(ioctl(session.master(), TIOCSWINSZ, &size), 0);
  kill(session.pid(), SIGWINCH);
  session.type("a");
  ASSERT_TRUE(session.wait_for(prompt, 10000, 2));
  const std::string shown = without_carriage_returns(session.output());
  const std::size_t first = shown.find(prompt);
  const std::string second_page =
      shown.substr(first + sizeof prompt, shown.rfind(prompt) - first - sizeof prompt);
  EXPECT_EQ(e2e::lines_of(second_page).size(), 19u) << second_page;
  session.type("bc");
  EXPECT_EQ(session.finish().exit_status, 0);
}

TEST(Paging, TerminalSettingsAreGivenBack) {
  TempDir dir;
  make_listing_of(dir, 12);
  test_support::PtySession session({TOMESCAN_BINARY, "/P"}, {.cwd = dir.path(), .rows = 5});
  ASSERT_TRUE(session.wait_for(prompt));
  session.type("1");
  // The second pause follows a file line.
  ASSERT_TRUE(session.wait_for(std::string("Guide\r\n") + prompt));
  session.type("2");
  const RunResult result = session.finish();
  EXPECT_EQ(result.exit_status, 0);
  // A new terminal starts with line editing, echo and signal keys on; the
  // program's pauses must leave them so.
  termios after{};
  ASSERT_EQ(tcgetattr(session.master(), &after), 0);
  const tcflag_t given_back = ICANON | ECHO | ISIG;
  EXPECT_EQ(after.c_lflag & given_back, given_back);
}

}  // namespace
