/*
 * Checks how the header of a guide file is read into a fixed-size record, and how the title, the
 * credit lines and the signature are taken out of it. The reading tests go through a real
 * temporary file and compare whole records byte by byte, starting from records with known contents
 * so that untouched bytes can be recognised. The field tests need no file: they copy prepared
 * bytes straight into a record.
 */
#include "lister/guide_header.h"

#include <cstring>
#include <string>

#include "gtest/gtest.h"
#include "platform/files.h"
#include "support/dos_paths.h"
#include "support/guide_fixture.h"
#include "support/temp_dir.h"

namespace {

using lister::GuideHeader;
using test_support::guide_bytes;

GuideHeader filled_with(char byte) {
  GuideHeader record;
  std::memset(&record, byte, sizeof record);
  return record;
}

// The explicit length keeps zero bytes in the string, so a comparison covers the whole record and
// does not end at the first zero.
std::string bytes_of(const GuideHeader& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

class ReadGuideHeader : public ::testing::Test {
 protected:
  // Reads the file with these bytes into the record; returns the result.
  int read(const std::string& bytes, GuideHeader& record) {
    // Each call writes guide.ng anew, so one test can read several contents in turn through the
    // same directory.
    dir.write_file("guide.ng", bytes);
    const std::string path = test_support::dos(dir / "guide.ng");
    const platform::FileHandle file = platform::open_file(path.c_str());
    EXPECT_NE(file, platform::no_file) << path;
    const int result = lister::read_guide_header(file, record);
    platform::close_file(file);
    return result;
  }

  test_support::TempDir dir;
};

TEST_F(ReadGuideHeader, ReadsTheFirst379BytesAsTheyAre) {
  std::string bytes = guide_bytes({.signature = "EH", .title = "Title", .credits = {"First"}});
  // Carriage returns and end-of-file characters are data.
  bytes[2] = '\x0D';
  bytes[3] = '\x1A';
  bytes[9] = '\x1A';
  bytes[48 + 1] = '\x0D';
  // Cuts the guide down to the header alone, so that the full read ends exactly at the end of the
  // file and the comparison covers each byte of the record.
  bytes.resize(379);
  GuideHeader record = filled_with('\x55');
  EXPECT_EQ(read(bytes, record), 0);
  EXPECT_EQ(bytes_of(record), bytes);
  EXPECT_TRUE(lister::is_guide_signature(record));
}

TEST_F(ReadGuideHeader, ShortReadKeepsThePreviousBytesBeyondThoseRead) {
  const std::string first = guide_bytes({.title = "First Guide", .body_size = 1});
  GuideHeader record = filled_with('\0');
  ASSERT_EQ(read(first, record), 0);
  // From one byte short of a full header down to an empty file. Even the empty file must give a
  // nonzero result.
  for (const std::size_t size : {378u, 120u, 1u, 0u}) {
    SCOPED_TRACE(size);
    // Each size starts from a copy of the first complete read, so no short read builds on the one
    // before it.
    GuideHeader again = record;
    const std::string part = std::string(size, '\x7E');
    EXPECT_NE(read(part, again), 0);
    // For size 120 the record must hold 120 bytes of 0x7E, followed by bytes 120 to 378 of the
    // first guide.
    EXPECT_EQ(bytes_of(again), part + first.substr(size, 379 - size));
  }
}

TEST(GuideHeaderFields, TitleEndsAtItsZeroByteOrItsFortyBytes) {
  struct Case {
    std::string title;
    std::string shown;
  };
  const std::string forty = "A title of forty characters, every one.!";
  ASSERT_EQ(forty.size(), 40u);
  const Case cases[] = {
      {"Sample Guide", "Sample Guide"},
      {"", ""},
      {forty, forty},
      {"\xDA\xC4 Boxes \xC4\xBF", "\xDA\xC4 Boxes \xC4\xBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // The first credit line follows the title at once.
    const std::string bytes = guide_bytes({.title = c.title, .credits = {"Credit"}});
    GuideHeader record;
    std::memcpy(&record, bytes.data(), sizeof record);
    // One byte more than the field, for the terminating zero: a title of forty characters has none
    // of its own in the record.
    char title[lister::title_size + 1];
    lister::guide_title(record, title);
    EXPECT_EQ(std::string(title), c.shown);
  }
}

TEST(GuideHeaderFields, CreditLinesStandAtTheirOffsetsAndEndInTheirOwnBytes) {
  // This line fills its 66 bytes and leaves no room for a zero. A reader that looked only for a
  // zero would run on into "  Leading blanks ".
  const std::string full(66, 'F');
  const std::string bytes = guide_bytes(
      {.title = "T", .credits = {"Expert Guide", full, "  Leading blanks ", "", "\tTab"}});
  GuideHeader record;
  std::memcpy(&record, bytes.data(), sizeof record);
  const std::string expected[] = {"Expert Guide", full, "  Leading blanks ", "", "\tTab"};
  for (std::size_t index = 0; index < lister::credit_line_count; ++index) {
    SCOPED_TRACE(index);
    char line[lister::credit_line_size + 1];
    lister::credit_line(record, index, line);
    EXPECT_EQ(std::string(line), expected[index]);
  }
  // Where the code reads each line, laid out here by hand: from byte 48 of
  // the file, one every 66 bytes.
  std::string laid_out(sizeof record, '\0');
  for (std::size_t index = 0; index < lister::credit_line_count; ++index) {
    // Index 1 puts '2' at byte 48 + 66 = 114. The other bytes are zero, so a line read from a
    // wrong offset would not come out as its single digit.
    laid_out[48 + 66 * index] = static_cast<char>('1' + index);
  }
  std::memcpy(&record, laid_out.data(), sizeof record);
  for (std::size_t index = 0; index < lister::credit_line_count; ++index) {
    SCOPED_TRACE(index);
    char line[lister::credit_line_size + 1];
    lister::credit_line(record, index, line);
    EXPECT_EQ(std::string(line), std::string(1, static_cast<char>('1' + index)));
  }
}

TEST(GuideHeaderFields, SignatureIsNGOrEHExactly) {
  struct Case {
    const char* signature;
    bool guide;
  };
  const Case cases[] = {
      {"NG", true},  {"EH", true},  {"ng", false}, {"eh", false}, {"Ng", false},
      {"MZ", false}, {"GN", false}, {"HE", false}, {"N", false},  {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signature);
    GuideHeader record = filled_with('\0');
    // Copies the letters without their terminating zero. For "N" the second signature byte stays
    // zero from the fill, so half a signature must not match.
    std::memcpy(record.signature, c.signature, std::strlen(c.signature));
    EXPECT_EQ(lister::is_guide_signature(record), c.guide);
  }
}

}  // namespace
