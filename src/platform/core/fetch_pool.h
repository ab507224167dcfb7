#pragma once

// Internal to the platform: the read-ahead's workers and the items they fetch,
// in the shape of a thread pool's work queue. One object owns every item's
// state, the queue of those submitted, and the counts of workers, under one
// lock; idle workers look for work a while, then wait on one condition for it,
// and the search on another for an item. The main thread reserves free items,
// fills each with a request (an entry's path and what the index knows of it),
// and submits them in order; a worker takes the first queued item under the
// lock, fetches it (the entry's facts, and for a regular file that the listing
// will open one open for its size and first bytes) with no lock held, and marks
// it done under the lock. The main thread reads a done item's result and frees
// it when it no longer needs it; one it drops while queued leaves the queue
// unfetched, one it drops while running is freed by its worker when the host
// call returns. Nothing the search does waits without a bound; only an idle
// worker waits for work without one.
//
// All calls come from the one thread that runs the system.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/host/file_system.h"

namespace platform::fetch_pool {

// The first sector of a file: what a worker reads of it, more than a guide's
// header.
inline constexpr std::size_t fetched_size = 512;

// What one open of a regular file gave.
struct FetchedFile {
  std::uint64_t size;
  long got;  // bytes read into `bytes`; fewer than fetched_size at the end of the file
  unsigned char bytes[fetched_size];
};

// Items the search holds at most (the read-ahead's window), and the workers.
// The pool has one item more for each worker, that may still be fetching an
// item the search gave up, so that a worker stuck in the host never takes a
// place of the window.
inline constexpr std::uint32_t window_items = 128;
inline constexpr unsigned worker_count = 16;
inline constexpr std::size_t item_count = window_items + worker_count;

using ItemId = std::int16_t;

// One entry fetched ahead. The main thread writes the request while it fills
// the item; whoever fetches it reads the request and writes the result; the
// main thread reads the result once the item is done. The pool's lock,
// taken at each change of the item's state, orders those writes and reads.
struct Item {
  // The read-ahead's own: where the entry stands in the search.
  std::uint32_t position;
  std::uint32_t id;
  bool file_taken;  // the fetched open was handed to the files
  // The request.
  std::uint8_t request;  // the search's attribute request
  bool known;            // the index knew the facts (the enumeration gave them)
  HostPath path;
  // The result; `facts` and `info` are the request's too when `known`.
  DosError facts;  // what asking for the entry's facts gave
  EntryInfo info;
  bool opened;
  FetchedFile file;
};

// True when there are workers and fetches may run. When the host could make
// no worker (the address space or the count of threads is at its limit), or
// the run had to give them back, the searches stay sequential.
bool start();

Item& item(ItemId id);

// Free items for the main thread to fill, as many as `out` holds and there
// are: the count. They are the main thread's until submitted.
std::size_t reserve(std::span<ItemId> out);

// Queues the filled items, in order, and wakes a worker for them; the
// reserved ones not filled are free again.
void submit(std::span<const ItemId> filled, std::span<const ItemId> unused);

// True when the item is fetched: done already, fetched here when no worker
// had taken it, or done by its worker within eight fetches of the usual
// length, counted on the host's clock. False leaves the item running.
bool wait(ItemId id);

// The items are no longer wanted: done or queued ones are free at once,
// running ones once their workers return.
void drop(std::span<const ItemId> ids);

// Halves the fetches that may run at once, and waits a while for those
// beyond that to end, with their files closed. False when none may run
// already.
bool give_back();

// Test-only: waits a while for the fetches still running (abandoned by an
// earlier test) to end, then gives back the allowance that start() gave,
// and forgets the usual length of a fetch. The read-ahead must hold no item
// (read_ahead::reset_for_tests).
void reset_for_tests();

}  // namespace platform::fetch_pool
