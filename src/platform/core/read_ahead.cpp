#include "platform/core/read_ahead.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "platform/core/fetch_pool.h"
#include "platform/core/host_path.h"
#include "platform/core/validity.h"
#include "platform/dos_services.h"
#include "platform/host/workers.h"

namespace platform::read_ahead {
namespace {

using fetch_pool::Item;
using fetch_pool::ItemId;

// Entries fetched ahead of the search at most: memory stays the same for
// any directory.
constexpr std::uint32_t window = fetch_pool::window_items;
// Free places in the window that are filled at once, so that workers are
// woken for a batch of entries, not for each.
constexpr std::uint32_t refill_batch = 32;
// With this many entries ahead, in the search and the run's earlier ones
// together, the pool pays on any storage: its workers are made once, and a
// search of a few entries after many others (a walk of a tree of small
// directories) pays only to wake them. With fewer it starts only once a host
// call of the search has been this slow.
constexpr std::uint32_t pays_from = 64;
constexpr std::uint32_t least_worth_fetching = 4;
constexpr std::int64_t slow_call_ns = 200'000;

// A search followed: the items from `first` on, in the order of the
// positions, are its window. The main thread's alone.
struct Session {
  bool active;
  bool fetching;  // false: watching for a slow host call before it starts
  const DirectoryIndex* index;
  Token made;  // what is fetched stands while this is current
  CompiledPattern pattern;
  std::uint8_t request;
  std::uint32_t scan;  // the next position to look at for an entry to fetch
  std::uint32_t length;
  std::uint32_t candidates;  // entries ahead when watching, counted up to pays_from
  ItemId items[window];
  std::uint32_t first;   // where the window starts in `items`, a ring
  std::uint32_t count;   // items in the window
  std::uint32_t cursor;  // where in the window to look first for the entry the search takes next
  bool has_last;
  ItemId last;  // the item of the entry the search offered last
  // Items the search has passed, dropped together when the window is
  // refilled: one call of the pool for a batch, not one for each entry.
  ItemId passed[window];
  std::uint32_t passed_count;
};

bool enabled = true;
// The entries ahead of the run's searches when they began, counted up to
// pays_from.
std::uint32_t run_candidates = 0;
// The search being followed, and the one the program said comes next: that
// one is fetched for once the running one has nothing more to fetch, and its
// search takes it over when it begins.
Session session;
Session expected;

ItemId window_item(const Session& followed, std::uint32_t at) {
  return followed.items[(followed.first + at) % window];
}

ItemId window_item(std::uint32_t at) {
  return window_item(session, at);
}

void drop_passed(Session& followed) {
  if (followed.passed_count == 0) return;
  fetch_pool::drop(std::span<const ItemId>(followed.passed, followed.passed_count));
  followed.passed_count = 0;
}

// Fills the window with the next entries whose names the pattern matches.
void refill(Session& followed) {
  const std::uint32_t room = window - followed.count;
  // A search whose every entry was looked at has nothing more to fetch; the
  // items it passed go back at once, for the search that comes next.
  if (followed.scan == followed.length) {
    drop_passed(followed);
    return;
  }
  if (room < refill_batch && followed.count != 0) return;
  drop_passed(followed);
  ItemId reserved[window];
  const std::size_t got = fetch_pool::reserve(std::span<ItemId>(reserved, room));
  std::size_t filled = 0;
  const DirectoryIndex& index = *followed.index;
  while (filled < got && followed.scan < followed.length) {
    const std::uint32_t position = followed.scan++;
    if (!matches_laid_out(followed.pattern, search_name(index, position))) continue;
    Item& item = fetch_pool::item(reserved[filled]);
    item.position = position;
    item.id = search_entry(index, position);
    copy_path(item.path, index.directory);
    if (!append_component(item.path, entry_host_name(index, item.id))) continue;
    item.request = followed.request;
    item.known = facts_known(index, item.id);
    if (item.known) item.facts = facts_outcome(index.states[item.id]);
    if (item.known && item.facts == DosError::none) item.info = index.infos[item.id];
    item.file_taken = false;
    followed.items[(followed.first + followed.count) % window] = reserved[filled];
    ++followed.count;
    ++filled;
  }
  fetch_pool::submit(std::span<const ItemId>(reserved, filled),
                     std::span<const ItemId>(reserved + filled, got - filled));
}

// The running search comes first; the expected one takes what room is left
// once the running one has looked at every entry.
void refill() {
  if (session.fetching) refill(session);
  if (expected.fetching && (!session.fetching || session.scan == session.length)) refill(expected);
}

// Takes the items before the position out of the window: the search is done
// with them.
void retire(std::uint32_t position) {
  while (session.count != 0 && fetch_pool::item(window_item(0)).position < position) {
    const ItemId index = window_item(0);
    if (session.has_last && session.last == index) session.has_last = false;
    session.passed[session.passed_count++] = index;
    session.first = (session.first + 1) % window;
    --session.count;
    session.cursor = session.cursor == 0 ? 0 : session.cursor - 1;
  }
}

// Ends a session: what it fetched is dropped, what is in flight abandoned.
void stop(Session& followed) {
  for (std::uint32_t at = 0; at < followed.count; ++at) {
    followed.passed[followed.passed_count++] = window_item(followed, at);
  }
  drop_passed(followed);
  followed.count = 0;
  followed.first = 0;
  followed.cursor = 0;
  followed.active = false;
  followed.fetching = false;
  followed.has_last = false;
}

void stop() {
  stop(session);
  stop(expected);
}

void start_fetching() {
  // Nothing may wait for a worker that does not exist.
  if (!fetch_pool::start()) return;
  session.fetching = true;
  refill();
}

std::uint32_t count_candidates(const Session& followed, std::uint32_t position) {
  std::uint32_t count = 0;
  for (; position < followed.length && count < pays_from; ++position) {
    if (matches_laid_out(followed.pattern, search_name(*followed.index, position))) ++count;
  }
  return count;
}

bool same_pattern(const CompiledPattern& a, const CompiledPattern& b) {
  return std::memcmp(a.fields, b.fields, sizeof a.fields) == 0;
}

// True when the session's results stand for the index now.
bool serves(const DirectoryIndex& index) {
  return session.active && session.index == &index && still_current(session.made);
}

bool is_search(const Session& followed, const DirectoryIndex& index, const CompiledPattern& pattern,
               std::uint8_t request) {
  return followed.active && followed.index == &index && followed.request == request &&
         same_pattern(followed.pattern, pattern);
}

bool follows(const DirectoryIndex& index, const CompiledPattern& pattern, std::uint8_t request) {
  return serves(index) && is_search(session, index, pattern, request);
}

void start_session(Session& followed, const DirectoryIndex& index, const CompiledPattern& pattern,
                   std::uint8_t request, std::uint32_t position) {
  followed.active = true;
  followed.index = &index;
  // What is fetched stands for this generation: a search begun later takes
  // it only as the expected search. An index read again or let go stops the
  // session at once (forget_index), so its entries are the index's.
  followed.made = generation_token();
  followed.pattern = pattern;
  followed.request = request;
  followed.scan = position;
  followed.length = search_length(index);
  followed.candidates = count_candidates(followed, position);
}

// The search that the program said comes next begins: it takes over what
// was fetched for it, from its first entry on.
bool take_expected(const DirectoryIndex& index, const CompiledPattern& pattern,
                   std::uint8_t request, std::uint32_t position) {
  if (position != 0 || !is_search(expected, index, pattern, request)) return false;
  stop(session);
  std::swap(session, expected);
  session.made = generation_token();
  return true;
}

void begin(const DirectoryIndex& index, const CompiledPattern& pattern, std::uint8_t request,
           std::uint32_t position) {
  if (take_expected(index, pattern, request, position)) return;
  stop(session);
  start_session(session, index, pattern, request, position);
  // A search that asks for directories (a walk of a tree looking for the
  // ones below) opens no file: on local storage its entries' facts cost
  // less taken one by one than waking the pool for each directory of the
  // tree. On slow storage a slow call still starts it.
  if ((request & attr_directory) != 0) return;
  // Another search than the one said to come next: what was fetched for
  // that one would only keep items from this one.
  stop(expected);
  run_candidates = std::min(pays_from, run_candidates + session.candidates);
  if (session.candidates >= least_worth_fetching && run_candidates >= pays_from) start_fetching();
}

// The item of the entry, fetched, from where the search stands on.
bool find_item(std::uint32_t id, ItemId& found) {
  for (std::uint32_t at = session.cursor; at < session.count; ++at) {
    const ItemId index = window_item(at);
    if (fetch_pool::item(index).id != id) continue;
    if (!fetch_pool::wait(index)) {
      // The host answers for this entry; its item is left to the worker.
      session.cursor = at + 1;
      return false;
    }
    session.cursor = at;
    found = index;
    return true;
  }
  return false;
}

// True when the item's results stand for the file at the path now.
bool is_current(const HostPath& path) {
  if (!session.fetching || !session.has_last || !still_current(session.made)) return false;
  const Item& item = fetch_pool::item(session.last);
  return item.opened && !item.file_taken && item.path.length == path.length &&
         std::memcmp(item.path.text, path.text, path.length) == 0;
}

}  // namespace

void follow(const DirectoryIndex& index, const CompiledPattern& pattern, std::uint8_t attribute,
            std::uint32_t position) {
  if (!enabled) return;
  if (!follows(index, pattern, attribute)) begin(index, pattern, attribute, position);
  if (!session.fetching) {
    // A pool that a slow call starts fetches from where the search stands,
    // not again what it passed.
    session.scan = position;
    refill();
    return;
  }
  retire(position);
  refill();
}

void forget_index(const DirectoryIndex& index) {
  if (session.active && session.index == &index) stop(session);
  if (expected.active && expected.index == &index) stop(expected);
}

bool takes_expectations() {
  return enabled && run_candidates >= pays_from;
}

void expect(const DirectoryIndex& index, const CompiledPattern& pattern, std::uint8_t attribute) {
  if (!takes_expectations() || (attribute & attr_directory) != 0) return;
  if (is_search(expected, index, pattern, attribute)) return;
  stop(expected);
  if (!fetch_pool::start()) return;
  start_session(expected, index, pattern, attribute, 0);
  if (expected.candidates < least_worth_fetching) {
    stop(expected);
    return;
  }
  expected.fetching = true;
  refill();
}

void forget_all() {
  stop();
}

bool give_back() {
  stop();
  return enabled && fetch_pool::give_back();
}

DosError entry_info(DirectoryIndex& index, std::uint32_t id, EntryInfo& out) {
  const bool ours = serves(index);
  if (!ours || facts_known(index, id)) return platform::entry_info(index, id, out);
  ItemId found = 0;
  if (session.fetching && find_item(id, found)) {
    const Item& item = fetch_pool::item(found);
    keep_facts(index, id, item.facts, item.info);
    return platform::entry_info(index, id, out);
  }
  if (session.fetching) return platform::entry_info(index, id, out);
  const std::int64_t start = host::steady_ns();
  const DosError error = platform::entry_info(index, id, out);
  if (session.candidates >= 2 && host::steady_ns() - start >= slow_call_ns) start_fetching();
  return error;
}

void offer(const DirectoryIndex& index, std::uint32_t id) {
  ItemId found = 0;
  session.has_last = false;
  if (!serves(index) || !session.fetching || !find_item(id, found)) return;
  session.cursor += 1;
  session.has_last = true;
  session.last = found;
}

bool fetched_file(const HostPath& path, bool take, FetchedFile& out) {
  if (!is_current(path)) return false;
  Item& item = fetch_pool::item(session.last);
  out = item.file;
  item.file_taken = take;
  return true;
}

void reset_for_tests() {
  stop();
  enabled = true;
  run_candidates = 0;
  fetch_pool::reset_for_tests();
}

}  // namespace platform::read_ahead

namespace platform {

void set_read_ahead(bool enabled) {
  if (!enabled) read_ahead::stop();
  read_ahead::enabled = enabled;
}

}  // namespace platform
