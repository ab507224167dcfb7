#include "lister/command_line.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "lister/paged_output.h"
#include "support/dos_paths.h"
#include "support/temp_dir.h"

namespace {

using lister::SpecList;

class ParseCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    lister::options = {};
    lister::invalid_option_given = false;
    // No pause can come up while parsing prints its lines.
    lister::page_length = 30000;
    lister::line_count = 0;
    specs = std::make_unique<SpecList>();
  }

  // The list points into the arguments: they are kept until the next parse.
  bool parse(const std::vector<std::string>& args) {
    kept = args;
    std::vector<const char*> argv{"tomescan"};
    for (const std::string& arg : kept) {
      argv.push_back(arg.c_str());
    }
    return lister::parse_command_line(argv, *specs);
  }

  // The stored form of each argument the list holds; one too long for its
  // slot is left out, as the listing passes it over.
  std::vector<std::string> stored_specs() const {
    std::vector<std::string> texts;
    auto slot = std::make_unique<char[]>(lister::spec_slot_size);
    for (std::size_t index = 0; index < specs->count; ++index) {
      if (lister::store_spec(specs->arguments[index], {slot.get(), lister::spec_slot_size})) {
        texts.emplace_back(slot.get());
      }
    }
    return texts;
  }

  std::unique_ptr<SpecList> specs;
  std::vector<std::string> kept;
};

struct OptionCase {
  std::vector<std::string> args;
  bool stop;
  bool pause;
  bool credits;
  bool invalid;
  std::vector<std::string> specs;
};

TEST_F(ParseCommandLine, OptionsAndStops) {
  const std::vector<std::string> no_specs;
  // What is stored when parsing goes on and no argument named a spec: both patterns, joined by a
  // semicolon, in a single slot.
  const std::vector<std::string> default_only{"*.NG;*.EH"};
  // Arguments count from left to right up to the one that stops parsing. With "/P", "/?", "/C",
  // "x.ng" the pause option is set, then "/?" stops, so credits stays false and x.ng is not
  // stored. What came before the stop is kept, as a.ng is in front of "/X".
  const OptionCase cases[] = {
      {{}, false, false, false, false, default_only},
      {{"/?"}, true, false, false, false, no_specs},
      {{"/X"}, true, false, false, true, no_specs},
      {{"/X", "/?"}, true, false, false, true, no_specs},
      {{"/?", "/X"}, true, false, false, false, no_specs},
      {{"/Pause"}, false, true, false, false, default_only},
      {{"-c"}, false, false, true, false, default_only},
      {{"-P", "/Credits"}, false, true, true, false, default_only},
      {{"/"}, true, false, false, true, no_specs},
      {{"-"}, true, false, false, true, no_specs},
      {{"/C", "/?"}, true, false, true, false, no_specs},
      {{"/P", "/?", "/C", "x.ng"}, true, true, false, false, no_specs},
      {{"a.ng", "/X", "/C", "b.ng"}, true, false, false, true, {"a.ng"}},
      {{"a.ng", "/P"}, false, true, false, false, {"a.ng"}},
      {{"/C", "--help", "/X"}, true, false, true, false, no_specs},
      {{"--helpful"}, true, false, false, true, no_specs},
  };
  for (const OptionCase& c : cases) {
    // The framework calls SetUp once per test, not per row. Without this call the pause set by the
    // "/Pause" row would still be set in the "-c" row.
    SetUp();
    std::string trace;
    for (const std::string& arg : c.args) {
      trace += "[" + arg + "] ";
    }
    SCOPED_TRACE(trace);
    EXPECT_EQ(parse(c.args), c.stop);
    EXPECT_EQ(lister::options.pause, c.pause);
    EXPECT_EQ(lister::options.credits, c.credits);
    EXPECT_EQ(lister::invalid_option_given, c.invalid);
    EXPECT_EQ(stored_specs(), c.specs);
  }
}

TEST_F(ParseCommandLine, DirectoryArgumentBecomesItsTwoSpecs) {
  test_support::TempDir dir;
  dir.make_dir("guides");
  dir.write_file("guides/help.ng", "NG");
  const std::string guides = test_support::dos(dir / "guides");
  struct Case {
    std::string arg;
    std::string spec;
  };
  // An existing directory yields both patterns in one slot. The separator is added even where the
  // argument ends in one, so "C:\" gives "C:\\*.NG" with two backslashes. A wildcard, a file and a
  // name that does not exist are stored as given.
  const Case cases[] = {
      {guides, guides + "\\*.NG;" + guides + "\\*.EH"},
      {"C:\\", "C:\\\\*.NG;C:\\\\*.EH"},
      {guides + "\\C*.NG", guides + "\\C*.NG"},
      {guides + "/help.ng", guides + "/help.ng"},
      {test_support::dos(dir / "nosuch"), test_support::dos(dir / "nosuch")},
  };
  for (const Case& c : cases) {
    SetUp();
    SCOPED_TRACE(c.arg);
    EXPECT_FALSE(parse({c.arg}));
    EXPECT_EQ(stored_specs(), std::vector<std::string>{c.spec});
  }
}

// On a host the list holds every spec argument, as a shell expands a
// pattern into many (on DOS it holds ten: tests/dos/).
TEST_F(ParseCommandLine, EverySpecArgumentIsKept) {
  std::vector<std::string> args;
  for (int i = 1; i <= 300; ++i) args.push_back("s" + std::to_string(i) + ".ng");
  const std::vector<std::string> expected = args;
  args.push_back("/C");
  EXPECT_FALSE(parse(args));
  EXPECT_EQ(stored_specs(), expected);
  EXPECT_TRUE(lister::options.credits);
  EXPECT_EQ(lister::dropped_specs, 0U);
}

TEST_F(ParseCommandLine, EmptyAndTooLongArgumentsTakeNoSlot) {
  // Two specs of the longest host path fill a slot, and one more character
  // is too much; so is a spec longer than any host path.
  const std::string path(search::token_size - 1, 'x');
  const std::string longest = path + ";" + path + ";" + std::string(9, 'x');
  ASSERT_EQ(longest.size(), lister::spec_slot_size - 1);
  const std::string too_long = longest + "y";
  const std::string longer_than_a_path(search::token_size, 'y');
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> specs;
  };
  const Case cases[] = {
      {{""}, {"*.NG;*.EH"}},
      {{"", "a.ng"}, {"a.ng"}},
      {{too_long}, {}},  // named a spec: the current directory is not listed in its place
      {{"a.ng", too_long, "b.ng"}, {"a.ng", "b.ng"}},
      {{longest}, {longest}},
      {{longer_than_a_path, "a.ng"}, {"a.ng"}},
  };
  for (const Case& c : cases) {
    SetUp();
    SCOPED_TRACE(c.args.size());
    EXPECT_FALSE(parse(c.args));
    EXPECT_EQ(stored_specs(), c.specs);
  }
  // Ten stored specs leave room for none after a refused one.
  std::vector<std::string> args{too_long};
  for (int i = 0; i < 10; ++i) {
    args.push_back("t" + std::to_string(i));
  }
  SetUp();
  parse(args);
  EXPECT_EQ(stored_specs(), std::vector<std::string>(args.begin() + 1, args.end()));
}

TEST_F(ParseCommandLine, LongestDirectoryFormFitsTheSearch) {
  // Separators in a row count as one, so the longest text that can name a
  // directory can be spelt with a real one. Each of its two specs must fit
  // the search's token, which holds the longest host path: 5 characters
  // fewer than that path for the directory.
  test_support::TempDir dir;
  const std::size_t longest = search::token_size - 1 - 5;
  const std::string base = test_support::dos(dir.path());
  const std::string directory = base + std::string(longest - base.size(), '/');
  EXPECT_FALSE(parse({directory, directory + "/", "next.ng"}));
  const std::vector<std::string> texts = stored_specs();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], directory + "\\*.NG;" + directory + "\\*.EH");
  EXPECT_EQ(texts[1], "next.ng");
}

}  // namespace
