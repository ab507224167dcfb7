// The walk of the directories below a spec over the fake host: the blocks in
// the order listed, and the block each one tells the search comes after it,
// so that the read-ahead has that directory in hand.

#include "lister/tree_walk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fake_host.h"
#include "platform/limits.h"
#include "search/spec_search.h"
#include "support/dos_paths.h"
#include "support/fake_tree.h"

namespace {

using test_support::dos;
using test_support::FakeTree;

struct Block {
  std::string spec;
  std::string following;
};

bool keep_block(const char* block_spec, void* context) {
  static_cast<std::vector<Block>*>(context)->push_back(
      {block_spec, search::find_state.following_spec});
  return true;
}

TEST(TreeWalk, EachBlockTellsTheOneAfterIt) {
  FakeTree tree;
  for (const char* dir : {"B/D", "C", "E"}) tree.make_dir(dir);
  search::find_state = {};
  const std::string top = dos(tree.path());
  const std::string spec = top + "\\*.NG;" + top + "\\*.EH";
  const auto block = [&](const std::string& below) {
    return top + "\\" + below + "\\*.NG;" + top + "\\" + below + "\\*.EH";
  };
  std::vector<Block> blocks;
  lister::walk_below(spec.c_str(), keep_block, &blocks);
  const std::vector<Block> expected = {
      {block("B"), block("B\\D")},  // its first subdirectory
      {block("B\\D"), block("C")},  // the next one up
      {block("C"), block("E")},     // the next one beside it
      {block("E"), ""},             // the last
  };
  ASSERT_EQ(blocks.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].spec);
    EXPECT_EQ(blocks[i].spec, expected[i].spec);
    EXPECT_EQ(blocks[i].following, expected[i].following);
  }
  // Nothing is said to follow once the walk is over.
  EXPECT_STREQ(search::find_state.following_spec, "");
}

// A directory of more subdirectories than its share of the walk's names is
// scanned again for the rest: until then the walk does not know what comes
// after the last one it holds, and tells nothing.
TEST(TreeWalk, NothingIsToldWhereTheWalkMustScanAgainToKnow) {
  FakeTree tree;
  char name[16];
  for (int i = 0; i < 300; ++i) {
    std::snprintf(name, sizeof name, "X/N%03d", i);
    tree.make_dir(name);
  }
  tree.make_dir("Y");
  search::find_state = {};
  const std::string top = dos(tree.path());
  const std::string spec = top + "\\*.NG";
  std::vector<Block> blocks;
  lister::walk_below(spec.c_str(), keep_block, &blocks);
  ASSERT_EQ(blocks.size(), 302U);
  std::size_t untold = 0;
  for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
    SCOPED_TRACE(blocks[i].spec);
    if (blocks[i].following.empty()) {
      ++untold;
      continue;
    }
    EXPECT_EQ(blocks[i].following, blocks[i + 1].spec);
  }
  // The last of X's names in hand before each scan again, and Y, the last.
  EXPECT_GE(untold, 1U);
  EXPECT_TRUE(blocks.back().following.empty());
}

// Each spec of the block fits a token, but the block's text, three specs
// with the directory put into each, would not fit a spec text: the
// directory is said to be too deep and not entered.
TEST(TreeWalk, ABlockWhoseSpecTextWouldNotFitIsNotListed) {
  FakeTree tree;
  tree.make_dir("X");
  tree.make_dir("SUB");
  search::find_state = {};
  // A long way to the same directory: "X\.." again and again.
  std::string base = dos(tree.path()) + "\\";
  const std::size_t length = (platform::spec_text_size - 3) / 3;
  while (base.size() + 5 <= length - 4) base += "X\\..\\";
  base.append(length - 4 - base.size(), '\\');
  const std::string token = base + "*.NG";
  ASSERT_EQ(token.size(), length);
  const std::string spec = token + ";" + token + ";" + token;
  ASSERT_LT(spec.size(), platform::spec_text_size);
  std::vector<Block> blocks;
  lister::walk_below(spec.c_str(), keep_block, &blocks);
  // The spec text fits with a byte to spare; a directory's name and separator
  // in each of its three specs do not.
  EXPECT_TRUE(blocks.empty());
  EXPECT_NE(platform::fake::error_output().find("Spec too long"), std::string::npos);
}

// A spec whose directory ends in a doubled separator ("C:\\*.NG", the
// form of a root) names the directory before both: the directory below goes
// in after the first, and the pattern keeps what was written after it.
TEST(TreeWalk, ADoubledSeparatorBeforeThePatternEndsTheDirectoryAtTheFirst) {
  FakeTree tree;
  tree.make_dir("B");
  search::find_state = {};
  const std::string top = dos(tree.path());
  const std::string spec = top + "\\\\*.NG";
  std::vector<Block> blocks;
  lister::walk_below(spec.c_str(), keep_block, &blocks);
  ASSERT_EQ(blocks.size(), 1U);
  EXPECT_EQ(blocks[0].spec, top + "\\B\\\\*.NG");
}

}  // namespace
