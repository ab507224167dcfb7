#include "platform/core/core_reset.h"

#include "platform/core/console_state.h"

namespace platform {

void reset_core() {
  reset_dos_services();
  reset_served_files();
  reset_resolutions();
  reset_index_cache();
  reset_read_ahead();
  forget_console();
}

}  // namespace platform
