/*
 * Builds small stores from object text, runs the page-tree edits on them and compares the
 * dictionaries left behind or the pages collected. The removal tests go through the store, since
 * the edit starts from a page's reference and finds its ancestors by Parent. The collecting tests
 * hand a node straight to the walk, so they need neither a Parent chain nor hint tables.
 */
#include "engine/store/page_tree_edit.h"

#include <gtest/gtest.h>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/container_impl.h"
#include "engine/store/object_impl.h"
#include "engine/store/store.h"
#include "engine/store/test_values.h"
#include "engine/store/testing/pdf_syntax.h"

namespace morvane::pdf::store {
namespace {

using testing::Describe;
using testing::SyntaxStore;

// Node 3 has Count 1, so it is cut from node 2 and keeps its 1; the climb goes on and node 2 drops
// from 2 to 1.
TEST(PageTreeEdit, RemovingTheOnlyPageOfANodeCutsTheNodeFromTheRoot) {
  SyntaxStore s({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                 {2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>"},
                 {3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 >>"},
                 {4, "<< /Type /Page /Parent 3 0 R >>"},
                 {5, "<< /Type /Page /Parent 2 0 R >>"}});
  RemovePageFromTree(s.store(), {4, 0});
  EXPECT_EQ(Describe(s.Dict(2).GetUnresolved("Kids")), "[5 0 R]");
  EXPECT_EQ(s.Dict(2).GetInteger("Count", 0), 1);
  EXPECT_EQ(s.Dict(3).GetInteger("Count", 0), 1);
  EXPECT_EQ(Describe(s.Dict(4).GetUnresolved("Parent")), "3 0 R");
}

// Objects 6 and 7 are not defined: removal compares references and lowers the stored Counts
// without loading siblings or counting leaves.
TEST(PageTreeEdit, EveryAncestorLosesOnePage) {
  SyntaxStore s({{2, "<< /Type /Pages /Kids [3 0 R] /Count 5 >>"},
                 {3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 6 0 R 7 0 R] /Count 3 >>"},
                 {4, "<< /Type /Page /Parent 3 0 R >>"}});
  RemovePageFromTree(s.store(), {4, 0});
  EXPECT_EQ(s.Dict(3).GetInteger("Count", 0), 2);
  EXPECT_EQ(s.Dict(2).GetInteger("Count", 0), 4);
  EXPECT_EQ(Describe(s.Dict(3).GetUnresolved("Kids")), "[6 0 R 7 0 R]");
}

TEST(PageTreeEdit, KidsWithoutThePageStayButCountsStillDrop) {
  SyntaxStore s({{2, "<< /Type /Pages /Kids [6 0 R] /Count 2 >>"},
                 {4, "<< /Type /Page /Parent 2 0 R >>"}});
  RemovePageFromTree(s.store(), {4, 0});
  EXPECT_EQ(Describe(s.Dict(2).GetUnresolved("Kids")), "[6 0 R]");
  EXPECT_EQ(s.Dict(2).GetInteger("Count", 0), 1);
}

// The climb alternates between nodes 2 and 3. Four visits to each take its Count from 5 to 1,
// after which Counts stay put and only the level bound ends the loop.
TEST(PageTreeEdit, AParentLoopIsCorruptNotAHang) {
  SyntaxStore s({{2, "<< /Type /Pages /Parent 3 0 R /Kids [4 0 R] /Count 5 >>"},
                 {3, "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 5 >>"},
                 {4, "<< /Type /Page /Parent 2 0 R >>"}});
  EXPECT_THROW(RemovePageFromTree(s.store(), {4, 0}), mvk::corrupt_data);
}

// The Parent look-up throws before any Kids or Count is touched.
TEST(PageTreeEdit, APageWithoutParentIsCorrupt) {
  SyntaxStore s({{4, "<< /Type /Page >>"}});
  EXPECT_THROW(RemovePageFromTree(s.store(), {4, 0}), mvk::corrupt_data);
}

// Object 9 is neither page nor node and takes no index, so index 1 falls to object 4.
TEST(PageTreeEdit, CollectingThreeOfFivePagesSkipsOtherTypes) {
  SyntaxStore s({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                 {2, "<< /Type /Pages /Kids [3 0 R 9 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 >>"},
                 {3, "<< /Type /Page >>"},
                 {4, "<< /Type /Page >>"},
                 {5, "<< /Type /Page >>"},
                 {6, "<< /Type /Page >>"},
                 {7, "<< /Type /Page >>"},
                 {9, "<< /Type /Outlines >>"}});
  PageCollector collector;
  CollectPagesInTree(s.Dict(2), 0, 2, collector);
  // Must hold before pages is indexed below; both vectors grow together.
  ASSERT_EQ(collector.indexes, (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_EQ(GetObjectReference(collector.pages[1])->number, 4);
}

// Node 3 is walked by recursion and gives indexes 0 and 1; node 6, the last kid, is walked in the
// loop. Node 6 has no Type but a Count, so it is a node; object 8 has neither, so it is a leaf.
TEST(PageTreeEdit, CollectingWalksIntoTheLastKidAndNestedNodes) {
  SyntaxStore s({{2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 4 >>"},
                 {3, "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>"},
                 {4, "<< /Type /Page >>"},
                 {5, "<< /Type /Page >>"},
                 {6, "<< /Kids [7 0 R 8 0 R] /Count 2 >>"},
                 {7, "<< /Type /Page >>"},
                 {8, "<< >>"}});
  PageCollector collector;
  CollectPagesInTree(s.Dict(2), 0, 3, collector);
  ASSERT_EQ(collector.indexes, (std::vector<std::int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(GetObjectReference(collector.pages[3])->number, 8);
}

// The fresh serial from the store makes the record differ, though no entry of the page changed.
TEST(PageTreeEdit, RenewingIdentityChangesTheCurrentSlot) {
  SyntaxStore s({{4, "<< /Type /Page >>"}});
  const Dictionary page = s.Dict(4);
  const IdentityRecord before = ObjectImpl::CurrentVersionSlot(page.payload());
  RenewIdentity(page);
  EXPECT_FALSE(ObjectImpl::CurrentVersionSlot(page.payload()) == before);
  EXPECT_TRUE(s.store().IsModified());
}

}  // namespace
}  // namespace morvane::pdf::store
