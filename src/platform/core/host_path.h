#pragma once

// Internal to the platform: the host paths that the core builds from DOS
// paths, component by component, to hand to the host.

#include <string_view>

#include "platform/host/file_system.h"

namespace platform {

void copy_path(HostPath& to, const HostPath& from);
bool same_path(const HostPath& a, const HostPath& b);

// Appends a component after the host's separator; "." itself is replaced, so
// the working directory's entries have plain relative paths. False when the
// result would not fit.
bool append_component(HostPath& path, std::string_view name);

}  // namespace platform
