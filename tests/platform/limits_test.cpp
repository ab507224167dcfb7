// Limits over the fake host: an open or a directory read that finds the
// descriptors used up succeeds once the core gives back its own; a fetch
// that hangs in the host is abandoned, not awaited; an allocation that finds
// no memory frees a kept index and goes on, and with none left ends the
// program with status 1.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "fake_host.h"
#include "platform/core/read_ahead.h"
#include "platform/dos_services.h"
#include "platform/files.h"
#include "support/dos_paths.h"
#include "support/emulator.h"
#include "support/fake_tree.h"
#include "support/guide_fixture.h"

namespace {

namespace fake = platform::fake;
using test_support::dos;
using test_support::FakeTree;

std::string guide_name(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "G%04d.NG", i);
  return name;
}

class Limits : public ::testing::Test {
 public:
  // Counts the guides that a search of the directory finds.
  int listed(const char* sub) {
    int count = 0;
    for (auto code = platform::find_first((in(sub) + "\\*.NG").c_str(), 0);
         code == platform::dos_ok; code = platform::find_next()) {
      ++count;
    }
    return count;
  }

 protected:
  void SetUp() override {
    platform::set_transfer_area(&record);
    for (const char* sub : {"ONE", "TWO", "THREE"}) {
      for (int i = 0; i < 3; ++i) {
        dir.write_file(std::string(sub) + "/" + guide_name(i), test_support::guide_bytes({}));
      }
    }
    // Past the window in which a directory's stamp cannot be trusted.
    fake::advance_clock(3 * fake::second_ns);
  }
  void TearDown() override { platform::set_transfer_area(nullptr); }

  std::string in(const char* sub) const { return dos(dir / sub); }

  FakeTree dir;
  platform::FindRecord record{};
};

// The searches leave the index cache holding what it holds; then no handle
// is left for anyone: each call still succeeds.
TEST_F(Limits, AtTheDescriptorLimitTheCoreGivesItsOwnBackAndTriesAgain) {
  const std::string guide = in("TWO") + "\\" + guide_name(1);
  struct Case {
    const char* name;
    bool (*works)(const std::string& guide, Limits& test);
  };
  const Case cases[] = {
      {"open a file",
       [](const std::string& path, Limits&) {
         const platform::FileHandle file = platform::open_file(path.c_str());
         platform::close_file(file);
         return file != platform::no_file;
       }},
      {"size a file",
       [](const std::string& path, Limits&) { return platform::file_size(path.c_str()) >= 0; }},
      {"search another directory",
       [](const std::string&, Limits& test) { return test.listed("THREE") == 3; }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(listed("ONE"), 3);
    ASSERT_EQ(listed("TWO"), 3);
    ASSERT_GT(fake::handles_held(), 0U);
    fake::limit_handles(fake::handles_held());
    EXPECT_TRUE(c.works(guide, *this));
    fake::limit_handles(0);
  }
}

// With every open refused, the failure is the host's own, after the core
// gave back what it could.
TEST_F(Limits, WhatStillFailsWithEverythingGivenBackIsTheError) {
  ASSERT_EQ(listed("ONE"), 3);
  // Each fault fails the next open: every open the core tries fails.
  for (int open = 0; open < 64; ++open) {
    fake::inject({fake::Call::open_file, 1, platform::DosError::too_many_open_files});
  }
  const std::string guide = in("ONE") + "\\" + guide_name(0);
  EXPECT_EQ(platform::open_file(guide.c_str()), platform::no_file);
  EXPECT_EQ(platform::get_extended_error().code, platform::dos_too_many_open_files);
}

// A worker's open hangs in the host (a stuck server) while the program
// pauses: the pause gives the fetch up at once. The opens are released only
// when the pause has returned, or after ten seconds, when the test fails.
TEST_F(Limits, AFetchThatHangsIsAbandonedNotAwaited) {
  for (int i = 0; i < 100; ++i)
    dir.write_file("MANY/" + guide_name(i), test_support::guide_bytes({}));
  const std::string held = dir / ("MANY/" + guide_name(5));
  fake::hold_opens(held);
  ASSERT_EQ(platform::find_first((in("MANY") + "\\*.NG").c_str(), 0), platform::dos_ok);
  ASSERT_TRUE(fake::wait_for_held_opens(1));
  std::mutex lock;
  std::condition_variable returned;
  bool pause_returned = false;
  bool released_by_time = false;
  std::thread releaser([&] {
    std::unique_lock<std::mutex> guard(lock);
    released_by_time =
        !returned.wait_for(guard, std::chrono::seconds(10), [&] { return pause_returned; });
    fake::release_opens(held);
  });
  platform::read_ahead::forget_all();
  {
    const std::lock_guard<std::mutex> guard(lock);
    pause_returned = true;
  }
  returned.notify_one();
  releaser.join();
  EXPECT_FALSE(released_by_time);
  int found = 1;
  while (platform::find_next() == platform::dos_ok) ++found;
  EXPECT_EQ(found, 100);
}

// The program ends while a worker is held in the host: nothing waits for it.
TEST_F(Limits, TheProgramEndsWithAWorkerHeldInTheHost) {
  if (!test_support::emulator.empty()) {
    GTEST_SKIP() << "a thread-safe death test starts this test program again, which this "
                    "machine runs only through "
                 << test_support::emulator;
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        for (int i = 0; i < 100; ++i) {
          dir.write_file("MANY/" + guide_name(i), test_support::guide_bytes({}));
        }
        fake::hold_opens(dir / ("MANY/" + guide_name(5)));
        platform::find_first((in("MANY") + "\\*.NG").c_str(), 0);
        std::exit(fake::wait_for_held_opens(1) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Allocations fail while a directory is read with seven indexes kept: kept
// indexes are freed and the read goes on; what was freed is read again when
// searched next.
TEST_F(Limits, AnAllocationThatFindsNoMemoryFreesAKeptIndexFirst) {
  const char* const kept[] = {"ONE", "TWO", "K3", "K4", "K5", "K6", "K7"};
  for (const char* sub : kept) {
    dir.write_file(std::string(sub) + "/" + guide_name(0), test_support::guide_bytes({}));
  }
  dir.write_file("NEW/" + guide_name(0), test_support::guide_bytes({}));
  fake::advance_clock(3 * fake::second_ns);
  for (const char* sub : kept) ASSERT_GT(listed(sub), 0) << sub;
  fake::fail_allocations(0, 3);
  EXPECT_EQ(listed("NEW"), 1);
  const std::uint32_t entries_read = fake::calls(fake::Call::next_entry);
  for (const char* sub : kept) EXPECT_GT(listed(sub), 0) << sub;
  EXPECT_GT(fake::calls(fake::Call::next_entry), entries_read) << "no index was freed";
}

// Only the running search keeps its directory open. The lookup that takes
// the slot of the search's index (the least recently used of the eight, as
// seven other directories were looked up since) keeps none open.
TEST_F(Limits, ALookupThatTakesTheSearchsSlotLeavesNoDirectoryOpen) {
  const char* const others[] = {"TWO", "THREE", "K3", "K4", "K5", "K6", "K7", "NEW"};
  for (const char* sub : others) {
    dir.write_file(std::string(sub) + "/" + guide_name(0), test_support::guide_bytes({}));
  }
  fake::advance_clock(3 * fake::second_ns);
  ASSERT_EQ(platform::find_first((in("ONE") + "\\*.NG").c_str(), 0), platform::dos_ok);
  for (const char* sub : others) {
    ASSERT_GT(platform::file_size((in(sub) + "\\" + guide_name(0)).c_str()), 0) << sub;
  }
  EXPECT_EQ(fake::handles_held(), 0U);
  // The search goes on over its directory read again.
  EXPECT_EQ(platform::find_next(), platform::dos_ok);
}

TEST_F(Limits, WithNothingLeftToFreeTheProgramEndsWithStatusOne) {
  if (!test_support::emulator.empty()) {
    GTEST_SKIP() << "a thread-safe death test starts this test program again, which this "
                    "machine runs only through "
                 << test_support::emulator;
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        listed("ONE");
        fake::fail_allocations(0, 1'000'000);
        listed("TWO");
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
