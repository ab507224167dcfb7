// Read-ahead under a running search: the entry the search offers is served
// from the one open a worker made of it, byte for byte what the host gives,
// and only while it is the same entry of the same index build in the same
// generation; everything else goes to the host. Over the fake host, whose
// calls take no time on its clock unless a test says so: the search always
// waits for the worker, so what is served is certain, and the host's count
// of opens shows who opened each file.

#include "platform/core/read_ahead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_host.h"
#include "platform/dos_services.h"
#include "platform/files.h"
#include "support/dos_paths.h"
#include "support/fake_tree.h"
#include "support/guide_fixture.h"

namespace {

namespace fake = platform::fake;
using platform::read_ahead::fetched_size;
using test_support::dos;
using test_support::FakeTree;

// Sizes around the header and around the bytes a worker reads of a file.
const std::size_t sizes[] = {0, 1, 378, 379, 380, 511, 512, 513, 1000, 3000};
constexpr int many = 120;

std::string content_of(int i) {
  const std::size_t size = sizes[static_cast<std::size_t>(i) % std::size(sizes)];
  std::string bytes = test_support::guide_bytes(
      {.title = "Guide " + std::to_string(i), .body_size = size > 378 ? size - 378 : 0});
  bytes.resize(size);
  return bytes;
}

std::string name_of(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "G%04d.NG", i);
  return name;
}

void make_guides(const FakeTree& dir, int count) {
  for (int i = 0; i < count; ++i) dir.write_file(name_of(i), content_of(i));
}

bool served(platform::FileHandle file) {
  return file < platform::no_file;
}

// Reads the whole file in requests of the header's size, checking each
// request's count as a host read of a regular file gives it.
std::string read_all(platform::FileHandle file, std::size_t expected_size) {
  std::string bytes;
  char buffer[379];
  for (;;) {
    const long got = platform::read_file(file, buffer, sizeof buffer);
    EXPECT_EQ(static_cast<std::size_t>(got),
              std::min(sizeof buffer, expected_size - std::min(expected_size, bytes.size())));
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

class ReadAhead : public ::testing::Test {
 protected:
  void SetUp() override { platform::set_transfer_area(&record); }
  void TearDown() override {
    platform::set_read_ahead(true);
    platform::set_transfer_area(nullptr);
  }
  std::string found_path() const { return dos(dir.path()) + "\\" + record.name; }

  FakeTree dir;
  platform::FindRecord record{};
};

// On both shapes of host: where the enumeration gives the facts, nothing
// asks for them again and the workers only open the files.
TEST_F(ReadAhead, EachEntryOfferedIsServedAsTheHostWouldGiveIt) {
  make_guides(dir, many);
  int pass = 0;
  for (const bool facts_given : {false, true}) {
    for (const bool on : {true, false}) {
      SCOPED_TRACE(std::string(facts_given ? "facts given" : "facts asked") +
                   (on ? ", read-ahead on" : ", read-ahead off"));
      fake::set_shape({.enumeration_gives_facts = facts_given, .finds_names_without_case = false});
      platform::set_read_ahead(on);
      // A new entry: the directory is read again, in the shape of now.
      dir.write_file("pass" + std::to_string(++pass), "");
      std::vector<std::uint32_t> opens_before;
      for (int i = 0; i < many; ++i) opens_before.push_back(fake::opens_of(dir / name_of(i)));
      const std::uint32_t facts_before = fake::calls(fake::Call::entry_info);
      int i = 0;
      for (auto code = platform::find_first((dos(dir.path()) + "\\*.NG").c_str(), 0);
           code == platform::dos_ok; code = platform::find_next(), ++i) {
        SCOPED_TRACE(record.name);
        ASSERT_EQ(record.name, name_of(i));
        const std::string bytes = content_of(i);
        const std::string path = found_path();
        EXPECT_EQ(platform::file_size(path.c_str()), static_cast<std::int64_t>(bytes.size()));
        const platform::FileHandle file = platform::open_file(path.c_str());
        ASSERT_NE(file, platform::no_file);
        EXPECT_EQ(served(file), on);
        EXPECT_EQ(read_all(file, bytes.size()), bytes);
        platform::close_file(file);
        EXPECT_EQ(platform::read_file(file, record.search_data, 1), -1);
        // The worker's one open, and the host's own for a read past the bytes
        // it fetched; or the size's and the open's own.
        const std::uint32_t opens_served = bytes.size() >= fetched_size ? 2U : 1U;
        EXPECT_EQ(fake::opens_of(dir / name_of(i)) - opens_before[static_cast<std::size_t>(i)],
                  on ? opens_served : 2U);
      }
      EXPECT_EQ(i, many);
      // Read ahead, the facts that the enumeration left out are the workers'
      // (by path): the search asks the host for none of them itself.
      if (facts_given || on) {
        EXPECT_EQ(fake::calls(fake::Call::entry_info), facts_before);
      }
    }
  }
}

// A worker reads a file shorter than what it fetches once: the size its
// open gave says where the file ends, with no further read to find it.
TEST_F(ReadAhead, AShortFileIsFetchedInOneRead) {
  for (int i = 0; i < many; ++i) dir.write_file(name_of(i), content_of(1) + std::string(99, 'x'));
  const std::uint32_t reads_before = fake::calls(fake::Call::read_file);
  int i = 0;
  for (auto code = platform::find_first((dos(dir.path()) + "\\*.NG").c_str(), 0);
       code == platform::dos_ok; code = platform::find_next(), ++i) {
    const platform::FileHandle file = platform::open_file(found_path().c_str());
    ASSERT_TRUE(served(file));
    EXPECT_EQ(read_all(file, 100), content_of(1) + std::string(99, 'x'));
    platform::close_file(file);
  }
  EXPECT_EQ(i, many);
  EXPECT_EQ(fake::calls(fake::Call::read_file) - reads_before, static_cast<std::uint32_t>(many));
}

// The read-ahead follows the search that calls. A search begun before the
// latest goes on with its own directory's facts, never with those fetched for
// the other directory's entries of the same numbers.
TEST_F(ReadAhead, AnEarlierSearchTakesNoFactsFetchedForTheLatestOne) {
  for (int i = 0; i < many; ++i) {
    dir.write_file("EARLIER/" + name_of(i), content_of(i));
    dir.write_file("LATEST/" + name_of(i), content_of(i + 1) + "!");
  }
  // Settled directories: going back to the earlier one reads no index again,
  // so that only the index tells the two searches' entries apart.
  fake::advance_clock(3 * fake::second_ns);
  ASSERT_EQ(platform::find_first((dos(dir / "EARLIER") + "\\*.NG").c_str(), 0), platform::dos_ok);
  platform::FindRecord latest{};
  platform::set_transfer_area(&latest);
  ASSERT_EQ(platform::find_first((dos(dir / "LATEST") + "\\*.NG").c_str(), 0), platform::dos_ok);
  EXPECT_EQ(std::uint32_t{latest.size}, content_of(1).size() + 1);
  platform::set_transfer_area(&record);
  int i = 1;
  for (auto code = platform::find_next(); code == platform::dos_ok;
       code = platform::find_next(), ++i) {
    SCOPED_TRACE(record.name);
    ASSERT_EQ(record.name, name_of(i));
    EXPECT_EQ(std::uint32_t{record.size}, content_of(i).size());
  }
  EXPECT_EQ(i, many);
}

TEST_F(ReadAhead, AFewEntriesOnAFastDiskGoToTheHost) {
  make_guides(dir, 10);
  int count = 0;
  for (auto code = platform::find_first((dos(dir.path()) + "\\*.NG").c_str(), 0);
       code == platform::dos_ok; code = platform::find_next(), ++count) {
    const platform::FileHandle file = platform::open_file(found_path().c_str());
    EXPECT_FALSE(served(file));
    platform::close_file(file);
  }
  EXPECT_EQ(count, 10);
  EXPECT_EQ(fake::calls(fake::Call::open_file), 10U);
}

// Once a call of the search takes long, the workers fetch from that entry on.
TEST_F(ReadAhead, ASlowHostCallStartsTheWorkersMidSearch) {
  const int count = 10;
  const int slow = 3;
  make_guides(dir, count);
  fake::delay_calls(dir / name_of(slow), 1'000'000, 1);
  int i = 0;
  for (auto code = platform::find_first((dos(dir.path()) + "\\*.NG").c_str(), 0);
       code == platform::dos_ok; code = platform::find_next(), ++i) {
    SCOPED_TRACE(record.name);
    const platform::FileHandle file = platform::open_file(found_path().c_str());
    EXPECT_EQ(served(file), i >= slow);
    EXPECT_EQ(read_all(file, content_of(i).size()), content_of(i));
    platform::close_file(file);
  }
  EXPECT_EQ(i, count);
}

TEST_F(ReadAhead, OnlyTheEntryOfferedLastInTheSameGenerationIsServed) {
  make_guides(dir, many);
  ASSERT_EQ(platform::find_first((dos(dir.path()) + "\\*.NG").c_str(), 0), platform::dos_ok);
  const std::string passed = found_path();
  ASSERT_EQ(platform::find_next(), platform::dos_ok);
  const std::string last = found_path();
  struct Case {
    const char* what;
    std::string path;
    bool new_generation;
  };
  const Case cases[] = {
      {"an entry the search has passed", passed, false},
      {"the entry offered last, after a search that failed", last, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A find first elsewhere starts a new generation even when it finds
    // nothing.
    if (c.new_generation) {
      EXPECT_EQ(platform::find_first((dos(dir / "elsewhere") + "\\NODIR\\*.NG").c_str(), 0),
                platform::dos_path_not_found);
    }
    const platform::FileHandle file = platform::open_file(c.path.c_str());
    ASSERT_NE(file, platform::no_file);
    EXPECT_FALSE(served(file));
    platform::close_file(file);
  }
}

TEST_F(ReadAhead, TheEntryOfferedIsHandedOverOnce) {
  make_guides(dir, many);
  ASSERT_EQ(platform::find_first((dos(dir.path()) + "\\*.NG").c_str(), 0), platform::dos_ok);
  const platform::FileHandle first = platform::open_file(found_path().c_str());
  const platform::FileHandle second = platform::open_file(found_path().c_str());
  EXPECT_TRUE(served(first));
  EXPECT_FALSE(served(second));
  EXPECT_EQ(read_all(second, content_of(0).size()), content_of(0));
  platform::close_file(first);
  platform::close_file(second);
}

TEST_F(ReadAhead, AnIndexReadAgainMidSearchDropsWhatWasFetched) {
  make_guides(dir, many);
  std::vector<std::string> names;
  for (auto code = platform::find_first((dos(dir.path()) + "\\*.NG").c_str(), 0);
       code == platform::dos_ok; code = platform::find_next()) {
    names.emplace_back(record.name);
    if (names.size() != 10) continue;
    // A name that is missing reads the directory again, which now holds one
    // more guide.
    dir.write_file("ZZZZ.NG", content_of(1));
    EXPECT_EQ(platform::file_size((dos(dir.path()) + "\\MISSING.NG").c_str()), -1);
    const platform::FileHandle file = platform::open_file(found_path().c_str());
    EXPECT_FALSE(served(file));
    EXPECT_EQ(read_all(file, content_of(9).size()), content_of(9));
    platform::close_file(file);
  }
  std::vector<std::string> expected;
  for (int i = 0; i < many; ++i) expected.push_back(name_of(i));
  expected.emplace_back("ZZZZ.NG");
  EXPECT_EQ(names, expected);
}

TEST_F(ReadAhead, AReadPastTheBytesFetchedGoesOnOnlyInTheFileTheyCameFrom) {
  make_guides(dir, many);
  // Entries of 3,000 bytes, more than a worker reads of a file.
  std::string other_title = content_of(9);
  other_title[8] = 'X';
  enum class Change { none, renamed_over, written_in_place };
  struct Case {
    const char* what;
    std::string name;
    std::string bytes;
    Change change;
  };
  const Case cases[] = {
      {"another file of the same size renamed over it", name_of(9), other_title,
       Change::renamed_over},
      {"the file written longer in place", name_of(19), content_of(19) + "more",
       Change::written_in_place},
      {"the file as it was", name_of(29), content_of(29), Change::none},
  };
  int checked = 0;
  for (auto code = platform::find_first((dos(dir.path()) + "\\*.NG").c_str(), 0);
       code == platform::dos_ok; code = platform::find_next()) {
    for (const Case& c : cases) {
      if (record.name != c.name) continue;
      SCOPED_TRACE(c.what);
      const platform::FileHandle file = platform::open_file(found_path().c_str());
      ASSERT_NE(file, platform::no_file);
      char buffer[379];
      EXPECT_EQ(platform::read_file(file, buffer, sizeof buffer), 379);
      ASSERT_TRUE(served(file));
      if (c.change == Change::renamed_over) {
        dir.write_file("NEW.TMP", c.bytes);
        ASSERT_TRUE(fake::rename(dir / "NEW.TMP", dir / c.name));
      } else if (c.change == Change::written_in_place) {
        dir.write_file(c.name, c.bytes);
      }
      if (c.change == Change::none) {
        // The second read ends past the bytes fetched: the host file goes on.
        ASSERT_EQ(platform::read_file(file, buffer, sizeof buffer), 379);
        EXPECT_EQ(std::string(buffer, sizeof buffer), c.bytes.substr(379, 379));
      } else {
        EXPECT_EQ(platform::read_file(file, buffer, sizeof buffer), -1);
      }
      ++checked;
      platform::close_file(file);
    }
  }
  EXPECT_EQ(checked, 3);
}

// The search said to come next is fetched for while the running one still
// goes on: a worker waits on its held file before the running search has
// passed its first entry. When it begins, it takes what was fetched.
TEST_F(ReadAhead, TheSearchSaidToComeNextIsFetchedForAheadOfIt) {
  for (int i = 0; i < many; ++i) dir.write_file("NOW/" + name_of(i), content_of(i));
  for (int i = 0; i < 10; ++i) dir.write_file("NEXT/" + name_of(i), content_of(i + 1));
  fake::advance_clock(3 * fake::second_ns);
  fake::hold_opens(dir / ("NEXT/" + name_of(0)));
  ASSERT_EQ(platform::find_first((dos(dir / "NOW") + "\\*.NG").c_str(), 0), platform::dos_ok);
  platform::expect_search((dos(dir / "NEXT") + "\\*.NG").c_str(), 0);
  EXPECT_TRUE(fake::wait_for_held_opens(1));
  fake::release_opens(dir / ("NEXT/" + name_of(0)));
  int i = 1;
  while (platform::find_next() == platform::dos_ok) ++i;
  EXPECT_EQ(i, many);
  i = 0;
  for (auto code = platform::find_first((dos(dir / "NEXT") + "\\*.NG").c_str(), 0);
       code == platform::dos_ok; code = platform::find_next(), ++i) {
    SCOPED_TRACE(record.name);
    const std::string path = dos(dir / "NEXT") + "\\" + record.name;
    const platform::FileHandle file = platform::open_file(path.c_str());
    EXPECT_TRUE(served(file));
    EXPECT_EQ(read_all(file, content_of(i + 1).size()), content_of(i + 1));
    platform::close_file(file);
    // The one open a worker made ahead; none more when the search began.
    EXPECT_EQ(fake::opens_of(dir / ("NEXT/" + name_of(i))),
              content_of(i + 1).size() >= fetched_size ? 2U : 1U);
  }
  EXPECT_EQ(i, 10);
}

// The directory of the search said to come next changes before it begins:
// it is read again, and what was fetched for it is dropped.
TEST_F(ReadAhead, ASearchSaidToComeNextSeesItsDirectoryAsItIsWhenItBegins) {
  for (int i = 0; i < many; ++i) dir.write_file("NOW/" + name_of(i), content_of(i));
  for (int i = 0; i < 10; ++i) dir.write_file("NEXT/" + name_of(i), content_of(i));
  fake::advance_clock(3 * fake::second_ns);
  ASSERT_EQ(platform::find_first((dos(dir / "NOW") + "\\*.NG").c_str(), 0), platform::dos_ok);
  platform::expect_search((dos(dir / "NEXT") + "\\*.NG").c_str(), 0);
  while (platform::find_next() == platform::dos_ok) {
  }
  dir.write_file("NEXT/" + name_of(0), content_of(5));
  dir.write_file("NEXT/" + name_of(10), content_of(10));
  int i = 0;
  for (auto code = platform::find_first((dos(dir / "NEXT") + "\\*.NG").c_str(), 0);
       code == platform::dos_ok; code = platform::find_next(), ++i) {
    SCOPED_TRACE(record.name);
    const std::string bytes = content_of(i == 0 ? 5 : i);
    EXPECT_EQ(std::uint32_t{record.size}, bytes.size());
    const std::string path = dos(dir / "NEXT") + "\\" + record.name;
    const platform::FileHandle file = platform::open_file(path.c_str());
    EXPECT_EQ(read_all(file, bytes.size()), bytes);
    platform::close_file(file);
  }
  EXPECT_EQ(i, 11);
}

// Another search than the one said to come next begins first: what was
// fetched for that one is dropped, and it is fetched anew when it comes.
TEST_F(ReadAhead, ASearchSaidToComeNextThatDoesNotComeNextIsDropped) {
  for (int i = 0; i < many; ++i) dir.write_file("NOW/" + name_of(i), content_of(1));
  for (const char* later : {"NEXT/", "OTHER/"}) {
    for (int i = 0; i < 10; ++i) dir.write_file(later + name_of(i), content_of(1));
  }
  fake::advance_clock(3 * fake::second_ns);
  fake::hold_opens(dir / ("NEXT/" + name_of(9)));
  ASSERT_EQ(platform::find_first((dos(dir / "NOW") + "\\*.NG").c_str(), 0), platform::dos_ok);
  platform::expect_search((dos(dir / "NEXT") + "\\*.NG").c_str(), 0);
  EXPECT_TRUE(fake::wait_for_held_opens(1));
  fake::release_opens(dir / ("NEXT/" + name_of(9)));
  while (platform::find_next() == platform::dos_ok) {
  }
  for (const char* later : {"OTHER", "NEXT"}) {
    SCOPED_TRACE(later);
    int i = 0;
    for (auto code = platform::find_first((dos(dir / later) + "\\*.NG").c_str(), 0);
         code == platform::dos_ok; code = platform::find_next(), ++i) {
      const platform::FileHandle file =
          platform::open_file((dos(dir / later) + "\\" + record.name).c_str());
      EXPECT_TRUE(served(file));
      platform::close_file(file);
    }
    EXPECT_EQ(i, 10);
  }
  // Fetched ahead, dropped, and fetched again for its own search.
  EXPECT_EQ(fake::opens_of(dir / ("NEXT/" + name_of(9))), 2U);
  EXPECT_EQ(fake::opens_of(dir / ("OTHER/" + name_of(9))), 1U);
}

// Only where the read-ahead would fetch for it does a search said to come
// next have its directory read at once; the sequential program reads it when
// its search begins, as DOS would.
TEST_F(ReadAhead, ASearchSaidToComeNextIsLookedForOnlyWhereItWouldBeFetchedFor) {
  for (int i = 0; i < many; ++i) dir.write_file("NOW/" + name_of(i), content_of(1));
  for (int i = 0; i < 10; ++i) dir.write_file("NEXT/" + name_of(i), content_of(1));
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "read-ahead on" : "read-ahead off");
    platform::set_read_ahead(on);
    dir.write_file(on ? "NEXT/ON.NG" : "NEXT/OFF.NG", "");  // read again for this case
    ASSERT_EQ(platform::find_first((dos(dir / "NOW") + "\\*.NG").c_str(), 0), platform::dos_ok);
    const std::uint32_t reads_before = fake::calls(fake::Call::open_directory);
    platform::expect_search((dos(dir / "NEXT") + "\\*.NG").c_str(), 0);
    EXPECT_EQ(fake::calls(fake::Call::open_directory) - reads_before, on ? 1U : 0U);
  }
}

}  // namespace
