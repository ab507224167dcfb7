// The Windows host: names and facts from the file system, paths that Windows
// alone would take elsewhere, the console, and the program on it. Run under
// Wine, whose file system makes short names of its own: names are checked
// against the rules, not against aliases written here.

#include "platform/host/host.h"

#include <windows.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "example_files.h"
#include "gtest/gtest.h"
#include "platform/ascii.h"
#include "platform/core/dos_names.h"
#include "platform/core/path_resolution.h"
#include "platform/dos_services.h"
#include "platform/files.h"
#include "platform/text_library.h"
#include "support/guide_fixture.h"
#include "support/run_process.h"
#include "support/temp_dir.h"
#include "support/win32/console_session.h"
#include "support/win32/wide_path.h"
#include "wide_text.h"

namespace {

using test_support::long_path;
using test_support::RunResult;
using test_support::TempDir;

// Letters change by the ASCII rule, one byte at a time. For names whose letters are plain ASCII
// this gives the form a DOS name has, so the tests below build expected DOS names with it.
std::string upper(std::string text) {
  for (char& c : text) c = platform::ascii_upper(c);
  return text;
}

// Moves only A to Z. The bytes of a multi-byte UTF-8 character pass unchanged, so a name such as
// "café menu.ng" stays valid text.
std::string lower(std::string text) {
  for (char& c : text) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

// Every entry a search of the pattern finds, by DOS name.
std::map<std::string, platform::FindRecord> find_all(const std::string& pattern,
                                                     std::uint8_t attribute) {
  // Keyed by DOS name: two entries reported under one name would collapse into one, so comparing
  // the map's size with the number of files also checks that the names are unique.
  std::map<std::string, platform::FindRecord> found;
  // The search calls take no record argument. They report through the transfer area, which
  // therefore has to be set before find_first.
  platform::FindRecord record{};
  platform::set_transfer_area(&record);
  for (std::uint16_t code = platform::find_first(pattern.c_str(), attribute);
       code == platform::dos_ok; code = platform::find_next()) {
    // Copied at each hit, because the next call reports into the same record.
    found[record.name] = record;
  }
  return found;
}

// The short name that the file system keeps for the entry, empty when none.
std::string kept_short_name(const std::string& path) {
  // The W call gives both names of an entry at once. cAlternateFileName is the short one, and it
  // is empty when the file system holds no separate short name.
  WIN32_FIND_DATAW data{};
  const HANDLE find = FindFirstFileW(long_path(path).c_str(), &data);
  // A failed lookup must not look like "no short name", which is the empty string. A '?' can stand
  // in no file name, so a comparison with a found DOS name fails visibly.
  if (find == INVALID_HANDLE_VALUE) return "?";
  FindClose(find);
  return test_support::narrow(data.cAlternateFileName);
}

// The number that an alias received depends on the other entries, so the tests do not predict it.
// Any number from 1 to 99 counts, as long as make_alias builds exactly this name from it.
bool is_alias_of(const std::string& host_name, const std::string& dos_name) {
  for (unsigned n = 1; n < 100; ++n) {
    platform::DosName alias{};
    if (platform::make_alias(host_name, n, alias) && dos_name == alias.text) return true;
  }
  return false;
}

// The size is that of the body alone. The file on disk is 378 bytes longer, so a body of 10 makes
// a file of 388 bytes, and the tests that check sizes add the same 378.
std::string guide_of_size(std::size_t size) {
  return test_support::guide_bytes({.title = "Sized", .body_size = size});
}

// Binary mode keeps line ends as they are on disk; text mode would turn CR LF into LF on Windows.
// A file that cannot be opened reads as the empty string.
std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Expects text with bare LF line ends: "a\nb" becomes "a\r\nb", while a CR already in the text
// would end up doubled.
std::string with_crlf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The names need one, two, three and four bytes a character in UTF-8. The last of the well-formed
// ones is a surrogate pair in UTF-16, two units that have to become one sequence and split again
// on the way back.
TEST(WideText, NamesComeBackAsTheyWere) {
  const std::wstring names[] = {L"plain.ng", L"caf\u00e9.ng", L"\u65e5\u672c.ng", L"\U0001F600.ng",
                                // Lone surrogates, which a Windows name may hold.
                                std::wstring(L"a\xD800z"), std::wstring(L"\xDC00")};
  for (const std::wstring& name : names) {
    SCOPED_TRACE(test_support::narrow(name));
    char utf8[64];
    const std::size_t bytes = platform::host::to_utf8(name, utf8);
    // Zero means failure, so it is ruled out before the length is used to convert back.
    ASSERT_NE(bytes, 0U);
    wchar_t wide[64];
    const std::size_t units = platform::host::to_wide({utf8, bytes}, wide);
    EXPECT_EQ(std::wstring(wide, units), name);
  }
  // The text takes five bytes, three letters and two for the é. In a buffer of three the call has
  // to return 0, not the length of a shortened name.
  char small[3];
  EXPECT_EQ(platform::host::to_utf8(L"caf\u00e9", small), 0U) << "does not fit";
}

// The texts are, in order, a lead byte with nothing after it, an overlong form of '/', a lead byte
// beyond the last code point, a continuation byte with no lead, and a three-byte sequence cut
// after two. None may be converted in part: the result is 0 even for "a\x80", which begins with a
// good character.
TEST(WideText, TextThatIsNotUtf8IsRefused) {
  const char* const texts[] = {"\xC3", "\xC0\xAF", "\xF5\x80\x80\x80", "a\x80", "\xE2\x82"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    wchar_t wide[8];
    EXPECT_EQ(platform::host::to_wide(text, wide), 0U);
  }
}

// The result is the number of bytes before an unfinished last sequence, so text arriving in pieces
// can be cut there. "x" followed by three bytes of a four-byte sequence gives 1; with the fourth
// byte present the whole sequence counts.
TEST(WideText, WholeSequencesStopBeforeACutOne) {
  const struct {
    std::string_view text;
    std::size_t whole;
  } cases[] = {{"abc", 3},      {"a\xC3", 1},         {"a\xC3\xA9", 3},
               {"\xE2\x94", 0}, {"x\xF0\x9F\x98", 1}, {"\xF0\x9F\x98\x80", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(platform::host::whole_sequences(c.text), c.whole);
  }
}

// Which short names exist depends on the file system, so the expected DOS name of each file is
// worked out from what the file system reports, in three steps: its own short name, else the name
// itself if DOS could hold it, else a numbered alias.
TEST(WindowsNames, KeptShortNamesFirstAndTheAliasRuleElsewhere) {
  TempDir dir;
  const std::vector<std::string> names = {"Clipper Guide 5.3.ng", "Clipper Guide 6.ng",
                                          "readme.first.ng",      "help.ng",
                                          "caf\xC3\xA9 menu.ng",  "UPPER.NG"};
  // A record carries only the DOS name, which does not tell which file it came from. Each file
  // therefore gets a size of its own, 388, 398 and so on, and the size leads back to the host
  // name.
  std::map<std::size_t, std::string> name_of_size;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::size_t size = 10 * (i + 1);
    dir.write_file(names[i], guide_of_size(size));
    name_of_size[378 + size] = names[i];
  }
  const auto found = find_all(dir / "*.NG", 0);
  ASSERT_EQ(found.size(), names.size()) << "every DOS name is unique";
  for (const auto& [dos_name, record] : found) {
    SCOPED_TRACE(dos_name);
    // Checked first, since operator[] below would add an empty name for an unknown size and the
    // failure would then appear somewhere else.
    ASSERT_TRUE(name_of_size.contains(record.size));
    const std::string& host_name = name_of_size[record.size];
    const std::string kept = kept_short_name(dir / host_name);
    if (!kept.empty()) {
      EXPECT_EQ(dos_name, upper(kept)) << "the file system's own short name";
    } else if (platform::is_dos_valid_name(host_name)) {
      EXPECT_EQ(dos_name, upper(host_name));
    } else {
      EXPECT_TRUE(is_alias_of(host_name, dos_name));
    }
    // Looked up by DOS name, and by long name without regard to case.
    EXPECT_EQ(platform::file_size((dir / dos_name).c_str()), record.size);
    EXPECT_EQ(platform::file_size((dir / upper(host_name)).c_str()), record.size);
    EXPECT_EQ(platform::file_size((dir / lower(host_name)).c_str()), record.size);
  }
}

// The accented letters are in the directory's name as well as the case change, so the rule has to
// hold for each component on the way and not just for the last one.
TEST(WindowsNames, LongNamesWithoutCaseByTheHostsOwnRule) {
  TempDir dir;
  const std::string guide = guide_of_size(7);
  dir.write_file("caf\xC3\xA9 \xC3\xA0 la carte\\menu.ng", guide);
  // É and À are the upper case of é and à, which ASCII rules do not know.
  for (const char* path :
       {"caf\xC3\xA9 \xC3\xA0 la carte\\menu.ng", "CAF\xC3\x89 \xC3\x80 LA CARTE\\MENU.NG"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(platform::file_size((dir / path).c_str()), static_cast<std::int64_t>(guide.size()));
  }
  // A missing file in the directory just matched gives -1, so the sizes above come from the file
  // asked for.
  EXPECT_EQ(platform::file_size((dir / "caf\xC3\xA9 \xC3\xA0 la carte\\other.ng").c_str()), -1);
}

// Compares the attribute byte of a record with what the file system holds, and checks which files
// a search offers with and without the hidden and system bits in its attribute.
TEST(WindowsAttributes, TheFileSystemsOwnBits) {
  TempDir dir;
  const struct {
    const char* name;
    DWORD bits;
  } files[] = {{"plain.ng", FILE_ATTRIBUTE_NORMAL},
               {"readonly.ng", FILE_ATTRIBUTE_READONLY},
               {"hidden.ng", FILE_ATTRIBUTE_HIDDEN},
               {"system.ng", FILE_ATTRIBUTE_SYSTEM},
               {"archive.ng", FILE_ATTRIBUTE_ARCHIVE},
               {"both.ng", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}};
  for (const auto& file : files) {
    dir.write_file(file.name, guide_of_size(4));
    ASSERT_NE(SetFileAttributesW(long_path(dir / file.name).c_str(), file.bits), 0);
  }
  dir.write_file(".dotted.ng", guide_of_size(4));
  // The same pattern is searched twice. Without attribute bits hidden and system files are left
  // out; with both bits they are added to the ordinary ones.
  const auto plain = find_all(dir / "*.NG", 0);
  const auto every = find_all(dir / "*.NG", platform::attr_hidden | platform::attr_system);
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    const std::string dos_name = upper(file.name);
    ASSERT_TRUE(every.contains(dos_name));
    const std::uint8_t attribute = every.at(dos_name).attribute;
    // Read back rather than taken from the table, as the file system need not keep exactly the
    // bits it was given.
    const DWORD kept = GetFileAttributesW(long_path(dir / file.name).c_str());
    // 0x27 keeps read-only (1), hidden (2), system (4) and archive (0x20). Other Windows bits,
    // such as FILE_ATTRIBUTE_NORMAL (0x80), have no place in the record.
    EXPECT_EQ(attribute, kept & 0x27) << "the bits the file system keeps";
    // Guards against a file system that dropped a bit, which the comparison above would not
    // notice. The archive bit is left out of this check by the mask 0x07.
    EXPECT_EQ(attribute & file.bits & 0x07, file.bits & 0x07) << "the bits set";
    const bool offered_plainly = (file.bits & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0;
    EXPECT_EQ(plain.contains(dos_name), offered_plainly);
    // Whatever its bits, a file is a file: it opens.
    EXPECT_EQ(platform::file_size((dir / file.name).c_str()), 378 + 4);
  }
  // A dot name is hidden only by its bit.
  const DWORD dotted = GetFileAttributesW(long_path(dir / ".dotted.ng").c_str());
  // Whether a leading dot also sets the hidden bit is up to the file system, so the expected count
  // follows the bit.
  const bool hidden = (dotted & FILE_ATTRIBUTE_HIDDEN) != 0;
  // The three are plain.ng, readonly.ng and archive.ng; .dotted.ng makes a fourth if it is not
  // hidden.
  EXPECT_EQ(plain.size(), 3U + (hidden ? 0U : 1U));
}

// Guides copied from a CD are read-only: listed, also by name; hidden and
// system ones are not.
TEST(WindowsAttributes, ReadOnlyGuidesAreListed) {
  TempDir dir;
  const std::string guide = test_support::guide_bytes({.title = "From a CD"});
  for (const char* name : {"cd.ng", "hidden.ng", "system.ng"}) dir.write_file(name, guide);
  ASSERT_NE(SetFileAttributesW(long_path(dir / "cd.ng").c_str(), FILE_ATTRIBUTE_READONLY), 0);
  ASSERT_NE(SetFileAttributesW(long_path(dir / "hidden.ng").c_str(),
                               FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
            0);
  ASSERT_NE(SetFileAttributesW(long_path(dir / "system.ng").c_str(), FILE_ATTRIBUTE_SYSTEM), 0);
  // The read-only guide is asked for twice, through its directory and by its own name, so its line
  // has to appear twice.
  const RunResult result = test_support::run_tomescan({"/C", ".", "cd.ng"}, {.cwd = dir.path()});
  const std::string line = "CD.NG            442 ";
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out.find("HIDDEN"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("SYSTEM"), std::string::npos) << result.out;
  const std::size_t first = result.out.find(line);
  ASSERT_NE(first, std::string::npos) << result.out;
  // Searching on from first + 1 finds the second line, the one for the guide given by name.
  EXPECT_NE(result.out.find(line, first + 1), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("From a CD"), std::string::npos);
}

TEST(WindowsAttributes, LinksAreFollowedAndOneLeadingNowhereIsSystem) {
  TempDir dir;
  const std::string guide = guide_of_size(100);
  dir.write_file("target.ng", guide);
  // The flag lets an account without the symbolic link privilege create links where developer mode
  // is on. Where it is not, the test is skipped, since the system's settings and not the code
  // decide this.
  if (CreateSymbolicLinkW(long_path(dir / "link.ng").c_str(), L"target.ng",
                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) == 0 ||
      CreateSymbolicLinkW(long_path(dir / "dangling.ng").c_str(), L"nowhere.ng",
                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) == 0) {
    GTEST_SKIP() << "no symbolic links here: error " << GetLastError();
  }
  // Wine says it made them and makes none.
  if (GetFileAttributesW(long_path(dir / "link.ng").c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "the file system made no symbolic link";
  }
  // A link that leads to a file is reported as that file, with its size of 478 bytes, and needs no
  // attribute bits to be found.
  const auto plain = find_all(dir / "*.NG", 0);
  ASSERT_TRUE(plain.contains("LINK.NG"));
  EXPECT_EQ(plain.at("LINK.NG").size, guide.size()) << "the target's size";
  EXPECT_EQ(platform::file_size((dir / "link.ng").c_str()),
            static_cast<std::int64_t>(guide.size()));
  EXPECT_FALSE(plain.contains("DANGLING.NG"));
  // The dangling link turns up only when system entries are asked for, so an ordinary listing
  // never offers a guide that cannot be opened.
  const auto every = find_all(dir / "*.NG", platform::attr_system);
  ASSERT_TRUE(every.contains("DANGLING.NG"));
  EXPECT_EQ(every.at("DANGLING.NG").attribute & platform::attr_system, platform::attr_system);
  EXPECT_EQ(platform::file_size((dir / "dangling.ng").c_str()), -1);
}

TEST(WindowsPaths, AShareIsARootOfItsOwn) {
  const struct {
    const char* path;
    const char* share;
    const char* directory;
    const char* name;
  } cases[] = {
      {"\\\\server\\share\\guides\\*.NG", "\\\\server\\share", "\\guides", "*.NG"},
      {"//server/share/*.NG", "//server/share", "", "*.NG"},
      {"\\\\server\\share", "\\\\server\\share", "", ""},
      // No share: a server alone, a device's path, a drive, the root doubled.
      {"\\\\server", "", "\\", "server"},
      {"\\\\.\\pipe\\x", "", "\\\\.\\pipe", "x"},
      {"C:\\\\*.NG", "", "\\", "*.NG"},
      {"\\\\*.NG", "", "\\", "*.NG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    platform::DosPath path{};
    ASSERT_EQ(platform::split_dos_path(c.path, path), platform::DosError::none);
    EXPECT_EQ(path.share, c.share);
    EXPECT_EQ(path.directory, c.directory);
    EXPECT_EQ(path.name, c.name);
    EXPECT_TRUE(path.rooted);
  }
}

TEST(WindowsPaths, AShareIsNeverAFolderOfTheCurrentDrive) {
  // The same components from the current drive's root hold a guide: a share
  // path read as a rooted one would list it.
  TempDir dir;
  // The first three characters are the drive's root, such as "C:\". The process id keeps test
  // programs that run at the same time from sharing a decoy.
  const std::string decoy =
      dir.path().substr(0, 3) + "tomescan-server-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryW(long_path(decoy).c_str(), nullptr);
  CreateDirectoryW(long_path(decoy + "\\share").c_str(), nullptr);
  test_support::write_host_file(decoy + "\\share\\decoy.ng", guide_of_size(4));
  // The same two components, now behind a double backslash. Losing one of the two backslashes on
  // the way would lead straight to the decoy.
  const std::string share = "\\\\" + decoy.substr(3) + "\\share";
  const RunResult result = test_support::run_tomescan({share}, {.cwd = dir.path()});
  // The decoy lies in the drive's root, outside the temporary directory, so it is removed here.
  // The order is from the inside out, because RemoveDirectoryW takes only empty directories.
  DeleteFileW(long_path(decoy + "\\share\\decoy.ng").c_str());
  RemoveDirectoryW(long_path(decoy + "\\share").c_str());
  RemoveDirectoryW(long_path(decoy).c_str());
  EXPECT_EQ(result.out.find("DECOY.NG"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("No Norton Guides found in " + share), std::string::npos) << result.out;
}

// The old limit is MAX_PATH, 260 characters. Search, size lookup and opening each get the long
// path, since each hands it to Windows by itself.
TEST(WindowsPaths, PathsLongerThanWindowsOldLimit) {
  TempDir dir;
  std::string deep = dir.path();
  // Six levels of a separator and 50 letters add 306 characters, which passes the limit however
  // short the temporary path is.
  for (int level = 0; level < 6; ++level)
    deep += "\\" + std::string(50, static_cast<char>('a' + level));
  ASSERT_GT(deep.size(), 300U);
  const std::string guide = test_support::guide_bytes({.title = "Deep down"});
  // make_dir takes a path inside the temporary directory, so the prefix and the separator after it
  // are cut off.
  dir.make_dir(deep.substr(dir.path().size() + 1));
  test_support::write_host_file(deep + "\\deep.ng", guide);
  const auto found = find_all(deep + "\\*.NG", 0);
  ASSERT_TRUE(found.contains("DEEP.NG"));
  EXPECT_EQ(platform::file_size((deep + "\\DEEP.NG").c_str()),
            static_cast<std::int64_t>(guide.size()));
  const platform::FileHandle file = platform::open_file((deep + "\\deep.ng").c_str());
  ASSERT_NE(file, platform::no_file);
  char head[2] = {};
  EXPECT_EQ(platform::read_file(file, head, sizeof head), 2);
  EXPECT_EQ(std::string(head, 2), "NG");
  platform::close_file(file);
}

// Windows may take names such as CON or NUL for devices even with an extension and a directory in
// front. Reading the guide's first two bytes shows that the file was opened and not the console.
TEST(WindowsPaths, ADeviceNameIsAFileInADirectory) {
  TempDir dir;
  for (const char* name : {"CON.NG", "nul.ng", "aux.eh"}) {
    SCOPED_TRACE(name);
    dir.write_file(name, test_support::guide_bytes({.title = "Not a device"}));
  }
  const auto found = find_all(dir / "*.*", 0);
  EXPECT_TRUE(found.contains("CON.NG") && found.contains("NUL.NG") && found.contains("AUX.EH"));
  const platform::FileHandle file = platform::open_file((dir / "CON.NG").c_str());
  ASSERT_NE(file, platform::no_file);
  char head[2] = {};
  EXPECT_EQ(platform::read_file(file, head, sizeof head), 2);
  EXPECT_EQ(std::string(head, 2), "NG");
  platform::close_file(file);

  // The whole program is run too, with no arguments in that directory, and has to show the title
  // read from inside the file.
  const RunResult result = test_support::run_tomescan({}, {.cwd = dir.path()});
  EXPECT_NE(result.out.find("CON.NG"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Not a device"), std::string::npos) << result.out;
}

TEST(WindowsFiles, WhatIsNoDiskFileIsRefused) {
  const std::string pipe_name =
      "\\\\.\\pipe\\tomescan-test-" + std::to_string(GetCurrentProcessId());
  // The pipe stays open during the loop, so its path names something that exists and the refusal
  // is due to its kind. A missing path would be a different case.
  const HANDLE pipe = CreateNamedPipeW(test_support::widen(pipe_name).c_str(), PIPE_ACCESS_OUTBOUND,
                                       PIPE_TYPE_BYTE, 1, 512, 512, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  for (const std::string& path : {pipe_name, std::string("\\\\.\\NUL")}) {
    SCOPED_TRACE(path);
    platform::FileHandle file = platform::no_file;
    std::uint64_t size = 0;
    EXPECT_EQ(platform::host::open_file(path.c_str(), file, size),
              platform::DosError::access_denied);
  }
  CloseHandle(pipe);
}

TEST(WindowsOutput, EveryLineEndsWithCrLf) {
  TempDir dir;
  dir.write_file("one.ng", test_support::guide_bytes({.title = "One", .credits = {"A credit"}}));
  const RunResult result = test_support::run_program({TOMESCAN_BINARY, "/C"}, {.cwd = dir.path()});
  ASSERT_EQ(result.exit_status, 0);
  // Makes sure there is at least one line end, as the loop below would pass on output without any.
  ASSERT_NE(result.out.find("\r\n"), std::string::npos);
  for (std::size_t at = result.out.find('\n'); at != std::string::npos;
       at = result.out.find('\n', at + 1)) {
    EXPECT_EQ(result.out[at - 1], '\r') << "at byte " << at;
  }
  EXPECT_TRUE(result.out.ends_with("\r\n"));
}

// Into a pipe the PC's bytes go out as they are, but for the controls that
// would act on a console at its end or split the line.
TEST(WindowsOutput, APipeGetsThePCsBytesButNoControlThatActs) {
  TempDir dir;
  dir.write_file("evil.ng", test_support::guide_bytes({.title = "\x1B[2J\nX\x7F\xB3\tY"}));
  const RunResult result = test_support::run_program({TOMESCAN_BINARY}, {.cwd = dir.path()});
  ASSERT_EQ(result.exit_status, 0);
  EXPECT_NE(result.out.find(" ?[2J?X?\xB3\tY\r\n"), std::string::npos) << result.out;
}

// The program run in `dir` with standard output on `out` (an inheritable
// handle, closed here once the program has it): its exit status and what it
// wrote on standard error.
struct OutputRun {
  DWORD status;
  std::string err;
};

// Takes ownership of `out`. Standard input is left unset, and standard error goes to a pipe that
// is read after the program has ended, so this suits programs that write only a little there.
OutputRun run_with_output(const TempDir& dir, HANDLE out) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE err_read = nullptr;
  HANDLE err_write = nullptr;
  EXPECT_NE(CreatePipe(&err_read, &err_write, &inherit, 0), 0);
  // Both ends were created inheritable. The reading end stays with this process; only the writing
  // end is meant for the program.
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out;
  startup.hStdError = err_write;
  // CreateProcessW may write into the command line, so it gets a string of its own and not a
  // constant.
  std::wstring line = test_support::command_line({TOMESCAN_BINARY});
  const std::wstring cwd = test_support::widen(dir.path());
  PROCESS_INFORMATION process{};
  const bool started =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                     cwd.c_str(), &startup, &process) != 0;
  EXPECT_TRUE(started);
  CloseHandle(out);
  // The program has its own copy by now. With this one still open, the reading loop below would
  // wait forever for an end that never comes.
  CloseHandle(err_write);
  // All bits set stands for "no status", so the callers' checks of the status fail if the program
  // never ran.
  OutputRun run{~DWORD{0}, ""};
  if (!started) return run;
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
  GetExitCodeProcess(process.hProcess, &run.status);
  char err[256];
  DWORD got = 0;
  // Ends when the pipe is empty and its last writing end is closed, at which point ReadFile fails.
  while (ReadFile(err_read, err, sizeof err, &got, nullptr) != 0 && got > 0)
    run.err.append(err, got);
  CloseHandle(err_read);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return run;
}

// With the reading end closed before the program starts, its first write already fails. The 141 is
// 128 plus 13, the number of SIGPIPE, and standard error has to stay empty.
TEST(WindowsOutput, AClosedPipeDownstreamEndsTheProgramQuietly) {
  TempDir dir;
  dir.write_file("one.ng", test_support::guide_bytes({.title = "One"}));
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out_read = nullptr;
  HANDLE out_write = nullptr;
  ASSERT_NE(CreatePipe(&out_read, &out_write, &inherit, 0), 0);
  CloseHandle(out_read);  // nobody reads the output
  const OutputRun run = run_with_output(dir, out_write);
  EXPECT_EQ(run.status, 141U) << "the status a shell gives a filter ended by a closed pipe";
  EXPECT_EQ(run.err, "");
}

TEST(WindowsOutput, AFailedWriteIsOneLineOnStandardErrorEndedWithCrLf) {
  TempDir dir;
  dir.write_file("one.ng", test_support::guide_bytes({.title = "One"}));
  dir.write_file("out.txt", "");
  // Open for reading only: every write to it fails.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE out = CreateFileW(long_path(dir / "out.txt").c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  const OutputRun run = run_with_output(dir, out);
  EXPECT_EQ(run.status, 1U);
  EXPECT_TRUE(run.err.starts_with("tomescan: error writing standard output: ")) << run.err;
  // The first LF is also the last byte, so there is exactly one line.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  EXPECT_TRUE(run.err.ends_with("\r\n")) << run.err;
}

// Works on copies, because the listing shows modification times and these have to be set to known
// values first.
TEST(WindowsOutput, TheExamplesListAsOnLinuxWithCrLf) {
  const std::string examples = TOMESCAN_EXAMPLES_DIR;
  TempDir dir;
  for (const examples::ExampleFile& file : examples::example_files()) {
    SCOPED_TRACE(file.name);
    const std::string copy = dir / file.name;
    test_support::write_host_file(copy, read_whole(examples + "/" + file.name));
    // The expected listing shows the times in UTC: set as local times here.
    std::tm utc{};
    gmtime_s(&utc, &file.modified);
    // struct tm counts years from 1900 and months from 0, hence the two sums.
    test_support::set_mtime(copy, utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                            utc.tm_min, utc.tm_sec);
  }
  const RunResult result = test_support::run_program({TOMESCAN_BINARY, "/C"}, {.cwd = dir.path()});
  // The expected text is stored with LF line ends; the CRs are the only difference allowed.
  EXPECT_EQ(result.out, with_crlf(read_whole(examples + "/expected-C.txt")));
  EXPECT_EQ(result.exit_status, 0);
}

// A directory whose listing, banner included, is `lines` lines long.
void make_listing_of(const TempDir& dir, int lines) {
  // Five lines are not guides: the banner's four and the one with the totals. For 60 lines that
  // makes 55 guides.
  for (int i = 1; i <= lines - 5; ++i) {
    // Starting at 101 keeps every number at three digits, so the order by name is also the order
    // by number.
    dir.write_file("g" + std::to_string(100 + i) + ".ng",
                   test_support::guide_bytes({.title = "G"}));
  }
}

// The keys on standard input are there for a program that would stop and read them. With output
// going to a pipe no prompt may appear, although /P asks for pauses.
TEST(WindowsPause, NoPauseIntoAPipe) {
  TempDir dir;
  make_listing_of(dir, 60);  // two pauses on a console of 25 rows
  const RunResult result =
      test_support::run_tomescan({"/P"}, {.cwd = dir.path(), .stdin_data = "ab"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.out.find("Press a key"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("bytes in 55 NG file(s)"), std::string::npos) << result.out;
}

TEST(WindowsConsole, GlyphsRowsAndKeysOnAConsole) {
  TempDir dir;
  // Box drawing and a control byte in the title, as a DOS screen showed them.
  dir.write_file("box.ng", test_support::guide_bytes({.title = "\xDA\xC4\xBF \x01 tab\there"}));
  make_listing_of(dir, 14);  // 13 lines of pages of 9, on a console of 10 rows
  // ON_CONSOLE opens the pseudo console's input and output and starts the program on them. The
  // last two arguments are the columns and rows.
  test_support::ConsoleSession console({ON_CONSOLE, TOMESCAN_BINARY, "/P"}, dir.path(), 80, 10);
  ASSERT_TRUE(console.started());
  // Waiting for the prompt fixes the moment: the first page is complete and nothing of the second
  // has been written, so the two checks below do not depend on timing.
  ASSERT_TRUE(console.wait_for("Press a key")) << console.output();
  // A page is 9 lines: the banner's 4, then BOX.NG and four more.
  EXPECT_NE(console.output().find("G104.NG"), std::string::npos) << console.output();
  EXPECT_EQ(console.output().find("G105.NG"), std::string::npos) << console.output();
  // One key is enough, as the rest of the listing fits on the second page.
  console.type("x");
  const RunResult result = console.finish();
  EXPECT_EQ(result.exit_status, 0) << result.out;
  // The title's bytes DA C4 BF have to arrive as the characters U+250C, U+2500 and U+2510, here in
  // UTF-8.
  EXPECT_NE(result.out.find("\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90"), std::string::npos)
      << "box drawing glyphs: " << result.out;
  EXPECT_NE(result.out.find("\xE2\x98\xBA"), std::string::npos) << "the glyph of 0x01";
  EXPECT_NE(result.out.find("bytes in 10 NG file(s)"), std::string::npos) << result.out;
  // ON_CONSOLE writes this after the program has ended, if the console's input mode equals the one
  // it read before the start. A program that changes the mode to read a single key has to put it
  // back.
  EXPECT_NE(result.out.find("[input mode kept]"), std::string::npos) << result.out;
}

// /S /C /P on a console: the blocks below page on from the spec's own.
TEST(WindowsConsole, TheBlocksBelowPageOnWithSlashS) {
  TempDir dir;
  const std::string guide = test_support::guide_bytes({.title = "Guide", .credits = {"By us"}});
  for (const char* name :
       {"tree/top.ng", "tree/one/a.ng", "tree/one/two/b.ng", "tree/three/c.ng"}) {
    dir.write_file(name, guide);
  }
  // Pages of 9 lines: the banner, TOP.NG's block of 6 and the blank line
  // before ONE's heading.
  test_support::ConsoleSession console({ON_CONSOLE, TOMESCAN_BINARY, "/S", "/C", "/P", "tree"},
                                       dir.path(), 80, 10);
  ASSERT_TRUE(console.started());
  ASSERT_TRUE(console.wait_for("Press a key")) << console.output();
  EXPECT_NE(console.output().find("By us"), std::string::npos) << console.output();
  EXPECT_EQ(console.output().find("Directory of tree\\ONE"), std::string::npos) << console.output();
  console.type("xy");
  const RunResult result = console.finish();
  EXPECT_EQ(result.exit_status, 0) << result.out;
  EXPECT_NE(result.out.find("Directory of tree\\ONE\\TWO\\*.NG;tree\\ONE\\TWO\\*.EH"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("Total: 1,768 bytes in 4 NG file(s) in 4 directories"),
            std::string::npos)
      << result.out;
}

// /L: the long name from the file's UTF-16 name, in the console's code page
// into a pipe (under Wine, as on most consoles, 437: "\x82" for "é", '?'
// for what the page lacks), and as it is on a console.
TEST(WindowsOutput, LongNamesInTheConsolesCodePageIntoAPipe) {
  TempDir dir;
  dir.write_file("Caf\xC3\xA9 \xE6\x97\xA5 Guide.ng", test_support::guide_bytes({.title = "T"}));
  dir.write_file("a.ng", test_support::guide_bytes({.title = "A"}));
  const RunResult result = test_support::run_tomescan({"/L"}, {.cwd = dir.path()});
  ASSERT_EQ(result.exit_status, 0);
  EXPECT_NE(result.out.find("\na.ng             442 "), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\nCaf\x82 ? Guide.ng     442 "), std::string::npos) << result.out;
}

TEST(WindowsConsole, LongNamesAsTheyAreOnAConsole) {
  TempDir dir;
  dir.write_file("Caf\xC3\xA9 \xE6\x97\xA5 Guide.ng", test_support::guide_bytes({.title = "T"}));
  test_support::ConsoleSession console({ON_CONSOLE, TOMESCAN_BINARY, "/L"}, dir.path());
  ASSERT_TRUE(console.started());
  const RunResult result = console.finish();
  EXPECT_EQ(result.exit_status, 0) << result.out;
  EXPECT_NE(result.out.find("Caf\xC3\xA9 \xE6\x97\xA5 Guide.ng"), std::string::npos) << result.out;
}

}  // namespace
