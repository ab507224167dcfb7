#pragma once

// The operations the DOS core takes from the operating system, by concern:
// the file system (file_system.h), the process and its console
// (terminal.h), and the workers (workers.h), each implemented in the file of
// the same name in the host's folder (host/posix/, host/win32/, and
// host/fake/, the tests' in-memory host). The host's constants are in its
// own host_constants.h.

#include "platform/host/file_system.h"
#include "platform/host/terminal.h"
#include "platform/host/workers.h"
