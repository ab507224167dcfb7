#include "support/fake_tree.h"

#include "fake_host.h"
#include "support/dos_paths.h"

namespace test_support {

FakeTree::FakeTree() : path_("/tests/tree") {
  platform::fake::reset();
  platform::fake::make_dir(path_);
  // Whatever a test before left kept is checked against the new tree.
  start_generation();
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
