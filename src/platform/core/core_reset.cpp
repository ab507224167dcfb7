/*
 * Calls the parts' own resets in a fixed order and holds no state itself.
 */
#include "platform/core/core_reset.h"

#include "platform/core/console_state.h"
#include "platform/core/read_ahead.h"

namespace platform {

void reset_core() {
  reset_dos_services();
  reset_served_files();
  reset_resolutions();
  reset_index_cache();
  read_ahead::reset_for_tests();
  // Output still buffered is dropped here, not written.
  forget_console();
  reset_run_failure();
}

}  // namespace platform
