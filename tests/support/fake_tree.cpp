#include "support/fake_tree.h"

#include "fake_host.h"
#include "platform/core/core_reset.h"
#include "support/dos_paths.h"

namespace test_support {

FakeTree::FakeTree() : path_("/tests/tree") {
  // The host first: an open a test before left held returns, and the core
  // then lets go of all it kept, as at the start of a run. The host once
  // more after that: a worker may have taken a fetch of the test before
  // until the core dropped the rest, and its calls are not this test's.
  platform::fake::reset();
  platform::reset_core();
  platform::fake::reset();
  platform::fake::make_dir(path_);
}

std::string FakeTree::operator/(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

void FakeTree::write_file(std::string_view relative, std::string_view bytes) const {
  platform::fake::write_file(*this / relative, bytes);
}

void FakeTree::make_dir(std::string_view relative) const {
  platform::fake::make_dir(*this / relative);
}

// The fake host's drive C: is its root, as on POSIX.
std::string dos(const std::string& host_path) {
  return "C:" + host_path;
}

}  // namespace test_support
