#pragma once

// Standard error: the notes that are about the run, not part of the listing,
// and what the command line asked for that could not be listed.

#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

// Writes the pieces, one after another, and the host's line end to standard
// error, unbuffered and unpaged. Best effort: a failure leaves nothing to
// tell.
void write_error_line(std::span<const std::string_view> pieces);

// The host's words for the failure that a DOS error code stands for, as a
// diagnostic puts them after a colon, in lower case: "no such file or
// directory", "permission denied" on POSIX, the system's own message on
// Windows, DOS's "path not found". Zero-terminated, cut to fit out.
void describe_dos_error(std::uint16_t code, std::span<char> out);

// Something the command line asked for could not be listed, or was left
// out: one line on standard error, "tomescan: NAME: REASON" with REASON the
// host's words for the DOS error code, written after what standard output
// holds so far (so that the two stay in order when they go to one place).
// The run goes on, and ends with status 1 (run_failed).
void report_unlisted(std::string_view name, std::uint16_t dos_code);

// The same with a line of the caller's own making ("Spec too long: NAME").
void report_unlisted(std::span<const std::string_view> pieces);

// True once anything was reported unlisted: the run's exit status is 1.
bool run_failed();

}  // namespace platform
