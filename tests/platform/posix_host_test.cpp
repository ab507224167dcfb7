// The POSIX host's side of the seam where its failures become DOS codes.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/dos_services.h"
#include "platform/host/host.h"
#include "support/in_child.h"
#include "support/temp_dir.h"

namespace {

using test_support::As;
using test_support::run_in_child;
using test_support::TempDir;

// Out of descriptors, opening a directory or a file fails as DOS says it:
// too many open files, not a path that is not there.
TEST(PosixHost, WithoutFreeDescriptorsOpeningFailsWithTooManyOpenFiles) {
  TempDir dir;
  dir.write_file("sub/a.ng", "x");
  const std::string sub = dir / "sub";
  const std::string file = dir / "sub/a.ng";
  const int result = run_in_child(As::same_user, [&] {
    const rlimit few{64, 64};
    if (setrlimit(RLIMIT_NOFILE, &few) != 0) return 100;
    while (dup(STDERR_FILENO) >= 0) {
    }
    int failures = 0;
    platform::host::Directory directory{};
    platform::host::DirectoryFacts facts{};
    if (platform::host::open_directory(sub.c_str(), directory, facts) !=
        platform::dos_too_many_open_files) {
      failures |= 1;
    }
    platform::FileHandle handle = platform::no_file;
    std::uint64_t size = 0;
    if (platform::host::open_file(file.c_str(), handle, size) !=
        platform::dos_too_many_open_files) {
      failures |= 2;
    }
    return failures;
  });
  EXPECT_EQ(result, 0);
}

}  // namespace
