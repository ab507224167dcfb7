#pragma once

// What the fake host's own files share: the count of calls with their
// faults, and the mark of the fake's own work, whose allocations never fail.

#include <cstdint>

#include "fake_host.h"

namespace platform::fake::detail {

// Counts the call; the error of a fault due now, else none.
DosError count_call(Call call);

// While one lives on a thread, that thread does the fake's own work.
class OwnWork {
 public:
  OwnWork();
  ~OwnWork();
  OwnWork(const OwnWork&) = delete;
  OwnWork& operator=(const OwnWork&) = delete;
  OwnWork(OwnWork&&) = delete;
  OwnWork& operator=(OwnWork&&) = delete;
};

void reset_console();
void reset_allocations();

}  // namespace platform::fake::detail
