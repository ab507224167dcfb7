#include "search/spec_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_host.h"
#include "platform/dos_services.h"
#include "platform/files.h"
#include "search/found_path.h"
#include "support/fake_tree.h"

namespace {

namespace fake = platform::fake;

using Names = std::vector<std::string>;

// Every name the spec text yields, first to last.
Names all_found(const std::string& spec, std::int16_t attribute = 0) {
  Names names;
  char name[platform::dos_name_size];
  // An empty name, written once the tokens are used up, ends the loop. spec_find_next is given no
  // spec, so no other search may start between two calls.
  for (search::spec_find_first(spec.c_str(), attribute, name); name[0] != '\0';
       search::spec_find_next(name)) {
    names.emplace_back(name);
    if (names.size() > 1000) break;  // a search that never ends
  }
  return names;
}

std::string upper_case(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Runs each test inside a fresh tree of the fake host, with no search
// running.
class SpecSearch : public ::testing::Test {
 protected:
  // The fixture's members are built before this runs, so the tree exists by the time it becomes
  // the current directory, where specs without a directory are searched.
  void SetUp() override {
    search::find_state = {};
    search::last_dos_error = {};
    fake::set_current_directory(dir_.path());
  }
  void TearDown() override { search::find_state = {}; }

  void make_read_only(const std::string& relative) const {
    fake::set_attribute(dir_ / relative, platform::attr_archive | platform::attr_read_only);
  }

  test_support::FakeTree dir_;
};

TEST_F(SpecSearch, SpecsAreSearchedInTheOrderWritten) {
  for (const char* name : {"B.NG", "A.NG", "C.EH", "README.TXT"}) dir_.write_file(name, "x");
  struct OrderCase {
    const char* spec;
    Names expected;
  };
  const OrderCase cases[] = {
      {"*.NG;*.EH", {"A.NG", "B.NG", "C.EH"}},
      {"*.EH;*.NG", {"C.EH", "A.NG", "B.NG"}},
      {" ;,*.EH,,;*.NG ; ", {"C.EH", "A.NG", "B.NG"}},
      {"*.EH *.TXT", {"C.EH", "README.TXT"}},
      {"*.ng", {"A.NG", "B.NG"}},
      {"A.NG;*.NG", {"A.NG", "A.NG", "B.NG"}},  // once for each spec that matches
      {"NONE.*;*.EH", {"C.EH"}},
      {"missing/*.NG;*.EH", {"C.EH"}},
      {"\t\t;*.EH", {"C.EH"}},
      {"\t*.EH", {}},      // searched as written: the leading tab reaches the platform
      {"*.NG\t*.EH", {}},  // a tab does not separate: one token, which holds a tab
      {"", {}},
      {" ;, ,", {}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.spec);
    EXPECT_EQ(all_found(c.spec), c.expected);
  }
}

TEST_F(SpecSearch, KeepsTheTokenThatFoundTheEntry) {
  dir_.write_file("C.EH", "x");
  dir_.write_file("D.EH", "x");
  char name[platform::dos_name_size];
  EXPECT_STREQ(search::spec_find_first(",*.NG;  *.eh", 0, name), "C.EH");
  EXPECT_STREQ(search::find_state.current_spec, "*.EH");
  EXPECT_STREQ(search::find_state.entry.name, "C.EH");
  // Counted from 1: "*.NG" was tried first and matched nothing. D.EH comes from the same token, so
  // the number then stays.
  EXPECT_EQ(search::find_state.spec_number, 2);
  EXPECT_STREQ(search::spec_find_next(name), "D.EH");
  EXPECT_STREQ(search::find_state.current_spec, "*.EH");
  EXPECT_EQ(search::find_state.spec_number, 2);
}

TEST_F(SpecSearch, ExhaustedSearchKeepsFindingNothing) {
  dir_.write_file("A.NG", "x");
  char name[platform::dos_name_size];
  EXPECT_STREQ(search::spec_find_first("*.NG;*.EH", 0, name), "A.NG");
  // The text has two tokens, so the first call past the end leaves number 3, and each further call
  // leaves it one higher.
  for (std::int16_t past_end = 3; past_end < 6; ++past_end) {
    SCOPED_TRACE(past_end);
    std::strcpy(name, "?");
    EXPECT_STREQ(search::spec_find_next(name), "");
    EXPECT_STREQ(search::find_state.current_spec, "");
    EXPECT_STREQ(search::find_state.entry.name, "");
    EXPECT_EQ(search::find_state.spec_number, past_end);
    EXPECT_EQ(search::last_dos_error.code, 0);  // no more files is not a failure
  }
  EXPECT_STREQ(search::spec_find_first("*.EH;X.*", 0, name), "");
  EXPECT_EQ(search::find_state.spec_number, 3);
}

TEST_F(SpecSearch, TextWithoutTokensSearchesNothing) {
  dir_.write_file("A.NG", "x");
  dir_.write_file("B.NG", "x");
  char name[platform::dos_name_size];
  EXPECT_STREQ(search::spec_find_first("*.NG", 0, name), "A.NG");
  for (const char* empty : {"", " ;,, "}) {
    SCOPED_TRACE(empty);
    std::strcpy(name, "?");
    EXPECT_STREQ(search::spec_find_first(empty, 0x10, name), "");
    EXPECT_EQ(search::find_state.spec_number, 1);
    EXPECT_EQ(search::find_state.given_attribute, 0x10);
    // A text without tokens sets the number and the attribute, but the token and entry of the
    // former search stay. The empty name is the sign that nothing was found.
    EXPECT_STREQ(search::find_state.current_spec, "*.NG");
    EXPECT_STREQ(search::find_state.entry.name, "A.NG");
  }
}

TEST_F(SpecSearch, AttributeRequestChoosesTheEntries) {
  dir_.write_file("PLAIN.NG", "x");
  dir_.write_file("RDONLY.NG", "x");
  make_read_only("RDONLY.NG");
  dir_.write_file(".hidden.ng", "x");  // HIDDEN~1.NG
  fake::set_attribute(dir_ / ".hidden.ng", platform::attr_archive | platform::attr_hidden);
  dir_.make_dir("SUB.NG");
  fake::make_special(dir_ / "FIFO.NG");
  struct RequestCase {
    std::int16_t request;
    Names expected;
  };
  // The request acts twice: the platform decides which entries to offer, then the filter keeps
  // those that share a bit with it. 0x80 lifts the filter but asks for no hidden files, so it
  // yields plain ones alone; 0x96 adds directories (0x10), system entries (0x04) and hidden ones
  // (0x02). 0x100 drops "." and "..". -1 counts as 0 although all its bits are set.
  const RequestCase cases[] = {
      // Request 0 takes read-only files as plain files, as DOS does.
      {0, {"PLAIN.NG", "RDONLY.NG"}},
      {-1, {"PLAIN.NG", "RDONLY.NG"}},
      {-32767, {"PLAIN.NG", "RDONLY.NG"}},  // negative: the read-only bit does not count
      {0x01, {"RDONLY.NG"}},
      {0x02, {"HIDDEN~1.NG"}},
      {0x04, {"FIFO.NG"}},
      {0x10, {".", "..", "SUB.NG"}},
      {0x110, {"SUB.NG"}},
      {0x20, {"PLAIN.NG", "RDONLY.NG"}},
      {0x22, {"HIDDEN~1.NG", "PLAIN.NG", "RDONLY.NG"}},
      {0x80, {"PLAIN.NG", "RDONLY.NG"}},
      {0x96, {".", "..", "FIFO.NG", "HIDDEN~1.NG", "PLAIN.NG", "RDONLY.NG", "SUB.NG"}},
      {0x196, {"FIFO.NG", "HIDDEN~1.NG", "PLAIN.NG", "RDONLY.NG", "SUB.NG"}},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(all_found("*.*", c.request), c.expected);
  }
}

// A walk of a tree asks for directories alone: the files of a directory,
// which the host's enumeration named as files, are not examined for it.
TEST_F(SpecSearch, ARequestForDirectoriesAloneExaminesNoFile) {
  for (int i = 0; i < 50; ++i) dir_.write_file("G" + std::to_string(i) + ".NG", "x");
  dir_.make_dir("SUB");
  const std::uint32_t examined = fake::calls(fake::Call::entry_info);
  EXPECT_EQ(all_found("*.*", platform::attr_directory | search::skip_dot_entries), Names{"SUB"});
  EXPECT_EQ(fake::calls(fake::Call::entry_info) - examined, 3U);  // ".", ".." and SUB
}

// Each token's search tells the platform the one after it: the next token,
// or after the last the first of the spec text said to follow. Its files are
// fetched ahead while the running token is searched: a worker waits on the
// held one before the first entry found is passed.
TEST_F(SpecSearch, TheTokenSearchedNextIsFetchedForAhead) {
  for (int i = 0; i < 100; ++i) dir_.write_file("NOW/G" + std::to_string(i) + ".NG", "x");
  for (const char* later : {"NEXT", "AFTER"}) {
    for (int i = 0; i < 5; ++i) {
      dir_.write_file(std::string(later) + "/G" + std::to_string(i) + ".NG", "x");
    }
  }
  struct Case {
    const char* spec;
    const char* following;
    const char* held;
  };
  const Case cases[] = {
      {"NOW\\*.NG;NEXT\\*.NG", nullptr, "NEXT/G0.NG"},
      {"NOW\\*.NG", "AFTER\\*.NG;NEXT\\*.NG", "AFTER/G0.NG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    fake::hold_opens(dir_ / c.held);
    search::set_following_spec(c.following);
    char name[platform::dos_name_size];
    search::spec_find_first(c.spec, 0, name);
    EXPECT_STREQ(name, "G0.NG");
    EXPECT_TRUE(fake::wait_for_held_opens(1));
    fake::release_opens(dir_ / c.held);
    search::set_following_spec(nullptr);
  }
}

TEST_F(SpecSearch, RefusedEntriesInARowAreAllPassedOver) {
  // The platform offers plain files to every request; asked for read-only
  // files, the filter refuses the writable ones.
  for (int i = 0; i < 300; ++i) {
    // Numbers from 1000 to 1299 keep the names at one length and ahead of Z.NG in name order, so
    // 300 refusals come before the match.
    dir_.write_file("R" + std::to_string(1000 + i) + ".NG", "x");
  }
  dir_.write_file("Z.NG", "x");
  make_read_only("Z.NG");
  EXPECT_EQ(all_found("*.NG", platform::attr_read_only), Names{"Z.NG"});
}

TEST(EntryAccepted, FiltersByTheRequestBits) {
  struct FilterCase {
    std::int16_t request;
    std::uint8_t attribute;
    const char* name;
    bool accepted;
  };
  // One shared bit is enough, so 0x12 takes attribute 0x02 although bit 0x10 is missing from it.
  // 0x100 alone takes 0x20 and 0x21 as request 0 does. Joined with 0x10 it refuses directories
  // named "." or beginning with "..", and adding 0x100 to 0x80 refuses "." too.
  const FilterCase cases[] = {
      {0, 0x20, "A", true},      {0, 0x00, "A", true},       {0, 0x21, "A", true},
      {0, 0x22, "A", false},     {0, 0x24, "A", false},      {0, 0x08, "A", false},
      {0, 0x10, "A", false},     {0x01, 0x21, "A", true},    {0x01, 0x20, "A", false},
      {0x12, 0x02, "A", true},   {0x40, 0x40, "A", true},    {0x40, 0x20, "A", false},
      {0x80, 0x3F, "A", true},   {0x80, 0x10, "..", true},   {0x10, 0x10, ".", true},
      {0x110, 0x10, ".", false}, {0x110, 0x10, "..", false}, {0x110, 0x10, "..X", false},
      {0x110, 0x10, ".X", true}, {0x110, 0x10, "X", true},   {0x180, 0x10, ".", false},
      {0x100, 0x20, "A", true},  {0x100, 0x21, "A", true},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.request) + " " + std::to_string(c.attribute) + " " + c.name);
    search::find_state = {};
    search::find_state.filter_attribute = c.request;
    search::find_state.entry.attribute = c.attribute;
    std::strcpy(search::find_state.entry.name, c.name);
    EXPECT_EQ(search::entry_accepted(), c.accepted);
  }
  // This test has no fixture to clear the shared state for the next one.
  search::find_state = {};
}

// The caller's transfer area is in force again after every call, whichever
// way the call ends, and the search never writes into it.
TEST_F(SpecSearch, TransferAreaIsGivenBackOnEveryPath) {
  dir_.write_file("A.NG", "x");
  dir_.write_file("B.NG", "x");
  dir_.write_file("C.NG", "x");
  platform::FindRecord* const original = platform::get_transfer_area();
  platform::FindRecord mine;
  std::memset(&mine, 0xAA, sizeof mine);
  platform::set_transfer_area(&mine);
  const auto expect_given_back = [&](const char* step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(platform::get_transfer_area(), &mine);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&mine);
    // ASSERT leaves only the lambda, so the test still goes on to restore the area at its end.
    for (std::size_t i = 0; i < sizeof mine; ++i) ASSERT_EQ(bytes[i], 0xAA) << i;
  };
  char name[platform::dos_name_size];
  const std::string too_long(search::token_size, 'X');

  EXPECT_STREQ(search::spec_find_first("*.NG", 0, name), "A.NG");
  expect_given_back("first found");
  // The caller's own use of its area between calls does not disturb the search.
  EXPECT_EQ(platform::find_first("*.NG", 0), platform::dos_ok);
  // The direct find_first used this area, so the pattern is renewed before the next check. B.NG
  // still comes next because the search keeps its own record elsewhere.
  std::memset(&mine, 0xAA, sizeof mine);
  EXPECT_STREQ(search::spec_find_next(name), "B.NG");
  expect_given_back("next found");
  EXPECT_STREQ(search::spec_find_next(name), "C.NG");
  EXPECT_STREQ(search::spec_find_next(name), "");
  expect_given_back("exhausted");
  EXPECT_STREQ(search::spec_find_first("missing/*.NG", 0, name), "");
  expect_given_back("missing directory");
  EXPECT_STREQ(search::spec_find_first("\t\t", 0, name), "");
  expect_given_back("all tabs");
  EXPECT_STREQ(search::find_first_entry(" \t", 0, name), "");
  expect_given_back("blank token");
  EXPECT_STREQ(search::spec_find_first(too_long.c_str(), 0, name), "");
  expect_given_back("token too long");
  EXPECT_STREQ(search::spec_find_first(";", 0, name), "");
  expect_given_back("no token");

  // mine is a local, and the platform must not keep a pointer to it after the test returns.
  platform::set_transfer_area(original);
}

TEST_F(SpecSearch, FailureOtherThanNoMoreFilesIsRecorded) {
  dir_.write_file("A.NG", "x");
  char name[platform::dos_name_size];
  search::spec_find_first("missing/*.NG", 0, name);
  EXPECT_EQ(search::last_dos_error.code, platform::dos_path_not_found);
  const platform::ExtendedError extended = platform::get_extended_error();
  EXPECT_EQ(search::last_dos_error.code, extended.code);
  EXPECT_EQ(search::last_dos_error.error_class, extended.error_class);
  EXPECT_EQ(search::last_dos_error.action, extended.action);
  EXPECT_EQ(search::last_dos_error.locus, extended.locus);
  EXPECT_STREQ(search::spec_find_first("*.NG", 0, name), "A.NG");
  EXPECT_EQ(search::last_dos_error.code, 0);
  // The first call finds A.NG; the second runs out of "*.NG", moves on to the missing directory
  // and records that failure. The call after it sets the code back to 0, so a caller has to read
  // the error before searching on.
  search::spec_find_first("*.NG;missing/*.NG", 0, name);
  search::spec_find_next(name);
  EXPECT_EQ(search::last_dos_error.code, platform::dos_path_not_found);
  search::spec_find_next(name);
  EXPECT_EQ(search::last_dos_error.code, 0);
}

TEST_F(SpecSearch, SpecTextIsCutToItsBuffer) {
  dir_.write_file("A.NG", "x");
  dir_.write_file("B.NG", "x");
  // Delimiters fill all but 4 characters of the room before the zero byte, so "A.NG" just fits and
  // ";B.NG" is cut off.
  const std::string spec = std::string(search::spec_text_size - 1 - 4, ';') + "A.NG;B.NG";
  EXPECT_EQ(all_found(spec), Names{"A.NG"});
  EXPECT_EQ(std::strlen(search::find_state.spec_text), search::spec_text_size - 1);
}

TEST_F(SpecSearch, TokenTooLongForAHostPathFindsNothing) {
  dir_.write_file("A.NG", "x");
  dir_.write_file("C.EH", "x");
  // One character more than a token buffer holds beside its zero byte. Such a token is passed over
  // whole, not cut and searched as a shorter name.
  const std::string too_long(search::token_size, 'X');
  struct LongCase {
    std::string spec;
    Names expected;
  };
  const LongCase cases[] = {
      {too_long + ";A.NG", {"A.NG"}},
      {"A.NG;" + too_long + ";C.EH", {"A.NG", "C.EH"}},
      {"*.EH," + too_long, {"C.EH"}},
  };
  for (const LongCase& c : cases) {
    SCOPED_TRACE(c.spec.substr(0, 12));
    EXPECT_EQ(all_found(c.spec), c.expected);
  }
  char name[platform::dos_name_size];
  search::spec_find_first((too_long + ";A.NG").c_str(), 0, name);
  // The refused token still uses up its number.
  EXPECT_EQ(search::find_state.spec_number, 2);
}

// The whole directory of a long spec is kept, so the found path names the
// file that was found and no other.
TEST_F(SpecSearch, LongDirectoryIsHeldWhole) {
  const std::string directory = dir_.path() + "/" + std::string(200 - dir_.path().size() - 1, 'd');
  ASSERT_EQ(directory.size(), 200u);
  fake::write_file(directory + "/help.ng", "found in the long directory");
  const std::string spec = "c:" + directory + "/*.ng";
  char name[platform::dos_name_size];
  ASSERT_STREQ(search::spec_find_first(spec.c_str(), 0, name), "HELP.NG");
  EXPECT_EQ(search::find_state.current_spec, upper_case(spec));
  char path[search::found_path_size];
  search::found_file_path(path);
  EXPECT_EQ(path, "C:" + upper_case(directory) + "\\HELP.NG");
  // The count of the bytes written above; it shows that the upper-case path reaches the file
  // written in lower case.
  EXPECT_EQ(platform::file_size(path), 27);
}

TEST_F(SpecSearch, LongestTokenIsSearchedWhole) {
  // "/." steps pad the token to exactly what its buffer holds while the host
  // path stays short; the found path "...\\A" is then the longest host path.
  dir_.write_file("deeps/a", "deep");
  dir_.write_file("A", "decoy");
  std::string directory = "deeps";
  while (directory.size() < search::token_size - 1 - std::strlen("/*")) directory += "/.";
  const std::string spec = directory + "/*";
  // The loop adds two characters at a time and could overshoot by one; this makes sure the spec
  // lands on the limit exactly.
  ASSERT_EQ(spec.size(), search::token_size - 1);
  char name[platform::dos_name_size];
  ASSERT_STREQ(search::spec_find_first(spec.c_str(), 0, name), "A");
  EXPECT_EQ(search::find_state.current_spec, upper_case(spec));
  char path[search::found_path_size];
  EXPECT_EQ(std::string(search::found_file_path(path)), upper_case(directory) + "\\A");
  EXPECT_EQ(std::strlen(path), platform::path_max - 1);
  // "deep" has 4 bytes and the decoy 5, so the size tells which file the path reached.
  EXPECT_EQ(platform::file_size(path), 4);
}

// A spec written the host's way opens the file in the directory it names, not
// one of the same name in the current directory.
TEST_F(SpecSearch, HostSeparatorNamesTheFileFound) {
  dir_.write_file("guides/help.ng", "in guides");
  dir_.write_file("HELP.NG", "cwd");
  char name[platform::dos_name_size];
  ASSERT_STREQ(search::spec_find_first("guides/*.ng", 0, name), "HELP.NG");
  EXPECT_STREQ(search::find_state.current_spec, "GUIDES/*.NG");
  char path[search::found_path_size];
  EXPECT_STREQ(search::found_file_path(path), "GUIDES\\HELP.NG");
  EXPECT_EQ(platform::file_size(path), 9);
  const platform::FileHandle file = platform::open_file(path);
  ASSERT_NE(file, platform::no_file);
  char bytes[16] = {};
  // One byte is held back so that a zero still ends the text for the comparison below.
  EXPECT_EQ(platform::read_file(file, bytes, sizeof bytes - 1), 9);
  platform::close_file(file);
  EXPECT_STREQ(bytes, "in guides");
}

TEST_F(SpecSearch, BytesAboveAsciiAreHeldUnchanged) {
  // The hex escape ends at "t", which is no hex digit. The search raises that letter to "T" and
  // leaves the 0xE9 bytes around it alone.
  dir_.write_file("\xE9t\xE9/help.ng", "accented");
  char name[platform::dos_name_size];
  ASSERT_STREQ(search::spec_find_first("\xE9t\xE9/*.ng", 0, name), "HELP.NG");
  EXPECT_STREQ(search::find_state.current_spec, "\xE9T\xE9/*.NG");
  char path[search::found_path_size];
  EXPECT_STREQ(search::found_file_path(path), "\xE9T\xE9\\HELP.NG");
  EXPECT_EQ(platform::file_size(path), 8);
}

}  // namespace
