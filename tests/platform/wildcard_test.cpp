#include "platform/core/wildcard.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <type_traits>

namespace {

// The find record keeps the compiled pattern as raw bytes.
static_assert(sizeof(platform::CompiledPattern) == 11);
static_assert(std::is_trivially_copyable_v<platform::CompiledPattern>);
static_assert(std::is_standard_layout_v<platform::CompiledPattern>);

struct MatchCase {
  std::string_view pattern;
  std::string_view name;
  bool matches;
};

constexpr MatchCase match_cases[] = {
    {"*.NG", "HELP.NG", true},
    {"*.NG", "HELP.NGX", false},
    {"*.NG", "HELP.EH", false},
    {"*.NG", "HELP", false},
    // What follows a '*' within its part is ignored.
    {"H*P.NG", "HELLO.NG", true},
    {"H*P.NG", "ABC.NG", false},
    {"A*B*.NG", "AXXXX.NG", true},
    {"*.N*G", "HELP.NXY", true},
    // '?' matches a character or the padding, never "nothing" in the middle.
    {"??.NG", "A.NG", true},
    {"??.NG", "AB.NG", true},
    {"??.NG", "ABC.NG", false},
    {"HELP?.NG", "HELP.NG", true},
    {"HELP.N?", "HELP.N", true},
    {"HELP.??", "HELP", true},
    {"H?LP.NG", "HLP.NG", false},
    {"????????.???", "ABCDEFGH.NGX", true},
    // Parts are cut to 8 and 3 before matching.
    {"ABCDEFGHIJ.NG", "ABCDEFGH.NG", true},
    {"ABCDEFGHIJ.NG", "ABCDEFG.NG", false},
    {"*.NGXYZ", "HELP.NGX", true},
    {"*.NGXYZ", "HELP.NG", false},
    {"ABCDEFGHI*.NG", "ABCDEFGH.NG", true},
    // Case does not count, on either side.
    {"*.ng", "HELP.NG", true},
    {"help.ng", "HELP.NG", true},
    {"HELP.NG", "help.ng", true},
    {"hElP.Ng", "HeLp.nG", true},
    // "*.*" takes every name, "*" and "*." only names without an extension.
    {"*.*", "HELP.NG", true},
    {"*.*", "README", true},
    {"*.*", ".", true},
    {"*.*", "..", true},
    {"*", "README", true},
    {"*", "HELP.NG", false},
    {"*.", "README", true},
    {"*.", "HELP.NG", false},
    // "." and ".." name only those entries.
    {".", ".", true},
    {".", "..", false},
    {".", "HELP", false},
    {"..", "..", true},
    {"..", ".", false},
    {"..", "HELP.NG", false},
    {"...", "..", false},
    // No DOS name has an empty base or a dot in it.
    {".NG", "HELP.NG", false},
    {".NG", "NG", false},
    {"A.B.C", "A.C", false},
    {"A.B.C", "AB.C", false},
    {"", "HELP", false},
    {"", "HELP.NG", false},
    // An entry left without a DOS name is never found.
    {"*.*", "", false},
    {"", "", false},
    // Bytes above 0x7F match themselves only: no case change for them.
    {"\x8E*.NG",
     "\x8E"
     "BC.NG",
     true},
    {"\x84*.NG",
     "\x8E"
     "BC.NG",
     false},
    {"\xE1.NG", "\xC1.NG", false},
    {"\xC1.NG", "\xE1.NG", false},
};

TEST(Wildcard, MatchesLikeDos) {
  for (const MatchCase& c : match_cases) {
    SCOPED_TRACE(std::string(c.pattern) + " against " + std::string(c.name));
    platform::CompiledPattern compiled;
    ASSERT_TRUE(platform::compile_pattern(c.pattern, compiled));
    EXPECT_EQ(platform::matches_pattern(compiled, c.name), c.matches);
    // A name laid out once for many searches matches as the name itself does.
    if (!c.name.empty()) {
      platform::CompiledPattern name;
      platform::lay_out_name(c.name, name);
      EXPECT_EQ(platform::matches_laid_out(compiled, name), c.matches);
    }
  }
}

TEST(Wildcard, ControlBytesMakeAPatternInvalid) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const char c = static_cast<char>(byte);
    const std::string patterns[] = {std::string(1, c), std::string("*.N") + c + "G",
                                    std::string("A") + c + ".NG"};
    for (const std::string& pattern : patterns) {
      platform::CompiledPattern compiled;
      EXPECT_EQ(platform::compile_pattern(pattern, compiled), byte >= 0x20);
    }
  }
}

TEST(Wildcard, HasWildcards) {
  struct WildCase {
    std::string_view text;
    bool wild;
  };
  constexpr WildCase wild_cases[] = {
      {"*.NG", true}, {"HELP.N?", true}, {"HELP.NG", false}, {"", false}, {"A\\B", false},
  };
  for (const WildCase& c : wild_cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(platform::has_wildcards(c.text), c.wild);
  }
}

}  // namespace
