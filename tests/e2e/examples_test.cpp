// The shipped examples: the files are what the generator writes, and the
// listing of them with /C is the one kept beside them.

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "example_files.h"
#include "gtest/gtest.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(Examples, ListingWithCreditsMatchesTheExpectedOutput) {
  const std::string examples = TOMESCAN_EXAMPLES_DIR;
  test_support::TempDir dir;
  for (const examples::ExampleFile& file : examples::example_files()) {
    SCOPED_TRACE(file.name);
    const std::string shipped = read_whole(examples + "/" + file.name);
    EXPECT_EQ(shipped, file.bytes) << "examples/ is out of date: run make_examples";
    // A checkout does not keep modification times, so the copy gets them here.
    const std::string copy = dir / file.name;
    test_support::write_host_file(copy, shipped);
    struct timespec times[2] = {{file.modified, 0}, {file.modified, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
  }
  const test_support::RunResult result =
      test_support::run_tomescan({"/C"}, {.cwd = dir.path(), .env = {"TZ=UTC"}});
  EXPECT_EQ(result.out, read_whole(examples + "/expected-C.txt"));
  EXPECT_EQ(result.exit_status, 0);
}

}  // namespace
