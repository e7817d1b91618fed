#include "engine/document/page_map.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/document/testing/test_document.h"
#include "engine/foundation/base/exceptions.h"

namespace morvane::pdf::document {
namespace {

using mvk::pdf::testing::OpenDocument;

// A catalog and a flat tree of pages 10, 11, 12...; count is the root's Count.
std::map<std::int32_t, std::string> FlatTree(int pages, const std::string& count) {
  std::map<std::int32_t, std::string> objects;
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    kids += std::to_string(10 + i) + " 0 R ";
    objects[10 + i] = "<< /Type /Page /Parent 2 0 R >>";
  }
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + count + " >>";
  return objects;
}

struct Fixture {
  explicit Fixture(std::map<std::int32_t, std::string> objects)
      : document(OpenDocument(objects)), map(GetPageMap(document->caches(), document->store())) {}
  std::int32_t ObjectOf(PageID id) {
    return store::GetObjectReference(GetPageDictionary(document->store(), id))->number;
  }
  std::unique_ptr<mvk::pdf::document> document;
  PageMap& map;
};

TEST(PageMap, ADocumentWithoutPagesHasAnEmptyMap) {
  Fixture f(FlatTree(0, "0"));
  EXPECT_EQ(f.map.GetPageCount(), 0);
  EXPECT_EQ(f.map.GetPageIDForIndex(0), kNoPage);
  EXPECT_EQ(f.map.GetPageIDForIndex(-2), kNoPage);
  EXPECT_EQ(f.map.GetPageIndex(PageID{&f.map, 0}), kNoPageIndex);
  EXPECT_EQ(f.map.GetPageIndex(kNoPage), kNoPageIndex);
}

TEST(PageMap, PageIDsAndNeighbours) {
  Fixture f(FlatTree(3, "3"));
  EXPECT_EQ(&GetPageMap(f.document->caches(), f.document->store()), &f.map);
  ASSERT_EQ(f.map.GetPageCount(), 3);
  const PageID first = f.map.GetPageIDForIndex(0);
  const PageID last = f.map.GetPageIDForIndex(2);
  EXPECT_EQ(first, (PageID{&f.map, 0}));
  EXPECT_EQ(f.map.GetNextPage(first), (PageID{&f.map, 1}));
  EXPECT_EQ(f.map.GetNextPage(last), kNoPage);
  EXPECT_EQ(f.map.GetPreviousPage(first), kNoPage);
  EXPECT_EQ(f.map.GetPreviousPage(last), (PageID{&f.map, 1}));
  EXPECT_EQ(f.ObjectOf(last), 12);
  EXPECT_FALSE(f.map.lists_pages());
  // A PageID of another map, or an empty one, is not here even when its id
  // is a valid position.
  Fixture other(FlatTree(3, "3"));
  EXPECT_EQ(f.map.GetPageIndex(other.map.GetPageIDForIndex(1)), kNoPageIndex);
  EXPECT_EQ(f.map.GetPageIndex(PageID{nullptr, 1}), kNoPageIndex);
  EXPECT_THROW(GetPageDictionary(f.document->store(), kNoPage), mvk::corrupt_data);
  EXPECT_EQ(std::hash<PageID>()(PageID{nullptr, 5}), 0u);
  EXPECT_EQ(std::hash<PageID>()(PageID{&f.map, -2}), static_cast<std::size_t>(-2));
}

TEST(PageMap, DeleteAndRestoreKeepPageIDs) {
  Fixture f(FlatTree(3, "3"));
  const PageID zero{&f.map, 0}, one{&f.map, 1};
  auto saved = f.map.DeletePages({0});
  EXPECT_EQ(f.map.GetPageCount(), 2);
  EXPECT_EQ(f.map.GetPageIndex(one), 0);
  EXPECT_EQ(f.map.GetPageIndex(zero), kNoPageIndex);
  EXPECT_THROW(GetPageDictionary(f.document->store(), zero), mvk::corrupt_data);
  f.map.RestorePages(saved);
  EXPECT_EQ(f.map.GetPageIndex(zero), 0);
  EXPECT_EQ(f.map.GetPageIndex(one), 1);
  // A saved position beyond the pages leaves the map as it was.
  EXPECT_THROW(f.map.RestorePages({{7, zero}}), mvk::corrupt_data);
  EXPECT_EQ(f.map.GetPageCount(), 3);
}

TEST(PageMap, MovesKeepIdsAndChangePositions) {
  Fixture f(FlatTree(3, "3"));
  f.map.MovePages({2}, 0);
  std::vector<std::int32_t> ids;
  for (int k = 0; k < 3; ++k) ids.push_back(f.map.GetPageIDForIndex(k).m_id);
  EXPECT_EQ(ids, (std::vector<std::int32_t>{2, 0, 1}));
  EXPECT_EQ(f.map.GetPageIndex(PageID{&f.map, 2}), 0);
  f.map.MovePages({0}, 99);  // past the end: to the end
  ids.clear();
  for (int k = 0; k < 3; ++k) ids.push_back(f.map.GetPageIDForIndex(k).m_id);
  EXPECT_EQ(ids, (std::vector<std::int32_t>{0, 1, 2}));
}

// Arranged as 2, 0, 2, 0: the first of each keeps its PageID, the second
// is a PageID of its own at the copy's leaf; page 1 is gone. Positions
// outside the map, or too few copies, leave the map as it was.
TEST(PageMap, ArrangingRepeatsPagesUnderIdsOfTheirOwn) {
  Fixture f(FlatTree(3, "3"));
  f.map.ArrangePages({2, 0, 2, 0}, {{{12, 0}}, {{10, 0}}});
  ASSERT_EQ(f.map.GetPageCount(), 4);
  EXPECT_EQ(f.map.GetPageIDForIndex(0), (PageID{&f.map, 2}));
  EXPECT_EQ(f.map.GetPageIDForIndex(1), (PageID{&f.map, 0}));
  EXPECT_EQ(f.map.GetPageIDForIndex(2), (PageID{&f.map, 3}));
  EXPECT_EQ(f.map.GetPageIDForIndex(3), (PageID{&f.map, 4}));
  EXPECT_EQ(f.map.GetPageIndex(PageID{&f.map, 1}), kNoPageIndex);
  EXPECT_TRUE(f.map.lists_pages());
  EXPECT_EQ(f.map.GetListedPage(PageID{&f.map, 3})->reference.number, 12);
  EXPECT_EQ(f.map.GetListedPage(PageID{&f.map, 0})->reference.number, 10);
  EXPECT_THROW(f.map.ArrangePages({0, 4}, {}), mvk::corrupt_data);
  EXPECT_THROW(f.map.ArrangePages({0, 0}, {}), mvk::corrupt_data);
  EXPECT_EQ(f.map.GetPageCount(), 4);
  EXPECT_EQ(f.map.GetPageIDForIndex(3), (PageID{&f.map, 4}));
}

// Over a flat tree whose Counts agree, a page is found by the leaf the
// map's walk kept, not by a descent reading every kid before it: looking up
// the last of 10,000 pages loads that page alone (the walk left no page in
// the object cache), and every page is found, also after a move.
TEST(PageMap, APageOfALongFlatTreeIsOneRead) {
  constexpr int kPages = 10000;
  Fixture f(FlatTree(kPages, std::to_string(kPages)));
  ASSERT_EQ(f.map.GetPageCount(), kPages);
  EXPECT_FALSE(f.map.lists_pages());
  const std::size_t cached = f.document->store().GetObjectCache().size();
  EXPECT_EQ(f.ObjectOf(f.map.GetPageIDForIndex(kPages - 1)), 10 + kPages - 1);
  EXPECT_LE(f.document->store().GetObjectCache().size(), cached + 1);
  f.map.MovePages({kPages - 1}, 0);
  EXPECT_EQ(f.ObjectOf(f.map.GetPageIDForIndex(0)), 10 + kPages - 1);
  for (int k = 1; k < kPages; ++k)
    ASSERT_EQ(f.ObjectOf(f.map.GetPageIDForIndex(k)), 10 + k - 1) << k;
}

// A Count that lies, either way, neither lists pages that do not exist nor
// hides real ones, and a claimed 2^31 pages reserves nothing.
TEST(PageMap, ALyingCountIsReplacedByTheLeaves) {
  for (const std::string count : {"2147483647", "1", "0", "4"}) {
    Fixture f(FlatTree(3, count));
    ASSERT_EQ(f.map.GetPageCount(), 3) << "Count " << count;
    EXPECT_TRUE(f.map.lists_pages());
    for (int k = 0; k < 3; ++k) EXPECT_EQ(f.ObjectOf(f.map.GetPageIDForIndex(k)), 10 + k);
  }
}

TEST(PageMap, AnInnerCountThatLiesIsReplacedToo) {
  Fixture f({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 12 0 R] /Count 3 >>"},
      {3, "<< /Type /Pages /Parent 2 0 R /Kids [10 0 R 11 0 R] /Count 1 >>"},
      {10, "<< /Type /Page /Parent 3 0 R >>"},
      {11, "<< /Type /Page /Parent 3 0 R >>"},
      {12, "<< /Type /Page /Parent 2 0 R >>"},
  });
  ASSERT_EQ(f.map.GetPageCount(), 3);
  EXPECT_EQ(f.ObjectOf(f.map.GetPageIDForIndex(1)), 11);
  EXPECT_EQ(f.ObjectOf(f.map.GetPageIDForIndex(2)), 12);
}

TEST(PageMap, PagesWrittenInPlaceAreListed) {
  Fixture f({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [<< /Type /Page /Rotate 90 >> 10 0 R] /Count 2 >>"},
      {10, "<< /Type /Page /Parent 2 0 R >>"},
  });
  ASSERT_EQ(f.map.GetPageCount(), 2);
  EXPECT_TRUE(f.map.lists_pages());
  const store::Dictionary first =
      GetPageDictionary(f.document->store(), f.map.GetPageIDForIndex(0));
  EXPECT_EQ(first.GetInteger("Rotate", 0), 90);
  EXPECT_EQ(f.ObjectOf(f.map.GetPageIDForIndex(1)), 10);
}

// As other readers show them: a catalog whose Pages is the page itself,
// and a Pages node that two kids name, its page counted each time.
TEST(PageMap, PagesOtherReadersFindInAMalformedTree) {
  Fixture single({
      {1, "<< /Type /Catalog /Pages 10 0 R >>"},
      {10, "<< /Type /Page /MediaBox [0 0 100 50] >>"},
  });
  ASSERT_EQ(single.map.GetPageCount(), 1);
  EXPECT_EQ(single.ObjectOf(single.map.GetPageIDForIndex(0)), 10);
  EXPECT_EQ(single.map.tree_faults().size(), 1u);

  Fixture shared({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>"},
      {3, "<< /Type /Pages /Parent 2 0 R /Kids [10 0 R] /Count 1 >>"},
      {10, "<< /Type /Page /Parent 3 0 R >>"},
  });
  ASSERT_EQ(shared.map.GetPageCount(), 2);
  EXPECT_EQ(shared.ObjectOf(shared.map.GetPageIDForIndex(0)), 10);
  EXPECT_EQ(shared.ObjectOf(shared.map.GetPageIDForIndex(1)), 10);
}

TEST(PageMap, AnUnreadableOrNegativeCountLeavesNoMap) {
  auto no_count = OpenDocument({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [] >>"},
  });
  EXPECT_THROW(GetPageMap(no_count->caches(), no_count->store()), mvk::corrupt_data);
  auto negative = OpenDocument(FlatTree(1, "-1"));
  EXPECT_THROW(GetPageMap(negative->caches(), negative->store()), std::overflow_error);
}

}  // namespace
}  // namespace morvane::pdf::document
