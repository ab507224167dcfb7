#pragma once

// Files and directories named by DOS paths: reading files as raw bytes, a
// file's size, and whether a directory may be entered.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

// Wide enough for any host's handle.
using FileHandle = std::intptr_t;
inline constexpr FileHandle no_file = -1;

// Opens a regular file for reading only. Anything that is not a regular file
// (a directory, FIFO, socket, device) counts as a file that cannot be opened,
// and opening never blocks. Returns no_file on failure.
FileHandle open_file(const char* dos_path);

// One read request: the bytes read (0 at the end of the file), or -1.
long read_file(FileHandle file, void* buffer, std::size_t count);

void close_file(FileHandle file);

// The size in bytes of the regular file at the DOS path, or -1 when it cannot
// be opened. The file is opened for reading only and closed again.
std::int64_t file_size(const char* dos_path);

// True when the text, leading blanks skipped and cut at its first blank, names
// a directory the user may enter. Changes no current directory.
bool is_directory(const char* text);

// The directories that a walk of a tree has entered, by the host's identity
// of each (its volume and node), so that one reached twice, through a link or
// around a loop, is entered once. forget_entered_directories starts a new
// walk. enter_directory_once is true, and marks the directory entered, when
// the directory part of the search pattern (the text before its last
// separator) names a directory not entered since; true also when it names
// none, whose search then finds nothing. DOS has no links: there every
// directory is entered.
void forget_entered_directories();
bool enter_directory_once(const char* pattern);

// What is_directory found, as a DOS code: dos_ok for a directory the user may
// enter, dos_access_denied for one the user may not (no search permission),
// dos_path_not_found for anything else. A listing tells why a directory
// gave nothing by it.
std::uint16_t directory_status(const char* text);

// True on a host whose paths start with "/" when the text starts with "/"
// and holds another "/" (a path whether or not it exists), is longer than
// any host path, or names an existing entry by the lookup's rules ("/usr",
// also as "/USR"). False on a host whose paths never start so. The caller
// takes a run of switches ("/C/P") for options first.
bool names_path_from_root(const char* text);

// For a text that holds one of the bytes of `marks`: when the whole text
// names a directory or a file, or else its part before the last separator
// names a directory, writes the text into out with each component of what
// it names that holds such a byte replaced by its DOS name ("Clipper
// Collection" becomes "CLIPPE~1", "My Guide.ng" "MYGUID~1.NG"), and returns
// true. False, with nothing of use in out, when none of them names an entry,
// no component was renamed, or the result does not fit out. On a host whose
// names are all DOS names no component holds such a byte.
bool with_dos_names(const char* text, std::string_view marks, std::span<char> out);

// The host's own name of the entry that the DOS path names, zero-terminated
// in out: on Linux its bytes, on Windows its UTF-16 name as UTF-8 (a lone
// surrogate kept as the three bytes UTF-8 would give its code point); on DOS
// the DOS name. False, with out empty, when the path names no entry or the
// name does not fit out.
bool host_name(const char* dos_path, std::span<char> out);

// The path of that entry as a user of the host writes it, zero-terminated in
// out: each component by its host name, with the host's separator, relative
// to the current directory when the DOS path is (no root, no share, and no
// drive but the current one); on DOS the DOS path itself. False, with out
// empty, as for host_name.
bool host_path(const char* dos_path, std::span<char> out);

}  // namespace platform
