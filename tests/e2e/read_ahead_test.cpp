// The listing with read-ahead and without it, byte for byte, on a tree with
// every kind of entry: on the local disk, and through slow storage (the
// benchmark's FUSE passthrough) where it can be mounted. Special files stay
// unopened while the workers run ahead of the search.

#include <fcntl.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e/listing_text.h"
#include "e2e/special_files.h"
#include "gtest/gtest.h"
#include "support/emulator.h"
#include "support/guide_fixture.h"
#include "support/run_process.h"
#include "support/temp_dir.h"
#include "support/text_count.h"

extern char** environ;

namespace {

using test_support::count_of;
using test_support::guide_bytes;
using test_support::RunResult;
using test_support::TempDir;

// Enough entries ahead that the workers start on any disk.
constexpr int guide_count = 300;
const std::vector<std::string> specials = {"FIFO.NG", "SOCKET.NG", "TOFIFO.NG", "DEVICE.NG"};

// Names in upper, lower and mixed case, names that need an alias, and .EH.
std::string guide_name(int i) {
  static const char* const forms[] = {"G%04d.NG", "g%04d.ng", "Long guide name %d.ng", "E%04d.EH",
                                      "h%04d.Ng"};
  char name[40];
  std::snprintf(name, sizeof name, forms[i % 5], i);
  return name;
}

// Good guides of many sizes, and files too short, empty or not guides at all.
std::string guide_content(int i) {
  switch (i % 7) {
    case 0:
      return "";
    case 1:
      return "NG short";
    case 2:
      return "MZ" + std::string(700, '\x90');
    case 3:
      return guide_bytes({.signature = "EH", .title = "Help " + std::to_string(i)});
    default:
      return guide_bytes({.title = "Guide " + std::to_string(i),
                          .credits = {"  Credit line one", "", "Third"},
                          .body_size = static_cast<std::size_t>(1 + i * 37 % 3000)});
  }
}

void make_every_kind(const TempDir& dir) {
  for (int i = 0; i < guide_count; ++i) {
    const std::string name = guide_name(i);
    e2e::put_file(dir, name, guide_content(i));
    if (i % 11 == 0) {
      ASSERT_EQ(chmod((dir / name).c_str(), 0444), 0);
    }
  }
  e2e::put_file(dir, ".hidden.ng", guide_bytes({.title = "Hidden"}));
  e2e::put_file(dir, "notes.txt", "not listed");
  dir.make_dir("SUB.NG");
  e2e::put_file(dir, "sub/INNER.NG", guide_bytes({.title = "Inner"}));
  ASSERT_EQ(mkfifo((dir / "FIFO.NG").c_str(), 0644), 0);
  ASSERT_EQ(symlink("FIFO.NG", (dir / "TOFIFO.NG").c_str()), 0);
  ASSERT_TRUE(e2e::make_socket(dir / "SOCKET.NG"));
  ASSERT_EQ(symlink("G0000.NG", (dir / "LINK.NG").c_str()), 0);
  ASSERT_EQ(symlink("MISSING.NG", (dir / "BROKEN.NG").c_str()), 0);
  ASSERT_EQ(symlink("LOOP.NG", (dir / "LOOP.NG").c_str()), 0);
  // The zero device reads as an empty file if opened; without the privilege
  // to make it, the tree has no device.
  mknod((dir / "DEVICE.NG").c_str(), S_IFCHR | 0644, makedev(1, 5));
}

const std::vector<std::vector<std::string>> argument_lists = {
    {}, {"/C"}, {"*.*"}, {"SUB", "*.NG;*.EH", "G00??.NG", "LINK.NG"}};

RunResult run(const char* binary, const std::string& cwd, const std::vector<std::string>& args) {
  std::vector<std::string> argv{binary};
  argv.insert(argv.end(), args.begin(), args.end());
  return test_support::run_program(argv, {.cwd = cwd, .timeout_ms = 60000});
}

void expect_same_both_ways(const std::string& cwd) {
  for (const std::vector<std::string>& args : argument_lists) {
    SCOPED_TRACE(args.empty() ? "no arguments" : args[0]);
    const RunResult ahead = run(TOMESCAN_BINARY, cwd, args);
    const RunResult sequential = run(TOMESCAN_SEQUENTIAL_BINARY, cwd, args);
    EXPECT_FALSE(ahead.timed_out);
    EXPECT_EQ(ahead.exit_status, 0);
    EXPECT_EQ(ahead.err, "");
    EXPECT_GT(ahead.out.size(), static_cast<std::size_t>(guide_count) * 40);
    EXPECT_EQ(ahead.out, sequential.out);
  }
}

// Counts the opens of the entries of a directory, by name.
class OpenCounter {
 public:
  explicit OpenCounter(const std::string& dir) : watch_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(watch_, 0);
    EXPECT_GE(inotify_add_watch(watch_, dir.c_str(), IN_OPEN), 0);
  }
  ~OpenCounter() { close(watch_); }
  OpenCounter(const OpenCounter&) = delete;
  OpenCounter& operator=(const OpenCounter&) = delete;

  // The opens since the last call.
  std::map<std::string, int> take() {
    std::map<std::string, int> counts;
    alignas(inotify_event) char buffer[1 << 16];
    for (ssize_t got = 0; (got = read(watch_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        ++counts[event->len > 0 ? event->name : ""];
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return counts;
  }

 private:
  int watch_;
};

// Every file opened is one that the sequential program opens too: the
// workers open nothing the listing passes over (specials, read-only, hidden
// and system files, whatever the filter refuses). On a busy machine a file
// may be opened twice, by a worker and by the search that stopped waiting.
TEST(ReadAhead, BothWaysListEveryKindOfEntryTheSame) {
  TempDir dir;
  make_every_kind(dir);
  OpenCounter opens(dir.path());
  for (const std::vector<std::string>& args : argument_lists) {
    SCOPED_TRACE(args.empty() ? "no arguments" : args[0]);
    const RunResult sequential = run(TOMESCAN_SEQUENTIAL_BINARY, dir.path(), args);
    const std::map<std::string, int> sequential_opens = opens.take();
    const RunResult ahead = run(TOMESCAN_BINARY, dir.path(), args);
    const std::map<std::string, int> ahead_opens = opens.take();
    EXPECT_FALSE(ahead.timed_out);
    EXPECT_EQ(ahead.exit_status, 0);
    EXPECT_EQ(ahead.err, "");
    EXPECT_GT(ahead.out.size(), static_cast<std::size_t>(guide_count) * 40);
    EXPECT_EQ(ahead.out, sequential.out);
    for (const std::string& special : specials)
      EXPECT_EQ(ahead_opens.count(special), 0u) << special;
    for (const auto& [name, count] : ahead_opens) {
      EXPECT_TRUE(sequential_opens.contains(name)) << name << " opened " << count << " times";
    }
  }
}

// A run on a terminal of 20 rows with /P over a directory of guides made
// anew in `dir`: at the first pause every other guide is removed and the
// rest are rewritten under another title and size, then a key ends each
// pause. The sequential program looks at them only after the key.
RunResult run_changed_at_first_pause(const char* binary, const TempDir& base) {
  constexpr char prompt[] = "Press a key to continue...";
  constexpr int count = 300;
  test_support::run_program({"/bin/rm", "-rf", base / "guides"});
  base.make_dir("guides");
  auto name_of = [](int i) {
    char name[24];
    std::snprintf(name, sizeof name, "guides/G%04d.NG", i);
    return std::string(name);
  };
  for (int i = 0; i < count; ++i) {
    e2e::put_file(base, name_of(i), guide_bytes({.title = "Before " + std::to_string(i)}));
  }
  test_support::PtySession session({binary, "/P", "guides"}, {.cwd = base.path(), .rows = 20});
  if (!session.wait_for(prompt)) {
    ADD_FAILURE() << "no pause: " << session.output();
    return {};
  }
  // Time for workers to fetch ahead, as a user reading the page gives them.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (int i = 0; i < count; ++i) {
    if (i % 2 == 0) {
      std::remove((base / name_of(i)).c_str());
    } else {
      e2e::put_file(base, name_of(i), guide_bytes({.title = "After", .body_size = 99}));
    }
  }
  session.type("k");
  for (std::size_t pause = 2; session.wait_for(prompt, 10000, pause); ++pause) session.type("k");
  return session.finish();
}

TEST(ReadAhead, WhatChangedDuringAPauseIsListedAsItIsAfterTheKey) {
  TempDir base;
  const RunResult ahead = run_changed_at_first_pause(TOMESCAN_BINARY, base);
  const RunResult sequential = run_changed_at_first_pause(TOMESCAN_SEQUENTIAL_BINARY, base);
  EXPECT_EQ(ahead.exit_status, 0);
  EXPECT_NE(sequential.out.find("After"), std::string::npos);
  EXPECT_EQ(ahead.out, sequential.out);
}

// The signals that a thread of a process blocks, from its status.
std::uint64_t blocked_signals(const std::filesystem::path& task) {
  std::ifstream status(task / "status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigBlk:")) return std::stoull(line.substr(7), nullptr, 16);
  }
  ADD_FAILURE() << "no SigBlk in " << task;
  return 0;
}

TEST(ReadAhead, WorkersLeaveEverySignalToTheThreadThatWaitsForAKey) {
  TempDir dir;
  for (int i = 0; i < guide_count; ++i) {
    e2e::put_file(dir, guide_name(i), guide_bytes({.title = "Guide"}));
  }
  test_support::PtySession session({TOMESCAN_BINARY, "/P"}, {.cwd = dir.path(), .rows = 20});
  ASSERT_TRUE(session.wait_for("Press a key to continue..."));
  const std::string main_thread = std::to_string(session.pid());
  int workers = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + main_thread + "/task")) {
    if (task.path().filename() == main_thread) continue;
    ++workers;
    const std::uint64_t blocked = blocked_signals(task.path());
    for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU}) {
      EXPECT_NE(blocked & (std::uint64_t{1} << (signal - 1)), 0u)
          << "thread " << task.path().filename() << ", " << strsignal(signal);
    }
  }
  EXPECT_GT(workers, 0);
}

// Built with a sanitizer, the program cannot run under such limits: the
// runtime reserves terabytes of shadow memory and makes threads of its own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

TEST(ReadAhead, WhereNoWorkerCanBeMadeTheListingIsSequential) {
  if (sanitized) GTEST_SKIP() << "a sanitizer's runtime needs the address space and threads";
  if (!test_support::emulator.empty()) {
    GTEST_SKIP() << test_support::emulator
                 << " needs the address space for its translation buffer and a thread of its own";
  }
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  for (int i = 0; i < guide_count; ++i) {
    e2e::put_file(dir, guide_name(i), guide_bytes({.title = "Guide " + std::to_string(i)}));
  }
  const RunResult sequential = run(TOMESCAN_SEQUENTIAL_BINARY, dir.path(), {"/C"});
  ASSERT_EQ(sequential.exit_status, 0);
  // Room for the program, not for a pool of threads with the usual stacks.
  const std::vector<std::string> small_address_space{"/usr/bin/prlimit", "--as=33554432",
                                                     TOMESCAN_BINARY, "/C"};
  // Only root may make more threads than its limit: the user gets none.
  std::vector<std::string> no_thread = test_support::unprivileged_tomescan();
  if (!no_thread.empty()) {
    no_thread.insert(no_thread.end() - 1, {"/usr/bin/prlimit", "--nproc=1"});
    no_thread.emplace_back("/C");
  }
  for (const std::vector<std::string>& command : {small_address_space, no_thread}) {
    if (command.empty()) continue;  // root cannot drop its privileges here
    SCOPED_TRACE(command[1]);
    const RunResult ahead =
        test_support::run_program(command, {.cwd = dir.path(), .timeout_ms = 60000});
    EXPECT_EQ(ahead.exit_status, 0);
    EXPECT_EQ(ahead.err, "");
    EXPECT_EQ(ahead.out, sequential.out);
  }
}

// The passthrough mounted over a directory for the test's length, with the
// faults its options name ("-H NAME", "-r BYTES", ...).
class SlowMount {
 public:
  SlowMount(const std::string& source, const std::string& mount_point,
            const std::vector<std::string>& faults = {})
      : point_(mount_point) {
    std::vector<std::string> args{SLOW_FS_BINARY, "-l", "200us"};
    args.insert(args.end(), faults.begin(), faults.end());
    args.insert(args.end(), {source, mount_point});
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, SLOW_FS_BINARY, nullptr, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
      return;
    }
    struct stat above {};
    stat(source.c_str(), &above);
    for (int wait = 0; wait < 100 && !mounted_; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      struct stat now {};
      mounted_ = stat(mount_point.c_str(), &now) == 0 && now.st_dev != above.st_dev;
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
    }
  }
  ~SlowMount() {
    if (pid_ < 0) return;
    if (mounted_) {
      test_support::run_program({"/bin/fusermount3", "-u", point_});
    } else {
      kill(pid_, SIGTERM);
    }
    waitpid(pid_, nullptr, 0);
  }
  SlowMount(const SlowMount&) = delete;
  SlowMount& operator=(const SlowMount&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string point_;
  pid_t pid_ = -1;
  bool mounted_ = false;
};

// Why slow storage cannot be mounted here; empty when it can.
std::string no_slow_storage() {
  if (std::string(SLOW_FS_BINARY).empty()) {
    return "built without libfuse3: the benchmark's passthrough is missing";
  }
  if (access("/dev/fuse", R_OK | W_OK) != 0 || access("/bin/fusermount3", X_OK) != 0) {
    return "no usable /dev/fuse or fusermount3: slow storage cannot be mounted here";
  }
  return "";
}

TEST(ReadAhead, BothWaysListTheSameThroughSlowStorage) {
  if (const std::string why = no_slow_storage(); !why.empty()) GTEST_SKIP() << why;
  TempDir source;
  TempDir mount_point;
  make_every_kind(source);
  const SlowMount mount(source.path(), mount_point.path());
  if (!mount.mounted()) GTEST_SKIP() << "the FUSE passthrough could not mount here";
  expect_same_both_ways(mount_point.path());
}

TEST(ReadAhead, APoolStartedMidSearchFetchesNothingTheSearchPassed) {
  if (const std::string why = no_slow_storage(); !why.empty()) GTEST_SKIP() << why;
  // Too few entries ahead for the pool to start at once: it starts at the
  // first slow call, a link into slow storage halfway through the search.
  TempDir source;
  TempDir mount_point;
  TempDir dir;
  e2e::put_file(source, "SLOW.NG", guide_bytes({.title = "Slow"}));
  for (int i = 1; i <= 30; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "A%02d.NG", i);
    e2e::put_file(dir, name, guide_bytes({.title = name}));
  }
  const SlowMount mount(source.path(), mount_point.path());
  if (!mount.mounted()) GTEST_SKIP() << "the FUSE passthrough could not mount here";
  ASSERT_EQ(symlink((mount_point / "SLOW.NG").c_str(), (dir / "A15X.NG").c_str()), 0);
  OpenCounter opens(dir.path());
  const RunResult sequential = run(TOMESCAN_SEQUENTIAL_BINARY, dir.path(), {});
  const std::map<std::string, int> sequential_opens = opens.take();
  const RunResult ahead = run(TOMESCAN_BINARY, dir.path(), {});
  std::map<std::string, int> ahead_opens = opens.take();
  EXPECT_NE(ahead.out.find("A15X.NG"), std::string::npos);
  // Past the link, the pool runs: one open per file, where the sequential
  // program makes two.
  EXPECT_EQ(ahead_opens["A30.NG"], 1);
  EXPECT_EQ(ahead.out, sequential.out);
  for (const auto& [name, count] : ahead_opens) {
    const auto found = sequential_opens.find(name);
    EXPECT_LE(count, found == sequential_opens.end() ? 0 : found->second) << name;
  }
}

// A stuck server: the open of one guide never returns. The read-ahead has
// it in flight when the first page (three guides on 8 rows) is full, long
// before the listing gets there: the workers take the first sixteen at
// once. The pause gives up that fetch instead of waiting for it, and the
// prompt comes as it does from the sequential program, which has not opened
// the guide yet.
TEST(ReadAhead, AnOpenThatHangsAheadDoesNotHoldUpThePause) {
  if (const std::string why = no_slow_storage(); !why.empty()) GTEST_SKIP() << why;
  TempDir source;
  TempDir mount_point;
  for (int i = 0; i < guide_count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "A%03d.NG", i);
    e2e::put_file(source, name, guide_bytes({.title = name}));
  }
  const SlowMount mount(source.path(), mount_point.path(), {"-H", "A010.NG"});
  if (!mount.mounted()) GTEST_SKIP() << "the FUSE passthrough could not mount here";
  for (const char* binary : {TOMESCAN_SEQUENTIAL_BINARY, TOMESCAN_BINARY}) {
    SCOPED_TRACE(binary);
    test_support::PtySession session({binary, "/P"}, {.cwd = mount_point.path(), .rows = 8});
    EXPECT_TRUE(session.wait_for("Press a key to continue...", 5000)) << session.output();
    EXPECT_EQ(session.output().find("A010.NG"), std::string::npos);
  }
}

// --- Storage that fails ---

// Guides A000.NG ... in the source, titled by their names.
void make_titled_guides(const TempDir& source, int count) {
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "A%03d.NG", i);
    e2e::put_file(source, name, guide_bytes({.title = name}));
  }
}

// A server that answers every read with at most 50 bytes, as `head` reads
// them fine: each header is read on until it is whole.
TEST(FaultyStorage, AHeaderAnsweredInShortReadsIsReadWhole) {
  if (const std::string why = no_slow_storage(); !why.empty()) GTEST_SKIP() << why;
  TempDir source;
  TempDir mount_point;
  make_titled_guides(source, 100);
  const SlowMount mount(source.path(), mount_point.path(), {"-r", "50"});
  if (!mount.mounted()) GTEST_SKIP() << "the FUSE passthrough could not mount here";
  for (const char* binary : {TOMESCAN_SEQUENTIAL_BINARY, TOMESCAN_BINARY}) {
    SCOPED_TRACE(binary);
    const RunResult result = run(binary, mount_point.path(), {"/C"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(count_of(result.out, "Error reading header"), 0U);
    EXPECT_NE(result.out.find("A099.NG       "), std::string::npos);
    EXPECT_NE(result.out.find(" in 100 NG file(s)"), std::string::npos);
  }
}

// A server that fails the attribute read of one guide with EIO (`ls` shows
// "?"): its line says it could not be opened, and the others are listed.
TEST(FaultyStorage, AGuideWhoseFactsFailIsListedAsNotOpened) {
  if (const std::string why = no_slow_storage(); !why.empty()) GTEST_SKIP() << why;
  TempDir source;
  TempDir mount_point;
  make_titled_guides(source, 5);
  const SlowMount mount(source.path(), mount_point.path(), {"-E", "A002.NG"});
  if (!mount.mounted()) GTEST_SKIP() << "the FUSE passthrough could not mount here";
  for (const char* binary : {TOMESCAN_SEQUENTIAL_BINARY, TOMESCAN_BINARY}) {
    SCOPED_TRACE(binary);
    const RunResult result = run(binary, mount_point.path(), {});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_NE(result.out.find("\nA002.NG            0  1-01-80        Error opening NG.\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(count_of(result.out, " A00"), 4U) << result.out;
    EXPECT_NE(result.out.find(" in 4 NG file(s)"), std::string::npos);
  }
}

// A server that fails a directory read with EIO after 18 names (`ls` prints
// them and "reading directory: Input/output error"): the 18 guides are
// listed, one line on standard error names the directory and the host's
// reason, and the run ends with status 1.
TEST(FaultyStorage, ADirectoryReadThatFailsPartwayListsWhatWasReadAndSaysSo) {
  if (const std::string why = no_slow_storage(); !why.empty()) GTEST_SKIP() << why;
  TempDir source;
  TempDir mount_point;
  make_titled_guides(source, 100);
  const SlowMount mount(source.path(), mount_point.path(), {"-D", "18"});
  if (!mount.mounted()) GTEST_SKIP() << "the FUSE passthrough could not mount here";
  for (const char* binary : {TOMESCAN_SEQUENTIAL_BINARY, TOMESCAN_BINARY}) {
    SCOPED_TRACE(binary);
    const RunResult result = run(binary, mount_point.path(), {mount_point.path()});
    EXPECT_EQ(count_of(result.out, ".NG       "), 18U) << result.out;  // the name column
    EXPECT_NE(result.out.find(" in 18 NG file(s)"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("No Norton Guides found"), std::string::npos);
    EXPECT_EQ(result.err, "tomescan: " + mount_point.path() + ": input/output error\n");
    EXPECT_EQ(result.exit_status, 1);
  }
}

}  // namespace
