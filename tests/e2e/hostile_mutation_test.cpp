// Guides removed, truncated and replaced by directories while a listing of
// thousands of them runs: every line is a correct guide line or an error
// text, the files left alone are all listed, and the totals count exactly
// the good lines.

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e/listing_text.h"
#include "gtest/gtest.h"
#include "support/guide_fixture.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

using test_support::RunResult;
using test_support::TempDir;

constexpr int guide_count = 4000;

std::string guide_name(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "G%04d.NG", i);
  return name;
}

std::string guide_title(int i) {
  return "Guide " + std::to_string(i);
}

std::uint64_t guide_size(int i) {
  return 379 + static_cast<std::uint64_t>(i % 97);
}

enum class Change { remove, truncate, replace_by_directory, none };

Change change_of(int i) {
  return static_cast<Change>(i % 4);
}

void apply(const TempDir& dir, int i) {
  const std::string path = dir / guide_name(i);
  switch (change_of(i)) {
    case Change::remove:
      unlink(path.c_str());
      break;
    case Change::truncate:
      // Below a whole header, down to nothing.
      truncate(path.c_str(), i % 300);
      break;
    case Change::replace_by_directory:
      unlink(path.c_str());
      mkdir(path.c_str(), 0755);
      break;
    case Change::none:
      break;
  }
}

// Waits until something opens the directory (the listing has begun), then
// changes the files in the given order, a little at a time.
void change_while_listing(const TempDir& dir, const std::vector<int>& order, int watch,
                          const std::atomic<bool>& finished) {
  pollfd ready{watch, POLLIN, 0};
  poll(&ready, 1, 10000);
  for (const int i : order) {
    if (finished) return;
    apply(dir, i);
    usleep(20);
  }
}

struct FileLine {
  std::string name;
  std::uint64_t size;
  std::string stamp;
  std::string title;
};

// "%-12s %7lu %s %s %s": the name, the size, the 15-character stamp, the title.
bool parse_file_line(const std::string& line, FileLine& out) {
  char name[32];
  unsigned long long size = 0;
  int size_end = 0;
  if (std::sscanf(line.c_str(), "%31s %llu%n", name, &size, &size_end) != 2) return false;
  // One blank, then the date text, which may itself begin with a blank.
  const auto stamp_at = static_cast<std::size_t>(size_end) + 1;
  if (line.size() < stamp_at + 16) return false;
  out = {name, size, line.substr(stamp_at, 15), line.substr(stamp_at + 16)};
  return true;
}

std::string with_commas(std::uint64_t value) {
  std::string digits = std::to_string(value);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

void check_listing(const RunResult& result) {
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  const std::vector<std::string> lines = e2e::lines_of(result.out);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[3], "Directory of *.NG");

  std::map<int, int> seen;
  std::uint64_t good_files = 0;
  std::uint64_t good_bytes = 0;
  for (std::size_t at = 4; at + 1 < lines.size(); ++at) {
    SCOPED_TRACE(lines[at]);
    FileLine line;
    int i = -1;
    ASSERT_TRUE(parse_file_line(lines[at], line));
    ASSERT_EQ(std::sscanf(line.name.c_str(), "G%4d.NG", &i), 1);
    ASSERT_EQ(line.name, guide_name(i));
    ++seen[i];
    if (line.title == guide_title(i)) {
      EXPECT_EQ(line.size, guide_size(i));
      EXPECT_EQ(line.stamp, e2e::stamp);
      ++good_files;
      good_bytes += line.size;
    } else {
      EXPECT_NE(change_of(i), Change::none);
      EXPECT_TRUE(line.title == "Error opening NG." ||
                  line.title == "Error reading header from Norton Guide." ||
                  line.title == "Not a norton guide.");
    }
  }
  for (int i = 0; i < guide_count; ++i) {
    SCOPED_TRACE(guide_name(i));
    EXPECT_LE(seen[i], 1);
    if (change_of(i) == Change::none) {
      EXPECT_EQ(seen[i], 1);
    }
  }
  EXPECT_EQ(lines.back(), "  " + with_commas(good_bytes) + " bytes in " +
                              std::to_string(good_files) + " NG file(s)");
}

TEST(HostileMutation, FilesChangingWhileTheyAreListed) {
  struct Case {
    const char* order;
    std::vector<int> indices;
  };
  std::vector<int> ascending;
  std::vector<int> scattered;
  for (int k = 0; k < guide_count; ++k) {
    ascending.push_back(k);
    scattered.push_back(k * 7919 % guide_count);
  }
  const Case cases[] = {{"ascending", ascending}, {"scattered", scattered}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    TempDir dir;
    for (int i = 0; i < guide_count; ++i) {
      e2e::put_file(
          dir, guide_name(i),
          test_support::guide_bytes({.title = guide_title(i), .body_size = guide_size(i) - 378}));
    }
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_OPEN), 0);
    std::atomic<bool> finished{false};
    std::thread changer(change_while_listing, std::cref(dir), std::cref(c.indices), watch,
                        std::cref(finished));
    const RunResult result =
        test_support::run_tomescan({"*.NG"}, {.cwd = dir.path(), .timeout_ms = 60000});
    finished = true;
    changer.join();
    close(watch);
    check_listing(result);
  }
}

}  // namespace
