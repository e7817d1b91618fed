#include "engine/store/page_tree.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/object_cache.h"
#include "engine/store/store.h"
#include "engine/store/testing/pdf_syntax.h"

namespace morvane::pdf::store {
namespace {

using testing::SyntaxStore;

// The object number of page n, or the exception's name.
std::string Find(SyntaxStore& s, std::int32_t n, int root = 1) {
  try {
    return std::to_string(FindPageInTree(s.Dict(root), n).number);
  } catch (const mvk::stack_too_deep_exception&) {
    return "stack_too_deep";
  } catch (const mvk::corrupt_data&) {
    return "corrupt_data";
  }
}

std::string IndexOf(SyntaxStore& s, std::int32_t page) {
  try {
    return std::to_string(GetPageIndexOfReferenceInTree(s.store(), {page, 0}));
  } catch (const mvk::corrupt_data&) {
    return "corrupt_data";
  }
}

std::vector<std::int32_t> Leaves(SyntaxStore& s, bool& agree, int root = 1) {
  PageTreeLeaves leaves = CollectPageTreeLeaves(s.store(), s.Dict(root));
  agree = leaves.counts_agree;
  std::vector<std::int32_t> numbers;
  for (const PageTreeLeaf& leaf : leaves.pages)
    numbers.push_back(leaf.kid_index < 0 ? leaf.reference.number
                                         : -(leaf.reference.number * 100 + leaf.kid_index));
  return numbers;
}

// An unbalanced tree: a page, a node of two (one below a further node), a
// kid without Type (a page), one without Type but with Count (a node), and
// a template that counts for nothing.
SyntaxStore Unbalanced() {
  return SyntaxStore({
      {1, "<< /Type /Pages /Kids [10 0 R 2 0 R 11 0 R 3 0 R 12 0 R] /Count 6 >>"},
      {2, "<< /Type /Pages /Parent 1 0 R /Kids [4 0 R 13 0 R] /Count 2 >>"},
      {4, "<< /Type /Pages /Parent 2 0 R /Kids [14 0 R] /Count 1 >>"},
      {3, "<< /Parent 1 0 R /Kids [15 0 R 16 0 R] /Count 2 >>"},
      {10, "<< /Type /Page /Parent 1 0 R >>"},
      {11, "<< /Parent 1 0 R >>"},
      {12, "<< /Type /Template /Parent 1 0 R >>"},
      {13, "<< /Type /Page /Parent 2 0 R >>"},
      {14, "<< /Type /Page /Parent 4 0 R >>"},
      {15, "<< /Type /Page /Parent 3 0 R >>"},
      {16, "<< /Type /Page /Parent 3 0 R >>"},
  });
}

TEST(PageTree, FindsPagesOfAnUnbalancedTreeByIndex) {
  SyntaxStore s = Unbalanced();
  const std::vector<std::string> expected = {"10", "14", "13", "11", "15", "16"};
  for (std::int32_t i = 0; i < 6; ++i) EXPECT_EQ(Find(s, i), expected[i]) << "page " << i;
  EXPECT_EQ(Find(s, 6), "corrupt_data");
  EXPECT_EQ(Find(s, -2), "corrupt_data");
  EXPECT_EQ(Find(s, -1), "corrupt_data");
}

TEST(PageTree, PagesClimbToTheirIndex) {
  SyntaxStore s = Unbalanced();
  const std::vector<std::pair<int, std::string>> cases = {
      {10, "0"}, {14, "1"}, {13, "2"}, {11, "3"}, {15, "4"}, {16, "5"}, {1, "0"}};
  for (const auto& [page, index] : cases) EXPECT_EQ(IndexOf(s, page), index) << "object " << page;
}

TEST(PageTree, IndexesClimbByCountsAndStopAtLoops) {
  SyntaxStore s({
      // Kids [page A, a node of Count 3, page B]: B is page 4.
      {1, "<< /Type /Pages /Kids [10 0 R 2 0 R 11 0 R] /Count 5 >>"},
      {2, "<< /Type /Pages /Parent 1 0 R /Kids [12 0 R 13 0 R 14 0 R] /Count 3 >>"},
      {10, "<< /Type /Page /Parent 1 0 R >>"},
      {11, "<< /Type /Page /Parent 1 0 R >>"},
      {12, "<< /Type /Page /Parent 2 0 R >>"},
      {13, "<< /Type /Page /Parent 2 0 R >>"},
      {14, "<< /Type /Page /Parent 2 0 R >>"},
      // No Parent: page 0.
      {20, "<< /Type /Page >>"},
      // Two nodes that are each other's Parent: the guard ends the climb.
      {30, "<< /Type /Page /Parent 31 0 R >>"},
      {31, "<< /Type /Pages /Parent 32 0 R /Kids [30 0 R 32 0 R] /Count 2 >>"},
      {32, "<< /Type /Pages /Parent 31 0 R /Kids [31 0 R] /Count 2 >>"},
      // A Parent that does not list the page, and one that is no reference.
      {40, "<< /Type /Page /Parent 2 0 R >>"},
      {41, "<< /Type /Page /Parent 2 >>"},
  });
  const std::vector<std::pair<int, std::string>> cases = {
      {10, "0"},  {12, "1"},  {13, "2"},  {14, "3"}, {11, "4"}, {20, "0"}, {30, "corrupt_data"},
      {40, "corrupt_data"}, {41, "corrupt_data"}};
  for (const auto& [page, index] : cases) EXPECT_EQ(IndexOf(s, page), index) << "object " << page;
}

TEST(PageTree, LeavesOfASoundTreeAgreeWithItsCounts) {
  SyntaxStore s = Unbalanced();
  bool agree = false;
  EXPECT_EQ(Leaves(s, agree), (std::vector<std::int32_t>{10, 14, 13, 11, 15, 16}));
  EXPECT_TRUE(agree);
}

TEST(PageTree, MalformedKidsAreCorruptForTheIndexWalk) {
  SyntaxStore s({
      {1, "<< /Kids [<< /Type /Page >>] /Count 1 >>"},  // a direct kid
      {2, "<< /Kids [20 0 R] /Count 1 >>"},             // a kid that is no dictionary
      {3, "<< /Kids [21 0 R] /Count 1 >>"},             // Type not a name
      {4, "<< /Kids [22 0 R] /Count 1 >>"},             // a node whose Count is a real
      {5, "<< /Count 1 >>"},                            // no Kids
      {6, "<< /Kids 23 0 R /Count 1 >>"},               // Kids resolves to a non-array
      {20, "7"},
      {21, "<< /Type (Page) >>"},
      {22, "<< /Type /Pages /Count 1.0 /Kids [] >>"},
      {23, "(x)"},
  });
  for (int root = 1; root <= 6; ++root) EXPECT_EQ(Find(s, 0, root), "corrupt_data") << root;
  bool agree = true;
  for (int root = 2; root <= 6; ++root) {
    EXPECT_TRUE(Leaves(s, agree, root).empty()) << root;
    EXPECT_FALSE(agree) << root;
  }
  // A page written in place is listed by its node and index (shown here as
  // minus node * 100 + index).
  EXPECT_EQ(Leaves(s, agree, 1), (std::vector<std::int32_t>{-100}));
  EXPECT_FALSE(agree);
  EXPECT_EQ(GetPageTreeLeaf(s.store(), {{1, 0}, 0}).GetName("Type").GetBytes(), "Page");
}

TEST(PageTree, ACountTooLargeFailsInsteadOfMovingOn) {
  SyntaxStore s({
      {1, "<< /Kids [2 0 R 3 0 R] /Count 4 >>"},
      {2, "<< /Type /Pages /Kids [4 0 R] /Count 3 >>"},
      {3, "<< /Type /Page >>"},
      {4, "<< /Type /Page >>"},
  });
  EXPECT_EQ(Find(s, 0), "4");
  EXPECT_EQ(Find(s, 1), "corrupt_data");
  EXPECT_EQ(Find(s, 3), "3");
  bool agree = true;
  EXPECT_EQ(Leaves(s, agree), (std::vector<std::int32_t>{4, 3}));
  EXPECT_FALSE(agree);
}

TEST(PageTree, ACountTooSmallHidesPagesFromTheIndexWalkOnly) {
  SyntaxStore s({
      {1, "<< /Kids [2 0 R 3 0 R] /Count 2 >>"},
      {2, "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 1 >>"},
      {3, "<< /Type /Page >>"},
      {4, "<< /Type /Page >>"},
      {5, "<< /Type /Page >>"},
  });
  EXPECT_EQ(Find(s, 0), "4");
  EXPECT_EQ(Find(s, 1), "3");
  bool agree = true;
  EXPECT_EQ(Leaves(s, agree), (std::vector<std::int32_t>{4, 5, 3}));
  EXPECT_FALSE(agree);
}

TEST(PageTree, KidsThatLeadBackToAnAncestor) {
  SyntaxStore s({
      {1, "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 3 >>"},
      {2, "<< /Type /Pages /Kids [1 0 R] /Count 2 >>"},
      {3, "<< /Type /Page >>"},
  });
  EXPECT_EQ(Find(s, 0), "stack_too_deep");
  bool agree = true;
  EXPECT_EQ(Leaves(s, agree), (std::vector<std::int32_t>{3}));
  EXPECT_FALSE(agree);
}

// Other readers count a page each time the tree reaches it, through a
// shared node too.
TEST(PageTree, SharedNodesAndSharedPagesAreListedEachTimeTheyAreNamed) {
  for (const char* count : {"6", "4"}) {
    SCOPED_TRACE(count);
    SyntaxStore s({
        {1, std::string("<< /Type /Pages /Kids [2 0 R 2 0 R 3 0 R 3 0 R] /Count ") + count + " >>"},
        {2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>"},
        {3, "<< /Type /Page >>"},
        {4, "<< /Type /Page >>"},
    });
    bool agree = false;
    EXPECT_EQ(Leaves(s, agree), (std::vector<std::int32_t>{4, 4, 3, 3}));
    // A Count that matches the repeated pages agrees: the index walk finds
    // the same pages.
    EXPECT_EQ(agree, std::string(count) == "4");
    EXPECT_EQ(Find(s, 1), "4");
    EXPECT_EQ(Find(s, 3), "3");
  }
}

// Forty nodes that each name the next twice would reach 2^40 pages: the
// repeated walks end after a bounded number of kids.
TEST(PageTree, NodesThatNameTheNextTwiceCannotMultiplyTheWalk) {
  std::map<std::int32_t, std::string> objects;
  constexpr int kLevels = 40;
  for (int level = 1; level < kLevels; ++level)
    objects[level] = "<< /Type /Pages /Kids [" + std::to_string(level + 1) + " 0 R " +
                     std::to_string(level + 1) + " 0 R] /Count 2 >>";
  objects[kLevels] = "<< /Type /Pages /Kids [100 0 R] /Count 1 >>";
  objects[100] = "<< /Type /Page >>";
  SyntaxStore s(objects);
  bool agree = true;
  const std::vector<std::int32_t> leaves = Leaves(s, agree);
  EXPECT_FALSE(agree);
  EXPECT_GT(leaves.size(), 1000u);
  EXPECT_LT(leaves.size(), 70000u);
}

TEST(PageTree, ARootThatIsAPageIsTheOneLeaf) {
  SyntaxStore s({
      {1, "<< /Type /Page /MediaBox [0 0 10 10] >>"},
      {2, "<< /MediaBox [0 0 10 10] >>"},
  });
  const PageTreeLeaves page = CollectPageTreeLeaves(s.store(), s.Dict(1));
  ASSERT_EQ(page.pages.size(), 1u);
  EXPECT_EQ(page.pages[0], (PageTreeLeaf{{1, 0}, -1}));
  EXPECT_TRUE(page.root_is_page);
  // Without Type, a root without Kids is an empty tree, as before.
  const PageTreeLeaves empty = CollectPageTreeLeaves(s.store(), s.Dict(2));
  EXPECT_TRUE(empty.pages.empty());
  EXPECT_FALSE(empty.root_is_page);
}

TEST(PageTree, DeepChainsOfNodes) {
  // Each node holds the next node and one page: 3000 levels deep.
  constexpr int kDepth = 3000;
  std::map<std::int32_t, std::string> objects;
  for (int level = 1; level <= kDepth; ++level) {
    const int page = 100000 + level;
    std::string kids = std::to_string(page) + " 0 R";
    if (level < kDepth) kids += " " + std::to_string(level + 1) + " 0 R";
    objects[level] = "<< /Type /Pages /Parent " + std::to_string(level - 1) + " 0 R /Kids [" +
                     kids + "] /Count " + std::to_string(kDepth - level + 1) + " >>";
    objects[page] = "<< /Type /Page /Parent " + std::to_string(level) + " 0 R >>";
  }
  objects[1] = "<< /Type /Pages /Kids [100001 0 R 2 0 R] /Count 3000 >>";
  SyntaxStore s(objects);
  bool agree = false;
  const std::vector<std::int32_t> leaves = Leaves(s, agree);
  ASSERT_EQ(leaves.size(), 3000u);
  EXPECT_EQ(leaves[2999], 103000);
  EXPECT_TRUE(agree);
  EXPECT_EQ(Find(s, 40), "100041");
  // The climb allows 999 parents.
  EXPECT_EQ(IndexOf(s, 100999), "998");
  EXPECT_EQ(IndexOf(s, 101000), "corrupt_data");
}

TEST(PageTree, TheClimbRefusesBrokenParents) {
  SyntaxStore s({
      {1, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {2, "<< /Type /Page /Parent 1 0 R >>"},           // not among its parent's kids
      {3, "<< /Type /Page /Parent << /Kids [] >> >>"},  // a direct Parent
      {4, "<< /Type /Page /Parent 5 0 R >>"},
      {5, "<< /Type /Pages /Kids [4 0 R] /Parent 5 0 R >>"},  // its own parent
      {6, "<< /Type /Page /Parent 7 0 R >>"},
      {7, "<< /Type /Pages /Kids [[] 6 0 R] >>"},  // a kid that is no reference
  });
  EXPECT_EQ(IndexOf(s, 2), "corrupt_data");
  EXPECT_EQ(IndexOf(s, 3), "corrupt_data");
  EXPECT_EQ(IndexOf(s, 4), "corrupt_data");
  EXPECT_EQ(IndexOf(s, 6), "corrupt_data");
}

TEST(PageTree, CountingPagesKeepsNoPageLoadedThatWasNotBefore) {
  // Counting the pages of a long document must not hold every page in
  // memory: the leaves the walk loads leave the cache again, while pages
  // loaded before the walk, and the Pages nodes, stay.
  std::map<std::int32_t, std::string> objects;
  std::string kids;
  for (int i = 0; i < 500; ++i) {
    kids += std::to_string(10 + i) + " 0 R ";
    objects[10 + i] = "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] >>";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 500 >>";
  SyntaxStore s(objects);
  ObjectCache& cache = s.store().GetObjectCache();
  s.Get(10);  // loaded, and no longer held
  const Dictionary held = s.Dict(11);
  bool agree = false;
  const std::vector<std::int32_t> leaves = Leaves(s, agree);
  ASSERT_EQ(leaves.size(), 500u);
  EXPECT_TRUE(agree);
  EXPECT_TRUE(cache.Find(1, false));
  EXPECT_TRUE(cache.Find(10, false));
  EXPECT_TRUE(cache.Find(11, false));
  EXPECT_FALSE(cache.Find(12, false));
  EXPECT_LE(cache.size(), 5u);
  // An evicted page reads again as it was.
  EXPECT_EQ(s.Dict(509).GetArray("MediaBox").GetInteger(2), 612);
}

// A tree whose chain of nodes ends in a node that names itself and never
// reaches the page: other readers still show the page, found by its Type.
TEST(PageTree, PagesOutsideATreeThatLeadsToNone) {
  constexpr int kDepth = 300;
  std::map<std::int32_t, std::string> chain = {
      {1, "<< /Type /Catalog /Pages 3 0 R >>"},
      {2, "<< /Type /Page /MediaBox [0 0 612 792] >>"},
      {kDepth + 3, "<< /Type /Pages /Kids [] /Count 0 >>"},
      {kDepth + 4, "<< /Type /Template >>"},
      {kDepth + 5, "(not a dictionary)"},
  };
  for (int n = 3; n < kDepth + 3; ++n) {
    const int next = n + 1 < kDepth + 3 ? n + 1 : n;  // the last names itself
    chain[n] = "<< /Type /Pages /Kids [" + std::to_string(next) + " 0 R] /Count 1 >>";
  }
  struct Case {
    const char* name;
    std::map<std::int32_t, std::string> objects;
    std::vector<std::int32_t> pages;
    bool fault;
  };
  std::map<std::int32_t, std::string> sound_but_empty = chain;
  sound_but_empty[1] = "<< /Type /Catalog /Pages " + std::to_string(kDepth + 3) + " 0 R >>";
  std::map<std::int32_t, std::string> loop_with_a_page = chain;
  loop_with_a_page[kDepth + 2] = "<< /Type /Pages /Kids [" + std::to_string(kDepth + 2) +
                                 " 0 R 2 0 R] /Count 1 >>";
  const Case cases[] = {
      {"a loop that reaches no page", chain, {2}, true},
      // Without a fault an empty tree is believed; a page the broken tree
      // does reach is the only one.
      {"an empty tree", sound_but_empty, {}, false},
      {"a loop that reaches a page", loop_with_a_page, {2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Store> store = testing::OpenStore(c.objects);
    const PageTreeLeaves leaves =
        CollectPageTreeLeaves(*store, store->GetRoot().GetDictionary("Pages"));
    std::vector<std::int32_t> numbers;
    for (const PageTreeLeaf& leaf : leaves.pages) numbers.push_back(leaf.reference.number);
    EXPECT_EQ(numbers, c.pages);
    EXPECT_EQ(!leaves.faults.empty(), c.fault);
    EXPECT_FALSE(leaves.counts_agree && c.fault);
  }
}

}  // namespace
}  // namespace morvane::pdf::store
