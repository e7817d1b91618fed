#include "engine/document/tree_find.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/testing/pdf_syntax.h"

namespace morvane::pdf::document {
namespace {

using store::testing::SyntaxStore;

// The integer stored for a name, or -1 when the look-up finds nothing.
int FindName(SyntaxStore& s, std::string_view key, int root = 1) {
  std::optional<store::Object> value = NameTreeFind(s.Dict(root), key);
  return value ? value->GetInteger() : -1;
}

int FindNumber(SyntaxStore& s, std::int32_t key, int root = 1) {
  std::optional<store::Object> value = NumberTreeFind(s.Dict(root), key);
  return value ? value->GetInteger() : -1;
}

// A three-level name tree with Limits, as writers lay them out.
SyntaxStore NameTree() {
  return SyntaxStore({
      {1, "<< /Kids [2 0 R 3 0 R] /Limits [(zzz) (zzz)] >>"},  // root Limits are never read
      {2, "<< /Limits [(apple) (fig)] /Kids [4 0 R 5 0 R] >>"},
      {3, "<< /Limits [(grape) (pear)] /Names [(grape) 7 (kiwi) 8 (pear) 9] >>"},
      {4, "<< /Limits [(apple) (banana)] /Names [(apple) 1 (banana) 2] >>"},
      {5, "<< /Limits [(cherry) (fig)] /Names [(cherry) 3 (date) 4 (fig) 10 0 R] >>"},
      {10, "5"},
  });
}

TEST(NameTree, FindsKeysThroughLimitsAtEveryLevel) {
  SyntaxStore s = NameTree();
  EXPECT_EQ(FindName(s, "apple"), 1);   // lower limit of its leaf and of its parent
  EXPECT_EQ(FindName(s, "banana"), 2);  // upper limit of its leaf
  EXPECT_EQ(FindName(s, "date"), 4);
  EXPECT_EQ(FindName(s, "fig"), 5);  // the value's reference is resolved
  EXPECT_EQ(FindName(s, "kiwi"), 8);
  EXPECT_EQ(FindName(s, "pear"), 9);
  EXPECT_EQ(FindName(s, "coconut"), -1);  // in a range, not in the leaf
  EXPECT_EQ(FindName(s, "zebra"), -1);    // outside every range
  EXPECT_EQ(FindName(s, ""), -1);
}

TEST(NameTree, ThePositionRecordsThePathAndTheLeafIndex) {
  SyntaxStore s = NameTree();
  auto position = detail::TreeFindFast<detail::StandardNameTreeLookup>(s.Dict(1), "date");
  ASSERT_TRUE(position);
  ASSERT_EQ(position->path.size(), 2u);
  EXPECT_EQ(position->path[0].index, 0u);
  EXPECT_EQ(position->path[1].index, 1u);
  ASSERT_TRUE(position->leaf);
  EXPECT_EQ(position->leaf->index, 2u);
}

TEST(NameTree, KeysCompareAsUnsignedBytes) {
  SyntaxStore s({
      {1, "<< /Names [(ab) 1 (abc) 2 (b) 3 <80> 4 <FF00> 5] >>"},
  });
  EXPECT_EQ(FindName(s, "ab"), 1);
  EXPECT_EQ(FindName(s, "abc"), 2);
  EXPECT_EQ(FindName(s, "b"), 3);
  EXPECT_EQ(FindName(s, "\x80"), 4);
  EXPECT_EQ(FindName(s, std::string_view("\xFF\x00", 2)), 5);
  EXPECT_EQ(FindName(s, "\xFF"), -1);
}

TEST(NameTree, TheFirstLeafReachedDecides) {
  // Both children claim the key; the first reaches a leaf without it.
  SyntaxStore s({
      {1, "<< /Kids [2 0 R 3 0 R] >>"},
      {2, "<< /Limits [(a) (m)] /Names [(a) 1 (m) 2] >>"},
      {3, "<< /Limits [(c) (z)] /Names [(c) 3 (d) 4] >>"},
  });
  EXPECT_EQ(FindName(s, "d"), -1);
  EXPECT_EQ(FindName(s, "m"), 2);
  EXPECT_EQ(FindName(s, "z"), -1);
}

TEST(NameTree, AnIntermediateChildWithoutAMatchLetsLaterChildrenTry) {
  SyntaxStore s({
      {1, "<< /Kids [2 0 R 3 0 R] >>"},
      {2, "<< /Limits [(a) (z)] /Kids [4 0 R] >>"},
      {4, "<< /Limits [(a) (b)] /Names [(a) 1 (b) 2] >>"},
      {3, "<< /Limits [(c) (z)] /Names [(c) 3 (d) 4] >>"},
  });
  EXPECT_EQ(FindName(s, "d"), 4);
}

TEST(NameTree, EmptyAndUnsortedLeaves) {
  SyntaxStore s({
      {1, "<< /Names [] >>"},
      {2, "<< /Names [(c) 1 (a) 2 (b) 3] >>"},
  });
  EXPECT_EQ(FindName(s, "a"), -1);
  // Bisection of an unsorted leaf may miss keys without an error.
  EXPECT_EQ(FindName(s, "b", 2), 3);
  EXPECT_EQ(FindName(s, "c", 2), -1);
}

TEST(NumberTree, KeysCompareAsSignedIntegers) {
  SyntaxStore s({
      {1, "<< /Kids [2 0 R 3 0 R] >>"},
      // The parser reads -2147483648 as a 64-bit integer, so files cannot
      // state the lowest 32-bit key.
      {2, "<< /Limits [-2147483647 -1] /Nums [-2147483647 1 -1 2] >>"},
      {3, "<< /Limits [0 2147483647] /Nums [0 3 7 4 2147483647 5] >>"},
  });
  EXPECT_EQ(FindNumber(s, -2147483647), 1);
  EXPECT_EQ(FindNumber(s, -2147483647 - 1), -1);
  EXPECT_EQ(FindNumber(s, -1), 2);
  EXPECT_EQ(FindNumber(s, 0), 3);
  EXPECT_EQ(FindNumber(s, 7), 4);
  EXPECT_EQ(FindNumber(s, 2147483647), 5);
  EXPECT_EQ(FindNumber(s, 6), -1);
}

TEST(NumberTree, MalformedTreesAreCorrupt) {
  SyntaxStore s({
      {1, "<< /Kids 5 >>"},                        // Kids not an array
      {2, "<< /Kids [7] >>"},                      // a child that is not a dictionary
      {3, "<< /Kids [<< /Nums [1 1] >>] >>"},      // a child without Limits
      {4, "<< /Kids [<< /Limits [1] >>] >>"},      // one bound only
      {5, "<< /Kids [<< /Limits [(a) 9] >>] >>"},  // a bound of the wrong kind
      {6, "<< /Nums [1 1 2] >>"},                  // odd leaf
      {7, "<< /Nums [1.0 1] >>"},                  // a real key
      {8, "<< /Names [1 1] >>"},                   // no Nums
      {9, "<< /Kids [] /Nums [1 1] >>"},           // both Kids and a leaf array
      {10, "<< /Nums [4294967296 1] >>"},          // a 64-bit key
  });
  for (int root = 1; root <= 10; ++root)
    EXPECT_THROW(FindNumber(s, 1, root), mvk::corrupt_data) << "root " << root;
  // A null Kids counts as absent: the node is a leaf.
  SyntaxStore leaf({{1, "<< /Kids null /Nums [1 9] >>"}});
  EXPECT_EQ(FindNumber(leaf, 1), 9);
}

TEST(NumberTree, SharedKidsAreSearchedOnce) {
  // Forty levels, each with both kids naming the same node below, the last
  // one a dead end: searched naively that is 2^40 visits.
  std::map<std::int32_t, std::string> objects;
  for (int level = 1; level <= 40; ++level) {
    const std::string next = std::to_string(level + 1) + " 0 R";
    objects[level] = "<< /Limits [0 100] /Kids [" + next + " " + next + "] >>";
  }
  objects[41] = "<< /Limits [0 100] /Kids [] >>";
  SyntaxStore s(objects);
  EXPECT_EQ(FindNumber(s, 5), -1);
}

TEST(NumberTree, CyclicKidsEndWithoutAnAnswer) {
  SyntaxStore s({
      {1, "<< /Kids [2 0 R] >>"},
      {2, "<< /Limits [0 10] /Kids [3 0 R] >>"},
      {3, "<< /Limits [0 10] /Kids [2 0 R 4 0 R] >>"},
      {4, "<< /Limits [0 10] /Nums [5 55] >>"},
  });
  EXPECT_EQ(FindNumber(s, 5), 55);
  EXPECT_EQ(FindNumber(s, 6), -1);
  SyntaxStore self({{1, "<< /Limits [0 10] /Kids [1 0 R] >>"}});
  EXPECT_EQ(FindNumber(self, 5), -1);
}

}  // namespace
}  // namespace morvane::pdf::document
