#include "platform/core/read_ahead.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <span>
#include <thread>

#include "platform/core/dos_services.h"
#include "platform/core/host_path.h"
#include "platform/core/index_cache.h"
#include "platform/dos_services.h"
#include "platform/host/workers.h"

namespace platform::read_ahead {
namespace {

// Entries fetched ahead of the search at most: memory stays the same for
// any directory.
constexpr std::uint32_t window = 128;
// Free places in the window that are filled at once, so that workers are
// woken for a batch of entries, not for each.
constexpr std::uint32_t refill_batch = 32;
// With this many entries ahead the pool pays on any storage; with fewer it
// starts only once a host call of the search has been this slow.
constexpr std::uint32_t pays_from = 64;
constexpr std::int64_t slow_call_ns = 200'000;
// The workers spend their time waiting for the storage's answers, not on a
// processor: their number is what keeps a file server's round trips
// overlapped, whatever the count of cores (a 2-core machine with 4 workers
// listed slow storage 4 times slower than with 16).
constexpr unsigned worker_count = 16;
// Items: the window, and one for each worker that may still be fetching an
// item the search gave up, so that a worker stuck in the host never takes a
// place of the window.
constexpr std::size_t item_count = window + worker_count;
// How long the search waits for an entry a worker is fetching, in fetches
// of the usual length, before it asks the host itself: a worker that the
// system took off its core, or that a host call holds, would hold the
// listing up. Before any fetch has ended there is no usual length: the
// first wait is bounded by a time longer than a fetch through slow storage.
constexpr std::int64_t patience_in_fetches = 8;
constexpr std::chrono::nanoseconds least_patience{500'000};
constexpr std::chrono::nanoseconds first_patience{50'000'000};
// Times the search looks again before it sleeps on a fetch in flight, and
// how often a sleeping search looks at the host's clock.
constexpr int polls_before_sleep = 64;
constexpr std::chrono::milliseconds clock_look{1};
// How long giving back waits for fetches in flight to close their files.
constexpr std::chrono::nanoseconds give_back_patience{50'000'000};

// The published items, in order, by their number: more places than there
// are items, so that every item can wait in the queue at once.
constexpr std::size_t ring_size = 256;
static_assert(ring_size > item_count);

enum class State : std::uint8_t {
  free,       // the main thread's, to fill
  queued,     // published, waiting for a worker
  running,    // a worker (or the main thread) fetches it
  done,       // fetched; the main thread's to read
  abandoned,  // queued or running, but no longer wanted: freed by the worker that takes it
};

// One entry fetched ahead. The main thread writes the request while the
// item is free; whoever fetches it writes the result while it runs; the
// main thread reads the result once it is done. The changes of the item's
// state order those writes and reads.
struct Item {
  std::atomic<State> state;
  std::uint64_t number;  // its place in the order of publication
  // The request.
  std::uint32_t position;
  std::uint32_t id;
  std::uint8_t request;  // the search's attribute request
  bool known;            // the index knew the facts (the enumeration gave them)
  HostPath path;
  // The result.
  DosError facts;  // what asking for the entry's facts gave
  EntryInfo info;
  bool opened;
  FetchedFile file;
  // The main thread's alone.
  bool file_taken;
};

State state_of(const Item& item) {
  return item.state.load();
}

void set_state(Item& item, State state) {
  item.state.store(state);
}

// Moves the item from one state to another; false when it was in another.
bool change_state(Item& item, State from, State to) {
  return item.state.compare_exchange_strong(from, to);
}

// The search opens a file only when it offers it and the listing's filter
// passes it: a worker opens nothing else.
void fetch(Item& item) {
  if (!item.known) {
    const std::string_view path(item.path.text);
    const std::size_t separator = path.rfind(host::path_separator);
    const std::string_view name =
        separator == std::string_view::npos ? path : path.substr(separator + 1);
    item.facts = facts_of_lookup(host::path_info(item.path.text, item.info), name, item.info);
  }
  item.opened = false;
  if (item.facts != DosError::none || !item.info.regular ||
      !offered(item.info.attribute, item.request) ||
      !passes_filter(item.info.attribute, item.request)) {
    return;
  }
  FileHandle file = no_file;
  if (host::open_file(item.path.text, file, item.file.size) != DosError::none) return;
  // Fewer bytes than were asked for tell the end of the file only once a
  // read gives none: a server may answer with less before it.
  std::size_t got = 0;
  DosError read = DosError::none;
  while (got < sizeof item.file.bytes) {
    std::size_t part = 0;
    read = host::read_file(file, item.file.bytes + got, sizeof item.file.bytes - got, part);
    if (read != DosError::none || part == 0) break;
    got += part;
  }
  item.file.got = static_cast<long>(got);
  item.opened = host::close_file(file) == DosError::none && read == DosError::none;
}

// The workers and the items they fetch, shaped as a thread pool's work
// queue: one object that owns every item and the queue, a condition for
// idle workers to wait for work and one for the search to wait for an
// item. Nothing waits without a bound but an idle worker: an item that is no
// longer wanted is abandoned where it stands, and its result dropped.
//
// Taking work and ending it are atomic operations, not a lock: with a lock
// taken to queue and to take each item (sixteen workers contending for it)
// the listing of 100,000 local files took 0.35 s against 0.30 s without, in
// 15 alternating runs of bench/run.sh's collection. The lock guards only the
// sleeps and the wake-ups. The atomics
// keep the sequentially consistent order, and must: each wake-up stores
// one and then loads another (`published_`, then `sleeping_`; an item's
// state, then `main_waiting_`) while the sleeper does the reverse.
class Pool {
 public:
  Pool() {
    for (Item& item : items_) set_state(item, State::free);
  }
  Pool(const Pool&) = delete;
  Pool(Pool&&) = delete;
  Pool& operator=(const Pool&) = delete;
  Pool& operator=(Pool&&) = delete;
  // Never run: the pool lives as long as the process (see pool()).
  ~Pool() = default;

  // True when there are workers. When the host could make none (the
  // address space or the count of threads is at its limit), or the run had
  // to give them back, the searches stay sequential.
  bool start() {
    if (!tried_) {
      tried_ = true;
      while (count_ < worker_count &&
             host::start_worker(workers_[count_], run_worker) == DosError::none) {
        ++count_;
      }
      allowed_.store(count_);
    }
    return allowed_.load() != 0;
  }

  Item& item(std::int16_t index) { return items_[static_cast<std::size_t>(index)]; }

  // Free items for the main thread to fill, as many as `out` holds and
  // there are: the count. They stay the main thread's until submitted.
  std::size_t reserve(std::span<std::int16_t> out) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < item_count && count < out.size(); ++i) {
      if (state_of(items_[i]) != State::free) continue;
      set_state(items_[i], State::running);
      out[count++] = static_cast<std::int16_t>(i);
    }
    return count;
  }

  // Publishes the filled items, in order, and wakes a worker for them; the
  // reserved ones not filled become free again.
  void submit(std::span<const std::int16_t> filled, std::span<const std::int16_t> unused) {
    for (const std::int16_t index : unused) set_state(item(index), State::free);
    if (filled.empty()) return;
    for (const std::int16_t index : filled) {
      Item& queued = item(index);
      queued.number = published_end_;
      ring_[published_end_ % ring_size] = index;
      set_state(queued, State::queued);
      ++published_end_;
    }
    published_.store(published_end_);
    wake_one();
  }

  // True when the item is fetched: done already, fetched here when no
  // worker had taken it, or done by a worker within the patience, counted
  // on the host's clock.
  bool wait(std::int16_t index, std::chrono::nanoseconds patience) {
    Item& wanted = item(index);
    if (state_of(wanted) == State::done) return true;
    if (take_first(wanted)) {
      timed_fetch(wanted);
      set_state(wanted, State::done);
      return true;
    }
    // A local disk answers in microseconds: a few looks before sleeping.
    for (int poll = 0; poll < polls_before_sleep; ++poll) {
      if (state_of(wanted) == State::done) return true;
      std::this_thread::yield();
    }
    const std::int64_t start = host::steady_ns();
    std::unique_lock<std::mutex> held(lock_);
    main_waiting_.store(true);
    while (state_of(wanted) != State::done && host::steady_ns() - start < patience.count()) {
      item_done_.wait_for(held, clock_look, [&] { return state_of(wanted) == State::done; });
    }
    main_waiting_.store(false);
    return state_of(wanted) == State::done;
  }

  // The items are no longer wanted: one done is freed, one that no worker
  // has taken is taken back when it comes first, and any other abandoned to
  // the worker that takes it.
  void drop(std::span<const std::int16_t> indexes) {
    for (const std::int16_t index : indexes) {
      Item& dropped = item(index);
      for (;;) {
        const State state = state_of(dropped);
        if (state == State::done || (state == State::queued && take_first(dropped))) {
          set_state(dropped, State::free);
          break;
        }
        if (change_state(dropped, state, State::abandoned)) break;
      }
    }
  }

  // Halves the fetches that may run at once, and waits a while for those
  // beyond that to end, with their files closed. False when none may run
  // already.
  bool give_back() {
    const unsigned allowed = allowed_.load();
    if (allowed == 0) return false;
    allowed_.store(allowed / 2);
    std::unique_lock<std::mutex> held(lock_);
    main_waiting_.store(true);
    item_done_.wait_for(held, give_back_patience,
                        [&] { return running_.load() <= allowed_.load(); });
    main_waiting_.store(false);
    return true;
  }

  // The usual length of a fetch, a running mean kept by whoever fetches; 0
  // until the first has ended.
  [[nodiscard]] std::int64_t usual_fetch_ns() const {
    return fetch_ns_.load(std::memory_order_relaxed);
  }

 private:
  static void run_worker();

  [[nodiscard]] bool work_left() const {
    return running_.load() < allowed_.load() && claimed_.load() < published_.load();
  }

  // Takes the next published item, if any.
  bool take_next(std::uint64_t& number) {
    number = claimed_.load();
    while (number < published_.load()) {
      if (claimed_.compare_exchange_weak(number, number + 1)) return true;
    }
    return false;
  }

  // Takes the item for the main thread when no worker has taken it and it
  // comes first in the queue.
  bool take_first(Item& wanted) {
    if (state_of(wanted) != State::queued) return false;
    std::uint64_t expected = wanted.number;
    if (!claimed_.compare_exchange_strong(expected, wanted.number + 1)) return false;
    set_state(wanted, State::running);
    return true;
  }

  // Wakes one sleeping worker. The main thread wakes one for what it
  // publishes, and each worker woken wakes the next while work is left, so
  // that the main thread never pays for waking the whole pool.
  void wake_one() {
    if (sleeping_.load() == 0) return;
    { const std::lock_guard<std::mutex> held(lock_); }
    work_ready_.notify_one();
  }

  void work() {
    for (;;) {
      std::uint64_t number = 0;
      if (running_.load() < allowed_.load() && take_next(number)) {
        if (work_left()) wake_one();
        Item& taken = item(ring_[number % ring_size]);
        // One abandoned before any worker took it is freed unfetched.
        if (!change_state(taken, State::queued, State::running)) {
          set_state(taken, State::free);
          continue;
        }
        running_.fetch_add(1);
        timed_fetch(taken);
        running_.fetch_sub(1);
        if (!change_state(taken, State::running, State::done)) set_state(taken, State::free);
        if (main_waiting_.load()) {
          { const std::lock_guard<std::mutex> held(lock_); }
          item_done_.notify_one();
        }
        continue;
      }
      std::unique_lock<std::mutex> held(lock_);
      sleeping_.fetch_add(1);
      work_ready_.wait(held, [&] { return work_left(); });
      sleeping_.fetch_sub(1);
    }
  }

  // Timed on the host's clock, which a test host runs as its test says.
  void timed_fetch(Item& fetched) {
    const std::int64_t start = host::steady_ns();
    fetch(fetched);
    const std::int64_t took = host::steady_ns() - start;
    const std::int64_t mean = fetch_ns_.load(std::memory_order_relaxed);
    fetch_ns_.store(mean == 0 ? took : (7 * mean + took) / 8, std::memory_order_relaxed);
  }

  Item items_[item_count];
  // Item numbers below `published_` are in the queue, those below
  // `claimed_` taken; the main thread writes `ring_` before it publishes.
  std::int16_t ring_[ring_size]{};
  std::uint64_t published_end_ = 0;  // the main thread's copy of `published_`
  std::atomic<std::uint64_t> published_{0};
  std::atomic<std::uint64_t> claimed_{0};
  std::atomic<int> sleeping_{0};
  std::atomic<unsigned> running_{0};  // fetches the workers are making
  std::atomic<unsigned> allowed_{0};  // fetches that may run at once
  std::atomic<bool> main_waiting_{false};
  std::atomic<std::int64_t> fetch_ns_{0};
  std::mutex lock_;
  std::condition_variable work_ready_;
  std::condition_variable item_done_;
  // The main thread's.
  host::Worker workers_[worker_count];
  unsigned count_ = 0;
  bool tried_ = false;
};

// The pool is made on first use and never destroyed: at the end of the run
// nothing waits for a worker, which may be held in a host call, and no
// worker meets a lock that was taken apart.
alignas(Pool) unsigned char pool_storage[sizeof(Pool)];

Pool& pool() {
  // Placed in static storage, never deleted.
  static Pool* const made = new (pool_storage) Pool();  // NOLINT(*-owning-memory)
  return *made;
}

void Pool::run_worker() {
  pool().work();
}

// The search being followed: the items from `first` on, in the order of
// the positions, are its window. The main thread's alone.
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
  std::int16_t items[window];
  std::uint32_t first;   // where the window starts in `items`, a ring
  std::uint32_t count;   // items in the window
  std::uint32_t cursor;  // where in the window to look first for the entry the search takes next
  bool has_last;
  std::int16_t last;  // the item of the entry the search offered last
};

bool enabled = true;
Session session;

std::int16_t window_item(std::uint32_t at) {
  return session.items[(session.first + at) % window];
}

std::chrono::nanoseconds patience() {
  const std::int64_t usual = pool().usual_fetch_ns();
  if (usual == 0) return first_patience;
  return std::max<std::chrono::nanoseconds>(least_patience,
                                            std::chrono::nanoseconds(patience_in_fetches * usual));
}

// Fills the window with the next entries whose names the pattern matches.
void refill() {
  const std::uint32_t room = window - session.count;
  if (room < refill_batch && session.count != 0) return;
  std::int16_t reserved[window];
  const std::size_t got = pool().reserve(std::span<std::int16_t>(reserved, room));
  std::size_t filled = 0;
  const DirectoryIndex& index = *session.index;
  while (filled < got && session.scan < session.length) {
    const std::uint32_t position = session.scan++;
    if (!matches_laid_out(session.pattern, search_name(index, position))) continue;
    Item& item = pool().item(reserved[filled]);
    item.position = position;
    item.id = search_entry(index, position);
    copy_path(item.path, index.directory);
    if (!append_component(item.path, entry_host_name(index, item.id))) continue;
    item.request = session.request;
    item.known = facts_known(index, item.id);
    if (item.known) item.facts = facts_outcome(index.states[item.id]);
    if (item.known && item.facts == DosError::none) item.info = index.infos[item.id];
    item.file_taken = false;
    session.items[(session.first + session.count) % window] = reserved[filled];
    ++session.count;
    ++filled;
  }
  pool().submit(std::span<const std::int16_t>(reserved, filled),
                std::span<const std::int16_t>(reserved + filled, got - filled));
}

// Drops the items before the position: the search is done with them.
void retire(std::uint32_t position) {
  std::int16_t done_with[window];
  std::size_t count = 0;
  while (session.count != 0 && pool().item(window_item(0)).position < position) {
    const std::int16_t index = window_item(0);
    if (session.has_last && session.last == index) session.has_last = false;
    done_with[count++] = index;
    session.first = (session.first + 1) % window;
    --session.count;
    session.cursor = session.cursor == 0 ? 0 : session.cursor - 1;
  }
  if (count != 0) pool().drop(std::span<const std::int16_t>(done_with, count));
}

// Ends the session: what it fetched is dropped, what is in flight abandoned.
void stop() {
  std::int16_t dropped[window];
  for (std::uint32_t at = 0; at < session.count; ++at) dropped[at] = window_item(at);
  if (session.count != 0) pool().drop(std::span<const std::int16_t>(dropped, session.count));
  session.count = 0;
  session.cursor = 0;
  session.active = false;
  session.fetching = false;
  session.has_last = false;
}

void start_fetching() {
  // Nothing may wait for a worker that does not exist.
  if (!pool().start()) return;
  session.fetching = true;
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
bool find_item(std::uint32_t id, std::int16_t& found) {
  for (std::uint32_t at = session.cursor; at < session.count; ++at) {
    const std::int16_t index = window_item(at);
    if (pool().item(index).id != id) continue;
    if (!pool().wait(index, patience())) {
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
  const Item& item = pool().item(session.last);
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

bool give_back() {
  stop();
  return enabled && pool().give_back();
}

DosError entry_info(DirectoryIndex& index, std::uint32_t id, EntryInfo& out) {
  const bool ours = serves(index);
  if (!ours || facts_known(index, id)) return platform::entry_info(index, id, out);
  std::int16_t found = 0;
  if (session.fetching && find_item(id, found)) {
    const Item& item = pool().item(found);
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
  std::int16_t found = 0;
  session.has_last = false;
  if (!serves(index) || !session.fetching || !find_item(id, found)) return;
  session.cursor += 1;
  session.has_last = true;
  session.last = found;
}

bool fetched_file(const HostPath& path, bool take, FetchedFile& out) {
  if (!is_current(path)) return false;
  Item& item = pool().item(session.last);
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
