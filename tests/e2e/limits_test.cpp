// Limits on descriptors and on the address space slow the listing and never
// change it: under each, both programs list what they list without it, or,
// where memory runs out with nothing left to give back, end with what they
// listed so far and one line that says so.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/listing_text.h"
#include "gtest/gtest.h"
#include "support/emulator.h"
#include "support/guide_fixture.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

using test_support::guide_bytes;
using test_support::RunResult;
using test_support::TempDir;

// Built with a sanitizer, the program cannot run under an address-space
// limit: the runtime reserves terabytes of shadow memory.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

const char* const both_programs[] = {TOMESCAN_BINARY, TOMESCAN_SEQUENTIAL_BINARY};

std::string numbered(const char* form, int i) {
  char name[48];
  std::snprintf(name, sizeof name, form, i);
  return name;
}

// Empty when the listings are the same; else their first line that differs,
// so that a failure does not print two listings of thousands of lines.
std::string first_difference(const std::string& got, const std::string& expected) {
  if (got == expected) return "";
  std::size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  const std::size_t start = got.rfind('\n', at) == std::string::npos ? 0 : got.rfind('\n', at) + 1;
  return "line " +
         std::to_string(std::count(got.begin(), got.begin() + static_cast<long>(start), '\n') + 1) +
         ": got \"" + got.substr(start, got.find('\n', start) - start) + "\", expected \"" +
         expected.substr(start, expected.find('\n', start) - start) + "\"";
}

RunResult run_limited(const std::string& limit, const char* binary, const std::string& cwd,
                      const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  if (!limit.empty()) argv = {"/usr/bin/prlimit", limit};
  argv.emplace_back(binary);
  argv.insert(argv.end(), args.begin(), args.end());
  return test_support::run_program(argv, {.cwd = cwd, .timeout_ms = 120000});
}

// Many guides in the working directory, and ten directories of 150 beside
// them: more directories than the index cache keeps, listed in one run.
TEST(Limits, FewDescriptorsListTheSameAsManyDo) {
  if (!test_support::emulator.empty()) {
    GTEST_SKIP() << test_support::emulator << " holds descriptors of its own within the limit";
  }
  TempDir dir;
  for (int i = 0; i < 2000; ++i) {
    e2e::put_file(dir, numbered("G%04d.NG", i), guide_bytes({.title = numbered("Guide %d", i)}));
  }
  std::vector<std::string> ten_directories;
  for (int d = 0; d < 10; ++d) {
    const std::string name = numbered("DIR%d", d);
    dir.make_dir(name);
    for (int i = 0; i < 150; ++i) {
      e2e::put_file(dir, name + numbered("/E%03d.EH", i),
                    guide_bytes({.signature = "EH", .title = numbered("Help %d", i)}));
    }
    ten_directories.push_back(name);
  }
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, ten_directories}) {
    SCOPED_TRACE(args.empty() ? "the working directory" : "ten directories");
    const RunResult unlimited = run_limited("", TOMESCAN_SEQUENTIAL_BINARY, dir.path(), args);
    ASSERT_EQ(unlimited.exit_status, 0);
    ASSERT_EQ(unlimited.out.find("Error"), std::string::npos);
    for (const char* binary : both_programs) {
      for (int descriptors = 6; descriptors <= 20; ++descriptors) {
        SCOPED_TRACE(std::string(binary) + " with " + std::to_string(descriptors) + " descriptors");
        const RunResult limited =
            run_limited("--nofile=" + std::to_string(descriptors), binary, dir.path(), args);
        EXPECT_EQ(limited.exit_status, 0);
        EXPECT_EQ(limited.err, "");
        EXPECT_EQ(first_difference(limited.out, unlimited.out), "");
      }
    }
  }
}

// A directory of 50,000 guides, changed just before the run, so that the
// second search (.EH after .NG) reads it again while the first index is held.
TEST(Limits, ASmallAddressSpaceListsTheSameOrSaysItRanOut) {
  if (sanitized) GTEST_SKIP() << "a sanitizer's runtime needs the address space";
  if (!test_support::emulator.empty()) {
    GTEST_SKIP() << test_support::emulator << " needs the address space for its translation buffer";
  }
  TempDir dir;
  const std::string guide = guide_bytes({.title = "Guide", .credits = {"Credit"}});
  for (int i = 0; i < 50000; ++i) {
    dir.write_file(numbered(i % 2 == 0 ? "G%05d.NG" : "E%05d.EH", i), guide);
  }
  const RunResult unlimited = run_limited("", TOMESCAN_SEQUENTIAL_BINARY, dir.path(), {"/C"});
  ASSERT_EQ(unlimited.exit_status, 0);
  int listed_whole = 0;
  for (const char* binary : both_programs) {
    for (const char* limit : {"--as=25165824", "--as=16777216", "--as=14680064"}) {
      SCOPED_TRACE(std::string(binary) + " " + limit);
      dir.write_file("CHANGED.TXT", "now");
      const RunResult limited = run_limited(limit, binary, dir.path(), {"/C"});
      if (limited.exit_status == 0) {
        ++listed_whole;
        EXPECT_EQ(limited.err, "");
        EXPECT_EQ(first_difference(limited.out, unlimited.out), "");
        continue;
      }
      EXPECT_EQ(limited.exit_status, 1);
      EXPECT_EQ(limited.err, "tomescan: out of memory\n");
      EXPECT_EQ(unlimited.out.compare(0, limited.out.size(), limited.out), 0)
          << "what was written is not the start of the listing";
    }
  }
  // The largest space holds the whole listing for both programs.
  EXPECT_GE(listed_whole, 2);
}

}  // namespace
