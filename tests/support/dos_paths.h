#pragma once

// DOS paths to the tests' host directories, and a fresh view of them.

#include <string>

#include "platform/dos_services.h"

namespace test_support {

// The DOS path of a host path: drive C: is the host's root.
inline std::string dos(const std::string& host_path) {
  return "C:" + host_path;
}

// Every find first starts a generation, in which each kept directory index
// is checked against its directory again.
inline void start_generation() {
  platform::find_first("*.*", 0);
}

}  // namespace test_support
