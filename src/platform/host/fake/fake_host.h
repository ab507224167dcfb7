#pragma once

// The tests' control of the fake host: an in-memory file system, a clock
// that moves only when told, a console that keeps what is written to it, and
// faults on command. The core's unit tests build the tree they need, shape
// the host as POSIX or as Windows (facts from the enumeration, short names,
// names found without case), and make the host fail where the case needs it.
//
// Paths are the fake host's own: '/' separates, "/" is the root, and a path
// that does not start with '/' starts at the current directory (the root
// unless set). Every function may be called while the core's workers run.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_time.h"
#include "platform/host/dos_error.h"

namespace platform::fake {

// How the host behaves where hosts differ.
struct Shape {
  // The enumeration gives each entry's facts, as on Windows; else they are
  // asked for entry by entry.
  bool enumeration_gives_facts;
  // The host finds a name without regard to case, ASCII and the Latin-1
  // letters of UTF-8, as Windows does, when the index's rules find none.
  bool finds_names_without_case;
  // The enumeration does not tell which entries are no directories (a
  // file system that gives no entry types); else it tells it of files, as
  // most POSIX file systems and Windows do.
  bool enumeration_hides_types;
};

// Back to the start: an empty root, the current directory at the root, the
// POSIX shape, no faults, nothing held, an empty console. The clock and the
// entries' identities go on from where they were, so that nothing the core
// kept from an earlier tree takes the new one for the same. Open files and
// directories stay valid.
void reset();
void set_shape(const Shape& shape);

// --- The clock of the stamps and of the host's timings

inline constexpr std::int64_t second_ns = 1'000'000'000;
std::int64_t clock_ns();
void advance_clock(std::int64_t ns);

// --- The tree. A file or directory made where its parents are missing gets
// them too. Each change stamps its directory with the clock.

void make_dir(std::string_view path);
// Creates the file, or writes it anew in place (the same file: a handle
// open on it reads the new bytes).
void write_file(std::string_view path, std::string_view bytes);
// An entry that is neither a regular file nor a directory (a FIFO, a device,
// a link that leads nowhere): a system entry that is never opened.
void make_special(std::string_view path);
bool remove(std::string_view path);
// Moves the entry, replacing what the new name held.
bool rename(std::string_view from, std::string_view to);
void set_current_directory(std::string_view path);

// Facts of an existing entry that the test sets instead of the defaults
// (attribute 0x10 for a directory, 0x20 for a file, 0x04 for a special one;
// one fixed stamp; a file's size is its bytes).
void set_attribute(std::string_view path, std::uint8_t attribute);
void set_stamp(std::string_view path, DosStamp stamp);
// A file that is longer than its bytes: the rest reads as zeros.
void set_size(std::string_view path, std::uint64_t size);
// The 8.3 name that the file system keeps for the entry (empty: none).
void set_short_name(std::string_view path, std::string_view short_name);
// A directory that cannot be read (listed), or not entered.
void set_access(std::string_view path, bool readable, bool enterable);

// --- Faults

// The host calls that faults and counts name.
enum class Call : std::uint8_t {
  open_file,
  open_directory,
  next_entry,
  entry_info,
  path_info,
  read_file,
  close_file,
  start_worker,
};
inline constexpr int call_kinds = 8;

// The nth call of the kind from now (1: the next) fails with the error
// (access_denied when none is named). Several may be pending.
struct Fault {
  Call call;
  std::uint32_t nth;
  DosError error;
};
void inject(const Fault& fault);
// Opens of files and directories fail with "too many open files" while
// `most` handles are held (0: no limit), as when the process is at its
// descriptor limit.
void limit_handles(std::uint32_t most);
std::uint32_t handles_held();
// Each read of a file gives at most `most` bytes (0: all it can), as a
// network server or a device may answer before the end of the file.
void limit_reads(std::size_t most);

// The next `times` calls on the entry (its facts, an open) take `ns` each
// on the clock.
void delay_calls(std::string_view path, std::int64_t ns, std::uint32_t times);
// Opens of the file do not return until it is released: a stuck server.
void hold_opens(std::string_view path);
void release_opens(std::string_view path);
// Blocks until `count` opens wait on held files (no sleeping: the opens
// tell when they start to wait); false when they do not within ten seconds,
// which fails the test rather than hanging it.
[[nodiscard]] bool wait_for_held_opens(std::uint32_t count);

// The calls of the kind made since the reset, and the opens of one file.
std::uint32_t calls(Call call);
std::uint32_t opens_of(std::string_view path);

// From the `after`-th allocation from now, `count` allocations of the
// process fail (a failed `new` throws, a nothrow one gives null), the
// fake's own excepted.
void fail_allocations(std::uint64_t after, std::uint64_t count);

// --- The console

struct Console {
  bool terminal;
  bool utf8;  // text is written as UTF-8, terminal or not
  int rows;   // -1: no terminal to ask
  // The write of standard output from which on every write fails (1: the
  // next), with the host error 28 ("no space left"); 0: none fails.
  std::uint32_t failing_write;
  int columns;  // 0: the terminal does not tell
};
void set_console(const Console& console);
// The terminal takes a new size, and says so as a SIGWINCH would.
void resize_terminal(int rows, int columns);
// What was written to standard output and standard error since the reset.
// A name's ASCII letters and the Latin-1 letters of UTF-8 (C3 80-9E, C3 97
// aside) upper-cased: the fake's rule for a host that finds names without
// case, for a test's model to compare with.
std::string folded(std::string_view name);

std::string output();
std::string error_output();
// Keys that the pauses read, in order; past them, the input is at its end.
void type_keys(std::string_view keys);

}  // namespace platform::fake
