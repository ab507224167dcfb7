#pragma once

// Internal to the platform, for the tests over the fake host, which run case
// after case in one process: what the core keeps between calls, put back as
// it is at the start of a run, so that no case sees what one before it left.
// The program itself never calls these.

namespace platform {

// Everything below, in the order that lets each part let go of the next.
void reset_core();

// Each part's own: the searches' contexts and the extended error (the
// transfer address stays the caller's); the files served from bytes read ahead (a host file that
// one of them opened is closed); the kept resolutions; the kept indexes,
// freed, and the allocation handler taken away. The read-ahead has its own
// (read_ahead::reset_for_tests: the session, the pool's allowance).
void reset_dos_services();
void reset_served_files();
void reset_resolutions();
void reset_index_cache();
// The run's failure (run_failed): nothing left unlisted yet.
void reset_run_failure();

}  // namespace platform
