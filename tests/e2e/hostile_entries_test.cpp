// A file system that fights back: special files and links named like
// guides, long runs of entries the search refuses, entries the user may not
// read, and host names made of hostile bytes. Every run has a time limit, so
// a hang fails instead of stalling.

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "e2e/listing_text.h"
#include "e2e/special_files.h"
#include "gtest/gtest.h"
#include "platform/core/dos_names.h"
#include "support/guide_fixture.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

using e2e::banner;
using e2e::file_line;
using e2e::spec_block;
using test_support::guide_bytes;
using test_support::run_tomescan;
using test_support::RunResult;
using test_support::TempDir;

const std::string default_spec = "*.NG;*.EH";
constexpr int time_limit_ms = 20000;

RunResult run_in(const TempDir& dir, const std::vector<std::string>& args = {}) {
  return run_tomescan(args, {.cwd = dir.path(), .timeout_ms = time_limit_ms});
}

void expect_clean_end(const RunResult& result) {
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
}

// The names of the entries of a directory that anything opened while the
// watch was on.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& directory) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << std::strerror(errno);
    EXPECT_GE(inotify_add_watch(fd_, directory.c_str(), IN_OPEN), 0) << std::strerror(errno);
  }
  ~OpenWatch() { close(fd_); }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  std::set<std::string> opened() {
    std::set<std::string> names;
    alignas(inotify_event) char buffer[65536];
    for (;;) {
      const ssize_t got = read(fd_, buffer, sizeof buffer);
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0) names.insert(event->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return names;
  }

 private:
  int fd_;
};

// One good guide beside the special files: only its line is written, and
// none of the special files is opened (a FIFO opened for reading would hang).
void expect_only_the_good_guide(const TempDir& dir, const std::vector<std::string>& specials) {
  OpenWatch watch(dir.path());
  const RunResult result = run_in(dir);
  expect_clean_end(result);
  EXPECT_EQ(result.out,
            banner + spec_block(default_spec, file_line("GOOD.NG", 442, "Good"), "442", 1));
  // Named on the command line, they are not found either.
  for (const std::string& name : specials) {
    SCOPED_TRACE(name);
    const RunResult named = run_in(dir, {name});
    expect_clean_end(named);
    EXPECT_EQ(named.out, banner + e2e::nothing_found(name));
  }
  const std::set<std::string> opened = watch.opened();
  EXPECT_EQ(opened.count("GOOD.NG"), 1u) << "the watch sees what is opened";
  for (const std::string& name : specials) {
    EXPECT_EQ(opened.count(name), 0u) << name << " was opened";
  }
}

TEST(HostileEntries, FifoSocketAndLinkToAFifoAreNeverOpened) {
  TempDir dir;
  e2e::put_file(dir, "GOOD.NG", guide_bytes({.title = "Good"}));
  ASSERT_EQ(mkfifo((dir / "FIFO.NG").c_str(), 0644), 0);
  ASSERT_EQ(symlink("FIFO.NG", (dir / "TOFIFO.NG").c_str()), 0);
  std::vector<std::string> specials{"FIFO.NG", "TOFIFO.NG"};
  if (e2e::make_socket(dir / "SOCKET.NG")) {
    specials.emplace_back("SOCKET.NG");
  } else {
    ADD_FAILURE() << "cannot bind a socket in " << dir.path() << ": " << std::strerror(errno);
  }
  expect_only_the_good_guide(dir, specials);
}

TEST(HostileEntries, DeviceNodeIsNeverOpened) {
  TempDir dir;
  e2e::put_file(dir, "GOOD.NG", guide_bytes({.title = "Good"}));
  // The zero device: opened, it would read as a file of zero bytes.
  if (mknod((dir / "DEVICE.NG").c_str(), S_IFCHR | 0644, makedev(1, 5)) != 0) {
    GTEST_SKIP() << "mknod needs the privilege to make device nodes: " << std::strerror(errno);
  }
  expect_only_the_good_guide(dir, {"DEVICE.NG"});
}

TEST(HostileEntries, LinkToAGuideIsListedBrokenAndLoopingLinksPassedOver) {
  TempDir dir;
  e2e::put_file(dir, "GOOD.NG", guide_bytes({.title = "Good"}));
  e2e::put_file(dir, "store/GUIDE.NG", guide_bytes({.title = "Linked", .body_size = 100}));
  ASSERT_EQ(symlink("store/GUIDE.NG", (dir / "LINK.NG").c_str()), 0);
  ASSERT_EQ(symlink("store/MISSING.NG", (dir / "BROKEN.NG").c_str()), 0);
  ASSERT_EQ(symlink("LOOP.NG", (dir / "LOOP.NG").c_str()), 0);
  ASSERT_EQ(symlink("PONG.NG", (dir / "PING.NG").c_str()), 0);
  ASSERT_EQ(symlink("PING.NG", (dir / "PONG.NG").c_str()), 0);
  ASSERT_EQ(symlink("store", (dir / "DIRLINK.NG").c_str()), 0);
  ASSERT_EQ(symlink("store", (dir / "linked").c_str()), 0);
  ASSERT_EQ(symlink("looped", (dir / "looped").c_str()), 0);

  const RunResult all = run_in(dir);
  expect_clean_end(all);
  // The link takes its size and stamp from its target.
  EXPECT_EQ(all.out, banner + spec_block(default_spec,
                                         file_line("GOOD.NG", 442, "Good") +
                                             file_line("LINK.NG", 478, "Linked"),
                                         "920", 2));

  // A link to a directory serves as the directory; a looping one names none.
  const RunResult through = run_in(dir, {"linked", "looped", "LOOP.NG", "BROKEN.NG"});
  expect_clean_end(through);
  EXPECT_EQ(through.out, banner +
                             spec_block("linked\\*.NG;linked\\*.EH",
                                        file_line("GUIDE.NG", 478, "Linked"), "478", 1) +
                             e2e::nothing_found("looped") + e2e::nothing_found("LOOP.NG") +
                             e2e::nothing_found("BROKEN.NG"));
}

TEST(HostileEntries, TenThousandRefusedEntriesBeforeTheFirstGuide) {
  struct Case {
    const char* kind;
    void (*make)(const TempDir& dir, const std::string& name);
  };
  const Case cases[] = {
      {"broken links named like guides",
       [](const TempDir& dir, const std::string& name) {
         ASSERT_EQ(symlink(("missing/" + name).c_str(), (dir / name).c_str()), 0);
       }},
      {"directories named like guides",
       [](const TempDir& dir, const std::string& name) { dir.make_dir(name); }},
      {"hidden guides",
       [](const TempDir& dir, const std::string& name) { dir.write_file("." + name, "NG"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TempDir dir;
    for (int i = 0; i < 10000; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "A%05d.NG", i);
      c.make(dir, name);
    }
    e2e::put_file(dir, "ZZ.NG", guide_bytes({.title = "Last"}));
    const RunResult result = run_in(dir, {"*.NG"});
    expect_clean_end(result);
    EXPECT_EQ(result.out, banner + spec_block("*.NG", file_line("ZZ.NG", 442, "Last"), "442", 1));
  }
}

TEST(HostileEntries, UnreadableDirectoriesAndFilesAsAnUnprivilegedUser) {
  std::vector<std::string> argv = test_support::unprivileged_tomescan();
  if (argv.empty()) {
    GTEST_SKIP() << "running as root without setpriv: permissions cannot be refused";
  }
  TempDir dir;
  e2e::put_file(dir, "locked/GUIDE.NG", guide_bytes({.title = "Locked away"}));
  e2e::put_file(dir, "passage/inner/guide.ng", guide_bytes({.title = "Through"}));
  e2e::put_file(dir, "passage/tr.ng", guide_bytes({.title = "By name"}));
  e2e::put_file(dir, "SECRET.NG", guide_bytes({.title = "Secret"}));
  ASSERT_EQ(chmod((dir / "locked").c_str(), 0), 0);
  // Search permission without read: entered, but not indexed.
  ASSERT_EQ(chmod((dir / "passage").c_str(), 0311), 0);
  // Write permission only: not read-only, so the search finds it.
  ASSERT_EQ(chmod((dir / "SECRET.NG").c_str(), 0200), 0);
  if (!test_support::running_as_root() && access((dir / "SECRET.NG").c_str(), R_OK) == 0) {
    GTEST_SKIP() << "this user reads files without read permission";
  }

  for (const char* spec : {"locked", "locked\\*.NG", "locked\\GUIDE.NG", "passage",
                           "passage\\inner", "passage/tr.ng", "passage/TR.NG", "SECRET.NG"}) {
    argv.emplace_back(spec);
  }
  const RunResult result =
      test_support::run_program(argv, {.cwd = dir.path(), .timeout_ms = time_limit_ms});
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.out,
            banner + e2e::nothing_found("locked") + e2e::nothing_found("locked\\*.NG") +
                e2e::nothing_found("locked\\GUIDE.NG") +
                e2e::nothing_found("passage\\*.NG;passage\\*.EH") +
                spec_block("passage\\inner\\*.NG;passage\\inner\\*.EH",
                           file_line("GUIDE.NG", 442, "Through"), "442", 1) +
                // Its exact host name finds a file in a directory that cannot be
                // read; no other name can.
                spec_block("passage/tr.ng", file_line("tr.ng", 442, "By name"), "442", 1) +
                e2e::nothing_found("passage/TR.NG") +
                spec_block("SECRET.NG", file_line("SECRET.NG", 442, "Error opening NG."), "0", 0));
  // What could not be listed is said, each as typed, and the run fails.
  EXPECT_EQ(result.err,
            "tomescan: locked: permission denied\n"
            "tomescan: locked\\*.NG: permission denied\n"
            "tomescan: locked\\GUIDE.NG: permission denied\n"
            "tomescan: passage: permission denied\n"
            "tomescan: passage/TR.NG: no such file or directory\n");
  EXPECT_EQ(result.exit_status, 1);
}

// Host names that no DOS name may carry: bytes above 0x7F, invalid UTF-8,
// line ends, escape sequences and other control bytes.
const std::vector<std::string> hostile_names = {"caf\xC3\xA9.ng",
                                                "\xFF\xFE\xFD.ng",
                                                "bad\xC3(utf8.ng",
                                                "line\nbreak.ng",
                                                "\x1B[31mred\x1B[0m.ng",
                                                "\x1B]0;title\x07.ng",
                                                "tab\there.ng",
                                                "carriage\rreturn.ng",
                                                "\x9B"
                                                "2J.ng",
                                                "del\x7F.ng",
                                                "\x01\x02\x03.ng",
                                                "spaces in name.ng",
                                                "many.dots.in.it.ng",
                                                "\xE2\x80\xAE"
                                                "evil.ng"};

void make_hostile_names(const TempDir& dir, const std::vector<std::string>& order) {
  for (const std::string& name : order) {
    const auto index =
        std::find(hostile_names.begin(), hostile_names.end(), name) - hostile_names.begin();
    e2e::put_file(dir, name, guide_bytes({.title = "Guide " + std::to_string(index)}));
  }
}

TEST(HostileEntries, HostileHostNamesGetCleanDosNames) {
  TempDir dir;
  make_hostile_names(dir, hostile_names);
  const RunResult result = run_in(dir);
  expect_clean_end(result);
  for (const char c : result.out) {
    const auto b = static_cast<unsigned char>(c);
    EXPECT_TRUE(c == '\n' || (b >= 0x20 && b < 0x7F)) << "byte " << static_cast<int>(b);
  }
  // Each file is listed once under a clean 8.3 name, and opened by it: the
  // titles are those of all the files, each once.
  const std::vector<std::string> lines = e2e::lines_of(result.out);
  ASSERT_EQ(lines.size(), 2 + 2 + hostile_names.size() + 1);
  std::set<std::string> names;
  std::set<std::string> titles;
  for (std::size_t i = 4; i < 4 + hostile_names.size(); ++i) {
    const std::string& line = lines[i];
    SCOPED_TRACE(line);
    const std::string name = line.substr(0, line.find(' '));
    EXPECT_TRUE(platform::is_dos_valid_name(name));
    EXPECT_TRUE(
        std::none_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; }));
    EXPECT_TRUE(names.insert(name).second);
    titles.insert(line.substr(line.find("Guide ")));
  }
  EXPECT_EQ(titles.size(), hostile_names.size());
  EXPECT_EQ(lines.back(), "  6,188 bytes in 14 NG file(s)");

  // The same set made in the opposite order gets the same names.
  TempDir reversed;
  make_hostile_names(reversed, {hostile_names.rbegin(), hostile_names.rend()});
  const RunResult again = run_in(reversed);
  expect_clean_end(again);
  EXPECT_EQ(again.out, result.out);
}

}  // namespace
