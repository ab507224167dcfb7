#include "search/spec_search.h"

#include <cstring>
#include <string_view>

#include "platform/ascii.h"
#include "search/found_path.h"

namespace search {

FindState find_state{};
platform::ExtendedError last_dos_error{};
std::uint16_t spec_error = 0;

namespace {

// The DOS attribute bits of a request: what the platform search is given.
constexpr std::int16_t dos_attribute_bits = 0x7F;
constexpr std::int16_t last_spec_number = 0x7FFF;

bool is_delimiter(char c, const char* delimiters) {
  return c != '\0' && std::strchr(delimiters, c) != nullptr;
}

const char* skip_delimiters(const char* text, const char* delimiters) {
  while (is_delimiter(*text, delimiters)) ++text;
  return text;
}

std::size_t token_length(const char* text, const char* delimiters) {
  std::size_t length = 0;
  while (text[length] != '\0' && !is_delimiter(text[length], delimiters)) ++length;
  return length;
}

char* copy_located(TokenPosition token, std::span<char> out) {
  if (out.empty()) return out.data();
  if (token.start == nullptr || token.length >= out.size()) {
    out[0] = '\0';
    return out.data();
  }
  std::memcpy(out.data(), token.start, token.length);
  out[token.length] = '\0';
  return out.data();
}

// Token `number` of spec_text into token; false when the text has no such
// token. A token too long for the buffer is taken as the empty text, which
// finds nothing.
bool take_spec_token(std::int16_t number, std::span<char> token) {
  const TokenPosition position = locate_token(find_state.spec_text, spec_delimiters, number);
  if (position.start == nullptr) return false;
  copy_located(position, token);
  return true;
}

// Stops short of wrapping round, where a negative number would name a token
// again (-2 the last one).
void next_spec_number() {
  if (find_state.spec_number < last_spec_number) ++find_state.spec_number;
}

void copy_text(const char* text, std::span<char> out) {
  std::size_t length = 0;
  while (length + 1 < out.size() && text[length] != '\0') {
    out[length] = text[length];
    ++length;
  }
  out[length] = '\0';
}

// The trimmed token in current_spec, letters a to z in upper case.
void hold_current_spec(const char* trimmed) {
  std::size_t length = 0;
  while (length + 1 < current_spec_size && trimmed[length] != '\0') {
    find_state.current_spec[length] = platform::ascii_upper(trimmed[length]);
    ++length;
  }
  find_state.current_spec[length] = '\0';
}

void record_error(std::uint16_t code) {
  // DOS before 3 has no extended error: the failing call's own code is all there is.
  if (platform::get_version().major >= 3) {
    last_dos_error = platform::get_extended_error();
  } else {
    last_dos_error = {code, 0, 0, 0};
  }
}

// The bit an entry must have to pass the filter: a request of one DOS bit
// alone passes only entries with it (a search for directories).
std::uint8_t required_bits(std::int16_t request) {
  const auto dos_bits = static_cast<std::uint8_t>(request & dos_attribute_bits);
  const bool one_bit = dos_bits != 0 && (dos_bits & (dos_bits - 1)) == 0;
  if ((request & accept_all_entries) != 0 || !one_bit) return 0;
  return dos_bits;
}

// Finds on past the entries the filter refuses; the code of the last call.
std::uint16_t skip_refused(std::uint16_t code) {
  while (code == platform::dos_ok && !entry_accepted()) code = platform::find_next();
  return code;
}

// Keeps the first failure of the spec text's tokens.
void note_failure(std::uint16_t code) {
  if (spec_error == platform::dos_ok) spec_error = code;
}

void end_token(std::uint16_t code) {
  if (code != platform::dos_no_more_files) record_error(code);
  find_state.current_spec[0] = '\0';
  find_state.entry.name[0] = '\0';
}

std::string_view entry_name() {
  const char* name = find_state.entry.name;
  return {name, strnlen(name, sizeof find_state.entry.name)};
}

// The name of the current entry, or the empty text, into out; the transfer
// area goes back to the caller.
char* finish_find(std::uint16_t code, std::span<char> out) {
  if (code != platform::dos_ok) end_token(code);
  const std::string_view name = entry_name();
  copy_located({name.data(), name.size()}, out);
  return_transfer_area();
  return out.data();
}

// Tells the platform the token searched after the running one: the spec
// text's next one, or after its last the following spec text's first.
void announce_next_token() {
  if (find_state.spec_number >= last_spec_number) return;
  TokenPosition next =
      locate_token(find_state.spec_text, spec_delimiters, find_state.spec_number + 1);
  if (next.start == nullptr) next = locate_token(find_state.following_spec, spec_delimiters, 1);
  char token[token_size];
  if (copy_located(next, token)[0] == '\0') return;
  const int request = find_state.given_attribute < 0 ? 0 : find_state.given_attribute;
  platform::expect_search(token, static_cast<std::uint8_t>(request & dos_attribute_bits));
}

}  // namespace

TokenPosition locate_token(const char* text, const char* delimiters, int number) noexcept {
  if (number <= 0 && number != -2) return {nullptr, 0};
  TokenPosition found{nullptr, 0};
  int count = 0;
  for (const char* p = skip_delimiters(text, delimiters); *p != '\0';
       p = skip_delimiters(p, delimiters)) {
    found = {p, token_length(p, delimiters)};
    if (++count == number) return found;
    p += found.length;
  }
  return number == -2 ? found : TokenPosition{nullptr, 0};
}

char* copy_token(const char* text, const char* delimiters, int number,
                 std::span<char> out) noexcept {
  return copy_located(locate_token(text, delimiters, number), out);
}

char* spec_find_first(const char* spec, std::int16_t attribute, std::span<char> out) {
  find_state.spec_number = 1;
  find_state.given_attribute = attribute;
  spec_error = platform::dos_ok;
  copy_text(spec, find_state.spec_text);
  copy_located({nullptr, 0}, out);
  char token[token_size];
  while (take_spec_token(find_state.spec_number, token)) {
    find_first_entry(token, attribute, out);
    announce_next_token();
    if (find_state.entry.name[0] != '\0') break;
    next_spec_number();
  }
  return out.data();
}

char* spec_find_next(std::span<char> out) {
  copy_located({nullptr, 0}, out);
  find_next_entry(out);
  char token[token_size];
  while (find_state.entry.name[0] == '\0') {
    next_spec_number();
    if (!take_spec_token(find_state.spec_number, token)) break;
    find_first_entry(token, find_state.given_attribute, out);
    announce_next_token();
  }
  return out.data();
}

void set_following_spec(const char* spec) {
  copy_text(spec != nullptr ? spec : "", find_state.following_spec);
}

char* find_first_entry(const char* token, std::int16_t attribute, std::span<char> out) {
  // A negative request counts as 0 whatever its bits, as the DOS routine took it.
  if (attribute < 0) attribute = 0;
  last_dos_error = {};
  borrow_transfer_area();
  find_state.filter_attribute = attribute;
  find_state.current_spec[0] = '\0';
  find_state.entry.name[0] = '\0';
  const char* trimmed = skip_blanks(token);
  if (*trimmed == '\0') return finish_find(platform::dos_no_more_files, out);
  hold_current_spec(trimmed);
  const auto dos_attribute = static_cast<std::uint8_t>(attribute & dos_attribute_bits);
  // The token as given, untrimmed, as DOS was given it: a token led by a tab finds nothing.
  const std::uint16_t code =
      skip_refused(platform::find_first(token, dos_attribute, required_bits(attribute)));
  // File not found for a name without wildcards: it names nothing. No more
  // files is a pattern's normal end, and a name's whose entry is not a
  // plain file (a directory, a FIFO).
  if (code != platform::dos_ok && code != platform::dos_no_more_files) note_failure(code);
  return finish_find(code, out);
}

char* find_next_entry(std::span<char> out) {
  last_dos_error = {};
  borrow_transfer_area();
  const std::uint16_t code = skip_refused(platform::find_next());
  if (code != platform::dos_ok && code != platform::dos_no_more_files) note_failure(code);
  return finish_find(code, out);
}

bool entry_accepted() {
  const int request = find_state.filter_attribute;
  const auto dos_bits = static_cast<std::uint8_t>(request & dos_attribute_bits);
  const bool passed = (request & accept_all_entries) != 0 ||
                      platform::passes_filter(find_state.entry.attribute, dos_bits);
  if (passed && (request & skip_dot_entries) != 0 && platform::counts_as_dot_entry(entry_name()))
    return false;
  return passed;
}

void borrow_transfer_area() {
  find_state.saved_transfer_area = platform::get_transfer_area();
  platform::set_transfer_area(&find_state.entry);
}

void return_transfer_area() {
  platform::set_transfer_area(find_state.saved_transfer_area);
}

}  // namespace search
