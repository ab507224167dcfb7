/*
 * Checks how long host names become DOS 8.3 names: which bytes and whole names are valid, how one
 * alias is built from a host name and a number N, and how a whole directory gets names that do not
 * clash. Tables with fixed answers pin the single steps. Random directories then go both through
 * the real assignment and through a plain, slow model of the same rule, and the two must agree.
 * Directory input goes in ascending byte order, since that order decides which name gets which
 * number.
 */
#include "platform/core/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using platform::DosName;

// Assigns the names of one directory; `names` must be in ascending byte order.
std::vector<std::string> assign(const std::vector<std::string>& names) {
  // A non-fatal check, because gtest's ASSERT macros work only in functions that return void; an
  // unsorted list is reported and the run goes on.
  EXPECT_TRUE(std::ranges::is_sorted(names));
  // The views point into the strings of `names`, so that vector must stay unchanged until the
  // assignment is done.
  const std::vector<std::string_view> views(names.begin(), names.end());
  std::vector<DosName> out(names.size());
  platform::assign_dos_names(views, out);
  std::vector<std::string> texts;
  for (const DosName& name : out) {
    // An entry that got no name has an empty text and stays in the result as "", so index i always
    // belongs to names[i].
    texts.emplace_back(name.text);
  }
  return texts;
}

// Changes a to z only, whatever the locale; bytes above 0x7F pass through as they are.
std::string ascii_upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return text;
}

// The rule as written: valid names claim their upper-cased form in order,
// then every other name takes the first free alias, trying N = 1, 2, 3, ...
std::vector<std::string> reference_names(const std::vector<std::string>& names) {
  std::set<std::string> claimed;
  std::vector<std::string> result(names.size());
  std::vector<std::size_t> pending;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string upper = ascii_upper(names[i]);
    // The validity test comes first, so an invalid name never claims anything. A valid name whose
    // upper-cased form is taken also waits for an alias: after HELP.NG, the name help.ng fails to
    // insert and ends up as HELP~1.NG.
    if (platform::is_dos_valid_name(names[i]) && claimed.insert(upper).second) {
      result[i] = upper;
    } else {
      pending.push_back(i);
    }
  }
  for (const std::size_t i : pending) {
    DosName alias;
    // Ends at the first free alias, or when make_alias refuses the number; in that case the result
    // stays empty. Each name starts again from 1, which is slow but leaves no shortcut that could
    // hide a mistake.
    for (unsigned n = 1; platform::make_alias(names[i], n, alias); ++n) {
      if (claimed.insert(alias.text).second) {
        result[i] = alias.text;
        break;
      }
    }
  }
  return result;
}

// Distinct host names, sorted, drawn from pieces that collide a lot: the
// same cleaned base from differently written names, valid names that look
// like aliases, empty bases, bytes above 0x7F.
std::vector<std::string> random_names(unsigned seed, std::size_t count) {
  constexpr std::string_view bases[] = {
      "Guide Number ",     "guide.number.", "GUIDEN", "guiden~", "Gu ide", "a", ".", "", " ",
      "\xC3\xA9t\xC3\xA9", "CLIPPE~"};
  constexpr std::string_view extensions[] = {".ng", ".NG", "", ".n g", ".Ngxx", "."};
  // The standard fixes the output of mt19937 for a given seed, and plain remainders are used
  // instead of a library distribution, whose results may differ between implementations. A failing
  // seed therefore gives the same names everywhere.
  std::mt19937 random(seed);
  std::set<std::string> unique;
  // Repeated draws are dropped by the set, so the loop runs until enough distinct names exist. The
  // pieces give at most 11 * 61 * 6 = 4026 combinations; `count` must stay well below that or the
  // loop never ends.
  while (unique.size() < count) {
    std::string name(bases[random() % std::size(bases)]);
    if (random() % 4 != 0) {
      name += std::to_string(random() % 60);
    }
    name += extensions[random() % std::size(extensions)];
    // The pieces can join to "", "." or "..", for example "." with the extension ".". None of
    // these can be the name of an ordinary directory entry.
    if (!name.empty() && name != "." && name != "..") {
      unique.insert(name);
    }
  }
  // std::string compares its characters as unsigned bytes, so the set's order is the ascending
  // byte order that assign() asks for, with bytes above 0x7F last.
  return {unique.begin(), unique.end()};
}

TEST(DosNameChar, EveryByte) {
  // The dot is not in the set: it separates base and extension and is no name character itself.
  constexpr std::string_view allowed =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$%&'()-@^_`{}~";
  // The counter is wider than a byte; an unsigned char would wrap from 255 to 0 and never reach
  // the end.
  for (unsigned byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const char c = static_cast<char>(byte);
    const bool expected = byte != 0 && allowed.find(c) != std::string_view::npos;
    EXPECT_EQ(platform::is_dos_name_char(static_cast<unsigned char>(byte)), expected);
    // Validity of a whole name rests on the same set.
    EXPECT_EQ(platform::is_dos_valid_name(std::string("A") + c + ".NG"), expected);
    // The dot fits the same expectation here, as "HELP.N." has a second dot and is invalid. Byte 0
    // is appended as a real seventh character, so it is judged and does not end the name.
    EXPECT_EQ(platform::is_dos_valid_name(std::string("HELP.N") + c), expected);
  }
}

TEST(DosValidName, Table) {
  struct ValidCase {
    std::string_view name;
    bool valid;
  };
  // The limits are tried from both sides: ABCDEFGH.ABC fills 8 and 3 characters and passes, a
  // ninth or a fourth one fails. A dot needs characters before and after it; "." and ".." are the
  // exceptions.
  constexpr ValidCase cases[] = {
      {"HELP.NG", true},
      {"help.ng", true},
      {"A", true},
      {"ABCDEFGH.ABC", true},
      {"ABCDEFGH", true},
      {"~!#$%&'(.)-@", true},
      {"^_`{}", true},
      {"CLIPPE~1.NG", true},
      {".", true},
      {"..", true},
      {"ABCDEFGHI", false},
      {"ABCDEFGHI.NG", false},
      {"ABC.ABCD", false},
      {"ABC.", false},
      {".NG", false},
      {"", false},
      {"...", false},
      {"A.B.C", false},
      {"A B", false},
      {"A+B", false},
      {"\xC3\xA9.NG", false},
      {".profile", false},
      {"..NG", false},
      {"A..B", false},
  };
  for (const ValidCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::is_dos_valid_name(c.name), c.valid);
  }
}

TEST(MakeAlias, Table) {
  struct AliasCase {
    // A view with its own length, so that a host name can hold a zero byte and still go on after
    // it.
    std::string_view host_name;
    unsigned n;
    std::string_view alias;
  };
  // The tail "~N" is kept whole and the base gets what is left of 8 characters. "Clipper Guide
  // 5.3.ng" cleans to CLIPPERGUIDE53 and NG; N = 1 leaves six characters, CLIPPE~1, N = 10 leaves
  // five, CLIPP~10, and N = 999999 leaves one, C~999999.
  constexpr AliasCase cases[] = {
      {"Clipper Guide 5.3.ng", 1, "CLIPPE~1.NG"},
      {"readme.first.txt", 1, "README~1.TXT"},
      {".profile", 1, "PROFIL~1"},
      // The base shrinks as N grows.
      {"Clipper Guide 5.3.ng", 10, "CLIPP~10.NG"},
      {"Clipper Guide 5.3.ng", 999999, "C~999999.NG"},
      {"ab.ng", 123456, "A~123456.NG"},
      // Only the first three name characters after the last dot.
      {"name.extension", 1, "NAME~1.EXT"},
      {"a b.n g x", 1, "AB~1.NGX"},
      {".a.b", 1, "A~1.B"},
      {"a.", 1, "A~1"},
      {"x.e.", 1, "XE~1"},
      // Empty bases.
      {"", 1, "_~1"},
      {"...", 1, "_~1"},
      {"   .ng", 7, "_~7.NG"},
      // Bytes that are no name characters leave a clean 8.3 name.
      {"\xC3\xA9t\xC3\xA9.ng", 1, "T~1.NG"},
      {"bad\xFF\xFEutf8", 1, "BADUTF~1"},
      {"line\nbreak\x1B[0m.ng", 1, "LINEBR~1.NG"},
      {"x.\x8E\x84ng", 2, "X~2.NG"},
      {std::string_view("nul\0byte", 8), 1, "NULBYT~1"},
  };
  for (const AliasCase& c : cases) {
    SCOPED_TRACE(std::string(c.host_name) + " ~" + std::to_string(c.n));
    DosName out;
    ASSERT_TRUE(platform::make_alias(c.host_name, c.n, out));
    EXPECT_EQ(std::string_view(out.text), c.alias);
  }
}

TEST(MakeAlias, NumbersThatCannotFit) {
  // Numbers start at 1, and 1000000 has seven digits, which together with the tilde fill all 8
  // characters and leave none for the base.
  for (const unsigned n : {0U, 1'000'000U, 4'294'967'295U}) {
    SCOPED_TRACE(n);
    // Starts out filled, so the empty text afterwards shows that a refused number clears the
    // output.
    DosName out{"HELP.NG"};
    EXPECT_FALSE(platform::make_alias("Clipper Guide 5.3.ng", n, out));
    EXPECT_STREQ(out.text, "");
  }
}

TEST(AssignDosNames, Collisions) {
  struct DirectoryCase {
    const char* what;
    std::vector<std::string> names;  // ascending byte order
    std::vector<std::string> expected;
  };
  // In the last case GUIDE~10.NG is valid and claims itself. The ten others all clean to GUIDE.NG
  // and take 1 to 9, then 11, because 10 is held.
  const DirectoryCase cases[] = {
      {"upper-case name claims first", {"HELP.NG", "help.ng"}, {"HELP.NG", "HELP~1.NG"}},
      {"collided valid names take aliases in byte order with the invalid ones",
       {"HELP.NG", "He lp.ng", "help.ng"},
       {"HELP.NG", "HELP~1.NG", "HELP~2.NG"}},
      {"a host name that is an alias forces the next N",
       {"CLIPPE~1.NG", "Clipper Guide 5.3.ng"},
       {"CLIPPE~1.NG", "CLIPPE~2.NG"}},
      {"valid names claim before aliases even when they sort after",
       {"HELLO WORLD", "HELLOW~1"},
       {"HELLOW~2", "HELLOW~1"}},
      {"uniqueness is of the whole name",
       {"Clipper Collection", "Clipper Guide 5.3.ng", "readme.first.txt"},
       {"CLIPPE~1", "CLIPPE~1.NG", "README~1.TXT"}},
      {"dot file beside its plain name", {".profile", "profile"}, {"PROFIL~1", "PROFILE"}},
      {"empty bases", {"   ", "...", "\xC3\xA9"}, {"_~1", "_~2", "_~3"}},
      {"control bytes and bad UTF-8",
       {"\x1B[31mred\x1B[0m.ng", "line\nbreak.ng", "\xFF\xFE.ng"},
       {"31MRED~1.NG", "LINEBR~1.NG", "_~1.NG"}},
      {"~10 shrinks the base",
       {"guide number 0.ng", "guide number 1.ng", "guide number 2.ng", "guide number 3.ng",
        "guide number 4.ng", "guide number 5.ng", "guide number 6.ng", "guide number 7.ng",
        "guide number 8.ng", "guide number 9.ng", "guide number 99.ng"},
       {"GUIDEN~1.NG", "GUIDEN~2.NG", "GUIDEN~3.NG", "GUIDEN~4.NG", "GUIDEN~5.NG", "GUIDEN~6.NG",
        "GUIDEN~7.NG", "GUIDEN~8.NG", "GUIDEN~9.NG", "GUIDE~10.NG", "GUIDE~11.NG"}},
      {"a taken ~10 is skipped",
       {"GUIDE~10.NG", "g  uide.ng", "g uide.ng", "gu  ide.ng", "gu ide.ng", "gui  de.ng",
        "gui de.ng", "guid  e.ng", "guid e.ng", "guide  .ng", "guide .ng"},
       {"GUIDE~10.NG", "GUIDE~1.NG", "GUIDE~2.NG", "GUIDE~3.NG", "GUIDE~4.NG", "GUIDE~5.NG",
        "GUIDE~6.NG", "GUIDE~7.NG", "GUIDE~8.NG", "GUIDE~9.NG", "GUIDE~11.NG"}},
  };
  for (const DirectoryCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(assign(c.names), c.expected);
  }
}

// A file system that keeps short names of its own: those stand, upper-cased,
// and the other names keep clear of them.
TEST(AssignDosNames, KeptShortNamesComeFirst) {
  struct Case {
    std::vector<std::string> names;
    // Belongs to `names` by index; an empty string means that the entry has no short name of its
    // own.
    std::vector<std::string> kept;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{"Clipper Guide 5.3.ng", "Clipper Guide 6.ng"},
       {"clip~g4i.ng", ""},
       {"CLIP~G4I.NG", "CLIPPE~1.NG"}},
      // An alias steps over the number that a kept name holds.
      {{"Clipper Guide 5.3.ng", "Clipper Guide 6.ng"},
       {"", "CLIPPE~1.NG"},
       {"CLIPPE~2.NG", "CLIPPE~1.NG"}},
      // A kept name wins over a valid long name that is the same.
      {{"OTHER.NG", "a long name.ng"}, {"", "OTHER.NG"}, {"OTHER~1.NG", "OTHER.NG"}},
      // A kept name that is no 8.3 name counts as none; a shorter list as none.
      {{"a b.ng", "c d.ng"}, {"not valid!.ng"}, {"AB~1.NG", "CD~1.NG"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names[0]);
    const std::vector<std::string_view> names(c.names.begin(), c.names.end());
    const std::vector<std::string_view> kept(c.kept.begin(), c.kept.end());
    std::vector<DosName> out(names.size());
    platform::assign_dos_names(names, kept, out);
    std::vector<std::string> texts;
    for (const DosName& name : out) texts.emplace_back(name.text);
    EXPECT_EQ(texts, c.expected);
  }
}

TEST(AssignDosNames, AgreesWithTheLiteralRule) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    const std::vector<std::string> names = random_names(seed, 400);
    const std::vector<std::string> assigned = assign(names);
    EXPECT_EQ(assigned, reference_names(names));
    const std::set<std::string> unique(assigned.begin(), assigned.end());
    EXPECT_EQ(unique.size(), assigned.size());
    for (const std::string& name : assigned) {
      // An empty string is not a valid name, so this also shows that every host name was given
      // one.
      EXPECT_TRUE(platform::is_dos_valid_name(name)) << name;
    }
  }
}

TEST(AssignDosNames, SameSetSameNames) {
  const std::vector<std::string> names = random_names(42, 500);
  const std::vector<std::string> first = assign(names);
  // A different directory in between leaves nothing behind.
  assign(random_names(7, 300));
  std::vector<std::string> shuffled = names;
  std::ranges::shuffle(shuffled, std::mt19937(3));
  // The names are distinct, so sorting brings back exactly the first order, and the same answer is
  // due although another directory was handled in between.
  std::ranges::sort(shuffled);
  EXPECT_EQ(assign(shuffled), first);
}

TEST(AssignDosNames, OneSharedPrefixUntilTheNumbersRunOut) {
  // Every N from 1 to 999999 of one base, then a name that gets none.
  constexpr std::size_t count = 1'000'000;
  std::vector<std::string> names;
  names.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string digits = std::to_string(i);
    // Padding to seven digits makes byte order equal to number order; without it "10" would sort
    // before "2". The digits never reach an alias, since the six x's already fill the most that a
    // base can keep beside "~1".
    names.push_back("xxxxxx " + std::string(7 - digits.size(), '0') + digits + ".ng");
  }
  const std::vector<std::string> assigned = assign(names);
  // Entry i gets N = i + 1, so the indexes below sit where N gains a digit and the base loses a
  // character.
  EXPECT_EQ(assigned[0], "XXXXXX~1.NG");
  EXPECT_EQ(assigned[8], "XXXXXX~9.NG");
  EXPECT_EQ(assigned[9], "XXXXX~10.NG");
  EXPECT_EQ(assigned[99], "XXXX~100.NG");
  EXPECT_EQ(assigned[99'999], "X~100000.NG");
  EXPECT_EQ(assigned[count - 2], "X~999999.NG");
  // This entry would need N = 1000000, which does not fit, so it is left without a name.
  EXPECT_EQ(assigned[count - 1], "");
}

}  // namespace
