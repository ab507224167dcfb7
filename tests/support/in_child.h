#pragma once

// Runs a check in a forked child: as an unprivileged user when asked (root
// drops to nobody, so permission bits refuse it), and under an alarm, so a
// call that blocks fails the test instead of stalling it. The child's result
// comes back as its exit status.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_services.h"

namespace test_support {

inline constexpr int child_failed_to_start = 250;
inline constexpr int child_killed = 251;
inline constexpr unsigned child_alarm_seconds = 10;

enum class As { same_user, unprivileged };

// `check` returns a small number (0-249); the parent gets it back.
template <typename Check>
int run_in_child(As as, Check check) {
  // A child has none of the parent's threads: the read-ahead's workers are
  // stopped first, and the child lists without them.
  platform::set_read_ahead(false);
  const pid_t child = fork();
  platform::set_read_ahead(child != 0);
  if (child < 0) return child_failed_to_start;
  if (child == 0) {
    alarm(child_alarm_seconds);
    if (as == As::unprivileged && geteuid() == 0) {
      const gid_t nobody_group = 65534;
      const uid_t nobody = 65534;
      if (setgroups(0, nullptr) != 0 || setresgid(nobody_group, nobody_group, nobody_group) != 0 ||
          setresuid(nobody, nobody, nobody) != 0) {
        _exit(child_failed_to_start);
      }
    }
    _exit(check());
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return child_killed;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : child_killed;
}

}  // namespace test_support
