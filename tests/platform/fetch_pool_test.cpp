// The read-ahead's pool, driven directly over the fake host: an item that is
// done holds what one open of the host gave; one dropped while queued is never
// fetched and free at once; one dropped while running is freed by its worker
// when the host call returns; a wait for a running fetch ends after its
// patience on the host's clock; giving back halves the fetches that may run,
// down to none. Opens that the fake host holds keep workers running for as
// long as a case needs them to.

#include "platform/core/fetch_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fake_host.h"
#include "support/fake_tree.h"
#include "support/guide_fixture.h"

namespace {

namespace fake = platform::fake;
namespace pool = platform::fetch_pool;
using pool::ItemId;
using test_support::FakeTree;

constexpr std::uint8_t normal_files = 0;
constexpr std::uint8_t hidden_files = 0x02;

class FetchPool : public ::testing::Test {
 protected:
  void SetUp() override {
    pool::reset_for_tests();
    ASSERT_TRUE(pool::start());
  }
  void TearDown() override {
    for (const std::string& path : held_) fake::release_opens(path);
    pool::drop(ids_);
  }

  // Queues one item for the file at the tree's relative path.
  ItemId submit(const std::string& name, std::uint8_t request = normal_files) {
    ItemId id = 0;
    EXPECT_EQ(pool::reserve(std::span<ItemId>(&id, 1)), 1U);
    pool::Item& item = pool::item(id);
    const std::string path = dir / name;
    std::memcpy(item.path.text, path.c_str(), path.size() + 1);
    item.path.length = path.size();
    item.request = request;
    item.known = false;
    pool::submit(std::span<const ItemId>(&id, 1), {});
    ids_.push_back(id);
    return id;
  }

  // Files whose opens the host holds, each queued: when it returns, every
  // one is running in a worker of its own.
  std::vector<ItemId> submit_held(int count, int running) {
    std::vector<ItemId> ids;
    for (int i = 0; i < count; ++i) {
      const std::string name = "HELD" + std::to_string(held_.size()) + ".NG";
      dir.write_file(name, test_support::guide_bytes({}));
      held_.push_back(dir / name);
      fake::hold_opens(held_.back());
      ids.push_back(submit(name));
    }
    EXPECT_TRUE(fake::wait_for_held_opens(static_cast<std::uint32_t>(running)));
    return ids;
  }

  void release_held() {
    for (const std::string& path : held_) fake::release_opens(path);
    held_.clear();
  }

  // Waits for every item, each of which ends, and drops it.
  static void finish(const std::vector<ItemId>& ids) {
    for (const ItemId id : ids) EXPECT_TRUE(pool::wait(id));
    pool::drop(ids);
  }

  FakeTree dir;
  std::vector<ItemId> ids_;
  std::vector<std::string> held_;
};

// The items free now: all of them are reserved and handed back.
std::size_t free_items() {
  ItemId ids[pool::item_count];
  const std::size_t count = pool::reserve(ids);
  pool::submit({}, std::span<const ItemId>(ids, count));
  return count;
}

// Frees for the worker can take a moment after the host call returns; a
// failure shows within the bound.
bool becomes_free(std::size_t count) {
  for (int look = 0; look < 10'000; ++look) {
    if (free_items() == count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST_F(FetchPool, ADoneItemHoldsWhatTheFetchGave) {
  const std::string guide = test_support::guide_bytes({.title = "T", .body_size = 1000});
  dir.write_file("GUIDE.NG", guide);
  dir.write_file("SHORT.NG", "NG");
  dir.write_file("HIDDEN.NG", guide);
  fake::set_attribute(dir / "HIDDEN.NG", 0x22);
  dir.make_dir("SUB.NG");
  struct Case {
    const char* name;
    std::uint8_t request;
    bool has_info;
    bool opened;
    std::string bytes;  // what the open read
  };
  const Case cases[] = {
      {"GUIDE.NG", normal_files, true, true, guide.substr(0, pool::fetched_size)},
      {"SHORT.NG", normal_files, true, true, "NG"},
      {"HIDDEN.NG", normal_files, true, false, ""},
      {"HIDDEN.NG", hidden_files, true, true, guide.substr(0, pool::fetched_size)},
      {"SUB.NG", normal_files, true, false, ""},
      {"MISSING.NG", normal_files, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.request == hidden_files ? " asked with hidden" : ""));
    const std::uint32_t opens = fake::opens_of(dir / c.name);
    const ItemId id = submit(c.name, c.request);
    ASSERT_TRUE(pool::wait(id));
    const pool::Item& item = pool::item(id);
    EXPECT_EQ(item.facts == platform::DosError::none, c.has_info);
    EXPECT_EQ(item.opened, c.opened);
    EXPECT_EQ(fake::opens_of(dir / c.name) - opens, c.opened ? 1U : 0U);
    if (c.opened) {
      EXPECT_EQ(item.file.size, c.name == std::string("SHORT.NG") ? 2U : guide.size());
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(item.file.bytes),
                            static_cast<std::size_t>(item.file.got)),
                c.bytes);
    }
    pool::drop(std::span<const ItemId>(&id, 1));
    EXPECT_EQ(free_items(), pool::item_count);
  }
}

// With every worker held, a queued item stays queued: dropped, it is free at
// once and never opened; waited for, the main thread fetches it itself.
TEST_F(FetchPool, AnItemNoWorkerTookIsDroppedUnfetchedOrFetchedByTheWaiter) {
  const std::vector<ItemId> held = submit_held(pool::worker_count, pool::worker_count);
  dir.write_file("DROPPED.NG", "NG");
  dir.write_file("WAITED.NG", "NG");
  const ItemId dropped = submit("DROPPED.NG");
  const ItemId waited = submit("WAITED.NG");
  pool::drop(std::span<const ItemId>(&dropped, 1));
  EXPECT_EQ(free_items(), pool::item_count - pool::worker_count - 1);
  ASSERT_TRUE(pool::wait(waited));
  EXPECT_TRUE(pool::item(waited).opened);
  EXPECT_EQ(fake::opens_of(dir / "WAITED.NG"), 1U);
  pool::drop(std::span<const ItemId>(&waited, 1));
  release_held();
  finish(held);
  EXPECT_EQ(fake::opens_of(dir / "DROPPED.NG"), 0U);
  EXPECT_EQ(free_items(), pool::item_count);
}

// A running item that is dropped stays its worker's until the host call
// returns; a wait for it gives up once the host's clock has passed its
// patience, and leaves it running.
TEST_F(FetchPool, ARunningItemIsWaitedForWithinItsPatienceAndFreedByItsWorker) {
  const ItemId waited = submit_held(1, 1)[0];
  std::atomic<bool> waiting{true};
  std::thread clock([&] {
    while (waiting.load()) {
      fake::advance_clock(10'000'000);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const bool done = pool::wait(waited);
  waiting.store(false);
  clock.join();
  EXPECT_FALSE(done);
  EXPECT_EQ(free_items(), pool::item_count - 1);
  pool::drop(std::span<const ItemId>(&waited, 1));
  EXPECT_EQ(free_items(), pool::item_count - 1);
  release_held();
  EXPECT_TRUE(becomes_free(pool::item_count));
}

// Each give-back halves the fetches that may run at once; at none, the pool
// says no fetch can run, and the searches stay sequential.
TEST_F(FetchPool, GivingBackHalvesTheFetchesThatMayRunDownToNone) {
  const std::vector<ItemId> all = submit_held(pool::worker_count, pool::worker_count);
  // None of the held fetches ends: the give-back waits its while and goes on.
  EXPECT_TRUE(pool::give_back());
  release_held();
  finish(all);
  // Half the workers take the held files; the rest stay queued.
  const unsigned allowed = pool::worker_count / 2;
  const std::vector<ItemId> half = submit_held(static_cast<int>(allowed) + 1, allowed);
  pool::drop(std::span<const ItemId>(&half.back(), 1));
  EXPECT_EQ(free_items(), pool::item_count - allowed);
  release_held();
  finish(std::vector<ItemId>(half.begin(), half.end() - 1));
  for (unsigned left = allowed; left != 0; left /= 2) EXPECT_TRUE(pool::give_back());
  EXPECT_FALSE(pool::give_back());
  EXPECT_FALSE(pool::start());
  dir.write_file("QUEUED.NG", "NG");
  const ItemId queued = submit("QUEUED.NG");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  pool::drop(std::span<const ItemId>(&queued, 1));
  EXPECT_EQ(fake::opens_of(dir / "QUEUED.NG"), 0U);
  pool::reset_for_tests();
  EXPECT_TRUE(pool::start());
}

}  // namespace
