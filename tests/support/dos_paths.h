#pragma once

// DOS paths to the tests' host directories, and a fresh view of them.

#include <string>

#include "platform/core/validity.h"

namespace test_support {

// The DOS path of a full host path: on a POSIX host drive C: is the root;
// a Windows path is a DOS path already.
std::string dos(const std::string& host_path);

// A new generation, in which each kept directory index is checked against
// its directory again, as after a find first.
inline void start_generation() {
  platform::start_generation();
}

}  // namespace test_support
