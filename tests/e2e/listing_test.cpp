// The listing end to end: file lines, error texts, credit lines and totals.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
using test_support::guide_bytes;
using test_support::run_tomescan;
using test_support::RunResult;
using test_support::TempDir;

const std::string default_spec = "*.NG;*.EH";
// Printed in the title column of a file's line when the signature is accepted but the file ends
// before a full header could be read.
constexpr char read_error[] = "Error reading header from Norton Guide.";
// Takes precedence over the read error: a short file whose first two bytes are no known signature
// gets this text.
constexpr char not_guide[] = "Not a norton guide.";

// 2 + 510 = 512 bytes, longer than a header, so a listing that rejects it must do so by the
// signature and not by the length.
std::string exe_bytes() {
  std::string bytes = "MZ";
  bytes.append(510, '\x90');
  return bytes;
}

// Meant for shortening; a `size` above the current length would pad with zero bytes instead.
std::string cut(std::string bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// Runs the program with `dir` as its working directory, so file names print without a path. With
// `args` left out, the program falls back on its default spec.
RunResult run_in(const TempDir& dir, const std::vector<std::string>& args = {}) {
  return run_tomescan(args, {.cwd = dir.path()});
}

// Finding nothing is no failure: the block still ends with a totals line of zero bytes and zero
// files, and the status is 0.
TEST(Listing, EmptyDirectory) {
  TempDir dir;
  const RunResult result = run_in(dir);
  EXPECT_EQ(result.out, banner + e2e::nothing_found(default_spec));
  EXPECT_EQ(result.exit_status, 0);
}

TEST(Listing, OneFileEach) {
  struct Case {
    const char* what;
    std::string host_name;
    std::string bytes;
    std::string title_column;
    // False means the file still gets its line, with its real size, but adds nothing to the
    // totals.
    bool good;
    std::string spec = default_spec;
    // Empty means the host name in upper case, which is enough for short names.
    std::string dos_name = "";
  };
  const std::string forty = "Forty characters of title, no zero byte!";
  // Guards the fixture: with any other length the title would no longer fill its field, and the
  // two cases using it would prove nothing.
  ASSERT_EQ(forty.size(), 40u);
  std::string control_bytes = guide_bytes({.title = "Control Bytes", .credits = {"\r\x1A"}});
  // Overwrites the six bytes after the two-byte signature with as many others, so the size and the
  // title's place stay unchanged. A header read in text mode could drop 0x0D or stop at 0x1A.
  control_bytes.replace(2, 6, "\x0D\x1A\x0D\x1A\x0D\x1A");
  const Case cases[] = {
      {"an NG guide", "help.ng", guide_bytes({.title = "Sample Guide"}), "Sample Guide", true},
      {"an EH guide", "tips.eh", guide_bytes({.signature = "EH", .title = "Tips"}), "Tips", true},
      {"exactly a header", "exact.ng", guide_bytes({.title = "Exact", .body_size = 1}), "Exact",
       true},
      {"an executable", "prog.ng", exe_bytes(), not_guide, false},
      {"one byte short", "short.ng", cut(guide_bytes({.title = "Short"}), 378), read_error, false},
      {"short, no signature", "other.ng", std::string(100, 'x'), not_guide, false},
      {"empty, first", "empty.ng", "", not_guide, false},
      {"lower-case signature", "lower.ng", guide_bytes({.signature = "ng", .title = "x"}),
       not_guide, false},
      {"0x0D and 0x1A in the header", "control.ng", control_bytes, "Control Bytes", true},
      {"a title of 40 followed by a credit line", "forty.ng",
       guide_bytes({.title = forty, .credits = {"Credit at once"}}), forty, true},
      {"a 12-character name", "abcdefgh.gde", guide_bytes({.title = forty}), forty, true, "*.GDE",
       "ABCDEFGH.GDE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has its own directory and its own run, so no header left by an earlier file can
    // affect it. The case of the empty file depends on this.
    TempDir dir;
    e2e::put_file(dir, c.host_name, c.bytes);
    std::string dos_name = c.dos_name;
    if (dos_name.empty()) {
      for (const char ch : c.host_name) {
        dos_name += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
      }
    }
    const std::string line = file_line(dos_name, c.bytes.size(), c.title_column);
    const std::string size = std::to_string(c.bytes.size());
    const RunResult result = run_in(dir, {c.spec});
    // The size column and the total differ for a rejected file: the 512-byte executable shows 512
    // on its line, while the totals line says 0 bytes in 0 files.
    EXPECT_EQ(result.out, banner + spec_block(c.spec, line, c.good ? size : "0", c.good ? 1 : 0));
    EXPECT_EQ(result.exit_status, 0);
  }
}

// A short read replaces only the bytes it delivers, and the signature is checked before the
// length. After a.ng the record starts with "NG": the empty b.ng leaves that and gets the read
// error, "E" turns it into "EG", which is no guide, and "EH" is accepted again but too short. The
// result depends on the files being listed in name order.
TEST(Listing, HeaderRecordIsKeptFromFileToFile) {
  TempDir dir;
  e2e::put_file(dir, "a.ng", guide_bytes({.title = "First"}));
  e2e::put_file(dir, "b.ng", "");   // still sees "NG" from a.ng
  e2e::put_file(dir, "c.ng", "E");  // sees "EG"
  e2e::put_file(dir, "d.ng", "EH");
  const RunResult result = run_in(dir);
  EXPECT_EQ(
      result.out,
      banner + spec_block(default_spec,
                          file_line("A.NG", 442, "First") + file_line("B.NG", 0, read_error) +
                              file_line("C.NG", 1, not_guide) + file_line("D.NG", 2, read_error),
                          "442", 1));
}

// Guides copied from a CD or an archive are read-only: they are listed,
// found by a directory argument and by name; hidden ones are not.
TEST(Listing, ReadOnlyGuidesAreListedAndHiddenOnesPassedOver) {
  TempDir dir;
  e2e::put_file(dir, "cd/good.ng", guide_bytes({.title = "Good"}));
  e2e::put_file(dir, "cd/locked.ng", guide_bytes({.title = "Read-only", .credits = {"Credit"}}));
  // The mode changes only after the file is written and stamped, since writing needs the write
  // permission.
  ASSERT_EQ(chmod((dir / "cd/locked.ng").c_str(), 0444), 0);
  e2e::put_file(dir, "cd/.hidden.ng", guide_bytes({.title = "Hidden"}));
  const RunResult result = run_in(dir, {"/C", "cd", "cd/locked.ng"});
  // With /C a guide's line is followed by its credits and one empty line. A guide without credits,
  // such as good.ng, gets the empty line alone.
  const std::string locked = file_line("LOCKED.NG", 442, "Read-only") + "Credit\n\n";
  // A directory argument becomes a pair of patterns in the heading, while a file argument is shown
  // as typed. Each argument has its own block and totals, so locked.ng counts in both: 442 + 442 =
  // 884, then 442.
  EXPECT_EQ(result.out,
            banner +
                spec_block("cd\\*.NG;cd\\*.EH", file_line("GOOD.NG", 442, "Good") + "\n" + locked,
                           "884", 2) +
                spec_block("cd/locked.ng", locked, "442", 1));
  EXPECT_EQ(result.exit_status, 0);
}

TEST(Listing, FileThatCannotBeOpened) {
  TempDir dir;
  e2e::put_file(dir, "a.ng", guide_bytes({.title = "Open", .credits = {"credit"}}));
  e2e::put_file(dir, "b.ng", guide_bytes({.title = "Closed", .credits = {"hidden credit"}}));
  // Write permission only: no read-only attribute hides it from the search.
  ASSERT_EQ(chmod((dir / "b.ng").c_str(), 0200), 0);
  std::vector<std::string> argv = test_support::unprivileged_tomescan();
  // An empty command means that root's privileges cannot be dropped, and root would open the file
  // whatever its mode.
  if (argv.empty()) {
    GTEST_SKIP() << "running as root without setpriv: the permission cannot be refused";
  }
  // Root is left out of this check because `access` would succeed for it, although the program
  // itself runs without privileges.
  if (!test_support::running_as_root() && access((dir / "b.ng").c_str(), R_OK) == 0) {
    GTEST_SKIP() << "this user can read a file without read permission";
  }
  argv.emplace_back("/C");
  const RunResult result = test_support::run_program(argv, {.cwd = dir.path()});
  // The size the search found stands in for the size that could not be taken.
  EXPECT_EQ(result.out, banner + spec_block(default_spec,
                                            file_line("A.NG", 442, "Open") + "credit\n\n" +
                                                file_line("B.NG", 442, "Error opening NG."),
                                            "442", 1));
  EXPECT_EQ(result.exit_status, 0);
}

TEST(Listing, CreditLines) {
  TempDir dir;
  const std::string full(66, 'W');
  // Leading blanks of a credit line are dropped.
  e2e::put_file(dir, "a.ng",
                guide_bytes({.title = "Trimmed", .credits = {"  Written by someone"}}));
  e2e::put_file(dir, "b.ng", guide_bytes({.title = "No credits"}));
  // `full` checks that a long line is not cut. In " \tTabbed  " only the first blank goes: the tab
  // and the trailing blanks stay. A line of blanks alone prints as an empty line, unlike the empty
  // credits in e.eh, which are skipped.
  e2e::put_file(dir, "c.ng",
                guide_bytes({.title = "Whole lines",
                             .credits = {"Expert Guide", full, " \tTabbed  ", "   ", "last"}}));
  e2e::put_file(dir, "d.ng", exe_bytes());
  e2e::put_file(
      dir, "e.eh",
      guide_bytes({.signature = "EH", .title = "Gaps", .credits = {"", "two", "", "four"}}));
  const RunResult result = run_in(dir, {"/C"});
  // The 512-byte executable has neither credits nor an empty line after it, and is left out of the
  // total: 4 * 442 = 1,768.
  const std::string lines = file_line("A.NG", 442, "Trimmed") + "Written by someone\n\n" +
                            file_line("B.NG", 442, "No credits") + "\n" +
                            file_line("C.NG", 442, "Whole lines") + "Expert Guide\n" + full +
                            "\n\tTabbed  \n\nlast\n\n" + file_line("D.NG", 512, not_guide) +
                            file_line("E.EH", 442, "Gaps") + "two\nfour\n\n";
  EXPECT_EQ(result.out, banner + spec_block(default_spec, lines, "1,768", 4));
}

// Guides of the given sizes, made sparse: the size is real, the disk use is not.
TEST(Listing, TotalsDoNotWrap) {
  struct Case {
    std::vector<std::uint64_t> sizes;
    std::string total;
  };
  const std::uint64_t gib = 1024ull * 1024 * 1024;
  // The sums lie around the 32-bit limits: 2,147,483,647 + 1,000 passes the signed one, and 4 GiB
  // and 3 + 5 GiB are multiples of 2^32, which would wrap to 0.
  const Case cases[] = {
      {{400, 600}, "1,000"},
      {{12345678}, "12,345,678"},
      {{2 * gib - 1, 1000}, "2,147,484,647"},
      {{3 * gib, 5 * gib}, "8,589,934,592"},
      {{4 * gib}, "4,294,967,296"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    TempDir dir;
    std::string lines;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      // One letter per index, so the files are listed in the order of `sizes`.
      const std::string name = std::string(1, static_cast<char>('a' + i)) + ".ng";
      dir.write_file(name, guide_bytes({.title = "Large", .body_size = 1}));
      const std::string why =
          test_support::make_sparse_file(dir / name, static_cast<std::int64_t>(c.sizes[i]));
      // Skipping leaves the whole test, so the cases after this one are not run either.
      if (!why.empty()) GTEST_SKIP() << why;
      // Comes last because writing and resizing change the time stamp, and `file_line` expects the
      // fixed one.
      test_support::set_mtime(dir / name, 1993, 4, 8, 9, 5, 0);
      lines += file_line(std::string(1, static_cast<char>('A' + i)) + ".NG", c.sizes[i], "Large");
    }
    const RunResult result = run_in(dir);
    EXPECT_EQ(result.out,
              banner + spec_block(default_spec, lines, c.total, static_cast<int>(c.sizes.size())));
  }
}

// The test's temporary directories are made in another directory while it
// lives.
class TemporaryDirectoriesIn {
 public:
  explicit TemporaryDirectoriesIn(const char* base) {
    const char* before = std::getenv("TMPDIR");
    had_ = before != nullptr;
    // Copied before `setenv`, which may invalidate the pointer that `getenv` returned.
    if (had_) saved_ = before;
    setenv("TMPDIR", base, 1);
  }
  // A variable that was unset is removed again rather than set to an empty string, which is why
  // `had_` is kept beside `saved_`.
  ~TemporaryDirectoriesIn() {
    if (had_) {
      setenv("TMPDIR", saved_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  TemporaryDirectoriesIn(const TemporaryDirectoriesIn&) = delete;
  TemporaryDirectoriesIn& operator=(const TemporaryDirectoriesIn&) = delete;

 private:
  bool had_ = false;
  std::string saved_;
};

// Any user can make a sparse guide of 2^63 - 1 bytes where the file system
// allows it (tmpfs does; ext4 stops at 16 TiB): its total with a small
// guide, and three of them, past what 64 bits hold, are written in full.
TEST(Listing, TotalsPast63BitsDoNotWrap) {
  constexpr std::int64_t largest = 9'223'372'036'854'775'807;
  struct Case {
    int large_guides;
    const char* totals;
  };
  // The small guide has 400 bytes, so the first total is 9,223,372,036,854,775,807 + 400, past the
  // signed 64-bit range. Three large guides and the small one also pass 2^64.
  const Case cases[] = {
      {1, "  9,223,372,036,854,776,207 bytes in 2 NG file(s)\n"},
      {3, "  27,670,116,110,564,327,821 bytes in 4 NG file(s)\n"},
  };
  // Declared outside the loop so that it outlives each `TempDir` made under it.
  const TemporaryDirectoriesIn on_tmpfs("/dev/shm");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.large_guides);
    TempDir dir;
    dir.write_file("small.ng", guide_bytes({.title = "Small", .body_size = 22}));
    std::string why;
    // Stops at the first guide that cannot be made, keeping its reason for the skip below.
    for (int i = 0; i < c.large_guides && why.empty(); ++i) {
      const std::string name = "large" + std::to_string(i) + ".ng";
      dir.write_file(name, guide_bytes({.title = "Large", .body_size = 1}));
      why = test_support::make_sparse_file(dir / name, largest);
    }
    if (!why.empty()) GTEST_SKIP() << why;
    const RunResult result = run_in(dir);
    EXPECT_EQ(result.exit_status, 0);
    // Only parts of the output are compared, because these files keep their current time stamps
    // and their lines vary from run to run.
    EXPECT_NE(result.out.find("LARGE0.NG    9223372036854775807 "), std::string::npos);
    EXPECT_NE(result.out.find(c.totals), std::string::npos) << result.out;
  }
}

TEST(Listing, ThreeHundredGuides) {
  TempDir dir;
  std::string lines;
  for (int i = 1; i <= 300; ++i) {
    char name[16];
    // Zero-padded, so name order equals number order and `lines` can be built in the loop.
    std::snprintf(name, sizeof name, "g%03d.ng", i);
    e2e::put_file(dir, name, guide_bytes({.title = name}));
    char dos_name[16];
    std::snprintf(dos_name, sizeof dos_name, "G%03d.NG", i);
    lines += file_line(dos_name, 442, name);
  }
  const RunResult result = run_in(dir);
  // 300 * 442 = 132,600.
  EXPECT_EQ(result.out, banner + spec_block(default_spec, lines, "132,600", 300));
}

}  // namespace
