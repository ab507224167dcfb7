#pragma once

// A directory of the fake host's tree for a test, made afresh on a host just
// reset: the same calls as TempDir, over memory.

#include <string>
#include <string_view>

namespace test_support {

class FakeTree {
 public:
  FakeTree();
  FakeTree(const FakeTree&) = delete;
  FakeTree& operator=(const FakeTree&) = delete;

  // The directory's host path, without a trailing '/'.
  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string operator/(std::string_view relative) const;

  // Creates a file (and its parent directories) with the given bytes.
  void write_file(std::string_view relative, std::string_view bytes) const;
  void make_dir(std::string_view relative) const;

 private:
  std::string path_;
};

}  // namespace test_support
