#include "platform/core/read_ahead.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/core/host_path.h"
#include "platform/core/index_cache.h"
#include "platform/dos_services.h"
#include "platform/host/workers.h"

namespace platform::read_ahead {
namespace {

// Entries fetched ahead of the search at most: memory stays the same for
// any directory.
constexpr std::uint64_t window = 128;
// Free places in the window that are filled at once, so that workers are
// woken for a batch of entries, not for each.
constexpr std::uint64_t refill_batch = 32;
// With this many entries ahead the pool pays on any storage; with fewer it
// starts only once a host call of the search has been this slow.
constexpr std::uint32_t pays_from = 64;
constexpr std::int64_t slow_call_ns = 200'000;
// The workers spend their time waiting for the storage's answers, not on a
// processor: their number is what keeps a file server's round trips
// overlapped, whatever the count of cores (a 2-core machine with 4 workers
// listed slow storage 4 times slower than with 16).
constexpr unsigned worker_count = 16;
// Times the waiting thread looks again before it sleeps: a local disk
// answers in microseconds.
constexpr int polls_before_sleep = 64;
// How long the search waits for an entry a worker is fetching, in fetches
// of the usual length, before it asks the host itself: a worker that the
// system took off its core would hold the listing up.
constexpr std::int64_t patience_in_fetches = 8;
constexpr std::chrono::nanoseconds least_patience{500'000};

// One entry fetched ahead. The main thread fills in the request and
// publishes it; one worker (or the main thread itself) fetches it and marks
// it done, after which only the main thread reads it.
struct Item {
  std::uint32_t position;
  std::uint32_t id;
  std::uint8_t request;  // the search's attribute request
  bool known;            // the index knew the facts (the enumeration gave them)
  const host::Directory* directory;
  HostPath path;
  std::size_t name_at;  // where the entry's host name starts in `path`
  bool has_info;
  EntryInfo info;
  bool opened;
  bool file_taken;
  FetchedFile file;
};

// The search being followed. Its items are those from `first` to the end of
// what is published.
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
  std::uint64_t first;       // the oldest item still in the window
  std::uint64_t cursor;      // where to look first for the entry the search takes next
  bool has_last;
  std::uint64_t last;  // the item whose facts the search took last
};

bool enabled = true;
Session session;
Item items[window];
// Item n is done when done_marks[n % window] holds n + 1. Kept apart from the
// items, so that starting the program touches none of their memory.
std::atomic<std::uint64_t> done_marks[window];
std::uint64_t published_end = 0;  // the main thread's copy of `published`

// Items are numbered for good: item n lives in items[n % window]. Those
// below `published` are ready for the workers, those below `claimed` taken
// by one.
//
// These atomics and done_marks keep the default, sequentially consistent
// order, and must: each wake-up stores one and then loads another
// (`published`, then `sleeping_workers`; a done mark, then `main_waiting`)
// while the sleeper does the reverse. Acquire and release alone would let
// both loads miss both stores, and a wake-up would be lost.
std::atomic<std::uint64_t> published{0};
std::atomic<std::uint64_t> claimed{0};
std::atomic<int> sleeping_workers{0};
std::atomic<bool> main_waiting{false};
std::mutex sleep_lock;
std::condition_variable work_ready;
std::condition_variable item_done;
bool quitting = false;  // guarded by sleep_lock
// The usual length of a fetch, a running mean kept by whoever fetches; 0
// until the first has ended.
std::atomic<std::int64_t> fetch_ns{0};

Item& item_of(std::uint64_t number) {
  return items[number % window];
}

void fetch(Item& item) {
  if (!item.known) {
    item.has_info = host::entry_info(*item.directory, item.path.text + item.name_at, item.info) ==
                    DosError::none;
  }
  item.opened = false;
  item.file_taken = false;
  // Only a regular file that the search offers is opened, as the listing
  // would open it; anything else only has its facts taken.
  if (!item.has_info || !item.info.regular || !offered(item.info.attribute, item.request)) {
    return;
  }
  FileHandle file = no_file;
  if (host::open_file(item.path.text, file, item.file.size) != DosError::none) return;
  std::size_t got = 0;
  const DosError read = host::read_file(file, item.file.bytes, sizeof item.file.bytes, got);
  item.file.got = static_cast<long>(got);
  item.opened = host::close_file(file) == DosError::none && read == DosError::none;
}

// Timed on the host's clock, which a test host runs as its test says.
void timed_fetch(Item& item) {
  const std::int64_t start = host::steady_ns();
  fetch(item);
  const std::int64_t took = host::steady_ns() - start;
  const std::int64_t mean = fetch_ns.load(std::memory_order_relaxed);
  fetch_ns.store(mean == 0 ? took : (7 * mean + took) / 8, std::memory_order_relaxed);
}

bool is_done(std::uint64_t number) {
  return done_marks[number % window].load() == number + 1;
}

void finish(std::uint64_t number) {
  done_marks[number % window].store(number + 1);
  if (main_waiting.load()) {
    { const std::lock_guard<std::mutex> held(sleep_lock); }
    item_done.notify_one();
  }
}

bool take_work(std::uint64_t& number) {
  number = claimed.load();
  while (number < published.load()) {
    if (claimed.compare_exchange_weak(number, number + 1)) return true;
  }
  return false;
}

// Wakes one sleeping worker. The main thread wakes one for what it
// publishes, and each worker woken wakes the next while work is left, so
// that the main thread never pays for waking the whole pool.
void wake_one() {
  if (sleeping_workers.load() == 0) return;
  { const std::lock_guard<std::mutex> held(sleep_lock); }
  work_ready.notify_one();
}

void work() {
  for (;;) {
    std::uint64_t number = 0;
    if (take_work(number)) {
      if (claimed.load() < published.load()) wake_one();
      timed_fetch(item_of(number));
      finish(number);
      continue;
    }
    std::unique_lock<std::mutex> held(sleep_lock);
    sleeping_workers.fetch_add(1);
    work_ready.wait(held, [] { return quitting || claimed.load() < published.load(); });
    sleeping_workers.fetch_sub(1);
    if (quitting) return;
  }
}

// The workers, started on first use and kept for the run.
class Pool {
 public:
  Pool() = default;
  Pool(const Pool&) = delete;
  Pool(Pool&&) = delete;
  Pool& operator=(const Pool&) = delete;
  Pool& operator=(Pool&&) = delete;
  ~Pool() {
    claimed.store(published.load());
    {
      const std::lock_guard<std::mutex> held(sleep_lock);
      quitting = true;
    }
    work_ready.notify_all();
    for (unsigned i = 0; i < count_; ++i) host::join_worker(workers_[i]);
  }

  // True when there are workers. When the host could make none (the
  // address space or the count of threads is at its limit), the searches
  // stay sequential for the run.
  bool start() {
    if (!tried_) {
      tried_ = true;
      while (count_ < worker_count && host::start_worker(workers_[count_], work)) ++count_;
    }
    return count_ != 0;
  }

 private:
  host::Worker workers_[worker_count];
  unsigned count_ = 0;
  bool tried_ = false;
};

// The item is fetched when this returns: by a worker, or here when no
// worker has taken it yet.
bool done_or_fetched_here(std::uint64_t number) {
  if (is_done(number)) return true;
  std::uint64_t expected = number;
  if (!claimed.compare_exchange_strong(expected, number + 1)) return false;
  timed_fetch(item_of(number));
  finish(number);
  return true;
}

bool done_soon(std::uint64_t number) {
  for (int poll = 0; poll < polls_before_sleep; ++poll) {
    if (is_done(number)) return true;
    std::this_thread::yield();
  }
  return false;
}

void wait_for(std::uint64_t number) {
  if (done_or_fetched_here(number) || done_soon(number)) return;
  std::unique_lock<std::mutex> held(sleep_lock);
  main_waiting.store(true);
  item_done.wait(held, [&] { return is_done(number); });
  main_waiting.store(false);
}

// As wait_for, for no longer than a few fetches of the usual length; false
// when the item is still not done.
bool wait_a_while(std::uint64_t number) {
  const std::int64_t usual = fetch_ns.load(std::memory_order_relaxed);
  if (usual == 0) {
    wait_for(number);
    return true;
  }
  if (done_or_fetched_here(number) || done_soon(number)) return true;
  const auto patience = std::max<std::chrono::nanoseconds>(
      least_patience, std::chrono::nanoseconds(patience_in_fetches * usual));
  std::unique_lock<std::mutex> held(sleep_lock);
  main_waiting.store(true);
  const bool done = item_done.wait_for(held, patience, [&] { return is_done(number); });
  main_waiting.store(false);
  return done;
}

// Ends an item that no worker has taken, without fetching it.
bool cancel(std::uint64_t number) {
  std::uint64_t expected = number;
  if (!claimed.compare_exchange_strong(expected, number + 1)) return false;
  finish(number);
  return true;
}

void publish() {
  published.store(published_end);
  wake_one();
}

// Fills the window with the next entries whose names the pattern matches.
void refill() {
  if (window - (published_end - session.first) < refill_batch && published_end != session.first) {
    return;
  }
  const std::uint64_t before = published_end;
  while (published_end - session.first < window && session.scan < session.length) {
    const std::uint32_t position = session.scan++;
    const DirectoryIndex& index = *session.index;
    if (!matches_laid_out(session.pattern, search_name(index, position))) continue;
    Item& item = item_of(published_end);
    item.position = position;
    item.id = search_entry(index, position);
    const std::string_view name = entry_host_name(index, item.id);
    copy_path(item.path, index.directory);
    if (!append_component(item.path, name)) continue;
    item.name_at = item.path.length - name.size();
    item.request = session.request;
    item.directory = &index.open;
    item.known = index.states[item.id] == FactsState::present;
    item.has_info = item.known;
    if (item.known) item.info = index.infos[item.id];
    ++published_end;
  }
  if (published_end != before) publish();
}

// Drops the items before the position: the search is done with them.
void retire(std::uint32_t position) {
  while (session.first < published_end && item_of(session.first).position < position) {
    // One that a worker still fetches stays until it is done.
    if (!is_done(session.first) && !cancel(session.first)) break;
    ++session.first;
  }
  if (session.has_last && session.last < session.first) session.has_last = false;
  session.cursor = std::max(session.cursor, session.first);
}

// Ends the session once the workers have finished what they took of it.
void stop() {
  if (session.fetching) {
    std::uint64_t taken = claimed.load();
    while (taken < published_end && !claimed.compare_exchange_weak(taken, published_end)) {
    }
    for (std::uint64_t number = session.first; number < taken; ++number) wait_for(number);
  }
  session.active = false;
  session.fetching = false;
  session.has_last = false;
}

Pool pool;

void start_fetching() {
  // Nothing may wait for a worker that does not exist.
  if (!pool.start()) return;
  session.fetching = true;
  session.first = published_end;
  session.cursor = published_end;
  refill();
}

std::uint32_t count_candidates(std::uint32_t position) {
  std::uint32_t count = 0;
  for (; position < session.length && count < pays_from; ++position) {
    if (matches_laid_out(session.pattern, search_name(*session.index, position))) ++count;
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

bool follows(const DirectoryIndex& index, const CompiledPattern& pattern, std::uint8_t request) {
  return serves(index) && session.request == request && same_pattern(session.pattern, pattern);
}

void begin(const DirectoryIndex& index, const CompiledPattern& pattern, std::uint8_t request,
           std::uint32_t position) {
  stop();
  session.active = true;
  session.index = &index;
  session.made = index_token();
  session.pattern = pattern;
  session.request = request;
  session.scan = position;
  session.length = search_length(index);
  session.candidates = count_candidates(position);
  if (session.candidates >= pays_from) start_fetching();
}

// The item of the entry, fetched, from where the search stands on.
bool find_item(std::uint32_t id, std::uint64_t& number) {
  for (number = session.cursor; number < published_end; ++number) {
    if (item_of(number).id != id) continue;
    if (!wait_a_while(number)) {
      // The host answers for this entry; its item is left to the worker.
      session.cursor = number + 1;
      return false;
    }
    session.cursor = number;
    return true;
  }
  return false;
}

// True when the item's results stand for the file at the path now.
bool is_current(const HostPath& path) {
  if (!session.fetching || !session.has_last || !still_current(session.made)) return false;
  const Item& item = item_of(session.last);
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
    return;
  }
  retire(position);
  refill();
}

void forget_index(const DirectoryIndex& index) {
  if (session.active && session.index == &index) stop();
}

void forget_all() {
  stop();
}

bool entry_info(const DirectoryIndex& index, std::uint32_t id, EntryInfo& out) {
  const host::Directory& directory = index.open;
  const char* name = entry_host_name(index, id).data();
  const bool ours = serves(index);
  std::uint64_t number = 0;
  if (ours && session.fetching && find_item(id, number)) {
    out = item_of(number).info;
    return item_of(number).has_info;
  }
  if (!ours || session.fetching) return host::entry_info(directory, name, out) == DosError::none;
  const std::int64_t start = host::steady_ns();
  const bool present = host::entry_info(directory, name, out) == DosError::none;
  if (session.candidates >= 2 && host::steady_ns() - start >= slow_call_ns) {
    start_fetching();
  }
  return present;
}

void offer(const DirectoryIndex& index, std::uint32_t id) {
  std::uint64_t number = 0;
  session.has_last = false;
  if (!serves(index) || !session.fetching || !find_item(id, number)) return;
  session.cursor = number + 1;
  session.has_last = true;
  session.last = number;
}

bool fetched_file(const HostPath& path, bool take, FetchedFile& out) {
  if (!is_current(path)) return false;
  Item& item = item_of(session.last);
  out = item.file;
  item.file_taken = take;
  return true;
}

}  // namespace platform::read_ahead

namespace platform {

void set_read_ahead(bool enabled) {
  if (!enabled) read_ahead::stop();
  read_ahead::enabled = enabled;
}

}  // namespace platform
