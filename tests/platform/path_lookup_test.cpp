// DOS paths resolved over the fake host's case-sensitive tree: drive,
// separators, DOS names and host names, lookup order, directories that may
// not be read or entered, and paths that cannot resolve.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fake_host.h"
#include "platform/core/host_path.h"
#include "platform/dos_services.h"
#include "platform/files.h"
#include "platform/limits.h"
#include "support/dos_paths.h"
#include "support/fake_tree.h"

namespace {

namespace fake = platform::fake;
using test_support::dos;
using test_support::FakeTree;
using test_support::start_generation;

// The working directory is the test's tree.
class InTree : public ::testing::Test {
 protected:
  void SetUp() override { fake::set_current_directory(dir.path()); }

  FakeTree dir;
};

class ClipperTree : public InTree {
 protected:
  void SetUp() override {
    InTree::SetUp();
    dir.write_file("guides/Clipper_Collection/help.ng", "0123456789");
    dir.write_file("guides/readme.txt", "abc");
    start_generation();
  }
};

TEST_F(ClipperTree, HostNamesDosNamesAndUpperCasedFormsNameTheSameFile) {
  const std::string absolute = dir / "guides/Clipper_Collection/help.ng";
  std::string backslashed = absolute;
  for (char& c : backslashed) c = c == '/' ? '\\' : c;
  const std::vector<std::string> paths = {
      "guides/Clipper_Collection/help.ng",
      "GUIDES\\CLIPPE~1\\HELP.NG",
      "GUIDES\\CLIPPER_COLLECTION\\HELP.NG",
      "guides\\\\clipper_collection//Help.Ng",
      "C:GUIDES\\CLIPPE~1\\HELP.NG",
      "c:guides/Clipper_Collection/help.ng",
      ".\\GUIDES\\.\\CLIPPE~1\\..\\CLIPPE~1\\HELP.NG",
      dos(absolute),
      "c:" + backslashed,
      absolute,
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(platform::file_size(path.c_str()), 10);
  }
}

TEST_F(ClipperTree, PathsThatNameNothingFail) {
  const std::vector<std::string> paths = {
      "D:guides\\readme.txt",        "d:\\" + dir.path() + "\\guides\\readme.txt",
      "GUIDES\\CLIPPER\\HELP.NG",     // neither a DOS name nor a host name
      "GUIDES\\CLIPPE~2\\HELP.NG",    // an alias nothing has
      "GUIDES\\README.TXT\\HELP.NG",  // a file as a directory
      "GUIDES\\CLIP*\\HELP.NG",       // wildcards in a directory
      "GUIDES\\CLIPPE~1\\*.NG",      "GUIDES\\MISSING\\HELP.NG",
      "GUIDES\\CLIPPE~1\\HELP.NG\\", "",
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(platform::file_size(path.c_str()), -1);
    EXPECT_EQ(platform::open_file(path.c_str()), platform::no_file);
    // A failed resolution is not kept for the next call with the same text.
    EXPECT_EQ(platform::file_size(path.c_str()), -1);
  }
}

TEST_F(InTree, DosNameComesBeforeHostNameAndExactHostNameBeforeFoldedOne) {
  dir.write_file("HELP.NG", "upper");
  dir.write_file("help.ng", "lower!");
  dir.write_file("README.TEXT", "1");
  dir.write_file("Readme.Text", "22");
  dir.write_file("readme.TEXT", "333");
  start_generation();
  struct Case {
    const char* path;
    std::int64_t size;
  };
  const Case cases[] = {
      {"help.ng", 5},      // the DOS name HELP.NG, not the host name help.ng
      {"HELP~1.NG", 6},    // help.ng's alias
      {"Readme.Text", 2},  // byte-equal host name
      {"readme.TEXT", 3},
      {"readme.text", 1},  // without case: the first in byte order, README.TEXT
      {"README~2.TEX", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::file_size(c.path), c.size);
  }
}

TEST_F(InTree, NamesThatDifferOnlyPastTheirEighthByteAreEntriesOfTheirOwn) {
  // A DOS name's order and lookup compare its first eight bytes and its rest
  // as two numbers: the rest starts at the ninth byte.
  const char* const names[] = {"ABCDEFG.X", "ABCDEFG.Y",  "ABCDEF.XY",
                               "ABCDEF.XZ", "ABCDEFGH.A", "ABCDEFGH.B"};
  for (std::size_t i = 0; i < std::size(names); ++i) {
    dir.write_file(names[i], std::string(i + 1, 'z'));
  }
  start_generation();
  for (std::size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(platform::file_size(names[i]), static_cast<std::int64_t>(i + 1));
  }
  platform::FindRecord record{};
  platform::set_transfer_area(&record);
  std::vector<std::string> found;
  for (auto code = platform::find_first("*.*", 0); code == platform::dos_ok;
       code = platform::find_next()) {
    found.emplace_back(record.name);
  }
  platform::set_transfer_area(nullptr);
  std::vector<std::string> sorted(std::begin(names), std::end(names));
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(found, sorted);
}

TEST_F(InTree, EveryNameFoundResolvesToItsOwnFile) {
  // Hostile and awkward host names: bytes above 0x7F, control bytes, blanks,
  // leading dots, and the longest name the host allows.
  const std::vector<std::string> names = {"caf\xc3\xa9.ng",
                                          "new\nline.ng",
                                          "esc\x1b[2J.ng",
                                          ".profile",
                                          "a b c.txt",
                                          "x.y.z.ng",
                                          "-",
                                          std::string(255, 'q'),
                                          "\xff\xfe.ng",
                                          "CAF\xc3\x89.NG"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    dir.write_file(names[i], std::string(i + 1, 'z'));
  }
  start_generation();
  platform::FindRecord record{};
  platform::set_transfer_area(&record);
  std::vector<std::int64_t> sizes;
  for (auto code = platform::find_first("*.*", platform::attr_hidden); code == platform::dos_ok;
       code = platform::find_next()) {
    const std::string name = record.name;
    SCOPED_TRACE(name);
    EXPECT_EQ(platform::file_size(name.c_str()), static_cast<std::int64_t>(record.size));
    sizes.push_back(platform::file_size(name.c_str()));
  }
  platform::set_transfer_area(nullptr);
  std::sort(sizes.begin(), sizes.end());
  std::vector<std::int64_t> expected;
  for (std::size_t i = 0; i < names.size(); ++i)
    expected.push_back(static_cast<std::int64_t>(i + 1));
  EXPECT_EQ(sizes, expected);
}

TEST_F(InTree, AHostPathLongerThanThePathLimitFailsInsteadOfBeingCut) {
  dir.write_file("f.ng", "x");
  start_generation();
  // Each "." adds two bytes to the host path, which the kernel resolves.
  std::string path = dos(dir.path());
  while (path.size() < platform::path_max + 8) path += "\\.";
  EXPECT_EQ(platform::file_size((path + "\\F.NG").c_str()), -1);
  EXPECT_FALSE(platform::is_directory(path.c_str()));
  EXPECT_EQ(platform::find_first((path + "\\*.*").c_str(), 0), platform::dos_path_not_found);
  // Within the limit the same form resolves.
  EXPECT_EQ(platform::file_size((path.substr(0, 2000) + "\\F.NG").c_str()), 1);
}

TEST(HostPath, AComponentIsAppendedOnlyWithRoomForTheEndingZero) {
  struct Case {
    std::size_t length;  // of the path before, "/" and a name of 1 byte appended
    bool fits;
  };
  const Case cases[] = {
      {platform::path_max - 3, true},   // the result and its zero fill the buffer
      {platform::path_max - 2, false},  // no room left for the zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    platform::HostPath path{};
    path.length = c.length;
    std::fill_n(path.text, c.length, 'd');
    path.text[0] = '/';
    path.text[c.length] = '\0';
    EXPECT_EQ(platform::append_component(path, "x"), c.fits);
    EXPECT_EQ(path.length, c.fits ? c.length + 2 : c.length);
  }
}

TEST_F(InTree, ADirectoryReplacedByAFileDuringTheRunNoLongerResolves) {
  dir.write_file("sub/a.ng", "abc");
  start_generation();
  ASSERT_EQ(platform::file_size("SUB\\A.NG"), 3);
  ASSERT_TRUE(fake::remove(dir / "sub"));
  dir.write_file("sub", "now a file");
  EXPECT_EQ(platform::file_size("SUB\\A.NG"), -1);
  EXPECT_FALSE(platform::is_directory("SUB"));
  start_generation();
  EXPECT_EQ(platform::file_size("SUB\\A.NG"), -1);
  EXPECT_EQ(platform::file_size("SUB"), 10);
  EXPECT_EQ(platform::find_first("SUB\\*.*", 0), platform::dos_path_not_found);
}

TEST_F(InTree, AFileCreatedAfterItsDirectoryWasReadIsStillFound) {
  dir.write_file("a.ng", "a");
  start_generation();
  ASSERT_EQ(platform::file_size("A.NG"), 1);
  dir.write_file("b.ng", "bb");
  EXPECT_EQ(platform::file_size("B.NG"), 2);
}

// A path taken twice in a row is looked up once, but only while the
// directory's index stands: read anew, the same DOS name may name another
// entry.
TEST_F(InTree, APathTakenAgainNamesWhatTheDirectoryNowHolds) {
  dir.write_file("b,c.ng", "1");
  start_generation();
  ASSERT_EQ(platform::file_size("BC~1.NG"), 1);
  // "b c.ng" comes first in byte order: read again, the directory gives it
  // the first alias.
  dir.write_file("b c.ng", "22");
  ASSERT_EQ(platform::file_size("NONE.NG"), -1);  // a miss reads the directory again
  EXPECT_EQ(platform::file_size("BC~1.NG"), 2);
  EXPECT_EQ(platform::file_size("BC~2.NG"), 1);
  // A new search reads the changed directory again.
  dir.write_file("b\tc.ng", "333");
  start_generation();
  EXPECT_EQ(platform::file_size("BC~2.NG"), 2);
  EXPECT_EQ(platform::file_size("BC~1.NG"), 3);
}

// A directory that may be searched but not read has no index: only exact
// host names lead through it.
TEST_F(InTree, ASearchOnlyDirectoryIsEnteredByExactHostNamesOnly) {
  dir.write_file("xonly/Sub/guide.ng", "12345");
  fake::set_access(dir / "xonly", false, true);
  start_generation();
  EXPECT_EQ(platform::file_size("xonly/Sub/guide.ng"), 5);
  EXPECT_TRUE(platform::is_directory("xonly/Sub"));
  // No index answered these paths, so none would tell when what they name
  // changes: each is asked of the host again, never kept.
  dir.write_file("xonly/was_file", "1");
  EXPECT_FALSE(platform::is_directory("xonly/was_file"));
  ASSERT_TRUE(fake::remove(dir / "xonly/was_file"));
  dir.make_dir("xonly/was_file");
  EXPECT_TRUE(platform::is_directory("xonly/was_file"));
  EXPECT_EQ(platform::file_size("XONLY\\SUB\\GUIDE.NG"), -1);
  EXPECT_EQ(platform::find_first("xonly/Sub/*.NG", 0), platform::dos_ok);
  EXPECT_EQ(platform::find_first("xonly/*.*", 0), platform::dos_access_denied);
}

// The system opens what a search found by the search's pattern upper-cased:
// that text names the directory the search ran in, also where on its own it
// would resolve to another directory or to none.
TEST_F(InTree, TheUpperCasedPatternOfASearchNamesTheDirectoryItRanIn) {
  dir.write_file("Clipper_Collection/guide.ng", "1");
  dir.write_file("clipper_collection/guide.ng", "22");
  start_generation();
  // On its own, the folded name is the first in byte order.
  EXPECT_EQ(platform::file_size("CLIPPER_COLLECTION\\GUIDE.NG"), 1);
  ASSERT_EQ(platform::find_first("clipper_collection/*.ng", 0), platform::dos_ok);
  EXPECT_EQ(platform::file_size("CLIPPER_COLLECTION\\GUIDE.NG"), 2);
  EXPECT_EQ(platform::file_size("C:clipper_collection//GUIDE.NG"), 2);
  // Another directory is looked up as ever.
  EXPECT_EQ(platform::file_size("CLIPPER_COLLECTION\\..\\Clipper_Collection\\GUIDE.NG"), 1);

  dir.write_file("xonly/sub/guide.ng", "333");
  fake::set_access(dir / "xonly", false, true);
  ASSERT_EQ(platform::find_first("xonly/sub/*.ng", 0), platform::dos_ok);
  EXPECT_EQ(platform::file_size("XONLY\\SUB\\GUIDE.NG"), 3);
}

TEST_F(InTree, ADirectoryThatCannotBeEnteredResolvesNothingInside) {
  dir.write_file("locked/guide.ng", "12345");
  fake::set_access(dir / "locked", false, false);
  start_generation();
  EXPECT_EQ(platform::file_size("locked/guide.ng"), -1);
  EXPECT_FALSE(platform::is_directory("locked"));
  EXPECT_EQ(platform::find_first("LOCKED\\*.*", 0), platform::dos_access_denied);
}

}  // namespace
