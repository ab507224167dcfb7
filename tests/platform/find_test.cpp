// Find first / find next over the fake host's tree: names and their order,
// the attribute rule, sizes, the continuation in the record at the transfer
// address, and the DOS error codes. How the POSIX host gives attributes,
// links and time stamps is tested in posix_host_test.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "fake_host.h"
#include "platform/dos_services.h"
#include "platform/files.h"
#include "support/dos_paths.h"
#include "support/fake_tree.h"
#include "support/find_all.h"

namespace {

namespace fake = platform::fake;
using test_support::dos;
using test_support::FakeTree;

using test_support::all_entries;
using test_support::find_all;
using test_support::find_names;
using test_support::Found;

class Find : public ::testing::Test {
 protected:
  void SetUp() override { platform::set_transfer_area(&record); }
  void TearDown() override { platform::set_transfer_area(nullptr); }
  std::string in_dir(const std::string& pattern) const { return dos(dir.path()) + "\\" + pattern; }

  FakeTree dir;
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

// Which entries a request offers, by the attribute bits the host gives.
TEST_F(Find, ARequestOffersPlainFilesAndWhatItAsksFor) {
  const struct {
    const char* name;
    std::uint8_t attribute;
  } entries[] = {{"PLAIN.NG", 0x20},  {"READONLY.NG", 0x21}, {"HIDDEN.NG", 0x22},
                 {"SYSTEM.NG", 0x24}, {"BARE.NG", 0x00},     {"SUBDIR", 0x10}};
  for (const auto& e : entries) {
    if (e.attribute == platform::attr_directory) {
      dir.make_dir(e.name);
    } else {
      dir.write_file(e.name, "x");
    }
    fake::set_attribute(dir / e.name, e.attribute);
  }
  using Names = std::vector<std::string>;
  const struct {
    std::uint8_t request;
    Names offered;
  } cases[] = {
      {0, {"BARE.NG", "PLAIN.NG", "READONLY.NG"}},
      {platform::attr_hidden, {"BARE.NG", "HIDDEN.NG", "PLAIN.NG", "READONLY.NG"}},
      {platform::attr_system, {"BARE.NG", "PLAIN.NG", "READONLY.NG", "SYSTEM.NG"}},
      {platform::attr_directory, {".", "..", "BARE.NG", "PLAIN.NG", "READONLY.NG", "SUBDIR"}},
      {all_entries,
       {".", "..", "BARE.NG", "HIDDEN.NG", "PLAIN.NG", "READONLY.NG", "SUBDIR", "SYSTEM.NG"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.request));
    EXPECT_EQ(find_names(in_dir("*.*"), c.request), c.offered);
  }
  // Each record carries the host's bits.
  for (const Found& f : find_all(in_dir("*.*"), all_entries)) {
    SCOPED_TRACE(f.name);
    const auto given = std::find_if(std::begin(entries), std::end(entries),
                                    [&](const auto& e) { return f.name == e.name; });
    if (given != std::end(entries)) {
      EXPECT_EQ(f.attribute, given->attribute);
    }
  }
}

TEST_F(Find, TheSizeFieldSaturatesAt4GiB) {
  dir.write_file("small.ng", std::string(1234, 'x'));
  dir.write_file("huge.ng", "");
  fake::set_size(dir / "huge.ng", std::uint64_t{5} << 30);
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
  // HELP.NG claims its DOS name first; the host file help.ng is HELP~1.NG.
  dir.write_file("HELP.NG", "x");
  dir.write_file("help.ng", "x");
  // A host name of an entry that the request does not offer finds nothing,
  // not the file that the name cut to 8 characters matches.
  dir.write_file("notes100.ng", "x");
  dir.write_file("notes1000.ng", "x");
  fake::set_attribute(dir / "notes1000.ng", platform::attr_archive | platform::attr_hidden);
  dir.write_file("tips100.ng", "x");
  dir.make_dir("tips1000.ng");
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
      // A DOS name keeps the DOS rule, unless it is a host name byte for
      // byte: help.ng is the file of that name, not the one whose DOS name
      // HELP.NG is.
      {"GUIDE100.NG", "GUIDE100.NG"},
      {"HELP.NG", "HELP.NG"},
      {"help.ng", "HELP~1.NG"},
      {"Help.ng", "HELP.NG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    ASSERT_EQ(platform::find_first(in_dir(c.pattern).c_str(), 0), platform::dos_ok);
    EXPECT_STREQ(record.name, c.found);
    EXPECT_EQ(platform::find_next(), platform::dos_no_more_files);
  }
  EXPECT_EQ(platform::find_first(in_dir("Clipper_*.ng").c_str(), 0), platform::dos_no_more_files);
  // Not offered by the request, so found not at all:
  for (const char* pattern : {"notes1000.ng", "tips1000.ng"}) {
    SCOPED_TRACE(pattern);
    EXPECT_EQ(platform::find_first(in_dir(pattern).c_str(), 0), platform::dos_no_more_files);
  }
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

// A search that requires directories (a walk of a tree) finds them and
// nothing else, by a name and by a pattern, also where it continues after a
// find first; it asks nothing of the files the enumeration said are files.
TEST_F(Find, ASearchForDirectoriesAloneAsksNothingOfTheFilesItWasToldOf) {
  struct Case {
    const char* host;
    fake::Shape shape;
    std::uint32_t facts_asked;  // dots, directories, the dangling link; and files?
  };
  const Case cases[] = {
      {"types told", {}, 5},
      {"types hidden", {.enumeration_hides_types = true}, 8},
      {"facts enumerated", {.enumeration_gives_facts = true}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    FakeTree tree;
    fake::set_shape(c.shape);
    tree.write_file("a.ng", "x");
    tree.make_dir("b.dir");
    tree.write_file("c.eh", "x");
    fake::make_special(tree / "d.lnk");
    tree.make_dir("e.dir");
    tree.write_file("f.ng", "x");
    const std::string all = dos(tree.path()) + "\\*.*";
    const std::uint32_t asked_before = fake::calls(fake::Call::entry_info);
    std::vector<std::string> names;
    for (const Found& f : find_all(all, all_entries, platform::attr_directory)) {
      names.push_back(f.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "B.DIR", "E.DIR"}));
    EXPECT_EQ(fake::calls(fake::Call::entry_info) - asked_before, c.facts_asked);
    EXPECT_TRUE(
        find_all(dos(tree.path()) + "\\a.ng", all_entries, platform::attr_directory).empty());
    EXPECT_EQ(find_all(dos(tree.path()) + "\\b.dir", all_entries, platform::attr_directory).size(),
              1U);
  }
}

// A path goes through the directories the enumeration said are directories
// without asking for their facts; where it cannot tell, it asks.
TEST_F(Find, APathGoesThroughDirectoriesItWasToldOfWithoutTheirFacts) {
  struct Case {
    const char* host;
    fake::Shape shape;
    std::uint32_t facts_asked;  // of the directories on the path: TESTS, TREE, A, B
  };
  const Case cases[] = {
      {"types told", {}, 0},
      {"types hidden", {.enumeration_hides_types = true}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    FakeTree tree;
    fake::set_shape(c.shape);
    tree.write_file("A/B/G.NG", "x");
    const auto asked = [] {
      return fake::calls(fake::Call::entry_info) + fake::calls(fake::Call::path_info);
    };
    const std::uint32_t asked_before = asked();
    EXPECT_EQ(find_names(dos(tree.path()) + "\\A\\B\\*.NG"), std::vector<std::string>{"G.NG"});
    EXPECT_EQ(asked() - asked_before, c.facts_asked + 1);  // and G.NG
    // A file of that name is no directory to go through.
    EXPECT_TRUE(find_names(dos(tree.path()) + "\\A\\B\\G.NG\\*.*").empty());
  }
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

}  // namespace
