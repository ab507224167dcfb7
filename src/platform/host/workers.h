#pragma once

// The host's threads, for the read-ahead's workers, and the clock that times
// host calls. Workers are started and joined by the thread that runs the
// system.

#include <cstdint>

namespace platform::host {

// A thread of the process that runs `body` until it returns. The record
// stays where it is while the thread runs: the thread reads it.
struct Worker {
  void (*body)();
  std::uintptr_t handle;  // the host's own
};

// Starts a thread that runs `body` on a small stack, every signal blocked
// in it, so that the console's signal handlers run on the thread that
// waits for a key. False when the host cannot make one now.
bool start_worker(Worker& worker, void (*body)());
// Waits until the worker's body has returned.
void join_worker(Worker& worker);
// The time now on a clock that only goes forward, for timing host calls.
std::int64_t steady_ns();

}  // namespace platform::host
