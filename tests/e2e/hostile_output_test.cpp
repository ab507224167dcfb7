// Output and keyboard that fight back: titles full of terminal controls, a
// closed or full standard output, standard input closed, at its end or
// non-blocking during /P, a pipe closed downstream of a paged listing,
// signals that end or stop the program during a pause, and terminals of 1, 2
// and 200 rows.
// After each, the terminal's settings are those it started with. Every run
// has a time limit, so a hang fails instead of stalling.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/listing_text.h"
#include "gtest/gtest.h"
#include "platform/ascii.h"
#include "support/emulator.h"
#include "support/guide_fixture.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

using e2e::banner;
using e2e::without_carriage_returns;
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

// Text as a terminal shows it: every line end as a return and a line feed.
std::string on_terminal(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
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

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The PC's bytes with the controls that would act or split a line as '?'.
std::string masked(std::string text) {
  platform::mask_acting_controls(text);
  return text;
}

// Elsewhere than in a UTF-8 locale the PC's bytes go out as they are, but
// for the controls that would act on the terminal at the pipe's end or split
// the line: 0x9B, a control only to an 8-bit terminal, stays.
TEST(HostileOutput, APipeOrAFileGetsTheScreensTextInAUtf8LocaleAndThePCsBytesElsewhere) {
  TempDir dir;
  make_hostile_guide(dir);
  EXPECT_EQ(masked(hostile_title), "?[2J?]0;pwned????\x9B??c");
  const std::string as_bytes = e2e::file_line("EVIL.NG", 442, masked(hostile_title)) +
                               masked(hostile_credits[0]) + "\n" + masked(hostile_credits[1]) +
                               "\n" + masked(hostile_credits[2]) + "\n\n";
  const std::string as_glyphs = e2e::file_line("EVIL.NG", 442, title_glyphs) + credit_glyphs[0] +
                                "\n" + credit_glyphs[1] + "\n" + credit_glyphs[2] + "\n\n";
  struct Case {
    const char* locale;
    bool to_file;
    const std::string& lines;
  };
  const Case cases[] = {
      {"C.UTF-8", false, as_glyphs},
      {"C.UTF-8", true, as_glyphs},
      {"xx_XX.UTF-8", false, as_glyphs},  // named, not installed
      {"C", false, as_bytes},
      {"POSIX", true, as_bytes},
  };
  const TempDir out_dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + (c.to_file ? " into a file" : " into a pipe"));
    test_support::RunOptions options{
        .cwd = dir.path(),
        .env = {std::string("LANG=") + c.locale, std::string("LC_ALL=") + c.locale},
        .timeout_ms = time_limit_ms};
    if (c.to_file) options.stdout_path = out_dir / "list.txt";
    const RunResult result = test_support::run_tomescan({"/C"}, options);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0);
    const std::string out = c.to_file ? read_file(options.stdout_path) : result.out;
    EXPECT_EQ(out, banner + e2e::spec_block("*.NG;*.EH", c.lines, "442", 1));
  }
}

// A title that holds a line end makes one listing line, not a second,
// forged one, in every locale.
TEST(HostileOutput, ATitleHoldingALineEndStaysOneLine) {
  TempDir dir;
  e2e::put_file(dir, "NL.NG", guide_bytes({.title = "one\ntwo\rthree", .body_size = 22}));
  struct Case {
    const char* locale;
    const char* title;
  };
  const Case cases[] = {
      {"C", "one?two?three"},
      {"POSIX", "one?two?three"},
      {"C.UTF-8", "one\u25D9two\u266Athree"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const RunResult result = test_support::run_tomescan(
        {}, {.cwd = dir.path(),
             .env = {std::string("LANG=") + c.locale, std::string("LC_ALL=") + c.locale}});
    EXPECT_EQ(
        result.out,
        banner + e2e::spec_block("*.NG;*.EH", e2e::file_line("NL.NG", 400, c.title), "400", 1));
  }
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
    std::string diagnostics = "";  // what standard error says before the failure
  };
  const Case cases[] = {
      {"closed, /?", {"/?"}, ">&-"},
      {"closed, listing", {}, ">&-"},
      {"full disk, /?", {"/?"}, ">/dev/full"},
      // A failed write wins over the status of an invalid option.
      {"full disk, invalid option", {"/X"}, ">/dev/full", "Invalid option /X.\n" + e2e::usage},
      {"full disk, listing", {}, ">/dev/full"},
      // Nor is a note on what could not be listed.
      {"full disk, names that name nothing",
       {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"},
       ">/dev/full"},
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
    ASSERT_TRUE(result.err.starts_with(c.diagnostics)) << result.err;
    const std::string failure = result.err.substr(c.diagnostics.size());
    ASSERT_FALSE(failure.empty());
    EXPECT_EQ(failure.find('\n'), failure.size() - 1) << result.err;
    if (c.redirect == ">/dev/full") {
      EXPECT_NE(failure.find("No space left on device"), std::string::npos) << result.err;
    }
  }
}

// Standard output and error into one file: the line that says a spec could
// not be listed stands right after that spec's listing.
TEST(HostileOutput, WhatCannotBeListedIsSaidInItsPlace) {
  TempDir dir;
  e2e::put_file(dir, "guides/help.ng", guide_bytes({.title = "Help"}));
  const RunResult both = test_support::run_program(
      {"/bin/sh", "-c", "exec \"$@\" 2>&1", "sh", TOMESCAN_BINARY, "nosuchdir", "guides"},
      {.cwd = dir.path(), .timeout_ms = time_limit_ms});
  EXPECT_EQ(both.out, e2e::banner + e2e::nothing_found("nosuchdir") +
                          "tomescan: nosuchdir: no such file or directory\n" +
                          e2e::spec_block("guides\\*.NG;guides\\*.EH",
                                          e2e::file_line("HELP.NG", 442, "Help"), "442", 1));
  EXPECT_EQ(both.exit_status, 1);
}

// The lines of the listing of `dir` without /P.
std::vector<std::string> plain_listing(const TempDir& dir) {
  return e2e::lines_of(test_support::run_tomescan({}, {.cwd = dir.path()}).out);
}

// Whether a pause comes before line `i` (from 0): after the first page, then
// after every further `page` lines.
bool pause_before(std::size_t i, std::size_t first_page, std::size_t page) {
  return i >= first_page && (i - first_page) % page == 0;
}

// The whole output with a prompt line before every line that follows a full
// page; the first page may be longer than the others.
std::string paged(const std::vector<std::string>& lines, std::size_t page,
                  std::size_t first_page = 0) {
  first_page = first_page == 0 ? page : first_page;
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (pause_before(i, first_page, page)) text += std::string(prompt) + "\n";
    text += lines[i] + "\n";
  }
  return text;
}

TEST(HostileOutput, PausesEndAtOnceWhenStandardInputIsClosedOrAtItsEnd) {
  // 2 banner lines, separator, heading, 95 files, totals: 100 lines, so pages
  // of 24 lines on a terminal of 25 rows pause four times.
  TempDir dir;
  make_guides(dir, 95);
  const std::vector<std::string> lines = plain_listing(dir);
  ASSERT_EQ(lines.size(), 100u);
  for (const char* redirect : {"<&-", "</dev/null"}) {
    SCOPED_TRACE(redirect);
    PtySession session(
        {"/bin/sh", "-c", std::string("exec \"$0\" /P ") + redirect, TOMESCAN_BINARY},
        {.cwd = dir.path(), .timeout_ms = time_limit_ms});
    const RunResult result = session.finish(time_limit_ms);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(without_carriage_returns(result.out), paged(lines, 24));
  }
}

// Waits until the program has put the terminal in the mode of its pause
// (line editing and echo off, the signal keys on), so that keys typed now
// meet it.
bool wait_for_pause_mode(const PtySession& session) {
  for (int tries = 0; tries < 1000; ++tries) {
    termios settings{};
    if (tcgetattr(session.master(), &settings) == 0 &&
        (settings.c_lflag & (ICANON | ECHO | ISIG)) == ISIG) {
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

// The terminal's settings now, compared with those of a fresh terminal.
void expect_terminal_given_back(const PtySession& session, const termios& fresh) {
  termios now{};
  ASSERT_EQ(tcgetattr(session.master(), &now), 0);
  expect_same_settings(now, fresh);
}

TEST(HostileOutput, SignalDuringAPauseGivesTheTerminalBackAndStillEndsTheRun) {
  // Those that would write a core file write none.
  const rlimit no_core{0, 0};
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
  TempDir dir;
  make_guides(dir, 10);
  const termios fresh = fresh_terminal_settings();
  // Every signal whose default action ends the process; SIGSEGV, SIGBUS,
  // SIGFPE and SIGILL as another process sends them.
  const std::vector<int> signals = {
      SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1,  SIGUSR2,      SIGALRM,  SIGPIPE, SIGXCPU,
      SIGXFSZ, SIGVTALRM, SIGPROF, SIGABRT, SIGSYS,   SIGTRAP,      SIGPWR,   SIGIO,   SIGSTKFLT,
      SIGSEGV, SIGBUS,    SIGFPE,  SIGILL,  SIGRTMIN, SIGRTMIN + 7, SIGRTMAX,
  };
  for (const int signal_number : signals) {
    SCOPED_TRACE(std::to_string(signal_number) + " " + strsignal(signal_number));
    if (!test_support::emulator.empty() && signal_number > SIGRTMAX - 2) {
      std::printf("signal %d not sent: %.*s keeps the last two real-time signals for itself\n",
                  signal_number, static_cast<int>(test_support::emulator.size()),
                  test_support::emulator.data());
      continue;
    }
    PtySession session({TOMESCAN_BINARY, "/P"},
                       {.cwd = dir.path(), .rows = 5, .timeout_ms = time_limit_ms});
    ASSERT_TRUE(session.wait_for(prompt));
    ASSERT_TRUE(wait_for_pause_mode(session));
    ASSERT_EQ(kill(session.pid(), signal_number), 0);
    const RunResult result = session.finish(time_limit_ms);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, signal_number);
    expect_terminal_given_back(session, fresh);
  }
}

// Waits until the program pauses with the terminal raw (true) or `text`
// appears in the output (false).
bool wait_for_pause_mode_or(PtySession& session, const std::string& text) {
  for (int tries = 0; tries < 1000; ++tries) {
    termios settings{};
    if (tcgetattr(session.master(), &settings) == 0 &&
        (settings.c_lflag & (ICANON | ECHO | ISIG)) == ISIG) {
      return true;
    }
    if (session.wait_for(text, 10)) return false;
  }
  return false;
}

TEST(HostileOutput, PipeClosedDownstreamOfAPagedListingLeavesTheTerminalAlone) {
  // "tomescan /P | head -3" from a shell that leaves the terminal as the
  // program left it: into a pipe /P never pauses, so the program meets the
  // closed pipe without touching the terminal. 4,000 guides: more than the
  // pipe and the program's buffer hold, so the writes meet the closed pipe.
  TempDir dir;
  make_guides(dir, 4000);
  const termios fresh = fresh_terminal_settings();
  const std::string script =
      "{ \"$0\" /P; echo \"status=$?\" >&2; } | { head -n 3; exec <&-; echo reader-gone; }";
  PtySession session({"/bin/sh", "-c", script, TOMESCAN_BINARY},
                     {.cwd = dir.path(), .timeout_ms = time_limit_ms});
  EXPECT_FALSE(wait_for_pause_mode_or(session, "status="));
  const RunResult result = session.finish(time_limit_ms);
  ASSERT_FALSE(result.timed_out);
  // Ended by SIGPIPE, as any filter is.
  EXPECT_NE(result.out.find("status=141"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find(prompt), std::string::npos);
  expect_terminal_given_back(session, fresh);
}

// A listing of 10 lines, shown on 5 rows: pauses before lines 5 and 9.
class HostilePause : public ::testing::Test {
 protected:
  void SetUp() override {
    make_guides(dir, 5);
    lines = plain_listing(dir);
    ASSERT_EQ(lines.size(), 10u);
  }

  TempDir dir;
  std::vector<std::string> lines;
  const termios fresh = fresh_terminal_settings();
};

TEST_F(HostilePause, StoppedAndContinued) {
  // A shell with job control runs the listing as its foreground job, says
  // when it stopped, and brings it back with fg once a line is typed.
  const std::string script =
      "set -m; \"$0\" /P; echo \"stopped=$?\"; read line; fg >/dev/null; echo \"status=$?\"";
  struct Case {
    const char* how;
    int signal_number;
    bool typed;  // Ctrl-Z typed at the pause, else the signal sent to the job
  };
  const Case cases[] = {
      {"Ctrl-Z typed", SIGTSTP, true},
      {"SIGTSTP sent", SIGTSTP, false},
      {"SIGTTIN sent", SIGTTIN, false},
      {"SIGTTOU sent", SIGTTOU, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const int signal_number = c.signal_number;
    PtySession session({"/bin/sh", "-c", script, TOMESCAN_BINARY},
                       {.cwd = dir.path(), .rows = 5, .timeout_ms = time_limit_ms});
    ASSERT_TRUE(session.wait_for(lines[3] + "\r\n" + prompt));
    ASSERT_TRUE(wait_for_pause_mode(session));
    const pid_t job = tcgetpgrp(session.master());
    ASSERT_GT(job, 0);
    if (c.typed) {
      session.type("\x1A");
    } else {
      ASSERT_EQ(kill(-job, signal_number), 0);
    }
    ASSERT_TRUE(session.wait_for("stopped=" + std::to_string(128 + signal_number)));
    // Stopped, the terminal is the user's.
    expect_terminal_given_back(session, fresh);
    session.type("\n");
    // In the foreground again, the same pause goes on with the terminal raw:
    // one key ends it, the next pause waits for its own.
    ASSERT_TRUE(wait_for_pause_mode(session));
    session.type("a");
    ASSERT_TRUE(session.wait_for(lines[7] + "\r\n" + prompt));
    ASSERT_TRUE(wait_for_pause_mode(session));
    session.type("b");
    const RunResult result = session.finish(time_limit_ms);
    ASSERT_FALSE(result.timed_out);
    const std::string out = without_carriage_returns(result.out);
    // The shell's lines, the echo of the line typed for it, then the line end
    // that ends the pause.
    const std::vector<std::string> first_page(lines.begin(), lines.begin() + 4);
    const std::vector<std::string> after_it(lines.begin() + 4, lines.end());
    EXPECT_EQ(out, paged(first_page, 4) + prompt +
                       "stopped=" + std::to_string(128 + signal_number) + "\n\n\n" +
                       paged(after_it, 4) + "status=0\n");
    expect_terminal_given_back(session, fresh);
  }
}

TEST_F(HostilePause, CtrlCAndCtrlBackslashEndTheRunByTheirSignals) {
  // Ctrl-\ would write a core file.
  const rlimit no_core{0, 0};
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
  struct Case {
    const char* key;
    int signal_number;
  };
  for (const Case c : {Case{"\x03", SIGINT}, Case{"\x1C", SIGQUIT}}) {
    SCOPED_TRACE(strsignal(c.signal_number));
    PtySession session({TOMESCAN_BINARY, "/P"},
                       {.cwd = dir.path(), .rows = 5, .timeout_ms = time_limit_ms});
    ASSERT_TRUE(session.wait_for(lines[3] + "\r\n" + prompt));
    ASSERT_TRUE(wait_for_pause_mode(session));
    session.type(c.key);
    const RunResult result = session.finish(time_limit_ms);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, c.signal_number);
    EXPECT_EQ(result.out.find(lines[4]), std::string::npos) << "the listing went on";
    expect_terminal_given_back(session, fresh);
  }
}

// What the terminal still holds for whoever reads it next, as the shell
// would read it: a line end typed now comes back after it.
std::string left_in_input(PtySession& session, int slave) {
  session.type("\n");
  std::string left;
  pollfd ready{slave, POLLIN, 0};
  while (left.find('\n') == std::string::npos && poll(&ready, 1, 5000) > 0) {
    char buffer[64];
    const ssize_t got = read(slave, buffer, sizeof buffer);
    if (got <= 0) break;
    left.append(buffer, static_cast<std::size_t>(got));
  }
  return left;
}

TEST_F(HostilePause, OneKeystrokeOfSeveralBytesEndsOnePause) {
  struct Case {
    const char* name;
    std::string key;
    std::string rest;  // sent a moment later, as over a slow link
  };
  const Case cases[] = {
      {"an arrow", "\x1B[A", ""},
      {"Page Down", "\x1B[6~", ""},
      {"Shift-F5", "\x1B[15;2~", ""},
      {"F1 in keypad mode", "\x1BOP", ""},
      {"F1 on the Linux console", "\x1B[[A", ""},
      {"Alt-x", "\x1Bx", ""},
      {"Alt with an arrow", "\x1B\x1B[D", ""},
      {"Escape alone", "\x1B", ""},
      {"a UTF-8 character of two bytes", "\xC3\xA9", ""},
      {"a UTF-8 character of four bytes", "\xF0\x9F\x98\x80", ""},
      {"an arrow split on the way", "\x1B", "[B"},
      {"a character split on the way", "\xE2\x82", "\xAC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession session({TOMESCAN_BINARY, "/P"},
                       {.cwd = dir.path(), .rows = 5, .timeout_ms = time_limit_ms});
    // Held open here, so that what the run leaves in the input can be read.
    const int slave = open(ptsname(session.master()), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    for (const std::size_t end : {4u, 8u}) {
      SCOPED_TRACE("pause before line " + std::to_string(end + 1));
      ASSERT_TRUE(session.wait_for(lines[end - 1] + "\r\n" + prompt));
      ASSERT_TRUE(wait_for_pause_mode(session));
      // Nothing of the key before ends this pause.
      EXPECT_FALSE(session.wait_for(lines[end], 300));
      session.type(c.key);
      if (!c.rest.empty()) {
        usleep(20000);
        session.type(c.rest);
      }
    }
    const RunResult result = session.finish(time_limit_ms);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(without_carriage_returns(result.out), paged(lines, 4));
    expect_terminal_given_back(session, fresh);
    EXPECT_EQ(left_in_input(session, slave), "\n");
    close(slave);
  }
}

TEST_F(HostilePause, WaitsForAKeyOnATerminalLeftNonBlocking) {
  PtySession session(
      {TOMESCAN_BINARY, "/P"},
      {.cwd = dir.path(), .rows = 5, .timeout_ms = time_limit_ms, .nonblocking = true});
  for (const std::size_t end : {4u, 8u}) {
    SCOPED_TRACE("pause before line " + std::to_string(end + 1));
    ASSERT_TRUE(session.wait_for(lines[end - 1] + "\r\n" + prompt));
    ASSERT_TRUE(wait_for_pause_mode(session));
    // Without a key the pause goes on.
    EXPECT_FALSE(session.wait_for(lines[end], 500));
    session.type(" ");
  }
  const RunResult result = session.finish(time_limit_ms);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(without_carriage_returns(result.out), paged(lines, 4));
  expect_terminal_given_back(session, fresh);
}

TEST(HostileOutput, NoPauseOnceWritingStandardOutputFailed) {
  // 25 lines on 5 rows would pause six times; no key is typed.
  TempDir dir;
  make_guides(dir, 20);
  const termios fresh = fresh_terminal_settings();
  for (const char* redirect : {">/dev/full", ">&-"}) {
    SCOPED_TRACE(redirect);
    PtySession session(
        {"/bin/sh", "-c", std::string("exec \"$0\" /P ") + redirect, TOMESCAN_BINARY},
        {.cwd = dir.path(), .rows = 5, .timeout_ms = time_limit_ms});
    const RunResult result = session.finish(time_limit_ms);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 1);
    // Standard error, the terminal, has the message and nothing else.
    EXPECT_EQ(result.out.find("tomescan: error writing standard output: "), 0u) << result.out;
    EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << result.out;
    expect_terminal_given_back(session, fresh);
  }
}

TEST(HostileOutput, TerminalsOfOneTwoAndTwoHundredRows) {
  struct Case {
    int rows;
    int guides;              // 5 lines more with the banner, heading and totals
    std::size_t first_page;  // the lines before the first prompt
    std::size_t page;
  };
  const Case cases[] = {
      // Fewer than 2 rows count as 25.
      {1, 245, 24, 24},
      // A page of 1 line: the two banner lines pass it, so the first pause
      // comes right after them.
      {2, 3, 2, 1},
      {200, 245, 199, 199},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows");
    TempDir dir;
    make_guides(dir, c.guides);
    const std::vector<std::string> lines = plain_listing(dir);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.guides) + 5);
    PtySession session({TOMESCAN_BINARY, "/P"},
                       {.cwd = dir.path(), .rows = c.rows, .timeout_ms = time_limit_ms});
    for (std::size_t end = c.first_page; end < lines.size(); end += c.page) {
      // Everything up to this page's prompt, which stands right after the
      // page's last line.
      const std::vector<std::string> before(lines.begin(),
                                            lines.begin() + static_cast<std::ptrdiff_t>(end));
      ASSERT_TRUE(session.wait_for(on_terminal(paged(before, c.page, c.first_page)) + prompt))
          << "pause before line " << end + 1;
      ASSERT_TRUE(wait_for_pause_mode(session));
      session.type(" ");
    }
    const RunResult result = session.finish(time_limit_ms);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(without_carriage_returns(result.out), paged(lines, c.page, c.first_page));
  }
}

}  // namespace
