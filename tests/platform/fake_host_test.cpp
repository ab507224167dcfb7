// The fake host's faults, as the core's tests rely on them: each shows
// through the platform's own calls, where it is meant to.

#include "fake_host.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <thread>

#include "platform/dos_services.h"
#include "platform/files.h"
#include "support/dos_paths.h"
#include "support/fake_tree.h"

namespace {

namespace fake = platform::fake;
using test_support::dos;
using test_support::FakeTree;

TEST(FakeHost, TheNthCallFailsWithItsError) {
  const FakeTree dir;
  dir.write_file("a.ng", "abc");
  const std::string path = dos(dir / "a.ng");
  ASSERT_EQ(platform::file_size(path.c_str()), 3);
  // The count starts here and takes in the open inside file_size: that call is open 1 and
  // succeeds, open_file is open 2 and fails, and the file_size after it succeeds because the fault
  // is used up.
  fake::inject({fake::Call::open_file, 2, platform::DosError::too_many_open_files});
  EXPECT_EQ(platform::file_size(path.c_str()), 3);
  EXPECT_EQ(platform::open_file(path.c_str()), platform::no_file);
  EXPECT_EQ(platform::get_extended_error().code, platform::dos_too_many_open_files);
  EXPECT_EQ(platform::file_size(path.c_str()), 3);

  // A relative path: the search reads this one directory again, and no other.
  fake::set_current_directory(dir.path());
  fake::write_file(dir / "b.ng", "");
  fake::inject({fake::Call::open_directory, 1, platform::DosError::access_denied});
  platform::FindRecord record{};
  platform::set_transfer_area(&record);
  // The same search twice: the first meets the injected fault, the second shows that it struck
  // only once.
  EXPECT_EQ(platform::find_first("*.NG", 0), platform::dos_access_denied);
  EXPECT_EQ(platform::find_first("*.NG", 0), platform::dos_ok);
  // The record is a local, so the transfer area must let go of it before the test returns.
  platform::set_transfer_area(nullptr);
}

TEST(FakeHost, OpensFailWhileTheLimitOfHandlesIsHeld) {
  const FakeTree dir;
  dir.write_file("a.ng", "abc");
  const std::string path = dos(dir / "a.ng");
  // The directories on the way are read, and kept open, first.
  ASSERT_EQ(platform::file_size(path.c_str()), 3);
  // One above the handles held now, directories included, leaves room for exactly one more open:
  // held takes it, the next open fails, and closing held makes room again.
  fake::limit_handles(fake::handles_held() + 1);
  const platform::FileHandle held = platform::open_file(path.c_str());
  ASSERT_NE(held, platform::no_file);
  EXPECT_EQ(platform::open_file(path.c_str()), platform::no_file);
  EXPECT_EQ(platform::get_extended_error().code, platform::dos_too_many_open_files);
  platform::close_file(held);
  EXPECT_EQ(platform::file_size(path.c_str()), 3);
}

TEST(FakeHost, AHeldOpenReturnsWhenReleased) {
  const FakeTree dir;
  dir.write_file("a.ng", "abc");
  fake::hold_opens(dir / "a.ng");
  std::int64_t size = 0;
  std::thread opener([&] { size = platform::file_size(dos(dir / "a.ng").c_str()); });
  EXPECT_TRUE(fake::wait_for_held_opens(1));
  // Only after the wait above does 0 prove that the open is blocked; before it, the thread might
  // not have started.
  EXPECT_EQ(size, 0);
  // The release has to come before the join, which would otherwise wait on a blocked thread.
  fake::release_opens(dir / "a.ng");
  opener.join();
  EXPECT_EQ(size, 3);
}

TEST(FakeHost, AllocationsFailFromTheOneChosen) {
  const FakeTree dir;
  // One allocation passes, the next two fail, and the fourth succeeds again. All four run before
  // the first expectation, so that nothing in between is counted.
  fake::fail_allocations(1, 2);
  char* first = new (std::nothrow) char[16];
  char* second = new (std::nothrow) char[16];
  char* third = new (std::nothrow) char[16];
  char* fourth = new (std::nothrow) char[16];
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(third, nullptr);
  EXPECT_NE(fourth, nullptr);
  delete[] first;
  delete[] fourth;
}

}  // namespace
