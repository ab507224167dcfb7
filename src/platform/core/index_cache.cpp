#include "platform/core/index_cache.h"

#include <cstdlib>
#include <new>
#include <optional>
#include <string_view>

#include "platform/console.h"
#include "platform/core/core_reset.h"
#include "platform/core/host_path.h"
#include "platform/core/read_ahead.h"
#include "platform/core/validity.h"
#include "platform/standard_error.h"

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
  bool searched;  // the latest search runs over it: its directory stays open
};

Slot slots[kept_indexes];
std::uint64_t use_clock = 0;
// The slots that an allocation may be made for now, which it must not free:
// the one being read, and the one handed out last (its caller may be making
// the folded order).
const Slot* building = nullptr;
bool handler_set = false;
const Slot* in_hand = nullptr;

// Gives back all that a slot holds: the read-ahead first stops serving it.
void free_slot(Slot& slot) {
  read_ahead::forget_index(slot.index);
  free_index(slot.index);
  slot.build = 0;
  note_index_build();
}

// Frees the least recently used index that no caller may be using now;
// false when there is none.
bool free_one_index() {
  Slot* oldest = nullptr;
  for (Slot& slot : slots) {
    const bool holds = slot.build != 0 || slot.index.names.capacity() != 0;
    if (!holds || &slot == building || &slot == in_hand) continue;
    if (oldest == nullptr || slot.last_used < oldest->last_used) oldest = &slot;
  }
  if (oldest == nullptr) return false;
  free_slot(*oldest);
  return true;
}

// The allocator found no memory: a kept index is freed and the allocation
// tried again. With nothing left to free, the listing so far is written and
// the program ends, as it cannot go on.
void free_memory_or_end() {
  if (free_one_index()) return;
  flush_output();
  // Ended as the host ends every line of standard error (CR LF on Windows).
  const std::string_view line[] = {"tomescan: out of memory"};
  write_error_line(line);
  std::_Exit(1);
}

bool short_of_room(DosError error) {
  return error == DosError::too_many_open_files || error == DosError::insufficient_memory;
}

// Gives back what the listing can do without, for a call that failed with
// the error to be made again: the read-ahead's fetches, every kept
// directory's descriptor but the one of the slot `keep`, and when memory ran
// short the kept indexes too. False when nothing was left to give.
bool give_back_for(DosError error, const Slot* keep) {
  bool gave = read_ahead::give_back();
  for (Slot& slot : slots) {
    if (&slot == keep || slot.index.open.state == nullptr) continue;
    release_index(slot.index);
    gave = true;
  }
  if (error == DosError::insufficient_memory) {
    const Slot* const was_in_hand = in_hand;
    in_hand = keep;
    while (free_one_index()) gave = true;
    in_hand = was_in_hand;
  }
  return gave;
}

bool same_stamp(const host::ChangeStamp& a, const host::ChangeStamp& b) {
  return a.volume == b.volume && a.node == b.node && a.modified_ns == b.modified_ns &&
         a.changed_ns == b.changed_ns;
}

// Reads the directory into the slot. What the slot held is given back
// first, so that a large directory read again never needs room for two
// indexes of it. The directory stays open only for the running search.
DosError build(Slot& slot, const HostPath& directory) {
  // Set with the first index, the core's allocations: from then on an
  // allocation anywhere that finds no memory is answered the same way.
  if (!handler_set) {
    handler_set = true;
    std::set_new_handler(free_memory_or_end);
  }
  HostPath path;
  copy_path(path, directory);
  read_ahead::forget_index(slot.index);
  free_index(slot.index);
  slot.build = 0;
  building = &slot;
  // Short of room, also partway through the directory, the read is made
  // again once the listing has given back what it can do without.
  const auto failure = [&](DosError error) {
    return error != DosError::none ? error : slot.index.read_error;
  };
  DosError error = read_index(slot.index, path);
  while (short_of_room(failure(error)) && give_back_for(failure(error), &slot)) {
    error = read_index(slot.index, path);
  }
  building = nullptr;
  if (error != DosError::none) return error;
  if (!slot.searched) release_index(slot.index);
  slot.build = note_index_build();
  slot.checked = generation_token();
  return DosError::none;
}

// The search runs over this slot from now on: every other directory is
// closed, and this one stays open once read.
void search_over(Slot& slot) {
  for (Slot& other : slots) {
    other.searched = &other == &slot;
    if (&other != &slot) release_index(other.index);
  }
}

// Opens the searched index's directory again if it was closed. One that
// cannot be opened serves its entries' facts by path.
void reopen_for_search(Slot& slot) {
  DosError error = reopen_directory(slot.index);
  while (short_of_room(error) && give_back_for(error, &slot)) error = reopen_directory(slot.index);
}

// The first check in a generation. An index whose enumeration gave the
// entries' facts is read again whatever its stamp: one enumeration costs less
// than asking for those facts entry by entry, and gives the same.
DosError check(Slot& slot) {
  slot.checked = generation_token();
  const DirectoryIndex& index = slot.index;
  const std::optional<host::ChangeStamp> now =
      index.facts_enumerated ? std::nullopt : host::directory_stamp(index.directory.text);
  // An index read only partway is read again: the failure may have passed.
  if (index.read_error == DosError::none && now && same_stamp(index.stamp, *now) &&
      !changed_recently(index.stamp, index.read_at_ns, recent_change_window_ns)) {
    forget_facts(slot.index);
    return DosError::none;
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

DosError open_index(const HostPath& directory, IndexRef& out, IndexUse use) {
  Slot* slot = kept_slot(directory);
  const bool kept = slot != nullptr;
  if (!kept) {
    // The slot may have held the running search's index: the directory read
    // into it now is not the search's, and is closed once read.
    slot = &slot_to_reuse();
    slot->searched = false;
  }
  if (use == IndexUse::search) search_over(*slot);
  DosError error = DosError::none;
  if (!kept) {
    error = build(*slot, directory);
  } else if (!still_current(slot->checked)) {
    error = check(*slot);
  }
  if (error != DosError::none) return error;
  if (use == IndexUse::search) reopen_for_search(*slot);
  in_hand = slot;
  slot->last_used = ++use_clock;
  out.slot = static_cast<std::uint8_t>(slot - slots);
  out.build = slot->build;
  return DosError::none;
}

void reset_index_cache() {
  for (Slot& slot : slots) {
    free_slot(slot);
    slot = Slot{};
  }
  building = nullptr;
  in_hand = nullptr;
  use_clock = 0;
  if (handler_set) std::set_new_handler(nullptr);
  handler_set = false;
}

DirectoryIndex& index_in(IndexRef ref) {
  return slots[ref.slot].index;
}

DosError read_again_after_miss(IndexRef& ref) {
  Slot& slot = slots[ref.slot];
  if (still_current(slot.missed)) return DosError::file_not_found;
  slot.missed = generation_token();
  const DosError error = build(slot, slot.index.directory);
  if (error != DosError::none) return error;
  in_hand = &slot;
  ref.build = slot.build;
  return DosError::none;
}

bool give_back_room(DosError error) {
  return short_of_room(error) && give_back_for(error, nullptr);
}

}  // namespace platform
