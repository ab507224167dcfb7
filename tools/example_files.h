#pragma once

// The files of examples/: a few small guides and two files that are not
// readable guides, each with a fixed modification time.

#include <ctime>
#include <string>
#include <vector>

namespace examples {

struct ExampleFile {
  const char* name;
  std::string bytes;
  std::time_t modified;  // seconds since the epoch, UTC
};

std::vector<ExampleFile> example_files();

}  // namespace examples
