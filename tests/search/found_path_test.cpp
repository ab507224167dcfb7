/*
 * Checks how a path is cut into drive, directory, base name and extension, how such pieces are
 * merged again, and how the path of a found file is built. One table of paths drives both the four
 * single-piece operations and split_path, so the two routes have to agree. The found path tests
 * run no search: they write a spec and an entry name straight into the shared search::find_state,
 * which the fixture clears before and after each test. A result too long for its buffer comes out
 * as the empty text.
 */
#include "search/found_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "search/spec_search.h"

namespace {

// Expected pieces stand as the operations write them, not as they stand in the path: "c:\x" has
// the drive "C:". A piece the path lacks is the empty text.
struct PieceCase {
  const char* path;
  const char* drive;
  const char* directory;
  const char* base_name;
  const char* extension;
};

constexpr PieceCase piece_cases[] = {
    {"C:\\GUIDES\\*.NG", "C:", "\\GUIDES", "*", ".NG"},
    {"*.NG", "", "", "*", ".NG"},
    {"..\\*.NG", "", "..", "*", ".NG"},
    {"A:*.NG", "A:", "", "*", ".NG"},
    {"\\*.NG", "", "\\", "*", ".NG"},
    {"C:\\\\*.NG", "C:", "\\", "*", ".NG"},
    {"C:\\GUIDES\\\\*.NG", "C:", "\\GUIDES", "*", ".NG"},
    {"GUIDES\\*.NG", "", "GUIDES", "*", ".NG"},
    {"c:\\x", "C:", "\\", "x", ""},
    {"  A:X", "A:", "", "X", ""},
    {"\tA:X", "", "", "X", ""},  // path_drive skips no tab
    {"1:", "1:", "", "", ""},
    {"C\\X", "", "C", "X", ""},
    {"A:", "A:", "", "", ""},
    {"C: \\X\\Y", "C:", "\\X", "Y", ""},
    {"C::  X\\Y", "C:", "X", "Y", ""},
    {"\\", "", "\\", "", ""},
    {"X\\ \\*.NG", "", "X", "*", ".NG"},
    {"\\\\SRV\\X\\*.NG", "", "\\\\SRV\\X", "*", ".NG"},
    {"\\GUIDES", "", "\\", "GUIDES", ""},
    {"ABCDEFGHIJ.NG", "", "", "ABCDEFGH", ".NG"},
    {"C:HELP.NG", "C:", "", "HELP", ".NG"},
    {"C:\\GUIDES\\", "C:", "\\GUIDES", "", ""},
    {"HELP.NGXY", "", "", "HELP", ".NGX"},
    {"HELP.N G", "", "", "HELP", ".N"},
    {"  HELP .NG", "", "", "HELP", ".NG"},
    {"A.B.C", "", "", "A", ".C"},
    {"X.", "", "", "X", "."},
    {"\\DIR.X\\FILE", "", "\\DIR.X", "FILE", ""},
    {"X", "", "", "X", ""},
    {"", "", "", "", ""},
    // The host's separator separates as "\" does.
    {"guides/*.ng", "", "guides", "*", ".ng"},
    {"/home/u/g/*.NG", "", "/home/u/g", "*", ".NG"},
    {"/*.NG", "", "\\", "*", ".NG"},
    {"C:/", "C:", "\\", "", ""},
    {"g// /*.NG", "", "g", "*", ".NG"},
    {"dir.x/file", "", "dir.x", "file", ""},
    {"a/b\\c/", "", "a/b\\c", "", ""},
};

TEST(PathPieces, EachOperationTakesItsPiece) {
  for (const PieceCase& c : piece_cases) {
    SCOPED_TRACE(c.path);
    char piece[64];
    EXPECT_STREQ(search::path_drive(c.path, piece), c.drive);
    EXPECT_STREQ(search::path_directory(c.path, piece), c.directory);
    EXPECT_STREQ(search::path_base_name(c.path, piece), c.base_name);
    EXPECT_STREQ(search::path_extension(c.path, piece), c.extension);
  }
}

TEST(PathPieces, SplitPathFillsTheBuffersItIsGiven) {
  for (const PieceCase& c : piece_cases) {
    SCOPED_TRACE(c.path);
    // The "?" shows up in the comparison if split_path leaves a buffer untouched, which matters
    // most where the expected piece is empty.
    char drive[8] = "?";
    char directory[64] = "?";
    char base_name[16] = "?";
    char extension[8] = "?";
    search::split_path(c.path, drive, directory, base_name, extension);
    EXPECT_STREQ(drive, c.drive);
    EXPECT_STREQ(directory, c.directory);
    EXPECT_STREQ(base_name, c.base_name);
    EXPECT_STREQ(extension, c.extension);

    char only_directory[64] = "?";
    // An empty span stands for a piece the caller does not want; leaving three out must not change
    // the fourth.
    search::split_path(c.path, {}, only_directory, {}, {});
    EXPECT_STREQ(only_directory, c.directory);
  }
}

TEST(PathPieces, DrivePieceFillsTwoZeroBytesWhenThereIsRoom) {
  char piece[6];
  std::memset(piece, 'x', sizeof piece);
  search::path_drive("c:x", piece);
  // Both texts need the count of 5, since one built from the pointer alone would stop at the first
  // zero byte. The drive takes bytes 0 and 1, the zeros 2 and 3, and byte 4 must still be 'x'.
  EXPECT_EQ(std::string(piece, 5), std::string("C:\0\0x", 5));
}

using PieceOperation = char* (*)(const char*, std::span<char>);

// A piece that does not fit its buffer is refused whole, and nothing past the
// buffer is written.
TEST(PathPieces, PieceThatDoesNotFitIsTheEmptyText) {
  struct RoomCase {
    PieceOperation operation;
    const char* path;
    std::size_t room;
    const char* expected;
  };
  const RoomCase cases[] = {
      {search::path_drive, "c:\\x", 2, ""},
      {search::path_drive, "c:\\x", 3, "C:"},
      {search::path_directory, "\\GUIDES\\X", 7, ""},
      {search::path_directory, "\\GUIDES\\X", 8, "\\GUIDES"},
      {search::path_directory, "\\X", 1, ""},
      {search::path_directory, "\\X", 2, "\\"},
      {search::path_base_name, "HELP.NG", 4, ""},
      {search::path_base_name, "HELP.NG", 5, "HELP"},
      {search::path_extension, "HELP.NG", 3, ""},
      {search::path_extension, "HELP.NG", 4, ".NG"},
  };
  for (const RoomCase& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " in " + std::to_string(c.room));
    // Larger than the largest room in the table, 8, so the bytes from room on serve as guards.
    char buffer[12];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(c.operation(c.path, {buffer, c.room}), buffer);
    EXPECT_STREQ(buffer, c.expected);
    for (std::size_t i = c.room; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 'x') << i;
  }
}

TEST(MergePath, PutsInTheSeparatorAndTheDotWhereMissing) {
  struct MergeCase {
    const char* drive;
    const char* directory;
    const char* base_name;
    const char* extension;
    const char* expected;
  };
  // Null and empty pieces count alike. A directory gets its separator even with no name after it,
  // an empty extension gets no dot, and a drive is taken as it stands: "C" and "DIR" give "CDIR".
  const MergeCase cases[] = {
      {nullptr, nullptr, "HELP", "NG", "HELP.NG"},
      {"C:", "\\GUIDES\\", "HELP", ".NG", "C:\\GUIDES\\HELP.NG"},
      {"C:", "\\GUIDES", "HELP", ".NG", "C:\\GUIDES\\HELP.NG"},
      {"C:", "\\GUIDES", "", ".NG", "C:\\GUIDES\\.NG"},
      {"C:", "\\GUIDES", "", "", "C:\\GUIDES\\"},
      {"C:", "\\", "HELP", "", "C:\\HELP"},
      {"", "guides/", "HELP", ".NG", "guides/HELP.NG"},
      {"C", "DIR", "A B", "X", "CDIR\\A B.X"},
      {nullptr, nullptr, nullptr, nullptr, ""},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.expected);
    char buffer[32] = "?";
    EXPECT_EQ(search::merge_path(c.drive, c.directory, c.base_name, c.extension, buffer), buffer);
    EXPECT_STREQ(buffer, c.expected);
  }
}

TEST(MergePath, PathThatDoesNotFitIsTheEmptyText) {
  char buffer[20];
  std::memset(buffer, 'x', sizeof buffer);
  // "C:\GUIDES\HELP.NG" is 17 characters.
  EXPECT_STREQ(search::merge_path("C:", "\\GUIDES", "HELP", "NG", {buffer, 17}), "");
  // Checked before the next call, which has room for 18 bytes and puts its zero byte here.
  EXPECT_EQ(buffer[17], 'x');
  EXPECT_STREQ(search::merge_path("C:", "\\GUIDES", "HELP", "NG", {buffer, 18}),
               "C:\\GUIDES\\HELP.NG");
}

TEST(TextHelpers, SkipBlanksPassesSpacesAndTabsOnly) {
  const char* text = " \t \tX ";
  EXPECT_EQ(search::skip_blanks(text), text + 4);
  const char* blanks = " \t";
  // Text of blanks alone leads to its closing zero byte, not to null.
  EXPECT_EQ(search::skip_blanks(blanks), blanks + 2);
  const char* newline = "\nX";
  EXPECT_EQ(search::skip_blanks(newline), newline);
}

TEST(TextHelpers, ConcatTextsJoinsOrRefuses) {
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_STREQ(search::concat_texts({buffer, 5}, {"ab", "", "cd"}), "abcd");
  EXPECT_STREQ(search::concat_texts({buffer, 5}, {"ab", "cde"}), "");
  EXPECT_EQ(buffer[5], 'x');
  EXPECT_STREQ(search::concat_texts(buffer, {}), "");
}

class FoundFilePath : public ::testing::Test {
 protected:
  void SetUp() override { search::find_state = {}; }
  void TearDown() override { search::find_state = {}; }

  // Takes the place of a find by setting the two texts that found_file_path works from. strcpy
  // checks no length, so both must fit their fields with the zero byte.
  static void found(const char* spec, const char* name) {
    std::strcpy(search::find_state.current_spec, spec);
    std::strcpy(search::find_state.entry.name, name);
  }
};

TEST_F(FoundFilePath, JoinsTheSpecsDriveAndDirectoryWithTheName) {
  struct PathCase {
    const char* spec;
    const char* name;
    const char* expected;
  };
  // The directory keeps its own separators but is joined to the name with "\". "A:*.NG" gets none,
  // because "A:\HELP.NG" would name the root and not the drive's current directory. The entries
  // "." and ".." come out bare, and an empty name gives an empty path.
  const PathCase cases[] = {
      {"C:\\GUIDES\\*.NG", "HELP.NG", "C:\\GUIDES\\HELP.NG"},
      {"*.NG", "HELP.NG", "HELP.NG"},
      {"..\\*.NG", "HELP.NG", "..\\HELP.NG"},
      {"A:*.NG", "HELP.NG", "A:HELP.NG"},
      {"\\*.NG", "HELP.NG", "\\HELP.NG"},
      {"C:\\\\*.NG", "HELP.NG", "C:\\HELP.NG"},
      {"C:\\GUIDES\\\\*.NG", "HELP.NG", "C:\\GUIDES\\HELP.NG"},
      {"GUIDES\\*.NG", "HELP.NG", "GUIDES\\HELP.NG"},
      {"C:\\GUIDES\\*.*", "README", "C:\\GUIDES\\README"},
      {"GUIDES/*.NG", "HELP.NG", "GUIDES\\HELP.NG"},
      {"/HOME/G/*.NG", "HELP.NG", "/HOME/G\\HELP.NG"},
      {"C:\\GUIDES\\*.*", ".", "."},
      {"C:\\GUIDES\\*.*", "..", ".."},
      {"C:\\GUIDES\\*.NG", "", ""},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(std::string(c.spec) + " + " + c.name);
    found(c.spec, c.name);
    char path[search::found_path_size] = "?";
    EXPECT_EQ(search::found_file_path(path), path);
    EXPECT_STREQ(path, c.expected);
  }
}

TEST_F(FoundFilePath, EmptyBeforeAnyFind) {
  char path[search::found_path_size] = "?";
  EXPECT_STREQ(search::found_file_path(path), "");
}

TEST_F(FoundFilePath, HoldsTheDirectoryOfTheLongestSpecWhole) {
  std::string directory = "/";
  while (directory.size() < search::current_spec_size - 1 - std::strlen("/*.NG")) directory += 'D';
  const std::string spec = directory + "/*.NG";
  // Stops the test before found copies a spec that would overrun current_spec.
  ASSERT_EQ(spec.size(), search::current_spec_size - 1);
  found(spec.c_str(), "HELP.NG");
  char path[search::found_path_size];
  EXPECT_EQ(std::string(search::found_file_path(path)), directory + "\\HELP.NG");
}

TEST_F(FoundFilePath, BufferTooSmallGivesTheEmptyText) {
  found("C:\\GUIDES\\*.NG", "HELP.NG");
  // Just enough for the 17 characters of the longer path and its zero byte.
  char path[18];
  EXPECT_STREQ(search::found_file_path({path, 17}), "");
  EXPECT_STREQ(search::found_file_path(path), "C:\\GUIDES\\HELP.NG");
  found("X\\*.*", "..");
  EXPECT_STREQ(search::found_file_path({path, 2}), "");
}

}  // namespace
