// The fake host's workers: threads of the standard library, which the tests
// may refuse (Call::start_worker), and the fake's clock.

#include "platform/host/workers.h"

#include <thread>

#include "fake_state.h"

namespace platform::host {

DosError start_worker(Worker& worker, void (*body)()) {
  const fake::detail::OwnWork own;
  if (fake::detail::count_call(fake::Call::start_worker) != DosError::none) {
    return DosError::insufficient_memory;
  }
  worker.body = body;
  std::thread([&worker] { worker.body(); }).detach();
  return DosError::none;
}

std::int64_t steady_ns() {
  return fake::clock_ns();
}

}  // namespace platform::host
