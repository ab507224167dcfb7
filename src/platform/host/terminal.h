#pragma once

// The host's side of the process and its console: the arguments, standard
// output and error, the terminal's rows and the key read. These belong to the
// one thread that writes the output.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "host_constants.h"  // the host's own, from its folder
#include "platform/host/dos_error.h"

namespace platform::host {

// --- The process

// The program's arguments as UTF-8 texts, argv[0] first: main's own, or the
// host's wider form of them read again. They stay valid until the process
// ends.
std::span<const char* const> program_arguments(int argc, char** argv);

// --- The console

// Readies standard output for the first write.
void prepare_output();
bool output_is_terminal();
// True when text is written to standard output as UTF-8, wherever it goes:
// on a POSIX host when the locale's character set is UTF-8, on Windows when
// the output is the console (which takes wide characters).
bool text_is_utf8();
// Writes all the bytes to standard output: 0, or the host's error number of
// the failure. A closed pipe downstream ends the process quietly.
int write_output(const char* data, std::size_t size);
// Writes a name as the host gives names (host_name) into out in the encoding
// of standard output where that is not UTF-8: on a POSIX host its bytes, on
// Windows the console's code page, '?' for a character the page lacks.
// Returns the bytes written; the name is cut where out is full.
std::size_t name_for_output(std::string_view name, std::span<char> out);
// Best effort: nothing is left to tell if standard error fails.
void write_error(std::string_view text);
// The host's text for one of its error numbers.
void describe_error(int error, std::span<char> out);
// The host's text for the failure of its own that the DOS error stands for.
void describe_dos_error(DosError error, std::span<char> out);
// The size of the process's terminal in character cells; none when it has
// none. Columns are 0 when the terminal does not tell them.
struct TerminalSize {
  int rows;
  int columns;
};
std::optional<TerminalSize> terminal_size();
// True once since the last call when the terminal's size may have changed
// (on POSIX, a SIGWINCH came): it is to be asked for again.
bool terminal_resized();
// Reads one keystroke from standard input: from a terminal without echo or
// line editing, the signal keys keeping their meaning, all the bytes of the
// key taken; its settings given back after, and before any signal ends or
// stops the process during the wait; continued, the wait goes on. Other
// input gives one byte; input left non-blocking is waited for. `ready` is
// called once keys are read that way; when it returns false, no key is read.
// Gives the key's first byte; none at the end of input, on failure, or when
// not ready.
std::optional<unsigned char> read_key(bool (*ready)());

}  // namespace platform::host
