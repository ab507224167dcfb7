/*
 * Copies, compares and extends host paths held in fixed buffers, keeping the stored length and the
 * terminating NUL in step.
 */
#include "platform/core/host_path.h"

#include <cstring>

namespace platform {

void copy_path(HostPath& to, const HostPath& from) {
  if (&to == &from) return;
  std::memcpy(to.text, from.text, from.length + 1);
  to.length = from.length;
}

bool same_path(const HostPath& a, const HostPath& b) {
  return a.length == b.length && std::memcmp(a.text, b.text, a.length) == 0;
}

bool append_component(HostPath& path, std::string_view name) {
  // A path of just "." is replaced: adding "a" gives "a", not "./a".
  const bool replace = path.length == 1 && path.text[0] == '.';
  const std::size_t base = replace ? 0 : path.length;
  const bool separator = base > 0 && path.text[base - 1] != host::path_separator;
  const std::size_t length = base + (separator ? 1 : 0) + name.size();
  // Equality is refused too, since the NUL needs a byte; the path is still unchanged at this
  // point.
  if (length >= sizeof path.text) return false;
  if (separator) path.text[base] = host::path_separator;
  name.copy(path.text + length - name.size(), name.size());
  path.text[length] = '\0';
  path.length = length;
  return true;
}

}  // namespace platform
