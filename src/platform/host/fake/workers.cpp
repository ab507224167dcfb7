// The fake host's workers: threads of the standard library, which the tests
// may refuse (Call::start_worker), and the fake's clock.

#include "platform/host/workers.h"

#include <bit>
#include <memory>
#include <thread>

#include "fake_state.h"

namespace platform::host {

bool start_worker(Worker& worker, void (*body)()) {
  const fake::detail::OwnWork own;
  if (fake::detail::count_call(fake::Call::start_worker) != DosError::none) return false;
  worker.body = body;
  auto thread = std::make_unique<std::thread>([&worker] { worker.body(); });
  worker.handle = std::bit_cast<std::uintptr_t>(thread.release());
  return true;
}

void join_worker(Worker& worker) {
  const fake::detail::OwnWork own;
  const std::unique_ptr<std::thread> thread(std::bit_cast<std::thread*>(worker.handle));
  thread->join();
}

std::int64_t steady_ns() {
  return fake::clock_ns();
}

}  // namespace platform::host
