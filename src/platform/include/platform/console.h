#pragma once

// The console: buffered standard output and the one-key read of a pause.

#include <cstdint>
#include <string_view>

namespace platform {

// Appends text to standard output's buffer. On a terminal every byte is
// shown as its code page 437 glyph (UTF-8 locale) or, in another locale,
// control bytes as '?'; into a file or pipe bytes go out unchanged.
void write_output(std::string_view text);

// Appends the host's line end ("\n", or CR LF where the host's text ends
// lines so), never shown as glyphs.
void write_line_end();

void flush_output();

// Flushes output, then reads exactly one byte from standard input. When it is
// a terminal the byte is read raw (no echo, signal keys off) and the output is
// flushed once the terminal reads so; its settings are given back after, and
// before any signal ends or stops the process meanwhile. Returns the byte, or
// -1 when standard input is at its end or fails, and at once, reading
// nothing, once writing standard output has failed.
int read_key();

// The display's last text row, counted from 0: the terminal's rows less one,
// 24 when there is no terminal or it reports fewer than 2 rows. Worked out on
// the first call and kept.
std::int16_t screen_last_row();

// Flushes output at the end of the run. Returns 0, or 1 when writing standard
// output failed, after one line on standard error naming the failure.
int finish_output();

}  // namespace platform
