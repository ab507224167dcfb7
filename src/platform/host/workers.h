#pragma once

// The host's threads, for the read-ahead's workers, and the clock that times
// host calls. Workers are started by the thread that runs the system;
// nothing waits for one to end: a worker may be held in a host call when the
// process ends.

#include <cstdint>

#include "platform/host/dos_error.h"

namespace platform::host {

// A thread of the process that runs `body` until it returns or the process
// ends. The record stays where it is while the thread runs: the thread
// reads it.
struct Worker {
  void (*body)();
};

// Starts a thread that runs `body` on a small stack, every signal blocked
// in it, so that the console's signal handlers run on the thread that
// waits for a key. insufficient_memory when the host cannot make one now.
DosError start_worker(Worker& worker, void (*body)());
// The time now on a clock that only goes forward, for timing host calls.
std::int64_t steady_ns();

}  // namespace platform::host
