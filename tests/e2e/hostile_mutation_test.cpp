// Guides removed, truncated and replaced by directories while a listing of
// thousands of them runs: every line is a correct guide line or an error
// text, the files left alone are all listed, and the totals count exactly
// the good lines.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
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
    case Change::truncate: {
      // Below a whole header, down to nothing; a file the listing has not
      // reached yet is there to be cut.
      [[maybe_unused]] const int cut = truncate(path.c_str(), i % 300);
      break;
    }
    case Change::replace_by_directory:
      unlink(path.c_str());
      mkdir(path.c_str(), 0755);
      break;
    case Change::none:
      break;
  }
}

// The highest guide number in the IN_OPEN events waiting on the watch, or
// `highest` when none came.
int highest_opened(int watch, int highest) {
  alignas(inotify_event) char buffer[65536];
  ssize_t got = 0;
  while ((got = read(watch, buffer, sizeof buffer)) > 0) {
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      int i = -1;
      if (event->len > 0 && std::sscanf(event->name, "G%4d.NG", &i) == 1) {
        highest = std::max(highest, i);
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return highest;
}

// Runs the listing with its output on a pipe that this thread reads a little
// at a time, so that the listing waits whenever the pipe is full. Before each
// read, the next changes in `order` go to guides that the listing has not
// opened yet (watched with inotify): the changes stay ahead of it.
RunResult list_while_changing(const TempDir& dir, const std::vector<int>& order) {
  RunResult result;
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(watch, 0);
  EXPECT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_OPEN), 0);
  int out_pipe[2];
  int err_pipe[2];
  EXPECT_EQ(pipe2(out_pipe, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(err_pipe, O_CLOEXEC), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    execl(TOMESCAN_BINARY, TOMESCAN_BINARY, "*.NG", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  constexpr int changes_per_read = 8;
  std::size_t next = 0;
  int listed_up_to = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    listed_up_to = highest_opened(watch, listed_up_to);
    for (int made = 0; made < changes_per_read && next < order.size(); ++next) {
      if (order[next] > listed_up_to) {
        apply(dir, order[next]);
        ++made;
      }
    }
    if (std::chrono::steady_clock::now() > deadline) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd ready{out_pipe[0], POLLIN, 0};
    if (poll(&ready, 1, 1000) == 0) continue;
    char buffer[1024];
    const ssize_t got = read(out_pipe[0], buffer, sizeof buffer);
    if (got <= 0) break;
    result.out.append(buffer, static_cast<std::size_t>(got));
  }
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(err_pipe[0], buffer, sizeof buffer)) > 0) {
    result.err.append(buffer, static_cast<std::size_t>(got));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  close(out_pipe[0]);
  close(err_pipe[0]);
  close(watch);
  return result;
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

// Checks the listing; `touched` counts the changed guides that it shows as an
// error text or leaves out.
void check_listing(const RunResult& result, int& touched) {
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
      ++touched;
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
    } else if (seen[i] == 0) {
      ++touched;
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
          test_support::guide_bytes({.title = guide_title(i),
                                     .body_size = static_cast<std::size_t>(guide_size(i) - 378)}));
    }
    const RunResult result = list_while_changing(dir, c.indices);
    int touched = 0;
    check_listing(result, touched);
    // The changes met the listing: hundreds of them when it keeps waiting
    // for its reader, far more than any timing leaves to chance.
    EXPECT_GE(touched, 100);
  }
}

}  // namespace
