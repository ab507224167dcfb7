// The host seam's workers on Windows: threads with a small stack. Windows
// has no signals to keep from them; a console's control events come on a
// thread of their own.

#include "platform/host/workers.h"

#include <windows.h>

#include <chrono>
#include <cstddef>

namespace platform::host {
namespace {

// Reserved, not committed: room for what a worker does (an open and a read,
// with two wide paths on the stack) and for file system filters that run on
// the caller's stack.
constexpr SIZE_T worker_stack = SIZE_T{256} * 1024;

DWORD WINAPI run_worker(LPVOID worker) {
  static_cast<Worker*>(worker)->body();
  return 0;
}

}  // namespace

DosError start_worker(Worker& worker, void (*body)()) {
  worker.body = body;
  HANDLE thread = CreateThread(nullptr, worker_stack, run_worker, &worker,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return DosError::insufficient_memory;
  // Nothing waits for a worker, which may be held in a host call when the
  // process ends: the thread runs on without its handle.
  CloseHandle(thread);
  return DosError::none;
}

std::int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace platform::host
