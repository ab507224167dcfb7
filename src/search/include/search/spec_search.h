#pragma once

// The spec-list search: finds, one at a time, the entries that match a list
// of wildcard specs separated by blanks, semicolons or commas.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/dos_services.h"
#include "platform/limits.h"

namespace search {

// The platform's sizes: a spec text holds the stored form of one argument, a
// token the longest the platform searches, current_spec the longest path.
inline constexpr std::size_t spec_text_size = platform::spec_text_size;
inline constexpr std::size_t token_size = platform::spec_token_size;
inline constexpr std::size_t current_spec_size = platform::path_max;

inline constexpr char spec_delimiters[] = " ;,";

// Attribute request bits beyond the DOS attribute bits.
inline constexpr std::int16_t accept_all_entries = 0x80;
inline constexpr std::int16_t skip_dot_entries = 0x100;

struct FindState {
  char current_spec[current_spec_size];  // token being searched: trimmed, upper case
  platform::FindRecord entry;            // the entry found last
  platform::FindRecord* saved_transfer_area;
  std::int16_t filter_attribute;
  char spec_text[spec_text_size];
  std::int16_t given_attribute;
  std::int16_t spec_number;             // current token, counted from 1
  char following_spec[spec_text_size];  // searched after spec_text; empty: unknown
};

static_assert(sizeof(platform::FindRecord::name) == platform::dos_name_size);

// The one running search.
extern FindState find_state;

// The last failure other than no more files, 0 when none since the last call.
extern platform::ExtendedError last_dos_error;

// Why the running spec text gave less than it asked for: the DOS code of the
// first token that failed, 0 when none did (set again by spec_find_first).
// A token fails when its search ends with an error other than no more files
// (a directory part that is missing, no directory, or cannot be searched or
// read, also partway; dos_file_not_found for a name without wildcards that
// no entry has). A pattern that matches nothing in its directory does not
// fail, nor does a name whose entry is not a plain file (no more files).
extern std::uint16_t spec_error;

struct TokenPosition {
  const char* start;  // nullptr when there is no such token
  std::size_t length;
};

// Token `number` (from 1; -2 the last one) of the text.
TokenPosition locate_token(const char* text, const char* delimiters, int number) noexcept;

// Copies token `number` and a zero byte into out; the empty text when there is
// no such token or it does not fit.
char* copy_token(const char* text, const char* delimiters, int number,
                 std::span<char> out) noexcept;

// Each writes the name found, or the empty text, into out, which holds
// platform::dos_name_size bytes for any name; a name that does not fit out is
// the empty text there, while find_state still holds the entry.
char* spec_find_first(const char* spec, std::int16_t attribute, std::span<char> out);
char* spec_find_next(std::span<char> out);

// The spec text the caller searches after the one it searches next, with the
// same attribute (the next directory of a walk); null or empty when it does
// not know. Each token's search tells the platform which one comes after it
// (platform::expect_search), so that the read-ahead has it in hand when it
// begins; nothing else changes.
void set_following_spec(const char* spec);

char* find_first_entry(const char* token, std::int16_t attribute, std::span<char> out);
char* find_next_entry(std::span<char> out);
bool entry_accepted();

void borrow_transfer_area();
void return_transfer_area();

}  // namespace search
