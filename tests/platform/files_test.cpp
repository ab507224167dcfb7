// Opening, reading and sizing files by DOS path, and the directory test, over
// real files, FIFOs, devices and permission bits.

#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/dos_services.h"
#include "support/dos_paths.h"
#include "support/in_child.h"
#include "support/temp_dir.h"

namespace {

using test_support::As;
using test_support::dos;
using test_support::run_in_child;
using test_support::start_generation;
using test_support::TempDir;

class Files : public ::testing::Test {
 protected:
  void SetUp() override { start_generation(); }
  std::string dos_path(const std::string& relative) const { return dos(dir / relative); }

  TempDir dir;
};

TEST_F(Files, ReadsRawBytesInOneRequestEachUntilTheEnd) {
  const std::string bytes("NG\r\n\x1a\0\xff tail", 11);
  dir.write_file("guide.ng", bytes);
  const platform::FileHandle file = platform::open_file(dos_path("GUIDE.NG").c_str());
  ASSERT_NE(file, platform::no_file);
  char buffer[379] = {};
  ASSERT_EQ(platform::read_file(file, buffer, sizeof buffer), 11);
  EXPECT_EQ(std::string(buffer, 11), bytes);
  EXPECT_EQ(platform::read_file(file, buffer, sizeof buffer), 0);
  platform::close_file(file);
  EXPECT_EQ(platform::read_file(file, buffer, sizeof buffer), -1);
}

TEST_F(Files, AFileIsOpenedForReadingOnlyAndNotInherited) {
  dir.write_file("guide.ng", "NG");
  const platform::FileHandle file = platform::open_file(dos_path("guide.ng").c_str());
  ASSERT_NE(file, platform::no_file);
  const auto fd = static_cast<int>(file);  // the POSIX host's handle is the descriptor
  const int flags = fcntl(fd, F_GETFL);
  EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  platform::close_file(file);
}

TEST_F(Files, AReadOnlyFileOpensAndHasItsSize) {
  dir.write_file("locked.ng", "12345");
  ASSERT_EQ(chmod((dir / "locked.ng").c_str(), 0444), 0);
  const platform::FileHandle file = platform::open_file(dos_path("LOCKED.NG").c_str());
  EXPECT_NE(file, platform::no_file);
  platform::close_file(file);
  EXPECT_EQ(platform::file_size(dos_path("LOCKED.NG").c_str()), 5);
}

TEST_F(Files, ASizePast4GiBIsKeptWhole) {
  const std::int64_t size = (std::int64_t{5} << 30) + 7;
  if (const std::string why = test_support::make_sparse_file(dir / "huge.ng", size); !why.empty()) {
    GTEST_SKIP() << why;
  }
  EXPECT_EQ(platform::file_size(dos_path("HUGE.NG").c_str()), size);
}

TEST_F(Files, WhatIsNotARegularFileIsNeverOpened) {
  dir.make_dir("sub.ng");
  ASSERT_EQ(mkfifo((dir / "pipe.ng").c_str(), 0644), 0);
  ASSERT_EQ(symlink("nowhere", (dir / "broken.ng").c_str()), 0);
  const std::string paths[] = {dos_path("SUB.NG"), dos_path("PIPE.NG"), dos_path("BROKEN.NG"),
                               "C:\\dev\\null",    "C:/dev/tty",        dos(dir.path())};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    // Opening a FIFO with no writer would block: the child's alarm fails it.
    const int result = run_in_child(As::same_user, [&] {
      start_generation();
      const bool opened = platform::open_file(path.c_str()) != platform::no_file;
      const bool sized = platform::file_size(path.c_str()) != -1;
      return (opened ? 1 : 0) | (sized ? 2 : 0);
    });
    EXPECT_EQ(result, 0);
  }
}

TEST_F(Files, AFileThatBecameAFifoSinceItWasExaminedIsRefusedWithoutBlocking) {
  dir.write_file("swap.ng", "NG");
  const int result = run_in_child(As::same_user, [&] {
    start_generation();
    const std::string path = dos_path("SWAP.NG");
    if (platform::file_size(path.c_str()) != 2) return 1;
    // Same generation: the index still takes it for the regular file it was.
    if (std::remove((dir / "swap.ng").c_str()) != 0) return 2;
    if (mkfifo((dir / "swap.ng").c_str(), 0644) != 0) return 3;
    if (platform::open_file(path.c_str()) != platform::no_file) return 4;
    if (platform::file_size(path.c_str()) != -1) return 5;
    return 0;
  });
  EXPECT_EQ(result, 0);
}

TEST_F(Files, AFailedOpenIsKeptAsTheExtendedError) {
  dir.make_dir("sub");
  struct Case {
    std::string path;
    std::uint16_t code;
  };
  const Case cases[] = {
      {dos_path("MISSING.NG"), platform::dos_file_not_found},
      {dos_path("MISSING\\A.NG"), platform::dos_path_not_found},
      {"D:\\A.NG", platform::dos_path_not_found},
      {dos_path("SUB"), platform::dos_access_denied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::open_file(c.path.c_str()), platform::no_file);
    EXPECT_EQ(platform::get_extended_error().code, c.code);
  }
}

class DirectoryTest : public Files {
 protected:
  void SetUp() override {
    dir.write_file("Guide Dir/help.ng", "NG");
    saved_cwd_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    Files::SetUp();
  }
  void TearDown() override {
    ASSERT_EQ(fchdir(saved_cwd_), 0);
    close(saved_cwd_);
  }

 private:
  int saved_cwd_ = -1;
};

TEST_F(DirectoryTest, NamesADirectoryAfterLeadingBlanksUpToTheFirstBlank) {
  struct Case {
    std::string text;
    bool directory;
  };
  const Case cases[] = {
      {"GUIDED~1", true},
      {"   guided~1", true},
      {"GUIDED~1 more words", true},
      {"GUIDED~1\\", true},
      {"GUIDED~1\\HELP.NG", false},  // a file
      {"Guide Dir", false},          // cut at the blank: "Guide"
      {"GUIDED~1\\..", true},
      {".", true},
      {"C:", true},
      {"C:\\", true},
      {"c:/", true},
      {"\\", true},
      {dos(dir.path()), true},
      {"D:\\", false},
      {"GUIDE*", false},
      {"MISSING", false},
      {"", false},
      {"    ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    EXPECT_EQ(platform::is_directory(c.text.c_str()), c.directory);
  }
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), dir.path());
}

TEST_F(DirectoryTest, ADirectoryWithoutSearchPermissionCannotBeEntered) {
  ASSERT_EQ(chmod((dir / "Guide Dir").c_str(), 0644), 0);
  const int result = run_in_child(As::unprivileged, [] {
    start_generation();
    return platform::is_directory("GUIDED~1") ? 1 : 0;
  });
  EXPECT_EQ(result, 0);
}

}  // namespace
