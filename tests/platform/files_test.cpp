// Opening, reading and sizing files by DOS path, and the directory test,
// over the fake host's tree. How the POSIX host opens real files, FIFOs,
// devices and permission bits is tested in posix_host_test.cpp.

#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>

#include "fake_host.h"
#include "platform/dos_services.h"
#include "support/dos_paths.h"
#include "support/fake_tree.h"

namespace {

namespace fake = platform::fake;
using test_support::dos;
using test_support::FakeTree;
using test_support::start_generation;

class Files : public ::testing::Test {
 protected:
  // Takes a path inside the test's tree and gives the full DOS path; the tests mostly pass the
  // upper-case DOS name of a file written in lower case.
  std::string dos_path(const std::string& relative) const { return dos(dir / relative); }

  // gtest builds a new fixture for each test, so every test starts with a tree of its own.
  FakeTree dir;
};

TEST_F(Files, ReadsRawBytesInOneRequestEachUntilTheEnd) {
  // The length is given because the text holds a zero byte, where a plain C string would end after
  // five bytes. CR LF and 0x1A must come back unchanged and must not end the read.
  const std::string bytes("NG\r\n\x1a\0\xff tail", 11);
  dir.write_file("guide.ng", bytes);
  const platform::FileHandle file = platform::open_file(dos_path("GUIDE.NG").c_str());
  ASSERT_NE(file, platform::no_file);
  char buffer[379] = {};
  ASSERT_EQ(platform::read_file(file, buffer, sizeof buffer), 11);
  EXPECT_EQ(std::string(buffer, 11), bytes);
  EXPECT_EQ(platform::read_file(file, buffer, sizeof buffer), 0);
  platform::close_file(file);
  // A closed handle gives -1, which a caller can tell from the 0 at the end of a file.
  EXPECT_EQ(platform::read_file(file, buffer, sizeof buffer), -1);
}

TEST_F(Files, ASizePast4GiBIsKeptWhole) {
  // The 64-bit type must be there before the shift, as 5 << 30 overflows an int. Cut to 32 bits,
  // this size would read as 1 GiB + 7, so a narrow step on the way would show.
  const std::int64_t size = (std::int64_t{5} << 30) + 7;
  dir.write_file("huge.ng", "");
  // Only the reported size changes; no gigabytes are written.
  fake::set_size(dir / "huge.ng", static_cast<std::uint64_t>(size));
  EXPECT_EQ(platform::file_size(dos_path("HUGE.NG").c_str()), size);
}

// The core opens only what the host says is a regular file.
TEST_F(Files, WhatIsNotARegularFileIsNeverOpened) {
  dir.make_dir("sub.ng");
  fake::make_special(dir / "pipe.ng");
  // Taken before the loop and compared after it: the calls below must be refused without the count
  // of host opens moving.
  const std::uint32_t opens = fake::calls(fake::Call::open_file);
  for (const std::string& path : {dos_path("SUB.NG"), dos_path("PIPE.NG"), dos(dir.path())}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(platform::open_file(path.c_str()), platform::no_file);
    EXPECT_EQ(platform::file_size(path.c_str()), -1);
    EXPECT_EQ(platform::get_extended_error().code, platform::dos_access_denied);
  }
  EXPECT_EQ(fake::calls(fake::Call::open_file), opens);
}

TEST_F(Files, AFailedOpenIsKeptAsTheExtendedError) {
  dir.make_dir("sub");
  struct Case {
    std::string path;
    std::uint16_t code;
  };
  // A missing last part is "file not found", while a missing directory or drive on the way is
  // "path not found". A directory in place of a file is "access denied".
  const Case cases[] = {
      {dos_path("MISSING.NG"), platform::dos_file_not_found},
      {dos_path("MISSING\\A.NG"), platform::dos_path_not_found},
      {"D:\\A.NG", platform::dos_path_not_found},
      {dos_path("SUB"), platform::dos_access_denied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::open_file(c.path.c_str()), platform::no_file);
    // Read straight after the failed open, before another call can replace the kept error.
    EXPECT_EQ(platform::get_extended_error().code, c.code);
  }
}

// A read or a close that the host fails answers as the open does: -1, the
// host's error kept.
TEST_F(Files, AFailedReadOrCloseIsKeptAsTheExtendedError) {
  dir.write_file("a.ng", "abc");
  const std::string path = dos_path("A.NG");
  char buffer[8] = {};
  fake::inject({fake::Call::read_file, 1, platform::DosError::read_fault});
  const platform::FileHandle file = platform::open_file(path.c_str());
  ASSERT_NE(file, platform::no_file);
  EXPECT_EQ(platform::read_file(file, buffer, sizeof buffer), -1);
  EXPECT_EQ(platform::get_extended_error().code,
            platform::dos_code(platform::DosError::read_fault));
  platform::close_file(file);

  fake::inject({fake::Call::close_file, 1, platform::DosError::invalid_handle});
  EXPECT_EQ(platform::file_size(path.c_str()), -1);
  EXPECT_EQ(platform::get_extended_error().code,
            platform::dos_code(platform::DosError::invalid_handle));
  EXPECT_EQ(platform::file_size(path.c_str()), 3);
}

// The working directory is the test's tree.
class DirectoryTest : public Files {
 protected:
  // "Guide Dir" cleans to GUIDEDIR, so its DOS name is GUIDED~1. With the tree as current
  // directory, the cases can name it without a drive or a leading path.
  void SetUp() override {
    dir.write_file("Guide Dir/help.ng", "NG");
    fake::set_current_directory(dir.path());
    start_generation();
  }
};

TEST_F(DirectoryTest, NamesADirectoryAfterLeadingBlanksUpToTheFirstBlank) {
  struct Case {
    std::string text;
    bool directory;
  };
  // Only the first word counts, so text after GUIDED~1 is ignored, and blanks alone leave nothing
  // to name. Wildcards are not expanded: GUIDE* is no directory although one entry would match it.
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
}

// No DOS name holds a wildcard: a pattern is no directory, and the host is
// not asked, even where a directory matches the pattern.
TEST_F(DirectoryTest, APatternIsNoDirectoryWithoutAskingTheHost) {
  dir.make_dir("Guide Dir/sub");
  constexpr fake::Call lookups[] = {fake::Call::open_directory, fake::Call::next_entry,
                                    fake::Call::entry_info, fake::Call::path_info};
  for (const char* text : {"GUIDED~1\\*.*", "GUIDED~1\\S?B", "GUIDED~1\\*", "GUIDE*\\SUB", "?"}) {
    SCOPED_TRACE(text);
    start_generation();
    std::uint32_t before[std::size(lookups)];
    for (std::size_t kind = 0; kind < std::size(lookups); ++kind)
      before[kind] = fake::calls(lookups[kind]);
    EXPECT_FALSE(platform::is_directory(text));
    for (std::size_t kind = 0; kind < std::size(lookups); ++kind) {
      EXPECT_EQ(fake::calls(lookups[kind]), before[kind]) << "lookup kind " << kind;
    }
  }
}

}  // namespace
