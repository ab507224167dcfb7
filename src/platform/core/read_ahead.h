#pragma once

// Internal to the platform: read-ahead for a running search. A search offers
// its entries one at a time, and the listing then takes each entry's facts,
// size and first bytes, one host call after another; on storage where every
// call waits for a round trip that wait is most of the run. While a search
// runs over an index, a small pool of workers takes, for the entries the
// search is about to offer (a bounded window ahead of where it stands), each
// entry's facts and, for a regular file the search will offer, one open that
// gives its size and first bytes (fetch_pool.h). The index, the DOS services
// and the files then take those results instead of calling the host, for the
// same entry of the same index, in the generation of the search, while the
// index cache keeps that index as it was read (forget_index); anything else
// goes to the host as before. Nothing changes but the time.
// The workers open only what the listing would open (passes_filter), and
// never touch the index: each fetch carries its own copy of the entry's
// path. The search never waits long for a fetch, and never for one it no
// longer needs: that is abandoned to its worker, its result dropped.
//
// set_read_ahead (dos_services.h) switches it off and on. The pool starts
// only when it pays: for a search with many entries ahead, or once a host
// call of the search has been slow. All calls but the workers' come from the
// one thread that runs the system; the DOS services ask here before they
// ask the index, and the index cache tells when it releases an index.

#include <cstddef>
#include <cstdint>

#include "platform/core/directory_index.h"
#include "platform/core/fetch_pool.h"
#include "platform/core/wildcard.h"
#include "platform/host/file_system.h"

namespace platform::read_ahead {

using fetch_pool::fetched_size;
using fetch_pool::FetchedFile;

// The search over the index, with its pattern and attribute request, stands
// at the position: the entries before it are done with. Fetches ahead from
// there.
void follow(const DirectoryIndex& index, const CompiledPattern& pattern, std::uint8_t attribute,
            std::uint32_t position);

// The index is released (read again, its slot reused or freed): the work on
// it stops, and nothing fetched for it is served.
void forget_index(const DirectoryIndex& index);

// True when an expected search would be fetched for: the read-ahead is on
// and the run's searches have shown that the pool pays. Else the DOS
// services do not look for its directory.
bool takes_expectations();

// The program will search the index with the pattern and attribute request
// next, from its first entry (expect_search, dos_services.h): once the
// running search has nothing more to fetch, the workers fetch for that one,
// and when it begins it takes what they fetched, as the host gave it during
// the search that said so. One search is expected at a time; a later call
// replaces it.
void expect(const DirectoryIndex& index, const CompiledPattern& pattern, std::uint8_t attribute);

// The program waits on the user: whatever was fetched ahead would be old by
// the time the search goes on. The work stops, and a search that goes on
// then fetches afresh from where it stands.
void forget_all();

// An open or a directory read failed for lack of descriptors or memory:
// the work stops, fewer fetches may run at once from now on (none after a
// few such calls), and the fetches in flight are given a short while to
// close their files. False when no fetch could run already.
bool give_back();

// The entry's facts as the index knows them, else as fetched ahead (which
// the index then keeps), else from the index now; the error as the index's
// entry_info gives it.
DosError entry_info(DirectoryIndex& index, std::uint32_t id, EntryInfo& out);

// The search offers the entry: what was fetched for it is what the files
// take next.
void offer(const DirectoryIndex& index, std::uint32_t id);

// The open of the file at the host path as fetched ahead for the entry the
// search offered last; false when there is none, and the caller goes to the
// host. `take` hands the result over: a
// later call for the same file goes to the host.
bool fetched_file(const HostPath& path, bool take, FetchedFile& out);

// Test-only: the state of a run that has not searched yet. The session
// stops, the read-ahead is on again, and the pool is reset.
void reset_for_tests();

}  // namespace platform::read_ahead
