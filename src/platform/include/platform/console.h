#pragma once

// The console: buffered standard output and the one-key read of a pause.

#include <cstdint>
#include <string_view>

namespace platform {

// Appends text to standard output's buffer. Where text is UTF-8 (the
// locale's character set; on Windows, the console) every byte is written as
// its code page 437 glyph, to a terminal, a file or a pipe alike. Otherwise a
// terminal gets control bytes as '?', and a file or a pipe every byte
// unchanged.
void write_output(std::string_view text);

// Appends a host's name of an entry, as host_name gives it, in the output's
// encoding. Where text is UTF-8, its characters are written as they are and
// each control character, and each byte that starts no UTF-8 character, as
// '?'; elsewhere the name goes out in the host's encoding of names for its
// output (on Windows the console's code page, '?' for what the page lacks)
// with its control bytes as '?'. Returns the columns it takes: the
// characters written where text is UTF-8, else the bytes. On DOS the name is
// a DOS name, written as any text.
std::size_t write_host_name(std::string_view name);

// The columns that write_host_name gives for the name: its characters where
// text is UTF-8, else its bytes.
std::size_t host_name_columns(std::string_view name);

// True when UTF-8 text may go out as it is: everywhere but on a terminal
// whose text is not UTF-8, which would show it as other characters, and
// might take some of its bytes for controls.
bool output_takes_utf8();

// Appends UTF-8 text unchanged, wherever the output goes; the caller keeps
// control characters out of it (the catalogue, whose JSON escapes them).
void write_utf8(std::string_view text);

// Appends the host's line end ("\n", or CR LF where the host's text ends
// lines so), never shown as glyphs.
void write_line_end();

void flush_output();

// True once writing standard output has failed: nothing more reaches it,
// and the run has nothing left to do but say so.
bool output_failed();

// True when standard output is the console (a terminal), where a pause has
// someone to wait for; decided on first use and kept.
bool output_is_console();

// Flushes output, then reads one keystroke from standard input. From a
// terminal the key is read without echo or line editing, the signal keys
// keeping their meaning, and the output is flushed once the terminal reads
// so; a key that comes as several bytes (an escape sequence, a UTF-8
// character) is read whole. The settings are given back after, and before
// any signal ends or stops the process meanwhile. Other input gives one byte.
// Returns the key's first byte, or -1 when standard input is at its end or
// fails, and at once, reading nothing, once writing standard output has
// failed.
int read_key();

// The display's last text row, counted from 0: the terminal's rows less one,
// 24 when there is no terminal or it reports fewer than 2 rows. Worked out on
// the first call and kept, and again once the terminal's size has changed.
std::int16_t screen_last_row();

// The display's width in characters, 0 when it is not known; kept as the
// last row is.
std::int16_t screen_columns();

// Flushes output at the end of the run. Returns 0, or 1 when writing standard
// output failed, after one line on standard error naming the failure.
int finish_output();

}  // namespace platform
