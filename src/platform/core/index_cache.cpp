#include "platform/core/index_cache.h"

#include <optional>

#include "platform/core/host_path.h"
#include "platform/dos_services.h"

namespace platform {
namespace {

constexpr std::size_t kept_indexes = 8;
constexpr std::int64_t recent_change_window_ns = 2'000'000'000;

struct Slot {
  DirectoryIndex index;
  std::uint32_t build;  // 0: the slot holds no index
  Token checked;        // when the index was last read or checked against its directory
  Token missed;         // when a miss last read it again
  std::uint64_t last_used;
};

Slot slots[kept_indexes];
std::uint32_t generation = 1;
std::uint32_t latest_build = 1;  // so that an index token never rests on no index
std::uint64_t use_clock = 0;

bool same_stamp(const host::ChangeStamp& a, const host::ChangeStamp& b) {
  return a.volume == b.volume && a.node == b.node && a.modified_ns == b.modified_ns &&
         a.changed_ns == b.changed_ns;
}

std::uint16_t build(Slot& slot, const HostPath& directory) {
  slot.build = 0;
  const std::uint16_t code = read_index(slot.index, directory);
  if (code != dos_ok) return code;
  ++latest_build;
  if (latest_build == 0) latest_build = 1;
  slot.build = latest_build;
  slot.checked = generation_token();
  return dos_ok;
}

// The first check in a generation. An index whose enumeration gave the
// entries' facts is read again whatever its stamp: one enumeration costs less
// than asking for those facts entry by entry, and gives the same.
std::uint16_t check(Slot& slot) {
  slot.checked = generation_token();
  const DirectoryIndex& index = slot.index;
  const std::optional<host::ChangeStamp> now =
      index.facts_enumerated ? std::nullopt : host::directory_stamp(index.directory.text);
  if (now && same_stamp(index.stamp, *now) &&
      !changed_recently(index.stamp, index.read_at_ns, recent_change_window_ns)) {
    forget_facts(slot.index);
    return dos_ok;
  }
  return build(slot, index.directory);
}

Slot* kept_slot(const HostPath& directory) {
  for (Slot& slot : slots) {
    if (slot.build != 0 && same_path(slot.index.directory, directory)) return &slot;
  }
  return nullptr;
}

Slot& slot_to_reuse() {
  Slot* oldest = &slots[0];
  for (Slot& slot : slots) {
    if (slot.build == 0) return slot;
    if (slot.last_used < oldest->last_used) oldest = &slot;
  }
  return *oldest;
}

}  // namespace

std::uint32_t start_generation() {
  ++generation;
  if (generation == 0) generation = 1;
  return generation;
}

Token generation_token() {
  return {generation, 0};
}

Token index_token() {
  return {generation, latest_build};
}

bool still_current(Token token) {
  return token.generation == generation && (token.builds == 0 || token.builds == latest_build);
}

std::uint16_t open_index(const HostPath& directory, IndexRef& out) {
  Slot* slot = kept_slot(directory);
  std::uint16_t code = dos_ok;
  if (slot == nullptr) {
    slot = &slot_to_reuse();
    code = build(*slot, directory);
  } else if (!still_current(slot->checked)) {
    code = check(*slot);
  }
  if (code != dos_ok) return code;
  slot->last_used = ++use_clock;
  out.slot = static_cast<std::uint8_t>(slot - slots);
  out.build = slot->build;
  return dos_ok;
}

DirectoryIndex& index_in(IndexRef ref) {
  return slots[ref.slot].index;
}

bool read_again_after_miss(IndexRef& ref) {
  Slot& slot = slots[ref.slot];
  if (still_current(slot.missed)) return false;
  slot.missed = generation_token();
  if (build(slot, slot.index.directory) != dos_ok) return false;
  ref.build = slot.build;
  return true;
}

}  // namespace platform
