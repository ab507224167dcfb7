// What the platform keeps between calls, and when it stops trusting it: each
// test pins one decision of the index cache, the path resolution or the
// search continuation, on the fake host's directories changed between two
// uses, with its clock moved past the recent-change window where the case
// needs it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fake_host.h"
#include "platform/core/index_cache.h"
#include "platform/core/validity.h"
#include "platform/dos_services.h"
#include "platform/files.h"
#include "support/dos_paths.h"
#include "support/fake_tree.h"

namespace {

using platform::fake::second_ns;
using test_support::dos;
using test_support::FakeTree;
using test_support::start_generation;
constexpr std::int64_t window_ns = 2 * second_ns;

// The build of the index of the directory at the host path, as the cache
// gives it now.
std::uint32_t build_of(const std::string& host_path) {
  platform::HostPath path{};
  path.length = host_path.copy(path.text, sizeof path.text - 1);
  path.text[path.length] = '\0';
  platform::IndexRef ref{};
  EXPECT_EQ(platform::open_index(path, ref), platform::DosError::none) << host_path;
  return ref.build;
}

class KeptState : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_transfer_area(&record);
    start_generation();
  }
  void TearDown() override { platform::set_transfer_area(nullptr); }

  // The names that the rest of the running search yields.
  std::vector<std::string> rest_of_search() {
    std::vector<std::string> names;
    while (platform::find_next() == platform::dos_ok) names.emplace_back(record.name);
    return names;
  }
  std::vector<std::string> find_names(const std::string& pattern) {
    if (platform::find_first(pattern.c_str(), 0) != platform::dos_ok) return {};
    std::vector<std::string> names{record.name};
    for (const std::string& name : rest_of_search()) names.push_back(name);
    return names;
  }
  std::string in_dir(const std::string& path) const { return dos(dir.path()) + "\\" + path; }

  FakeTree dir;
  platform::FindRecord record{};
};

// A directory is settled when it was last changed longer ago than the
// recent-change window before it is read: only then does an unchanged stamp
// count as unchanged contents.
class SettledDirectory : public KeptState {
 protected:
  static void wait_until_settled() { platform::fake::advance_clock(window_ns + second_ns); }
};

TEST(RecentChange, IsAFunctionOfTheStampTheReadTimeAndTheWindow) {
  const std::int64_t read_at = 1'000 * second_ns;
  struct Case {
    const char* what;
    std::int64_t modified;
    std::int64_t changed;
    bool recent;
  };
  const Case cases[] = {
      {"both long before the read", read_at - 10 * second_ns, read_at - 10 * second_ns, false},
      {"modified within the window", read_at - second_ns, read_at - 10 * second_ns, true},
      {"changed within the window", read_at - 10 * second_ns, read_at - second_ns, true},
      {"modified just outside the window", read_at - window_ns - 1, read_at - window_ns - 1, false},
      {"modified at the window's start", read_at - window_ns, read_at - window_ns - 1, true},
      {"stamped after the read", read_at + second_ns, read_at - 10 * second_ns, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::host::ChangeStamp stamp{1, 2, c.modified, c.changed};
    EXPECT_EQ(platform::changed_recently(stamp, read_at, window_ns), c.recent);
  }
}

TEST_F(KeptState, AnIndexReadSoonAfterItsDirectoryChangedIsReadAgainAtItsNextCheck) {
  dir.write_file("a.ng", "x");
  const std::uint32_t first = build_of(dir.path());
  EXPECT_EQ(build_of(dir.path()), first);  // no check within the generation
  start_generation();
  // The stamp is the same, but a change within its resolution would not show.
  EXPECT_NE(build_of(dir.path()), first);
}

TEST_F(SettledDirectory, AnUnchangedDirectoryKeepsItsNamesButItsEntriesAreExaminedAgain) {
  dir.write_file("f.ng", "1");
  wait_until_settled();
  start_generation();
  const std::uint32_t first = build_of(dir.path());
  ASSERT_EQ(platform::file_size(in_dir("F.NG").c_str()), 1);
  // A file's new size leaves its directory's stamp as it was.
  dir.write_file("f.ng", "333");
  start_generation();
  EXPECT_EQ(build_of(dir.path()), first);
  EXPECT_EQ(platform::file_size(in_dir("F.NG").c_str()), 3);
  ASSERT_EQ(platform::find_first(in_dir("F.NG").c_str(), 0), platform::dos_ok);
  const std::uint32_t size = record.size;  // a field of a packed record: copied first
  EXPECT_EQ(size, 3U);
}

TEST_F(SettledDirectory, ADirectoryReplacedBetweenTwoSearchesIsReadAgain) {
  dir.write_file("sub/a.ng", "x");
  wait_until_settled();
  start_generation();
  ASSERT_EQ(find_names(in_dir("SUB\\*.NG")), std::vector<std::string>{"A.NG"});
  // Same name, new directory; the old one, still open, keeps its entry.
  ASSERT_TRUE(platform::fake::rename(dir / "sub", dir / "old"));
  dir.write_file("sub/b.ng", "x");
  EXPECT_EQ(find_names(in_dir("SUB\\*.NG")), std::vector<std::string>{"B.NG"});
}

// The case a new user met: a resolved directory kept past its generation
// opened the directory the alias named before.
TEST_F(KeptState, AnAliasThatPassedToAnotherDirectoryNamesTheNewOneInTheNextSearch) {
  dir.write_file("b,c/f.ng", "1");
  dir.write_file("b,c/g.ng", "1");
  ASSERT_EQ(platform::file_size(in_dir("BC~1\\F.NG").c_str()), 1);
  // "b c" comes first in byte order: read again, the directory gives it the
  // first alias.
  dir.write_file("b c/f.ng", "22");
  dir.write_file("b c/g.ng", "22");
  start_generation();
  EXPECT_EQ(platform::file_size(in_dir("BC~1\\G.NG").c_str()), 2);
  EXPECT_EQ(platform::file_size(in_dir("BC~2\\G.NG").c_str()), 1);
}

// Paths built from a search's pattern upper-cased name the directory that
// search ran in, but only while it runs.
TEST_F(KeptState, TheDirectoryOfASearchIsNotKeptPastTheNextFindFirst) {
  dir.write_file("Clipper_Collection/guide.ng", "1");
  dir.write_file("clipper_collection/guide.ng", "22");
  const std::string upper = in_dir("CLIPPER_COLLECTION\\GUIDE.NG");
  ASSERT_EQ(platform::find_first(in_dir("clipper_collection\\*.ng").c_str(), 0), platform::dos_ok);
  EXPECT_EQ(platform::file_size(upper.c_str()), 2);
  ASSERT_EQ(platform::find_first(in_dir("MISSING\\*.NG").c_str(), 0), platform::dos_path_not_found);
  // On its own, the folded name is the first in byte order.
  EXPECT_EQ(platform::file_size(upper.c_str()), 1);
}

TEST_F(KeptState, AMissReadsTheDirectoryAgainOncePerGenerationNotTwice) {
  dir.write_file("a.ng", "x");
  const std::uint32_t first = build_of(dir.path());
  EXPECT_EQ(platform::file_size(in_dir("MISSING.NG").c_str()), -1);
  const std::uint32_t after_miss = build_of(dir.path());
  EXPECT_NE(after_miss, first);
  EXPECT_EQ(platform::file_size(in_dir("OTHER.NG").c_str()), -1);
  EXPECT_EQ(build_of(dir.path()), after_miss);
  // What the one re-read found is found.
  dir.write_file("late.ng", "x");
  EXPECT_EQ(platform::file_size(in_dir("LATE.NG").c_str()), -1);
  start_generation();
  EXPECT_EQ(platform::file_size(in_dir("LATE.NG").c_str()), 1);
}

TEST_F(KeptState, ASearchWhoseIndexWasEvictedFromItsSlotReadsItsDirectoryAgain) {
  for (const char* name : {"a1.ng", "a2.ng", "a3.ng"})
    dir.write_file(std::string("a/") + name, "x");
  const int others = 10;  // more directories than the cache keeps
  for (int i = 0; i < others; ++i) dir.write_file("other" + std::to_string(i) + "/x.ng", "x");
  ASSERT_EQ(platform::find_first(in_dir("A\\*.NG").c_str(), 0), platform::dos_ok);
  ASSERT_STREQ(record.name, "A1.NG");
  for (int i = 0; i < others; ++i) {
    ASSERT_EQ(platform::file_size(in_dir("OTHER" + std::to_string(i) + "\\X.NG").c_str()), 1);
  }
  EXPECT_EQ(rest_of_search(), (std::vector<std::string>{"A2.NG", "A3.NG"}));
}

TEST_F(KeptState, AFindNextAfterItsIndexWasRebuiltGoesOnAfterTheLastNameFound) {
  for (const char* name : {"a.ng", "c.ng", "e.ng", "g.ng"}) dir.write_file(name, "x");
  ASSERT_EQ(platform::find_first(in_dir("*.NG").c_str(), 0), platform::dos_ok);
  ASSERT_EQ(platform::find_next(), platform::dos_ok);
  EXPECT_STREQ(record.name, "C.NG");
  // A lookup that misses reads the directory again; the search neither
  // repeats nor skips what it had.
  ASSERT_TRUE(platform::fake::remove(dir / "a.ng"));
  dir.write_file("d.ng", "x");
  ASSERT_EQ(platform::file_size(in_dir("D.NG").c_str()), 1);
  EXPECT_EQ(rest_of_search(), (std::vector<std::string>{"D.NG", "E.NG", "G.NG"}));
}

}  // namespace
