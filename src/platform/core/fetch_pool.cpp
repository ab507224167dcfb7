#include "platform/core/fetch_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>

#include "platform/core/directory_index.h"
#include "platform/core/dos_services.h"
#include "platform/dos_services.h"
#include "platform/host/workers.h"

namespace platform::fetch_pool {
namespace {

// How long the search waits for an entry a worker is fetching, in fetches
// of the usual length, before it asks the host itself: a worker that the
// system took off its core, or that a host call holds, would hold the
// listing up. Before any fetch has ended there is no usual length: the
// first wait is bounded by a time longer than a fetch through slow storage.
constexpr std::int64_t patience_in_fetches = 8;
constexpr std::int64_t least_patience_ns = 500'000;
constexpr std::int64_t first_patience_ns = 50'000'000;
// Times the search looks again before it sleeps on a fetch in flight, and
// how often a sleeping search looks at the host's clock.
constexpr int polls_before_sleep = 64;
constexpr std::chrono::milliseconds clock_look{1};
// Times a thread tries the pool's lock before it sleeps on it.
constexpr int lock_spins = 100;
// A worker that finds no work looks for more this many times, giving its
// core away between looks (about a millisecond), before it sleeps. A walk of
// a tree starts a search of a few dozen entries every few hundred
// microseconds, and a worker woken for each would come when the search is
// half done: awake, the workers take its items at once, and the search never
// pays to wake them. A listing that waits for the user lets them sleep.
constexpr int work_looks_before_sleep = 1024;
// How long giving back waits for fetches in flight to close their files,
// and a test's reset for those that an earlier test abandoned.
constexpr std::chrono::milliseconds give_back_patience{50};
constexpr std::chrono::seconds reset_patience{1};

enum class State : std::uint8_t {
  free,       // the main thread's, for reserve to hand out
  filling,    // reserved: the main thread writes its request
  queued,     // submitted, in the queue, waiting for a worker
  running,    // taken off the queue: a worker (or the main thread) fetches it
  done,       // fetched; the main thread's to read
  abandoned,  // dropped while running: its worker frees it when the fetch ends
};

constexpr ItemId no_item = -1;
// What the main thread waits for when it gives fetches back: running ones to
// end, not an item.
constexpr ItemId room = -2;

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
  // A server may answer with fewer bytes than were asked for before the end
  // of the file: the reads go on until the size that the open gave, or a
  // read that gives none. Stopping at that size spares a short file the
  // read that would only find its end.
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(item.file.size, sizeof item.file.bytes));
  std::size_t got = 0;
  DosError read = DosError::none;
  while (got < wanted) {
    std::size_t part = 0;
    read = host::read_file(file, item.file.bytes + got, sizeof item.file.bytes - got, part);
    if (read != DosError::none || part == 0) break;
    got += part;
  }
  item.file.got = static_cast<long>(got);
  item.opened = host::close_file(file) == DosError::none && read == DosError::none;
}

// How long the fetch took on the host's clock, which a test host runs as
// its test says.
std::int64_t timed_fetch(Item& item) {
  const std::int64_t start = host::steady_ns();
  fetch(item);
  return host::steady_ns() - start;
}

// The pool's own state: the queue and every count change only under `lock_`.
// The fetch itself runs without the lock, on an item that is then running
// and reachable by no one but its fetcher. An item's state has one owner at
// a time, and this holds it: a worker changes an item's state only under the
// lock and only out of queued, running or abandoned, after its last touch of
// the item, so the main thread alone acts, without the lock, on an item it
// sees free, filling or done (reserving, handing back, freeing after use),
// and takes the lock for any change to one queued or running. The main
// thread so never waits for the lock where nothing is in flight.
class Pool {
 public:
  Pool() = default;
  Pool(const Pool&) = delete;
  Pool(Pool&&) = delete;
  Pool& operator=(const Pool&) = delete;
  Pool& operator=(Pool&&) = delete;
  // Never run: the pool lives as long as the process (see pool()).
  ~Pool() = default;

  bool start() {
    if (!tried_) {
      tried_ = true;
      while (made_ < worker_count &&
             host::start_worker(workers_[made_], run_worker) == DosError::none) {
        ++made_;
      }
      const std::lock_guard<std::mutex> held(lock_);
      allowed_ = made_;
    }
    const std::lock_guard<std::mutex> held(lock_);
    return allowed_ != 0;
  }

  Item& item(ItemId id) { return items_[at(id)]; }

  std::size_t reserve(std::span<ItemId> out) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < item_count && count < out.size(); ++i) {
      if (places_[i].state != State::free) continue;
      places_[i].state = State::filling;
      out[count++] = static_cast<ItemId>(i);
    }
    return count;
  }

  void submit(std::span<const ItemId> filled, std::span<const ItemId> unused) {
    for (const ItemId id : unused) place(id).state = State::free;
    if (filled.empty()) return;
    bool wake = false;
    {
      const std::unique_lock<std::mutex> held = hold();
      for (const ItemId id : filled) enqueue(id);
      wake = looking_ == 0 && idle_ != 0 && running_ < allowed_;
    }
    // One worker: each worker that takes an item wakes the next while work
    // is left, so that the main thread never pays for waking the whole pool.
    if (wake) work_ready_.notify_one();
  }

  bool wait(ItemId id) {
    Place& wanted = place(id);
    const State seen = wanted.state;
    if (seen == State::done) return true;
    // Queued as seen without the lock, it may have been taken since: the
    // lock tells.
    std::unique_lock<std::mutex> held(lock_, std::defer_lock);
    if (seen == State::queued) {
      lock_soon(held);
      if (wanted.state == State::queued) {
        // No worker has taken it: it is fetched here rather than waited for.
        unlink(id);
        wanted.state = State::running;
        held.unlock();
        const std::int64_t took = timed_fetch(item(id));
        held.lock();
        note_fetch(took);
        wanted.state = State::done;
        return true;
      }
      held.unlock();
    }
    // A local disk answers in microseconds: a few looks before sleeping.
    for (int poll = 0; poll < polls_before_sleep; ++poll) {
      std::this_thread::yield();
      if (wanted.state == State::done) return true;
    }
    lock_soon(held);
    const std::int64_t patience = patience_ns();
    const std::int64_t start = host::steady_ns();
    awaited_ = id;
    while (wanted.state != State::done && host::steady_ns() - start < patience) {
      item_done_.wait_for(held, clock_look);
    }
    awaited_ = no_item;
    return wanted.state == State::done;
  }

  void drop(std::span<const ItemId> ids) {
    bool in_flight = false;
    for (const ItemId id : ids) {
      Place& dropped = place(id);
      if (dropped.state == State::done) {
        dropped.state = State::free;
      } else {
        in_flight = in_flight || dropped.state == State::queued || dropped.state == State::running;
      }
    }
    if (!in_flight) return;
    const std::unique_lock<std::mutex> held = hold();
    for (const ItemId id : ids) {
      Place& dropped = place(id);
      switch (dropped.state) {
        case State::queued:
          unlink(id);
          dropped.state = State::free;
          break;
        case State::running:
          dropped.state = State::abandoned;
          break;
        case State::done:
          dropped.state = State::free;
          break;
        default:
          break;
      }
    }
  }

  bool give_back() {
    std::unique_lock<std::mutex> held(lock_);
    if (allowed_ == 0) return false;
    allowed_ /= 2;
    awaited_ = room;
    item_done_.wait_for(held, give_back_patience, [&] { return running_ <= allowed_; });
    awaited_ = no_item;
    return true;
  }

  void reset_for_tests() {
    std::unique_lock<std::mutex> held(lock_);
    awaited_ = room;
    item_done_.wait_for(held, reset_patience, [&] { return running_ == 0; });
    awaited_ = no_item;
    allowed_ = made_;
    mean_fetch_ns_ = 0;
    held.unlock();
    work_ready_.notify_all();
  }

 private:
  // An item's state and, while it is queued, its neighbours in the queue.
  struct Place {
    std::atomic<State> state{State::free};
    ItemId previous = no_item;
    ItemId next = no_item;
  };

  static void run_worker();

  // The lock is held for a few steps at a time: a short spin finds it free
  // far more often than a sleep on it would pay for.
  static void lock_soon(std::unique_lock<std::mutex>& held) {
    for (int spin = 0; spin < lock_spins; ++spin) {
      if (held.try_lock()) return;
    }
    held.lock();
  }

  std::unique_lock<std::mutex> hold() {
    std::unique_lock<std::mutex> held(lock_, std::defer_lock);
    lock_soon(held);
    return held;
  }

  static std::size_t at(ItemId id) { return static_cast<std::size_t>(id); }
  Place& place(ItemId id) { return places_[at(id)]; }

  // The queue, first in first out, linked through the places so that an
  // item leaves it from anywhere at once: taken by the main thread, or
  // dropped.
  void enqueue(ItemId id) {
    Place& queued = place(id);
    queued.state = State::queued;
    queued.previous = last_;
    queued.next = no_item;
    (last_ == no_item ? first_ : place(last_).next) = id;
    last_ = id;
    queued_.fetch_add(1, std::memory_order_relaxed);
  }

  void unlink(ItemId id) {
    const Place& leaving = place(id);
    (leaving.previous == no_item ? first_ : place(leaving.previous).next) = leaving.next;
    (leaving.next == no_item ? last_ : place(leaving.next).previous) = leaving.previous;
    queued_.fetch_sub(1, std::memory_order_relaxed);
  }

  // The usual length of a fetch, a running mean.
  void note_fetch(std::int64_t took) {
    mean_fetch_ns_ = mean_fetch_ns_ == 0 ? took : (7 * mean_fetch_ns_ + took) / 8;
  }

  [[nodiscard]] std::int64_t patience_ns() const {
    if (mean_fetch_ns_ == 0) return first_patience_ns;
    return std::max(least_patience_ns, patience_in_fetches * mean_fetch_ns_);
  }

  // Looks for work with the lock let go, a while; false at once when no
  // more fetches may run. True when work is queued now: a submit that
  // counted this worker as looking woke no one for it.
  bool look_for_work(std::unique_lock<std::mutex>& held) {
    if (running_ >= allowed_) return false;
    ++looking_;
    held.unlock();
    for (int look = 0; look < work_looks_before_sleep; ++look) {
      std::this_thread::yield();
      if (queued_.load(std::memory_order_relaxed) != 0) break;
    }
    lock_soon(held);
    --looking_;
    return first_ != no_item;
  }

  void work() {
    std::unique_lock<std::mutex> held(lock_);
    for (;;) {
      while (first_ == no_item || running_ >= allowed_) {
        if (look_for_work(held)) continue;
        ++idle_;
        work_ready_.wait(held);
        --idle_;
      }
      const ItemId id = first_;
      unlink(id);
      place(id).state = State::running;
      ++running_;
      const bool more = first_ != no_item && running_ < allowed_ && idle_ != 0;
      held.unlock();
      if (more) work_ready_.notify_one();
      const std::int64_t took = timed_fetch(item(id));
      lock_soon(held);
      --running_;
      note_fetch(took);
      Place& fetched = place(id);
      fetched.state = fetched.state == State::abandoned ? State::free : State::done;
      if (awaited_ == id || awaited_ == room) {
        // Woken with the lock held, the main thread would only wait for it.
        held.unlock();
        item_done_.notify_one();
        held.lock();
      }
    }
  }

  std::mutex lock_;
  std::condition_variable work_ready_;  // idle workers wait on it
  std::condition_variable item_done_;   // the main thread waits on it, for `awaited_`
  Item items_[item_count]{};
  Place places_[item_count];
  ItemId first_ = no_item;  // the queue
  ItemId last_ = no_item;
  // Items in the queue, also for the workers that look for work without the
  // lock.
  std::atomic<unsigned> queued_{0};
  unsigned looking_ = 0;  // workers looking for work, awake
  unsigned idle_ = 0;     // workers waiting for work
  unsigned running_ = 0;  // fetches the workers are making
  unsigned allowed_ = 0;  // fetches that may run at once
  ItemId awaited_ = no_item;
  std::int64_t mean_fetch_ns_ = 0;  // 0 until the first fetch has ended
  // The main thread's alone.
  host::Worker workers_[worker_count]{};
  unsigned made_ = 0;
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

}  // namespace

bool start() {
  return pool().start();
}

Item& item(ItemId id) {
  return pool().item(id);
}

std::size_t reserve(std::span<ItemId> out) {
  return pool().reserve(out);
}

void submit(std::span<const ItemId> filled, std::span<const ItemId> unused) {
  pool().submit(filled, unused);
}

bool wait(ItemId id) {
  return pool().wait(id);
}

void drop(std::span<const ItemId> ids) {
  pool().drop(ids);
}

bool give_back() {
  return pool().give_back();
}

void reset_for_tests() {
  pool().reset_for_tests();
}

}  // namespace platform::fetch_pool
