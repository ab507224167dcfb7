// The core on a host shaped as Windows is: a file system that keeps short
// names of its own, that finds names without case past ASCII, and whose
// enumeration gives each entry's facts. Over the fake host, on every host.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fake_host.h"
#include "platform/dos_services.h"
#include "platform/files.h"
#include "support/dos_paths.h"
#include "support/fake_tree.h"

namespace {

namespace fake = platform::fake;
using test_support::dos;
using test_support::FakeTree;
using test_support::start_generation;

class HostShapes : public ::testing::Test {
 protected:
  void SetUp() override { platform::set_transfer_area(&record); }
  void TearDown() override { platform::set_transfer_area(nullptr); }
  std::string in_dir(const std::string& path) const { return dos(dir.path()) + "\\" + path; }

  std::vector<std::string> find_names(const std::string& pattern) {
    std::vector<std::string> names;
    for (auto code = platform::find_first(in_dir(pattern).c_str(), 0); code == platform::dos_ok;
         code = platform::find_next()) {
      names.emplace_back(record.name);
    }
    return names;
  }

  FakeTree dir;
  platform::FindRecord record{};
};

TEST_F(HostShapes, KeptShortNamesComeFirstAndAliasesStepAroundThem) {
  const struct {
    const char* host_name;
    const char* short_name;
    std::size_t size;
  } entries[] = {
      {"Clipper Guide 5.3.ng", "clip~g4i.ng", 1},
      {"Clipper Guide 6.ng", "", 2},  // CLIPPE~1.NG is taken by the next one's
      {"clipper x.ng", "CLIPPE~1.NG", 3},
      {"help.ng", "", 4},
  };
  for (const auto& e : entries) {
    dir.write_file(e.host_name, std::string(e.size, 'x'));
    fake::set_short_name(dir / e.host_name, e.short_name);
  }
  EXPECT_EQ(find_names("*.NG"),
            (std::vector<std::string>{"CLIPPE~1.NG", "CLIPPE~2.NG", "CLIP~G4I.NG", "HELP.NG"}));
  const struct {
    const char* name;
    std::int64_t size;
  } lookups[] = {{"CLIP~G4I.NG", 1}, {"CLIPPE~2.NG", 2}, {"CLIPPE~1.NG", 3}, {"HELP.NG", 4}};
  for (const auto& l : lookups) {
    SCOPED_TRACE(l.name);
    EXPECT_EQ(platform::file_size(in_dir(l.name).c_str()), l.size);
  }
}

TEST_F(HostShapes, TheHostsOwnRuleSettlesNamesPastAscii) {
  dir.write_file("caf\xC3\xA9/menu.ng", "12345");
  const struct {
    const char* path;
    bool without_case;
    std::int64_t size;
  } cases[] = {
      {"caf\xC3\xA9\\menu.ng", false, 5},
      {"CAF\xC3\xA9\\MENU.NG", false, 5},  // ASCII folded by the index
      {"CAF\xC3\x89\\MENU.NG", false, -1},
      {"CAF\xC3\x89\\MENU.NG", true, 5},  // É by the host's rule
      {"CAF\xC3\x89\\OTHER.NG", true, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.without_case ? ", without case" : ", by bytes"));
    fake::set_shape({.enumeration_gives_facts = false, .finds_names_without_case = c.without_case});
    start_generation();
    EXPECT_EQ(platform::file_size(in_dir(c.path).c_str()), c.size);
  }
}

// A file written anew in place leaves its directory's stamp as it was. The
// next search takes its new size: asked for anew where the enumeration
// gives no facts, by reading the directory again where it gives them all.
TEST_F(HostShapes, AnUnchangedDirectoryGivesEachEntrysFactsAnewInTheNextSearch) {
  for (const bool facts_given : {false, true}) {
    SCOPED_TRACE(facts_given ? "facts given" : "facts asked");
    const FakeTree tree;
    fake::set_shape({.enumeration_gives_facts = facts_given, .finds_names_without_case = false});
    // Relative paths: the counts are those of this one directory.
    fake::set_current_directory(tree.path());
    tree.write_file("a.ng", "1");
    tree.write_file("b.ng", "22");
    fake::advance_clock(3 * fake::second_ns);
    ASSERT_EQ(platform::find_first("*.NG", 0), platform::dos_ok);
    ASSERT_EQ(platform::find_next(), platform::dos_ok);
    tree.write_file("a.ng", "333");
    const std::uint32_t reads = fake::calls(fake::Call::open_directory);
    const std::uint32_t asked = fake::calls(fake::Call::entry_info);
    ASSERT_EQ(platform::find_first("A.NG", 0), platform::dos_ok);
    EXPECT_EQ(std::uint32_t{record.size}, 3U);
    EXPECT_EQ(fake::calls(fake::Call::open_directory) - reads, facts_given ? 1U : 0U);
    EXPECT_EQ(fake::calls(fake::Call::entry_info) - asked, facts_given ? 0U : 1U);
  }
}

}  // namespace
