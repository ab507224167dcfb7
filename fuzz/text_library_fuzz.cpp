// The library's text operations that the totals line and the credit lines
// go through: long_to_text, insert_thousands and trim_left. The input's
// first eight bytes are a number; the rest, up to a zero byte, a text.
//
// A number's text is its decimal form in a buffer of exactly its size and
// the empty text in one byte less; commas go between groups of three digits
// of the integer part when they fit the buffer, and the text stays unchanged
// when they do not; trim_left removes the leading blanks and nothing else.

#include <cstring>

#include "fuzz/fuzz_support.h"
#include "platform/text_library.h"

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The commas inserted after the leading blanks and an optional sign.
std::string reference_commas(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string(text);
  if (text[first] == '-' || text[first] == '+') ++first;
  std::size_t end = first;
  while (end < text.size() && is_digit(text[end])) ++end;
  std::string out(text.substr(0, first));
  for (std::size_t at = first; at < end; ++at) {
    if (at > first && (end - at) % 3 == 0) out += ',';
    out += text[at];
  }
  return out + std::string(text.substr(end));
}

void check_thousands(std::string_view text) {
  const std::string want = reference_commas(text);
  fuzz::ExactBuffer exact(want.size() + 1);
  std::memcpy(exact.data(), text.data(), text.size());
  exact.data()[text.size()] = '\0';
  fuzz::require(platform::insert_thousands(exact.span()) == exact.data(),
                "insert_thousands returns its buffer");
  fuzz::require(exact.text() == want, "commas between groups of three digits");
  if (want.size() > text.size()) {
    fuzz::ExactBuffer tight(want.size());
    std::memcpy(tight.data(), text.data(), text.size());
    tight.data()[text.size()] = '\0';
    platform::insert_thousands(tight.span());
    fuzz::require(tight.text() == text, "a text whose commas do not fit stays unchanged");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::int64_t value = 0;
  std::memcpy(&value, data, std::min(size, sizeof value));
  const std::string decimal = std::to_string(value);

  fuzz::ExactBuffer exact(decimal.size() + 1);
  fuzz::require(platform::long_to_text(value, exact.span()) == exact.data(),
                "long_to_text returns its buffer");
  fuzz::require(exact.text() == decimal, "long_to_text writes the decimal text");
  fuzz::ExactBuffer short_of_one(decimal.size());
  platform::long_to_text(value, short_of_one.span());
  fuzz::require(short_of_one.data()[0] == '\0', "a number that does not fit is the empty text");
  check_thousands(decimal);

  const std::string_view rest =
      size > sizeof value ? fuzz::as_text(data + sizeof value, size - sizeof value) : "";
  const std::string_view text = rest.substr(0, rest.find('\0'));
  check_thousands(text);

  fuzz::ExactBuffer trimmed = fuzz::exact_text(text);
  fuzz::require(platform::trim_left(trimmed.span()) == trimmed.data(),
                "trim_left returns its text");
  const std::size_t blanks = std::min(text.find_first_not_of(' '), text.size());
  fuzz::require(trimmed.text() == text.substr(blanks), "trim_left removes the leading blanks only");
  return 0;
}
