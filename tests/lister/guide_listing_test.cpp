// The listing over the fake host, where a fault can be put exactly where a
// case needs it: a short read, a failed entry's facts, a directory read
// that fails partway, a standard output that is gone. What the real
// programs show of the same cases is tested in tests/e2e/.

#include "lister/guide_listing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_host.h"
#include "lister/command_line.h"
#include "lister/paged_output.h"
#include "platform/console.h"
#include "platform/core/console_state.h"
#include "platform/dos_services.h"
#include "support/dos_paths.h"
#include "support/fake_tree.h"
#include "support/guide_fixture.h"
#include "support/text_count.h"

namespace {

namespace fake = platform::fake;
using test_support::count_of;
using test_support::dos;
using test_support::FakeTree;
using test_support::guide_bytes;

// Guides G000.NG, G001.NG ... titled "Guide 0", "Guide 1" ...
void make_guides(const FakeTree& dir, int count) {
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "g%03d.ng", i);
    const std::string title = "Guide " + std::to_string(i);
    dir.write_file(name, guide_bytes({.title = title}));
  }
}

std::string spec(const FakeTree& dir, const char* pattern) {
  return dos(dir.path()) + "\\" + pattern;
}

// The listing of the spec texts, as the console wrote it since the tree was made.
std::string listing(const std::vector<std::string>& texts) {
  lister::SpecList specs{};
  for (std::size_t slot = 0; slot < texts.size(); ++slot) {
    texts[slot].copy(specs.slots[slot], sizeof specs.slots[slot] - 1);
  }
  lister::list_guides(specs);
  platform::flush_output();
  return fake::output();
}

// Each case starts on a console that has written nothing, with no options.
class Listing : public ::testing::Test {
 protected:
  void SetUp() override { fresh_console(); }
  void TearDown() override {
    platform::set_read_ahead(true);
    fresh_console();
  }
  static void fresh_console() {
    platform::forget_console();
    lister::options = {};
    lister::line_count = 0;
  }
};

// A server may answer each read with fewer bytes than the file holds; the
// header is read on until it is whole, with the read-ahead's fetches too
// (70 guides start it).
TEST_F(Listing, AHeaderAnsweredInShortReadsIsReadWhole) {
  for (const int guides : {3, 70}) {
    for (const bool ahead : {false, true}) {
      SCOPED_TRACE(std::to_string(guides) + (ahead ? " guides, read-ahead" : " guides"));
      const FakeTree dir;
      make_guides(dir, guides);
      platform::set_read_ahead(ahead);
      fresh_console();
      fake::limit_reads(50);
      const std::string out = listing({spec(dir, "*.NG")});
      EXPECT_EQ(count_of(out, "Error reading header"), 0U);
      EXPECT_EQ(count_of(out, " Guide "), static_cast<std::size_t>(guides));
      EXPECT_NE(out.find(" in " + std::to_string(guides) + " NG file(s)"), std::string::npos);
    }
  }
}

}  // namespace
