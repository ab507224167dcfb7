// The host seam's workers on Windows: threads with a small stack. Windows
// has no signals to keep from them; a console's control events come on a
// thread of their own.

#include "platform/host/workers.h"

#include <windows.h>

#include <bit>
#include <chrono>
#include <cstddef>

namespace platform::host {
namespace {

// Reserved, not committed: room for what a worker does (an open and a read,
// with two wide paths on the stack) and for file system filters that run on
// the caller's stack.
constexpr SIZE_T worker_stack = SIZE_T{256} * 1024;

static_assert(sizeof(HANDLE) == sizeof(std::uintptr_t));

DWORD WINAPI run_worker(LPVOID worker) {
  static_cast<Worker*>(worker)->body();
  return 0;
}

}  // namespace

bool start_worker(Worker& worker, void (*body)()) {
  worker.body = body;
  HANDLE thread = CreateThread(nullptr, worker_stack, run_worker, &worker,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return false;
  worker.handle = std::bit_cast<std::uintptr_t>(thread);
  return true;
}

void join_worker(Worker& worker) {
  HANDLE thread = std::bit_cast<HANDLE>(worker.handle);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

std::int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace platform::host
