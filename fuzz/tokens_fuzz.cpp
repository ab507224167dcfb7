// Arbitrary texts and delimiter sets through locate_token and copy_token,
// with every token number from -3 to two past the count, against a plain
// tokenizer. The first byte chooses the delimiters: 0 in its low two bits
// the spec delimiters " ;,", otherwise that many of the following bytes.
// The rest, up to a zero byte, is the text.

#include <cstring>

#include "fuzz/fuzz_support.h"
#include "search/spec_search.h"

namespace {

struct Token {
  std::size_t start;
  std::size_t length;
};

std::vector<Token> reference_tokens(std::string_view text, std::string_view delimiters) {
  std::vector<Token> tokens;
  std::size_t at = 0;
  while (at < text.size()) {
    if (delimiters.find(text[at]) != std::string_view::npos) {
      ++at;
      continue;
    }
    const std::size_t start = at;
    while (at < text.size() && delimiters.find(text[at]) == std::string_view::npos) ++at;
    tokens.push_back({start, at - start});
  }
  return tokens;
}

void check_number(const char* text, const char* delimiters, const std::vector<Token>& tokens,
                  int number) {
  const auto count = static_cast<int>(tokens.size());
  const Token* want = nullptr;
  if (number >= 1 && number <= count) want = &tokens[static_cast<std::size_t>(number - 1)];
  if (number == -2 && count > 0) want = &tokens.back();

  const search::TokenPosition found = search::locate_token(text, delimiters, number);
  if (want == nullptr) {
    fuzz::require(found.start == nullptr, "no token for 0, negatives but -2, or past the count");
    fuzz::ExactBuffer out(1);
    fuzz::require(*search::copy_token(text, delimiters, number, out.span()) == '\0',
                  "copy_token of a missing token is the empty text");
    return;
  }
  fuzz::require(found.start == text + want->start, "the token starts where the reference's does");
  fuzz::require(found.length == want->length, "the token is as long as the reference's");

  // Room for exactly the token and its zero byte: copied whole.
  fuzz::ExactBuffer exact(want->length + 1);
  const char* copied = search::copy_token(text, delimiters, number, exact.span());
  fuzz::require(copied == exact.data(), "copy_token returns its buffer");
  fuzz::require(std::strlen(copied) == want->length &&
                    std::memcmp(copied, text + want->start, want->length) == 0,
                "copy_token copies the token's bytes and a zero byte");
  // One byte less: refused, the empty text.
  fuzz::ExactBuffer short_of_one(want->length);
  search::copy_token(text, delimiters, number, short_of_one.span());
  fuzz::require(short_of_one.data()[0] == '\0', "a token that does not fit gives the empty text");
  // A larger buffer keeps its bytes past the zero byte.
  fuzz::ExactBuffer roomy(want->length + 8, '#');
  search::copy_token(text, delimiters, number, roomy.span());
  fuzz::require(std::string_view(roomy.data() + want->length + 1, 7) == "#######",
                "copy_token writes nothing past the zero byte");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input = fuzz::as_text(data, size);
  const auto choice = static_cast<std::size_t>(data[0] & 3U);
  std::string delimiters = search::spec_delimiters;
  std::string_view rest = input.substr(1);
  if (choice != 0) {
    delimiters = std::string(rest.substr(0, choice));
    rest = rest.substr(std::min(choice, rest.size()));
    delimiters = delimiters.substr(0, delimiters.find('\0'));
  }
  rest = rest.substr(0, rest.find('\0'));

  fuzz::ExactBuffer text = fuzz::exact_text(rest);
  fuzz::ExactBuffer delimiter_text = fuzz::exact_text(delimiters);
  const std::vector<Token> tokens = reference_tokens(rest, delimiters);
  const auto count = static_cast<int>(tokens.size());
  // Every number for a modest count; the ends and a spread in between beyond.
  const int step = count <= 64 ? 1 : count / 32;
  for (int number = -3; number <= count + 2;
       number += (number < 4 || number > count - 3) ? 1 : step) {
    check_number(text.data(), delimiter_text.data(), tokens, number);
  }
  for (const int far : {INT32_MIN, -1000, 1000, INT32_MAX}) {
    check_number(text.data(), delimiter_text.data(), tokens, far);
  }
  return 0;
}
