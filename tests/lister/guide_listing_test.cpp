// The listing over the fake host, where a fault can be put exactly where a
// case needs it: a short read, a failed entry's facts, a directory read
// that fails partway, a standard output that is gone. What the real
// programs show of the same cases is tested in tests/e2e/.

#include "lister/guide_listing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_host.h"
#include "lister/command_line.h"
#include "lister/paged_output.h"
#include "platform/console.h"
#include "platform/core/console_state.h"
#include "platform/dos_services.h"
#include "search/spec_search.h"
#include "support/dos_paths.h"
#include "support/fake_tree.h"
#include "support/guide_fixture.h"
#include "support/text_count.h"

namespace {

namespace fake = platform::fake;
using test_support::count_of;
using test_support::dos;
using test_support::FakeTree;
using test_support::guide_bytes;

// Guides G000.NG, G001.NG ... titled "Guide 0", "Guide 1" ...
void make_guides(const FakeTree& dir, int count) {
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "g%03d.ng", i);
    const std::string title = "Guide " + std::to_string(i);
    dir.write_file(name, guide_bytes({.title = title}));
  }
}

std::string spec(const FakeTree& dir, const char* pattern) {
  return dos(dir.path()) + "\\" + pattern;
}

// The listing of the spec texts, as the console wrote it since the tree was made.
std::string listing(const std::vector<std::string>& texts) {
  std::vector<const char*> arguments;
  for (const std::string& text : texts) arguments.push_back(text.c_str());
  lister::list_guides({arguments, arguments.size()});
  platform::flush_output();
  return fake::output();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// Each case starts on a console that has written nothing, with no options.
class Listing : public ::testing::Test {
 protected:
  void SetUp() override { fresh_console(); }
  void TearDown() override {
    platform::set_read_ahead(true);
    fresh_console();
  }
  static void fresh_console() {
    platform::forget_console();
    lister::options = {};
    lister::line_count = 0;
  }
};

// A server may answer each read with fewer bytes than the file holds; the
// header is read on until it is whole, with the read-ahead's fetches too
// (70 guides start it).
TEST_F(Listing, AHeaderAnsweredInShortReadsIsReadWhole) {
  for (const int guides : {3, 70}) {
    for (const bool ahead : {false, true}) {
      SCOPED_TRACE(std::to_string(guides) + (ahead ? " guides, read-ahead" : " guides"));
      const FakeTree dir;
      make_guides(dir, guides);
      platform::set_read_ahead(ahead);
      fresh_console();
      fake::limit_reads(50);
      const std::string out = listing({spec(dir, "*.NG")});
      EXPECT_EQ(count_of(out, "Error reading header"), 0U);
      EXPECT_EQ(count_of(out, " Guide "), static_cast<std::size_t>(guides));
      EXPECT_NE(out.find(" in " + std::to_string(guides) + " NG file(s)"), std::string::npos);
    }
  }
}

// Totals never wrap: guides of the largest size a host reports sum in full,
// past 64 bits, with the size column as wide as the size.
TEST_F(Listing, TotalsHoldAnySumOfSizes) {
  constexpr std::uint64_t largest = 9'223'372'036'854'775'807;  // 2^63 - 1
  struct Case {
    int large_guides;
    const char* totals;
  };
  const Case cases[] = {
      {1, "  9,223,372,036,854,776,207 bytes in 2 NG file(s)"},
      {3, "  27,670,116,110,564,327,821 bytes in 4 NG file(s)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.large_guides);
    const FakeTree dir;
    dir.write_file("small.ng", guide_bytes({.title = "Small", .body_size = 22}));
    for (int i = 0; i < c.large_guides; ++i) {
      const std::string name = "large" + std::to_string(i) + ".ng";
      dir.write_file(name, guide_bytes({.title = "Large"}));
      fake::set_size(dir / name, largest);
    }
    fresh_console();
    const std::string out = listing({spec(dir, "*.NG")});
    EXPECT_NE(out.find("LARGE0.NG    9223372036854775807 "), std::string::npos) << out;
    EXPECT_NE(out.find(std::string(c.totals) + "\n"), std::string::npos) << out;
  }
}

// Once writing standard output has failed, the listing ends: no further
// guide is opened, nor fetched ahead past what the workers already hold, and
// the next spec is never searched. On a terminal each line is a write: the
// banner's place is taken by the separator (write 1), the heading (2), G000's
// line (3) and G001's (4, which fails). The read-ahead may start its window
// again where the search stands when a fetch is slow (a loaded machine, a
// sanitizer), so its bound is on where the opens fall, not on their count.
TEST_F(Listing, NoGuideIsOpenedOnceTheOutputIsGone) {
  struct Case {
    bool ahead;
    int first_unopened;  // no guide of FIRST from this one on is opened
  };
  // Sequentially a guide is opened for its size and its header; with the
  // read-ahead, at most its window and a fetch per worker past the search.
  const Case cases[] = {{false, 2}, {true, 2 + 128 + 16}};
  const auto name_of = [](const char* directory, int i) {
    char name[32];
    std::snprintf(name, sizeof name, "%s/g%03d.ng", directory, i);
    return std::string(name);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ahead ? "read-ahead" : "sequential");
    const FakeTree dir;
    for (int i = 0; i < 600; ++i) dir.write_file(name_of("first", i), guide_bytes({.title = "G"}));
    for (int i = 0; i < 20; ++i) dir.write_file(name_of("next", i), guide_bytes({.title = "G"}));
    platform::set_read_ahead(c.ahead);
    fresh_console();
    fake::set_console({.terminal = true, .utf8 = true, .rows = 25, .failing_write = 4});
    const std::string out = listing({spec(dir, "FIRST\\*.NG"), spec(dir, "NEXT\\*.NG")});
    EXPECT_TRUE(platform::output_failed());
    EXPECT_EQ(lines_of(out).size(), 3U) << out;
    std::uint32_t opened_past = 0;
    for (int i = c.first_unopened; i < 600; ++i)
      opened_past += fake::opens_of(dir / name_of("first", i));
    EXPECT_EQ(opened_past, 0U);
    std::uint32_t opened_next = 0;
    for (int i = 0; i < 20; ++i) opened_next += fake::opens_of(dir / name_of("next", i));
    EXPECT_EQ(opened_next, 0U);
    if (!c.ahead) {
      EXPECT_LE(fake::calls(fake::Call::open_file), 4U);
    }
    // The search stopped at the guide whose line failed: a further find
    // would have begun a new read-ahead window (whose opens the counts above
    // see only when the workers are quick enough).
    EXPECT_STREQ(search::find_state.entry.name, "G001.NG");
  }
}

// A found entry whose facts the host cannot give (EIO from a server) is
// listed, not dropped: "Error opening NG.", the size the search found (none),
// not counted. One that has gone between the directory read and its facts
// is not listed. The read-ahead's workers decide the same way.
TEST_F(Listing, AnEntryWhoseFactsFailIsListedAsNotOpened) {
  struct Case {
    const char* name;
    fake::Call call;
    std::uint32_t nth;
    int guides;
    platform::DosError error;
    bool listed;
  };
  const Case cases[] = {
      {"EIO", fake::Call::entry_info, 2, 3, platform::DosError::read_fault, true},
      {"access denied", fake::Call::entry_info, 2, 3, platform::DosError::access_denied, true},
      {"gone", fake::Call::entry_info, 2, 3, platform::DosError::file_not_found, false},
      // Some guide's fetch, past the lookups of the directory's own path.
      {"EIO, fetched ahead", fake::Call::path_info, 10, 70, platform::DosError::read_fault, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FakeTree dir;
    make_guides(dir, c.guides);
    fresh_console();
    fake::inject({c.call, c.nth, c.error});
    const std::string out = listing({spec(dir, "*.NG")});
    const std::vector<std::string> lines = lines_of(out);
    const int good = c.guides - 1;
    EXPECT_NE(out.find(" in " + std::to_string(good) + " NG file(s)"), std::string::npos) << out;
    EXPECT_EQ(count_of(out, " Guide "), static_cast<std::size_t>(good)) << out;
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(c.guides + (c.listed ? 3 : 2))) << out;
    if (c.listed) {
      // Its stamp is DOS's first moment, whose time the listing leaves blank.
      EXPECT_EQ(count_of(out, "        0  1-01-80        Error opening NG.\n"), 1U) << out;
    }
  }
}

// A directory read that fails partway (EIO after five entries): the five are
// listed, and the search ends with the failure, not with "no more files":
// one line on standard error names the argument and the host's reason.
// Memory that runs out there is given back and the directory read again,
// whole.
TEST_F(Listing, ADirectoryReadThatFailsPartwayListsWhatWasRead) {
  struct Case {
    const char* name;
    platform::DosError error;
    int listed;
    std::uint16_t search_error;
  };
  const Case cases[] = {
      {"EIO", platform::DosError::read_fault, 5, 30},
      {"out of memory, once", platform::DosError::insufficient_memory, 10, 0},
  };
  // The reads of the directories above the guides' come first: counted on a
  // listing without a fault, then the sixth of the guides' directory fails.
  std::uint32_t reads_above = 0;
  {
    const FakeTree dir;
    make_guides(dir, 10);
    listing({spec(dir, "*.NG")});
    reads_above = fake::calls(fake::Call::next_entry) - 11;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FakeTree dir;
    make_guides(dir, 10);
    fresh_console();
    fake::inject({fake::Call::next_entry, reads_above + 6, c.error});
    const std::string out = listing({spec(dir, "*.NG")});
    EXPECT_EQ(count_of(out, " Guide "), static_cast<std::size_t>(c.listed)) << out;
    EXPECT_NE(out.find(" in " + std::to_string(c.listed) + " NG file(s)"), std::string::npos);
    EXPECT_EQ(search::last_dos_error.code, c.search_error);
    const std::string said = c.search_error == 0
                                 ? ""
                                 : "tomescan: " + spec(dir, "*.NG") + ": fake error " +
                                       std::to_string(c.search_error) + "\n";
    EXPECT_EQ(fake::error_output(), said);
  }
}

// The lines written before the first prompt.
std::size_t lines_before_prompt(const std::string& out) {
  const std::size_t prompt = out.find("Press a key to continue...");
  return prompt == std::string::npos ? lines_of(out).size()
                                     : lines_of(out.substr(0, prompt)).size();
}

// With /P the page counts the rows the lines take at the terminal's width:
// on 10 rows (a page of 9) of 40 columns, the separator and the heading take
// a row each and every guide's line of 57 characters two, so three guides
// fill 8 rows and the fourth would pass the page: the prompt comes first.
// Where the width is not known a line is one row; a line of exactly the
// width is one row.
TEST_F(Listing, PausesCountTheRowsALineTakes) {
  struct Case {
    const char* name;
    int columns;
    std::size_t title_length;
    std::size_t lines;
  };
  const Case cases[] = {
      {"lines of two rows", 40, 20, 5},
      {"width not known", 0, 20, 9},
      {"lines of exactly the width", 57, 20, 9},
      {"lines one past the width", 56, 20, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FakeTree dir;
    for (int i = 0; i < 12; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "g%03d.ng", i);
      dir.write_file(name, guide_bytes({.title = std::string(c.title_length, 'T')}));
    }
    fresh_console();
    fake::set_console({.terminal = true, .utf8 = true, .rows = 10, .columns = c.columns});
    fake::type_keys("abcdefgh");
    lister::options.pause = true;
    const std::string out = listing({spec(dir, "*.NG")});
    EXPECT_EQ(lines_before_prompt(out), c.lines) << out;
  }
}

// A terminal that takes a new size (SIGWINCH) gives the pages its new size.
TEST_F(Listing, APageFollowsTheTerminalsNewSize) {
  const FakeTree dir;
  make_guides(dir, 30);
  fake::set_console({.terminal = true, .utf8 = true, .rows = 10, .columns = 80});
  EXPECT_EQ(platform::screen_last_row(), 9);
  fake::resize_terminal(20, 80);
  fake::type_keys("abc");
  lister::options.pause = true;
  const std::string out = listing({spec(dir, "*.NG")});
  EXPECT_EQ(lines_before_prompt(out), 19U) << out;
}

}  // namespace
