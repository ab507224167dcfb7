// Find first / find next over real directories: names and their order,
// attributes and the attribute rule, time stamps and sizes, the continuation
// in the record at the transfer address, and the DOS error codes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_services.h"
#include "platform/dos_time.h"
#include "platform/files.h"
#include "support/dos_paths.h"
#include "support/in_child.h"
#include "support/temp_dir.h"

namespace {

using test_support::As;
using test_support::dos;
using test_support::run_in_child;
using test_support::TempDir;

constexpr std::uint8_t all_entries =
    platform::attr_hidden | platform::attr_system | platform::attr_directory;

struct Found {
  std::string name;
  std::uint8_t attribute;
};

// Every entry a search yields, in order, through the record at the transfer
// address.
std::vector<Found> find_all(const std::string& pattern, std::uint8_t attribute) {
  platform::FindRecord record{};
  platform::FindRecord* const caller = platform::get_transfer_area();
  platform::set_transfer_area(&record);
  std::vector<Found> found;
  for (auto code = platform::find_first(pattern.c_str(), attribute); code == platform::dos_ok;
       code = platform::find_next()) {
    found.push_back({record.name, record.attribute});
  }
  platform::set_transfer_area(caller);
  return found;
}

std::vector<std::string> names_of(const std::vector<Found>& found) {
  std::vector<std::string> names;
  for (const Found& f : found) names.push_back(f.name);
  return names;
}

std::vector<std::string> find_names(const std::string& pattern, std::uint8_t attribute = 0) {
  return names_of(find_all(pattern, attribute));
}

class Find : public ::testing::Test {
 protected:
  void SetUp() override { platform::set_transfer_area(&record); }
  void TearDown() override { platform::set_transfer_area(nullptr); }
  std::string in_dir(const std::string& pattern) const { return dos(dir.path()) + "\\" + pattern; }

  TempDir dir;
  platform::FindRecord record{};
};

TEST_F(Find, DotsComeFirstThenDosNamesInByteOrder) {
  for (const char* name : {"zeta.ng", "help.ng", "HELP.NG", "Clipper Guide 5.3.ng",
                           "readme.first.txt", "_under.ng", "0digit.ng"}) {
    dir.write_file(name, "x");
  }
  dir.make_dir("Sub Dir");
  const std::vector<std::string> expected = {".",       "..",        "0DIGIT.NG",    "CLIPPE~1.NG",
                                             "HELP.NG", "HELP~1.NG", "README~1.TXT", "SUBDIR~1",
                                             "ZETA.NG", "_UNDER.NG"};
  EXPECT_EQ(find_names(in_dir("*.*"), platform::attr_directory), expected);
  const std::vector<std::string> plain = {"0DIGIT.NG", "CLIPPE~1.NG", "HELP.NG",
                                          "HELP~1.NG", "ZETA.NG",     "_UNDER.NG"};
  EXPECT_EQ(find_names(in_dir("*.NG")), plain);
}

// Names that need an alias take their numbers in the byte order of their
// host names: names alike in their first eight bytes and more, and bytes
// above 0x7F, which come after every ASCII byte.
TEST_F(Find, AliasesAreNumberedInTheByteOrderOfHostNames) {
  const std::string in_order[] = {"Clipper .ng",          "Clipper Guide 10.ng",
                                  "Clipper Guide 10a.ng", "Clipper Guide 10\xe9.ng",
                                  "Clipper Guide 9.ng",   "Clipper\xe9.ng"};
  for (const std::size_t i : {4U, 1U, 5U, 0U, 3U, 2U}) {
    dir.write_file(in_order[i], std::string(i + 1, 'x'));
  }
  std::vector<std::pair<std::string, std::uint32_t>> found;
  for (auto code = platform::find_first(in_dir("*.NG").c_str(), 0); code == platform::dos_ok;
       code = platform::find_next()) {
    const std::uint32_t size = record.size;  // a packed field: copied, not bound
    found.emplace_back(record.name, size);
  }
  const std::vector<std::pair<std::string, std::uint32_t>> expected = {
      {"CLIPPE~1.NG", 1}, {"CLIPPE~2.NG", 2}, {"CLIPPE~3.NG", 3},
      {"CLIPPE~4.NG", 4}, {"CLIPPE~5.NG", 5}, {"CLIPPE~6.NG", 6}};
  EXPECT_EQ(found, expected);
}

TEST_F(Find, TheRootHasNoDotEntries) {
  const std::vector<std::string> names = find_names("C:\\*.*", platform::attr_directory);
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    EXPECT_NE(name, ".");
    EXPECT_NE(name, "..");
  }
}

TEST_F(Find, AttributesAndWhichEntriesARequestOffers) {
  dir.write_file("plain.ng", "12345");
  dir.write_file("readonly.ng", "1");
  ASSERT_EQ(chmod((dir / "readonly.ng").c_str(), 0444), 0);
  dir.write_file(".hidden.ng", "1");
  dir.make_dir("subdir");
  ASSERT_EQ(mkfifo((dir / "fifo.ng").c_str(), 0644), 0);
  ASSERT_EQ(symlink("missing", (dir / "broken.ng").c_str()), 0);
  ASSERT_EQ(symlink("loop.ng", (dir / "loop.ng").c_str()), 0);
  ASSERT_EQ(symlink("plain.ng", (dir / "tofile.ng").c_str()), 0);
  ASSERT_EQ(symlink("plain.ng", (dir / ".hlink.ng").c_str()), 0);
  ASSERT_EQ(symlink("subdir", (dir / "todir").c_str()), 0);
  struct Case {
    const char* name;  // DOS name
    std::uint8_t attribute;
    bool offered_under_0;
  };
  const Case cases[] = {
      {"PLAIN.NG", 0x20, true}, {"READONLY.NG", 0x21, true}, {"HIDDEN~1.NG", 0x22, false},
      {"SUBDIR", 0x10, false},  {"FIFO.NG", 0x04, false},    {"BROKEN.NG", 0x04, false},
      {"LOOP.NG", 0x04, false}, {"TOFILE.NG", 0x20, true},   {"HLINK~1.NG", 0x22, false},
      {"TODIR", 0x10, false},
  };
  const std::vector<Found> everything = find_all(in_dir("*.*"), all_entries);
  const std::vector<std::string> under_0 = find_names(in_dir("*.*"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint8_t attribute = 0xFF;
    for (const Found& f : everything) {
      if (f.name == c.name) attribute = f.attribute;
    }
    EXPECT_EQ(attribute, c.attribute);
    EXPECT_EQ(std::count(under_0.begin(), under_0.end(), c.name), c.offered_under_0 ? 1 : 0);
  }
  EXPECT_EQ(everything.size(), std::size(cases) + 2);
  // Each kind on its own request.
  EXPECT_EQ(find_names(in_dir("*.*"), platform::attr_hidden),
            (std::vector<std::string>{"HIDDEN~1.NG", "HLINK~1.NG", "PLAIN.NG", "READONLY.NG",
                                      "TOFILE.NG"}));
  EXPECT_EQ(find_names(in_dir("*.NG"), platform::attr_system),
            (std::vector<std::string>{"BROKEN.NG", "FIFO.NG", "LOOP.NG", "PLAIN.NG", "READONLY.NG",
                                      "TOFILE.NG"}));
}

TEST_F(Find, ALinkTakesSizeAndTimeFromItsTarget) {
  dir.write_file("target.ng", "123456789");
  test_support::set_mtime(dir / "target.ng", 1999, 12, 31, 23, 59, 58);
  ASSERT_EQ(symlink("target.ng", (dir / "link.ng").c_str()), 0);
  ASSERT_EQ(platform::find_first(in_dir("LINK.NG").c_str(), 0), platform::dos_ok);
  // The record is packed: its fields are copied out before gtest binds them.
  EXPECT_EQ(std::uint32_t{record.size}, 9U);
  const platform::DosStamp expected = platform::pack_dos_stamp(1999, 12, 31, 23, 59, 58);
  EXPECT_EQ(std::uint16_t{record.date}, expected.date);
  EXPECT_EQ(std::uint16_t{record.time}, expected.time);
}

TEST_F(Find, TimeStampsAreLocalTimeClampedToTheDosRange) {
  struct Case {
    const char* name;
    int year, month, day, hour, minute, second;
    std::uint16_t date, time;
  };
  constexpr std::uint16_t first_date = (1 << 5) | 1;  // 1980-01-01
  constexpr std::uint16_t last_date = (127 << 9) | (12 << 5) | 31;
  constexpr std::uint16_t last_time = (23 << 11) | (59 << 5) | 29;
  const Case cases[] = {
      {"old.ng", 1979, 12, 31, 23, 59, 59, first_date, 0},
      {"epoch.ng", 1980, 1, 1, 0, 0, 0, first_date, 0},
      {"leap.ng", 2000, 2, 29, 13, 45, 31, (20 << 9) | (2 << 5) | 29, (13 << 11) | (45 << 5) | 15},
      {"last.ng", 2107, 12, 31, 23, 59, 58, last_date, last_time},
      {"future.ng", 2108, 6, 1, 12, 0, 0, last_date, last_time},
  };
  for (const Case& c : cases) {
    dir.write_file(c.name, "x");
    test_support::set_mtime(dir / c.name, c.year, c.month, c.day, c.hour, c.minute, c.second);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(platform::find_first(in_dir(c.name).c_str(), 0), platform::dos_ok);
    EXPECT_EQ(std::uint16_t{record.date}, c.date);
    EXPECT_EQ(std::uint16_t{record.time}, c.time);
  }
  // A time far beyond what a calendar year held in an int reaches.
  const timespec times[2] = {{0, UTIME_OMIT}, {std::numeric_limits<time_t>::max() / 2, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "future.ng").c_str(), times, 0), 0);
  ASSERT_EQ(platform::find_first(in_dir("FUTURE.NG").c_str(), 0), platform::dos_ok);
  EXPECT_EQ(std::uint16_t{record.date}, last_date);
  EXPECT_EQ(std::uint16_t{record.time}, last_time);
}

TEST_F(Find, TheSizeFieldSaturatesAt4GiB) {
  dir.write_file("small.ng", std::string(1234, 'x'));
  if (const std::string why =
          test_support::make_sparse_file(dir / "huge.ng", std::int64_t{5} << 30);
      !why.empty()) {
    GTEST_SKIP() << why;
  }
  dir.make_dir("sub.ng");
  struct Case {
    const char* name;
    std::uint32_t size;
  };
  for (const Case c : {Case{"SMALL.NG", 1234}, Case{"HUGE.NG", 0xFFFFFFFF}, Case{"SUB.NG", 0}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(platform::find_first(in_dir(c.name).c_str(), platform::attr_directory),
              platform::dos_ok);
    EXPECT_EQ(std::uint32_t{record.size}, c.size);
  }
}

TEST_F(Find, AHostNameWithoutWildcardsIsItsOnlyMatch) {
  dir.write_file("Clipper_Guide.ng", "x");
  dir.write_file("clipper_guide.NGX", "x");
  // The name cut to 8 characters, GUIDE100.NG, names another file.
  dir.write_file("guide100.ng", "x");
  dir.write_file("guide1000.ng", "x");
  const struct {
    const char* pattern;
    const char* found;
  } cases[] = {
      {"Clipper_Guide.ng", "CLIPPE~1.NG"},
      {"CLIPPER_GUIDE.NG", "CLIPPE~1.NG"},
      {"guide1000.ng", "GUIDE1~1.NG"},
      {"GUIDE1000.NG", "GUIDE1~1.NG"},
      // No host name matches: cut and matched as DOS does.
      {"guide10000.ng", "GUIDE100.NG"},
      // A DOS name keeps the DOS rule.
      {"GUIDE100.NG", "GUIDE100.NG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    ASSERT_EQ(platform::find_first(in_dir(c.pattern).c_str(), 0), platform::dos_ok);
    EXPECT_STREQ(record.name, c.found);
    EXPECT_EQ(platform::find_next(), platform::dos_no_more_files);
  }
  EXPECT_EQ(platform::find_first(in_dir("Clipper_*.ng").c_str(), 0), platform::dos_no_more_files);
}

TEST_F(Find, FailuresGiveDosCodesAndAreKept) {
  dir.write_file("help.ng", "x");
  struct Case {
    std::string pattern;
    std::uint16_t code;
  };
  const Case cases[] = {
      {in_dir("*.XYZ"), platform::dos_no_more_files},
      {in_dir("H*\\*.*"), platform::dos_path_not_found},
      {in_dir("HELP.NG\\*.*"), platform::dos_path_not_found},
      {in_dir("MISSING\\*.*"), platform::dos_path_not_found},
      {"D:\\*.*", platform::dos_path_not_found},
      {"q:*.*", platform::dos_path_not_found},
      {in_dir("HE\tLP.NG"), platform::dos_file_not_found},
      {in_dir("\x01*.*"), platform::dos_file_not_found},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(platform::find_first(c.pattern.c_str(), 0), c.code);
    EXPECT_EQ(platform::get_extended_error().code, c.code);
    EXPECT_EQ(platform::find_next(), platform::dos_no_more_files);
  }
}

TEST_F(Find, VersionAndExtendedErrorLookLikeDos) {
  EXPECT_EQ(platform::get_version().major, 5);
  EXPECT_EQ(platform::get_version().minor, 0);
  platform::find_first("D:\\*.*", 0);
  const platform::ExtendedError error = platform::get_extended_error();
  EXPECT_EQ(error.code, platform::dos_path_not_found);
  EXPECT_EQ(error.error_class, 8);  // not found
  EXPECT_NE(error.action, 0);
  EXPECT_NE(error.locus, 0);
}

TEST_F(Find, TheTransferAddressIsProcessWideAndStartsAtAnAreaOfItsOwn) {
  platform::set_transfer_area(nullptr);
  platform::FindRecord* const own = platform::get_transfer_area();
  ASSERT_NE(own, nullptr);
  dir.write_file("a.ng", "x");
  ASSERT_EQ(platform::find_first(in_dir("*.NG").c_str(), 0), platform::dos_ok);
  EXPECT_STREQ(own->name, "A.NG");
  EXPECT_STREQ(record.name, "");
  platform::set_transfer_area(&record);
  EXPECT_EQ(platform::get_transfer_area(), &record);
}

TEST_F(Find, ASearchWhoseRecordWasCopiedAwayAndBackContinues) {
  dir.write_file("one/a.ng", "x");
  dir.write_file("one/b.ng", "x");
  dir.write_file("one/c.ng", "x");
  dir.write_file("two/x.ng", "x");
  dir.write_file("two/y.ng", "x");
  ASSERT_EQ(platform::find_first(in_dir("ONE\\*.NG").c_str(), 0), platform::dos_ok);
  EXPECT_STREQ(record.name, "A.NG");
  const platform::FindRecord saved = record;
  EXPECT_EQ(find_names(in_dir("TWO\\*.NG")), (std::vector<std::string>{"X.NG", "Y.NG"}));
  ASSERT_EQ(platform::find_first(in_dir("TWO\\*.NG").c_str(), 0), platform::dos_ok);
  record = saved;
  ASSERT_EQ(platform::find_next(), platform::dos_ok);
  EXPECT_STREQ(record.name, "B.NG");
  const platform::FindRecord at_b = record;
  ASSERT_EQ(platform::find_next(), platform::dos_ok);
  EXPECT_STREQ(record.name, "C.NG");
  // A second copy of the same search goes on from where it was taken.
  record = at_b;
  ASSERT_EQ(platform::find_next(), platform::dos_ok);
  EXPECT_STREQ(record.name, "C.NG");
}

TEST_F(Find, AnEndedSearchStaysEnded) {
  dir.write_file("a.ng", "x");
  dir.write_file("b.ng", "x");
  ASSERT_EQ(platform::find_first(in_dir("*.NG").c_str(), 0), platform::dos_ok);
  ASSERT_EQ(platform::find_next(), platform::dos_ok);
  EXPECT_EQ(platform::find_next(), platform::dos_no_more_files);
  EXPECT_EQ(platform::find_next(), platform::dos_no_more_files);
  // A failed find first ends the search whose record it was given.
  ASSERT_EQ(platform::find_first(in_dir("*.NG").c_str(), 0), platform::dos_ok);
  const platform::FindRecord live = record;
  EXPECT_EQ(platform::find_first(in_dir("MISSING\\*.NG").c_str(), 0), platform::dos_path_not_found);
  EXPECT_EQ(platform::find_next(), platform::dos_no_more_files);
  // Only that record's search: a copy of the live one still goes on.
  record = live;
  ASSERT_EQ(platform::find_next(), platform::dos_ok);
  EXPECT_STREQ(record.name, "B.NG");
  // A zeroed record is no search at all.
  record = platform::FindRecord{};
  EXPECT_EQ(platform::find_next(), platform::dos_no_more_files);
}

TEST_F(Find, ADirectoryIsReadOncePerSearch) {
  dir.write_file("a.ng", "x");
  dir.write_file("c.ng", "x");
  ASSERT_EQ(platform::find_first(in_dir("*.NG").c_str(), 0), platform::dos_ok);
  EXPECT_STREQ(record.name, "A.NG");
  dir.write_file("b.ng", "x");
  ASSERT_EQ(platform::find_next(), platform::dos_ok);
  EXPECT_STREQ(record.name, "C.NG");
  EXPECT_EQ(platform::find_next(), platform::dos_no_more_files);
  EXPECT_EQ(find_names(in_dir("*.NG")), (std::vector<std::string>{"A.NG", "B.NG", "C.NG"}));
}

TEST_F(Find, AnUnreadableDirectoryIsRefused) {
  dir.write_file("locked/a.ng", "x");
  dir.write_file("xonly/a.ng", "x");
  ASSERT_EQ(chmod((dir / "locked").c_str(), 0), 0);
  ASSERT_EQ(chmod((dir / "xonly").c_str(), 0311), 0);
  const std::string locked = in_dir("LOCKED\\*.*");
  const std::string xonly = in_dir("XONLY\\*.*");
  const int result = run_in_child(As::unprivileged, [&] {
    int failures = 0;
    if (platform::find_first(locked.c_str(), 0) != platform::dos_access_denied) failures |= 1;
    if (platform::find_first(xonly.c_str(), 0) != platform::dos_access_denied) failures |= 2;
    if (platform::find_next() != platform::dos_no_more_files) failures |= 4;
    return failures;
  });
  EXPECT_EQ(result, 0);
}

// Labelled slow (tests/CMakeLists.txt): it makes 100,000 files. Its time is
// measured by bench/run.sh, not here.
class FindSlow : public Find {};

TEST_F(FindSlow, AHundredThousandFilesAreAllFoundAndSized) {
  constexpr int count = 100000;
  if (const std::string why = test_support::lacks_free_inodes(dir.path(), count + 1);
      !why.empty()) {
    GTEST_SKIP() << why;
  }
  dir.make_dir("guides");
  char name[64];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "%s/guides/guide%06d.ng", dir.path().c_str(), i);
    const int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 && (errno == ENOSPC || errno == EDQUOT)) {
      GTEST_SKIP() << "the temporary directory took only " << i
                   << " files: " << std::strerror(errno);
    }
    ASSERT_GE(fd, 0) << std::strerror(errno);
    close(fd);
  }
  const int saved_cwd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  int found = 0;
  char path[64];
  for (auto code = platform::find_first("GUIDES\\*.NG", 0); code == platform::dos_ok;
       code = platform::find_next()) {
    std::snprintf(path, sizeof path, "GUIDES\\%s", record.name);
    if (platform::file_size(path) == 0) ++found;
  }
  ASSERT_EQ(fchdir(saved_cwd), 0);
  close(saved_cwd);
  EXPECT_EQ(found, count);
}

}  // namespace
