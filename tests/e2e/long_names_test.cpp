// /L end to end: each file's line shows the host's own name of the file, in
// the output's encoding, in the DOS name's column.

#include <string>
#include <vector>

#include "e2e/listing_text.h"
#include "gtest/gtest.h"
#include "support/guide_fixture.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

using test_support::guide_bytes;
using test_support::run_tomescan;
using test_support::RunResult;
using test_support::TempDir;

// The line of a guide titled "Guide" whose name column shows `shown`,
// padded with `blanks` to where the size column starts (one blank at least).
std::string line_showing(const std::string& shown, std::size_t blanks, std::size_t size) {
  return shown + std::string(blanks, ' ') + e2e::file_line("", size, "Guide").substr(12);
}

TEST(LongNames, EachLineShowsTheHostsNameInTheOutputsEncoding) {
  struct Case {
    const char* what;
    std::string host_name;
    const char* locale;
    std::string shown;
    std::size_t columns;  // what the name fills on the screen
  };
  const Case cases[] = {
      {"blanks, longer than 12", "Clipper 5.2 Anomalies.ng", "C", "Clipper 5.2 Anomalies.ng", 24},
      {"mixed case, exactly 12", "MixedCase.Ng", "C", "MixedCase.Ng", 12},
      {"short, padded as a DOS name", "help.ng", "C", "help.ng", 7},
      {"UTF-8 counted by characters", "Caf\xC3\xA9.ng", "C.UTF-8", "Caf\xC3\xA9.ng", 7},
      {"UTF-8, longer than 12 in characters", "Caf\xC3\xA9 Guide 1.ng", "C.UTF-8",
       "Caf\xC3\xA9 Guide 1.ng", 15},
      {"wide characters", "\xE6\x97\xA5\xE6\x9C\xAC.ng", "C.UTF-8", "\xE6\x97\xA5\xE6\x9C\xAC.ng",
       5},
      {"UTF-8 bytes in the C locale, counted as bytes", "Caf\xC3\xA9.ng", "C", "Caf\xC3\xA9.ng", 8},
      {"Latin-1 in the C locale, its bytes", "lat\xE9n.ng", "C", "lat\xE9n.ng", 8},
      {"not UTF-8 in a UTF-8 locale", "lat\xE9n.ng", "C.UTF-8", "lat?n.ng", 8},
      {"control bytes and a tab", "a\tb\x1B[2J\x7F.ng", "C", "a?b?[2J?.ng", 11},
      {"controls in a UTF-8 locale, C1 too",
       "a\x1B\xC2\x9B"
       "b.ng",
       "C.UTF-8", "a??b.ng", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string bytes = guide_bytes({.title = "Guide"});
    e2e::put_file(dir, "g/" + c.host_name, bytes);
    const RunResult result =
        run_tomescan({"/L", "g"}, {.cwd = dir.path(), .env = {std::string("LC_ALL=") + c.locale}});
    const std::string line =
        line_showing(c.shown, c.columns < 12 ? 12 - c.columns : 0, bytes.size());
    EXPECT_EQ(result.out, e2e::banner + e2e::spec_block("g\\*.NG;g\\*.EH", line,
                                                        std::to_string(bytes.size()), 1));
    EXPECT_EQ(result.exit_status, 0);
  }
}

TEST(LongNames, OrderTotalsAndCreditsStayTheListings) {
  // /L changes the name column alone: the files come in DOS name order, and
  // /C and the totals are as without it.
  TempDir dir;
  const std::string a = guide_bytes({.title = "Alpha", .credits = {"  By A"}});
  const std::string b = guide_bytes({.title = "Beta"});
  e2e::put_file(dir, "zeta guide.ng", a);  // ZETAGU~1.NG
  e2e::put_file(dir, "BETA.NG", b);
  e2e::put_file(dir, "notes.ng", "MZ");
  const RunResult plain = run_tomescan({"/C"}, {.cwd = dir.path()});
  const RunResult named = run_tomescan({"/C", "/l"}, {.cwd = dir.path()});
  std::string expected = plain.out;
  expected.replace(expected.find("ZETAGU~1.NG "), 13, "zeta guide.ng ");
  expected.replace(expected.find("NOTES.NG    "), 12, "notes.ng    ");
  EXPECT_EQ(named.out, expected);
  EXPECT_NE(plain.out.find("BETA.NG "), std::string::npos);
}

TEST(LongNames, APageCountsTheRowsALongNameTakes) {
  // A terminal of 6 rows: pages of 5. The banner, the empty line and the
  // heading take 4 rows; a line with a name of 100 characters takes 2 of 80
  // columns, so the pause comes before it, where a DOS name's line would
  // still fit.
  TempDir dir;
  const std::string name = std::string(97, 'g') + ".ng";
  e2e::put_file(dir, "g/" + name, guide_bytes({.title = "Guide"}));
  test_support::PtySession session({TOMESCAN_BINARY, "/P", "/L", "g"},
                                   {.cwd = dir.path(), .rows = 6, .columns = 80});
  ASSERT_TRUE(session.wait_for("Press a key to continue..."));
  EXPECT_EQ(session.output().find(name), std::string::npos) << session.output();
  session.type("x");
  const RunResult result = session.finish();
  EXPECT_NE(result.out.find(name + "     442 "), std::string::npos) << result.out;
  EXPECT_EQ(result.exit_status, 0);
}

}  // namespace
