// The POSIX host's side of the seam: the facts it gives of real entries
// (attribute bits from permissions and names, links followed, local time
// stamps clamped to the DOS range), how it opens files (for reading only, not
// inherited, never a FIFO or a device, without blocking), and where its
// failures become DOS codes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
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
#include <vector>

#include "platform/dos_services.h"
#include "platform/dos_time.h"
#include "platform/files.h"
#include "platform/host/host.h"
#include "support/dos_paths.h"
#include "support/find_all.h"
#include "support/in_child.h"
#include "support/temp_dir.h"

namespace {

using test_support::As;
using test_support::dos;
using test_support::run_in_child;
using test_support::TempDir;

using test_support::all_entries;
using test_support::find_all;
using test_support::find_names;
using test_support::Found;

// Each search writes its match into `record`, the transfer area set before the test body runs.
// TearDown clears the pointer while the member still exists, so the platform layer keeps no
// address inside a destroyed fixture.
class PosixFind : public ::testing::Test {
 protected:
  void SetUp() override { platform::set_transfer_area(&record); }
  void TearDown() override { platform::set_transfer_area(nullptr); }
  // The pattern is joined on after the directory's path is converted, so wildcards and short names
  // such as HIDDEN~1.NG reach the search just as the test wrote them.
  std::string in_dir(const std::string& pattern) const { return dos(dir.path()) + "\\" + pattern; }

  TempDir dir;
  platform::FindRecord record{};
};

TEST_F(PosixFind, AttributesAndWhichEntriesARequestOffers) {
  dir.write_file("plain.ng", "12345");
  dir.write_file("readonly.ng", "1");
  ASSERT_EQ(chmod((dir / "readonly.ng").c_str(), 0444), 0);
  dir.write_file(".hidden.ng", "1");
  dir.make_dir("subdir");
  ASSERT_EQ(mkfifo((dir / "fifo.ng").c_str(), 0644), 0);
  // A link to a missing name and a link to itself both fail when followed, one with ENOENT and the
  // other with ELOOP, so there is no target to take facts from. Both are expected as system
  // entries, 0x04, the value a FIFO gets too.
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
  // The bits add up: 0x01 read-only, 0x02 hidden, 0x04 system, 0x10 directory, 0x20 archive.
  // READONLY.NG is thus 0x20 + 0x01 = 0x21. For HLINK~1.NG the hidden bit comes from the link's
  // own dotted name, since its target PLAIN.NG is not hidden, while the archive bit matches the
  // target.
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
    // No case expects 0xFF, so an entry missing from the search fails the comparison below instead
    // of passing by chance.
    std::uint8_t attribute = 0xFF;
    for (const Found& f : everything) {
      if (f.name == c.name) attribute = f.attribute;
    }
    EXPECT_EQ(attribute, c.attribute);
    // The count must be exactly 1 or 0, so an entry offered twice fails as well as one wrongly
    // left out.
    EXPECT_EQ(std::count(under_0.begin(), under_0.end(), c.name), c.offered_under_0 ? 1 : 0);
  }
  // The test made ten entries and all ten are in the table. The other two come from the search
  // itself, as DOS lists . and .. in a subdirectory.
  EXPECT_EQ(everything.size(), std::size(cases) + 2);
  // Each kind on its own request.
  EXPECT_EQ(find_names(in_dir("*.*"), platform::attr_hidden),
            (std::vector<std::string>{"HIDDEN~1.NG", "HLINK~1.NG", "PLAIN.NG", "READONLY.NG",
                                      "TOFILE.NG"}));
  // A requested attribute widens the search and does not filter it: the plain files stay in the
  // list beside the system entries, while the hidden ones stay out. Comparing whole vectors checks
  // the order too.
  EXPECT_EQ(find_names(in_dir("*.NG"), platform::attr_system),
            (std::vector<std::string>{"BROKEN.NG", "FIFO.NG", "LOOP.NG", "PLAIN.NG", "READONLY.NG",
                                      "TOFILE.NG"}));
}

TEST_F(PosixFind, ALinkTakesSizeAndTimeFromItsTarget) {
  dir.write_file("target.ng", "123456789");
  test_support::set_mtime(dir / "target.ng", 1999, 12, 31, 23, 59, 58);
  ASSERT_EQ(symlink("target.ng", (dir / "link.ng").c_str()), 0);
  ASSERT_EQ(platform::find_first(in_dir("LINK.NG").c_str(), 0), platform::dos_ok);
  // The record is packed: its fields are copied out before gtest binds them.
  EXPECT_EQ(std::uint32_t{record.size}, 9U);
  // The link is created now, so a stamp from 1999 can only come from the target. The seconds are
  // even because DOS time counts in steps of two and would round an odd value.
  const platform::DosStamp expected = platform::pack_dos_stamp(1999, 12, 31, 23, 59, 58);
  EXPECT_EQ(std::uint16_t{record.date}, expected.date);
  EXPECT_EQ(std::uint16_t{record.time}, expected.time);
}

TEST_F(PosixFind, TimeStampsAreLocalTimeClampedToTheDosRange) {
  struct Case {
    const char* name;
    int year, month, day, hour, minute, second;
    std::uint16_t date, time;
  };
  // A DOS date holds the years since 1980 from bit 9, the month from bit 5 and the day below, so
  // the first date is 32 + 1 = 33. The seven year bits end at 127, the year 2107.
  constexpr std::uint16_t first_date = (1 << 5) | 1;  // 1980-01-01
  constexpr std::uint16_t last_date = (127 << 9) | (12 << 5) | 31;
  constexpr std::uint16_t last_time = (23 << 11) | (59 << 5) | 29;
  // Clamping replaces date and time together: 1979-12-31 23:59:59 becomes midnight of the first
  // day and does not keep its 23:59, and noon in June 2108 becomes the last time of 2107. In
  // leap.ng, 31 seconds are stored as 15, half of it rounded down.
  const Case cases[] = {
      {"old.ng", 1979, 12, 31, 23, 59, 59, first_date, 0},
      {"epoch.ng", 1980, 1, 1, 0, 0, 0, first_date, 0},
      {"leap.ng", 2000, 2, 29, 13, 45, 31, (20 << 9) | (2 << 5) | 29, (13 << 11) | (45 << 5) | 15},
      {"last.ng", 2107, 12, 31, 23, 59, 58, last_date, last_time},
      {"future.ng", 2108, 6, 1, 12, 0, 0, last_date, last_time},
  };
  // All files are written and stamped before the first search, so no search runs over a directory
  // that is still changing.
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
  // UTIME_OMIT leaves the access time alone. With a 64-bit time_t the new time is some 146 billion
  // years ahead, where conversion to calendar fields fails because the year does not fit an int.
  // The result must still be the last DOS stamp and not the first or a zero one.
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "future.ng").c_str(), times, 0), 0);
  ASSERT_EQ(platform::find_first(in_dir("FUTURE.NG").c_str(), 0), platform::dos_ok);
  EXPECT_EQ(std::uint16_t{record.date}, last_date);
  EXPECT_EQ(std::uint16_t{record.time}, last_time);
}

TEST_F(PosixFind, AnUnreadableDirectoryIsRefused) {
  dir.write_file("locked/a.ng", "x");
  dir.write_file("xonly/a.ng", "x");
  ASSERT_EQ(chmod((dir / "locked").c_str(), 0), 0);
  // Mode 0311 lets the owner enter the directory but not list it, and a search has to list. Mode 0
  // above denies both.
  ASSERT_EQ(chmod((dir / "xonly").c_str(), 0311), 0);
  const std::string locked = in_dir("LOCKED\\*.*");
  const std::string xonly = in_dir("XONLY\\*.*");
  // The child drops its privileges because root passes permission checks. Each failed check sets
  // its own bit, so a result of 5 means the first and the third failed.
  const int result = run_in_child(As::unprivileged, [&] {
    int failures = 0;
    if (platform::find_first(locked.c_str(), 0) != platform::dos_access_denied) failures |= 1;
    if (platform::find_first(xonly.c_str(), 0) != platform::dos_access_denied) failures |= 2;
    // After a refused find first there is no search to continue, so find next has to report the
    // end.
    if (platform::find_next() != platform::dos_no_more_files) failures |= 4;
    return failures;
  });
  EXPECT_EQ(result, 0);
}

// Labelled slow (tests/CMakeLists.txt): it makes 100,000 files. Its time is
// measured by bench/run.sh, not here.
class FindSlow : public PosixFind {};

TEST_F(FindSlow, AHundredThousandFilesAreAllFoundAndSized) {
  constexpr int count = 100000;
  // One inode more than the files need, for the directory that holds them.
  if (const std::string why = test_support::lacks_free_inodes(dir.path(), count + 1);
      !why.empty()) {
    GTEST_SKIP() << why;
  }
  dir.make_dir("guides");
  char name[64];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "%s/guides/guide%06d.ng", dir.path().c_str(), i);
    const int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    // A full disk or quota is a limit of the machine, so the test is skipped; any other error
    // fails it below.
    if (fd < 0 && (errno == ENOSPC || errno == EDQUOT)) {
      GTEST_SKIP() << "the temporary directory took only " << i
                   << " files: " << std::strerror(errno);
    }
    ASSERT_GE(fd, 0) << std::strerror(errno);
    close(fd);
  }
  // The search below uses a relative DOS path, so the test moves into the temporary directory. The
  // old one is kept as a descriptor, to return to before the temporary directory goes.
  const int saved_cwd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  int found = 0;
  char path[64];
  for (auto code = platform::find_first("GUIDES\\*.NG", 0); code == platform::dos_ok;
       code = platform::find_next()) {
    std::snprintf(path, sizeof path, "GUIDES\\%s", record.name);
    // The files were created empty, so a size of 0 counts an entry as both found and sized; a
    // failed lookup gives -1 and is not counted. Asking for sizes between two find next calls must
    // not disturb the search.
    if (platform::file_size(path) == 0) ++found;
  }
  ASSERT_EQ(fchdir(saved_cwd), 0);
  close(saved_cwd);
  EXPECT_EQ(found, count);
}

// These tests name their files directly and need no transfer area. Each starts a new generation,
// so what was indexed before does not answer for its own directory.
class PosixFiles : public ::testing::Test {
 protected:
  void SetUp() override { test_support::start_generation(); }
  std::string dos_path(const std::string& relative) const { return dos(dir / relative); }

  TempDir dir;
};

TEST_F(PosixFiles, AFileIsOpenedForReadingOnlyAndNotInherited) {
  dir.write_file("guide.ng", "NG");
  const platform::FileHandle file = platform::open_file(dos_path("guide.ng").c_str());
  ASSERT_NE(file, platform::no_file);
  const auto fd = static_cast<int>(file);  // the POSIX host's handle is the descriptor
  const int flags = fcntl(fd, F_GETFL);
  // O_RDONLY is 0 on the usual systems and cannot be tested as a bit, so the access mode is masked
  // out and compared.
  EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  platform::close_file(file);
}

TEST_F(PosixFiles, AReadOnlyFileOpensAndHasItsSize) {
  dir.write_file("locked.ng", "12345");
  ASSERT_EQ(chmod((dir / "locked.ng").c_str(), 0444), 0);
  // The file on disk is locked.ng, so this also checks that a name is found whatever its case.
  const platform::FileHandle file = platform::open_file(dos_path("LOCKED.NG").c_str());
  EXPECT_NE(file, platform::no_file);
  platform::close_file(file);
  EXPECT_EQ(platform::file_size(dos_path("LOCKED.NG").c_str()), 5);
}

TEST_F(PosixFiles, WhatIsNotARegularFileIsNeverOpened) {
  dir.make_dir("sub.ng");
  ASSERT_EQ(mkfifo((dir / "pipe.ng").c_str(), 0644), 0);
  ASSERT_EQ(symlink("nowhere", (dir / "broken.ng").c_str()), 0);
  // Besides the directory, the FIFO and the broken link, two device paths are tried, one with
  // backslashes and one with slashes, and finally the temporary directory itself.
  const std::string paths[] = {dos_path("SUB.NG"), dos_path("PIPE.NG"), dos_path("BROKEN.NG"),
                               "C:\\dev\\null",    "C:/dev/tty",        dos(dir.path())};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    // Opening a FIFO with no writer would block: the child's alarm fails it.
    const int result = run_in_child(As::same_user, [&] {
      test_support::start_generation();
      const bool opened = platform::open_file(path.c_str()) != platform::no_file;
      const bool sized = platform::file_size(path.c_str()) != -1;
      // A result of 1 means the path was opened, 2 that it was given a size, 3 both.
      return (opened ? 1 : 0) | (sized ? 2 : 0);
    });
    EXPECT_EQ(result, 0);
  }
}

TEST_F(PosixFiles, AFileThatBecameAFifoSinceItWasExaminedIsRefusedWithoutBlocking) {
  dir.write_file("swap.ng", "NG");
  const int result = run_in_child(As::same_user, [&] {
    test_support::start_generation();
    const std::string path = dos_path("SWAP.NG");
    // This call does more than check the size: it has the directory indexed while the entry is
    // still a regular file. Without it the swap below would come before the first look, and
    // nothing would be out of date.
    if (platform::file_size(path.c_str()) != 2) return 1;
    // Same generation: the index still takes it for the regular file it was.
    if (std::remove((dir / "swap.ng").c_str()) != 0) return 2;
    if (mkfifo((dir / "swap.ng").c_str(), 0644) != 0) return 3;
    // The index is out of date here, so the refusal has to come from examining the entry itself
    // when it is opened.
    if (platform::open_file(path.c_str()) != platform::no_file) return 4;
    if (platform::file_size(path.c_str()) != -1) return 5;
    return 0;
  });
  EXPECT_EQ(result, 0);
}

TEST_F(PosixFiles, ADirectoryWithoutSearchPermissionCannotBeEntered) {
  dir.write_file("Guide Dir/help.ng", "NG");
  // Mode 0644 lets the owner list the directory but not enter it.
  ASSERT_EQ(chmod((dir / "Guide Dir").c_str(), 0644), 0);
  // GUIDED~1 is not a name on disk. It is the short name of "Guide Dir": the space dropped, six
  // characters kept in capitals, then ~1.
  const std::string path = dos(dir / "GUIDED~1");
  const int result = run_in_child(As::unprivileged, [&] {
    test_support::start_generation();
    return platform::is_directory(path.c_str()) ? 1 : 0;
  });
  EXPECT_EQ(result, 0);
}

// Out of descriptors, opening a directory or a file fails as DOS says it:
// too many open files, not a path that is not there.
TEST(PosixHost, WithoutFreeDescriptorsOpeningFailsWithTooManyOpenFiles) {
  TempDir dir;
  dir.write_file("sub/a.ng", "x");
  const std::string sub = dir / "sub";
  const std::string file = dir / "sub/a.ng";
  const int result = run_in_child(As::same_user, [&] {
    // The low limit lets the loop below use up every descriptor within 64 calls. Limit and copies
    // end with the child, so the test process keeps its own descriptors.
    const rlimit few{64, 64};
    if (setrlimit(RLIMIT_NOFILE, &few) != 0) return 100;
    while (dup(STDERR_FILENO) >= 0) {
    }
    int failures = 0;
    platform::host::Directory directory{};
    platform::host::DirectoryFacts facts{};
    if (platform::host::open_directory(sub.c_str(), directory, facts) !=
        platform::DosError::too_many_open_files) {
      failures |= 1;
    }
    platform::FileHandle handle = platform::no_file;
    std::uint64_t size = 0;
    if (platform::host::open_file(file.c_str(), handle, size) !=
        platform::DosError::too_many_open_files) {
      failures |= 2;
    }
    return failures;
  });
  EXPECT_EQ(result, 0);
}

}  // namespace
