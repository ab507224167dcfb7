#pragma once

// The console's state kept for the run, for the tests that run the console
// over the fake host again and again in one process.

namespace platform {

// Back to the start of a run: nothing buffered, no failure, the output's
// kind and mode decided again on the next write.
void forget_console();

}  // namespace platform
