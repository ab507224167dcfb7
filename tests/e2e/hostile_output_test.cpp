// Output and keyboard that fight back: titles full of terminal controls, a
// closed or full standard output, standard input closed or at its end during
// /P, a signal during a pause, and terminals of 1 and of 200 rows. Every run
// has a time limit, so a hang fails instead of stalling.

#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/listing_text.h"
#include "gtest/gtest.h"
#include "support/guide_fixture.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

using e2e::banner;
using test_support::guide_bytes;
using test_support::PtySession;
using test_support::RunResult;
using test_support::TempDir;

constexpr char prompt[] = "Press a key to continue...";
constexpr int time_limit_ms = 20000;

// Clears the screen, sets the window title, rings, returns, backs up,
// resets the terminal; credit lines that would make the terminal answer.
const std::string hostile_title =
    "\x1B[2J\x1B]0;pwned\x07\r\x08\x7F\x9B\x0E\x1B"
    "c";
const std::string hostile_credits[] = {"\x1B[31mred", "\x05\x1B[6n", "\x1BP+q\x1B\\"};
// The same bytes as the PC showed them.
const std::string title_glyphs =
    "\u2190[2J\u2190]0;pwned\u2022\u266A\u25D8\u2302\u00A2\u266B\u2190c";
const std::string credit_glyphs[] = {"\u2190[31mred", "\u2663\u2190[6n", "\u2190P+q\u2190\\"};

std::string without_carriage_returns(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c != '\r') out += c;
  }
  return out;
}

void make_hostile_guide(const TempDir& dir) {
  e2e::put_file(
      dir, "EVIL.NG",
      guide_bytes({.title = hostile_title,
                   .credits = {hostile_credits[0], hostile_credits[1], hostile_credits[2]}}));
}

// The code points of UTF-8 text; false when it is not valid UTF-8.
bool decode_utf8(const std::string& text, std::vector<char32_t>& out) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80       ? 1
                               : lead >> 5 == 6  ? 2
                               : lead >> 4 == 14 ? 3
                               : lead >> 3 == 30 ? 4
                                                 : 0;
    if (length == 0 || at + length > text.size()) return false;
    char32_t code = length == 1 ? char32_t{lead} : static_cast<char32_t>(lead & (0x7FU >> length));
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if (next >> 6 != 2) return false;
      code = (code << 6) | static_cast<char32_t>(next & 0x3FU);
    }
    out.push_back(code);
    at += length;
  }
  return true;
}

TEST(HostileOutput, ControlBytesReachATerminalAsGlyphsOnly) {
  TempDir dir;
  make_hostile_guide(dir);
  PtySession session({TOMESCAN_BINARY, "/C"}, {.cwd = dir.path(), .timeout_ms = time_limit_ms});
  const RunResult result = session.finish(time_limit_ms);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_status, 0);

  std::vector<char32_t> shown;
  ASSERT_TRUE(decode_utf8(result.out, shown));
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const char32_t c = shown[i];
    SCOPED_TRACE("code point " + std::to_string(c) + " at " + std::to_string(i));
    // The terminal turns each line end into a return and a line feed.
    const bool line_end = c == '\n' || (c == '\r' && i + 1 < shown.size() && shown[i + 1] == '\n');
    EXPECT_TRUE(line_end || c == '\t' || (c >= 0x20 && c != 0x7F && (c < 0x80 || c > 0x9F)));
  }
  const std::string out = without_carriage_returns(result.out);
  EXPECT_NE(out.find(" " + title_glyphs + "\n"), std::string::npos);
  for (const std::string& glyphs : credit_glyphs) {
    EXPECT_NE(out.find("\n" + glyphs + "\n"), std::string::npos) << glyphs;
  }
}

TEST(HostileOutput, ControlBytesGoUnchangedIntoAPipe) {
  TempDir dir;
  make_hostile_guide(dir);
  const RunResult result =
      test_support::run_tomescan({"/C"}, {.cwd = dir.path(), .timeout_ms = time_limit_ms});
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(
      result.out,
      banner + e2e::spec_block("*.NG;*.EH",
                               e2e::file_line("EVIL.NG", 442, hostile_title) + hostile_credits[0] +
                                   "\n" + hostile_credits[1] + "\n" + hostile_credits[2] + "\n\n",
                               "442", 1));
}

void make_guides(const TempDir& dir, int count) {
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "G%04d.NG", i);
    e2e::put_file(dir, name, guide_bytes({.title = "Guide"}));
  }
}

TEST(HostileOutput, WritingStandardOutputFails) {
  // 1,500 guides: more output than the program keeps in its buffer, so the
  // writes fail while the listing runs, not only at its end.
  TempDir dir;
  make_guides(dir, 1500);
  struct Case {
    const char* how;
    std::vector<std::string> args;
    std::string redirect;
  };
  const Case cases[] = {
      {"closed, /?", {"/?"}, ">&-"},
      {"closed, listing", {}, ">&-"},
      {"full disk, /?", {"/?"}, ">/dev/full"},
      // A failed write wins over the status of an invalid option.
      {"full disk, invalid option", {"/X"}, ">/dev/full"},
      {"full disk, listing", {}, ">/dev/full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$@\" " + c.redirect, "sh",
                                  TOMESCAN_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const RunResult result =
        test_support::run_program(argv, {.cwd = dir.path(), .timeout_ms = time_limit_ms});
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 1);
    ASSERT_FALSE(result.err.empty());
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    if (c.redirect == ">/dev/full") {
      EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
    }
  }
}

// The whole output with a prompt line after every `page` lines but the last.
std::string paged(const std::vector<std::string>& lines, std::size_t page) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0 && i % page == 0) text += std::string(prompt) + "\n";
    text += lines[i] + "\n";
  }
  return text;
}

TEST(HostileOutput, PausesEndAtOnceWhenStandardInputIsClosedOrAtItsEnd) {
  // 2 banner lines, separator, heading, 95 files, totals: 100 lines, so pages
  // of 24 lines without a terminal pause four times.
  TempDir dir;
  make_guides(dir, 95);
  const std::vector<std::string> in_session{"/usr/bin/setsid", "--wait", TOMESCAN_BINARY};
  const RunResult plain = test_support::run_program(in_session, {.cwd = dir.path()});
  const std::vector<std::string> lines = e2e::lines_of(plain.out);
  ASSERT_EQ(lines.size(), 100u);
  struct Case {
    const char* how;
    bool close_stdin;
  };
  for (const Case c : {Case{"closed", true}, Case{"at its end", false}}) {
    SCOPED_TRACE(c.how);
    std::vector<std::string> argv = in_session;
    argv.emplace_back("/P");
    const RunResult result = test_support::run_program(
        argv, {.cwd = dir.path(), .close_stdin = c.close_stdin, .timeout_ms = time_limit_ms});
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, paged(lines, 24));
  }
}

// Waits until the program has put the terminal in the mode of its pause
// (line editing, echo and signal keys off), so that keys typed now meet it.
bool wait_for_pause_mode(const PtySession& session) {
  for (int tries = 0; tries < 1000; ++tries) {
    termios settings{};
    if (tcgetattr(session.master(), &settings) == 0 &&
        (settings.c_lflag & (ICANON | ECHO | ISIG)) == 0) {
      return true;
    }
    usleep(10000);
  }
  return false;
}

// The settings of a fresh terminal, as the test's pseudo-terminals start.
termios fresh_terminal_settings() {
  int master = -1;
  int slave = -1;
  termios settings{};
  EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(tcgetattr(slave, &settings), 0);
  close(master);
  close(slave);
  return settings;
}

void expect_same_settings(const termios& seen, const termios& want) {
  EXPECT_EQ(seen.c_lflag, want.c_lflag);
  EXPECT_EQ(seen.c_iflag, want.c_iflag);
  EXPECT_EQ(seen.c_oflag, want.c_oflag);
  EXPECT_EQ(seen.c_cc[VMIN], want.c_cc[VMIN]);
  EXPECT_EQ(seen.c_cc[VTIME], want.c_cc[VTIME]);
}

TEST(HostileOutput, SignalDuringAPauseGivesTheTerminalBack) {
  TempDir dir;
  make_guides(dir, 10);
  const termios fresh = fresh_terminal_settings();
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    PtySession session({TOMESCAN_BINARY, "/P"},
                       {.cwd = dir.path(), .rows = 5, .timeout_ms = time_limit_ms});
    ASSERT_TRUE(session.wait_for(prompt));
    ASSERT_TRUE(wait_for_pause_mode(session));
    ASSERT_EQ(kill(session.pid(), signal_number), 0);
    const RunResult result = session.finish(time_limit_ms);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, signal_number);
    termios after{};
    ASSERT_EQ(tcgetattr(session.master(), &after), 0);
    expect_same_settings(after, fresh);
  }
}

TEST(HostileOutput, TerminalsOfOneRowAndOfTwoHundredRows) {
  // 2 banner lines, separator, heading, 245 files, totals: 250 lines.
  TempDir dir;
  make_guides(dir, 245);
  const RunResult plain = test_support::run_tomescan({}, {.cwd = dir.path()});
  const std::vector<std::string> lines = e2e::lines_of(plain.out);
  ASSERT_EQ(lines.size(), 250u);
  struct Case {
    int rows;
    std::size_t page;  // a terminal of fewer than 2 rows counts as 25
  };
  for (const Case c : {Case{1, 24}, Case{200, 199}}) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows");
    PtySession session({TOMESCAN_BINARY, "/P"},
                       {.cwd = dir.path(), .rows = c.rows, .timeout_ms = time_limit_ms});
    for (std::size_t end = c.page; end < lines.size(); end += c.page) {
      // The prompt stands right after the page's last line.
      ASSERT_TRUE(session.wait_for(lines[end - 1] + "\r\n" + prompt)) << "pause after line " << end;
      ASSERT_TRUE(wait_for_pause_mode(session));
      session.type(" ");
    }
    const RunResult result = session.finish(time_limit_ms);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(without_carriage_returns(result.out), paged(lines, c.page));
  }
}

}  // namespace
