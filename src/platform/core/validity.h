#pragma once

// Internal to the platform: the one rule by which anything kept is known to
// be still current.
//
// A generation starts with every find first. Everything kept carries the
// token it was made under and is used only while that token is current: in
// the generation it was made in and, when it rests on indexes, while no index
// was built since. The index cache tells here when it builds an index.

#include <cstdint>

#include "platform/host/file_system.h"

namespace platform {

struct Token {
  std::uint32_t generation;  // 0: nothing is kept
  std::uint32_t builds;      // the latest index build when made; 0: rests on no index
};

// Starts a new generation and returns its number (never 0).
std::uint32_t start_generation();

// An index is built: everything resting on indexes stops being current. The
// number of the build (never 0).
std::uint32_t note_index_build();

// A token that rests on the running generation alone.
Token generation_token();
// A token that rests also on every index as it is now built.
Token index_token();
bool still_current(Token token);

// Host time stamps are coarse: a directory whose stamp lies within the window
// before the time it was read may have changed again since without a new
// stamp.
constexpr bool changed_recently(const host::ChangeStamp& stamp, std::int64_t read_at_ns,
                                std::int64_t window_ns) {
  const std::int64_t settled = read_at_ns - window_ns;
  return stamp.modified_ns >= settled || stamp.changed_ns >= settled;
}

}  // namespace platform
