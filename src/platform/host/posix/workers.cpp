// The host seam's workers on a POSIX host: threads made with a small stack
// and every signal blocked.

#include "platform/host/workers.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstddef>

namespace platform::host {
namespace {

// Ample for what a worker does (a stat, an open, a read into memory of its
// caller's), and small, so that a limit on the address space still leaves
// room for every worker.
constexpr std::size_t worker_stack = std::size_t{64} * 1024;

void* run_worker(void* worker) {
  static_cast<Worker*>(worker)->body();
  return nullptr;
}

}  // namespace

DosError start_worker(Worker& worker, void (*body)()) {
  worker.body = body;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return DosError::insufficient_memory;
  const auto least = static_cast<std::size_t>(PTHREAD_STACK_MIN);
  // Detached: nothing waits for a worker, which may be held in a host call
  // when the process ends.
  bool started = pthread_attr_setstacksize(&attributes, std::max(worker_stack, least)) == 0 &&
                 pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0;
  // The new thread starts with its maker's mask: all blocked from its first
  // instruction on, then the maker's own given back.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  started = started && pthread_sigmask(SIG_SETMASK, &all, &before) == 0;
  if (started) {
    pthread_t thread{};
    started = pthread_create(&thread, &attributes, run_worker, &worker) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  pthread_attr_destroy(&attributes);
  return started ? DosError::none : DosError::insufficient_memory;
}

std::int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace platform::host
