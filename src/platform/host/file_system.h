#pragma once

// The host's drives, directories and files, as the DOS core takes them.
// Paths are the host's own, zero-terminated; failures are DosErrors.
// These operations keep no process-wide state and may be called from
// several threads at once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "host_constants.h"  // the host's own, from its folder
#include "platform/dos_time.h"
#include "platform/files.h"
#include "platform/host/dos_error.h"
#include "platform/limits.h"

namespace platform {

// A host path, zero-terminated; relative paths start from the process's
// working directory ("." is the working directory itself).
struct HostPath {
  char text[path_max];
  std::size_t length;
};

// What is known of a directory entry, in DOS terms: attribute bits as the
// host maps its own, the modification time packed in local time, the size
// (0 for anything but a regular file), and whether it is a regular file, the
// one kind that is ever opened.
struct EntryInfo {
  std::uint8_t attribute;
  DosStamp stamp;
  std::uint64_t size;
  bool regular;
};

}  // namespace platform

namespace platform::host {

// --- Drives

// The drive that a path without a drive letter is on, upper case; 0 when the
// current directory is on no drive (a share).
char current_drive();
bool drive_exists(char drive);
// Where a path on the drive starts: its root when `rooted`, else its
// current directory. path_not_found when the drive does not exist.
DosError path_start(char drive, bool rooted, HostPath& out);
// The length of the share that the DOS path starts with, on a host that
// names shares in paths ("\\server\share" on Windows); 0 when it starts with
// none. The share's text is the host path of its root.
std::size_t share_length(std::string_view dos_path);

// --- Directories

// Identifies a directory's contents: equal stamps mean the directory was not
// changed, except within the clock's resolution of its last change.
struct ChangeStamp {
  std::uint64_t volume;
  std::uint64_t node;
  std::int64_t modified_ns;  // on the clock of now_ns
  std::int64_t changed_ns;
};

// A directory open for reading; what it holds belongs to the host.
struct Directory {
  void* state;
};

struct DirectoryFacts {
  ChangeStamp stamp;
  bool is_root;  // a root has no "." and ".." entries
};

// The longest short name a file system keeps: eight characters, a dot, three.
inline constexpr std::size_t short_name_max = 12;

// One entry of an enumeration. When the enumeration gives its facts,
// `has_info` is set; else they are fetched on demand with entry_info. A file
// system that keeps 8.3 names of its own gives the entry's as `short_name`
// (empty when it keeps none). `type` is what the enumeration tells of the
// entry's kind, so that a search for directories passes the others and a
// path goes through a directory without asking for their facts. The names
// stay valid until the next call.
enum class EntryType : std::uint8_t {
  unknown,    // it cannot tell, or a link: it may lead to a directory
  directory,  // a directory itself, not a link to one
  other,      // no directory and no link (a regular file, a FIFO, a device)
};
struct HostEntry {
  std::string_view name;
  std::string_view short_name;
  bool has_info;
  EntryType type;
  EntryInfo info;
};

DosError open_directory(const char* path, Directory& out, DirectoryFacts& facts);
// The next entry, "." and ".." left out; no_more_files at the end.
DosError next_entry(Directory& directory, HostEntry& out);
// What the entry of the open directory is now, links followed; a link that
// leads nowhere is a system entry; the error when it has gone or cannot be
// examined.
DosError entry_info(const Directory& directory, const char* name, EntryInfo& out);
void close_directory(Directory& directory);

// The stamp of the directory at the path; none when it is no directory now.
std::optional<ChangeStamp> directory_stamp(const char* path);
// What the entry at the path is, as entry_info.
DosError path_info(const char* path, EntryInfo& out);
// The host's own lookup of a name that the index's rules did not find, at
// its full path: where the file system finds names by a rule of its own that
// reaches past the index's (Windows: without case, past ASCII), the entry it
// finds, as path_info; file_not_found where names are found by their bytes
// alone.
DosError path_info_by_host_rule(const char* path, EntryInfo& out);
// True when the user may enter the directory at the path.
bool may_enter(const char* path);
// The time now, on the clock of the change stamps.
std::int64_t now_ns();

// --- Files

// Opens the file at the path for reading, without blocking; anything that
// is not a regular disk file once open counts as one that cannot be opened
// (access_denied). Gives the size of the open file with it.
DosError open_file(const char* path, FileHandle& out, std::uint64_t& size);
// One read request of up to `count` bytes: `got` is what was read, 0 at the
// end of the file.
DosError read_file(FileHandle file, void* buffer, std::size_t count, std::size_t& got);
// The handle is closed whatever the answer, which tells whether closing
// reported a failure.
DosError close_file(FileHandle file);

}  // namespace platform::host
