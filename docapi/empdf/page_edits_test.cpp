// Page edits through the document: the page tree and the page map change
// together (a page arranged twice is a page object of its own), inherited attributes move with a page, and a malformed tree
// fails with nothing changed.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/testing/paged_pdf.h"
#include "docapi/empdf/testing/recording_client.h"
#include "engine/document/page_map.h"
#include "engine/store/array.h"
#include "engine/store/indirect_object.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"
#include "engine/store/test_values.h"

namespace empdf {
namespace {

namespace store = morvane::pdf::store;

// Pages 10.. under two branches: node 3 (pages 10 to 12, MediaBox, Rotate
// 270 and Resources inherited) and node 4 (pages 13 to 15); the extra
// objects as given.
std::string TwoBranchPdf(const std::map<int, std::string>& replace = {}) {
  std::map<int, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 6 >>"},
      {3,
       "<< /Type /Pages /Parent 2 0 R /Kids [10 0 R 11 0 R 12 0 R] /Count 3 "
       "/MediaBox [0 0 300 400] /Rotate 270 /Resources << /Font << /F1 5 0 R >> >> >>"},
      {4,
       "<< /Type /Pages /Parent 2 0 R /Kids [13 0 R 14 0 R 15 0 R] /Count 3 "
       "/MediaBox [0 0 500 600] >>"},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}};
  for (int i = 10; i <= 15; ++i)
    objects[i] = "<< /Type /Page /Parent " + std::to_string(i < 13 ? 3 : 4) + " 0 R >>";
  for (const auto& [number, body] : replace) objects[number] = body;
  store::testing::TestPdf pdf;
  for (const auto& [number, body] : objects) pdf.Object(number, body);
  pdf.FullTable(16, "/Root 1 0 R");
  return pdf.bytes();
}

struct EditedDocument {
  testing::RecordingClient client;
  testing::DocumentPointer document;
  explicit EditedDocument(const std::string& bytes) {
    document = testing::OpenBytes(client, bytes);
  }
  PDFDocument& pdf() { return static_cast<PDFDocument&>(*document); }
  store::Store& store() { return *pdf().store(); }
  nqdoc::PageID page(int index) { return pdf().getPageIDForIndex(index); }
  store::Dictionary dict(int number) { return store().GetObject({number, 0}).AsDictionary(); }

  // The object numbers of the pages, as the page map orders them.
  std::vector<int> mapOrder() {
    std::vector<int> numbers;
    for (const nqdoc::PageID& id : pdf().getPageList())
      numbers.push_back(morvane::pdf::document::GetPageDictionary(store(), id)
                            .indirect_object()
                            ->reference()
                            .number);
    return numbers;
  }
  // The same as the tree's Counts and Kids find them.
  std::vector<int> treeOrder() {
    std::vector<int> numbers;
    const int count = store().GetRoot().GetDictionary("Pages").GetInteger("Count", 0);
    for (int i = 0; i < count; ++i) numbers.push_back(store().GetPageReference(i).number);
    return numbers;
  }
  std::vector<nqdoc::PageID> pages(std::initializer_list<int> indexes) {
    std::vector<nqdoc::PageID> ids;
    for (int i : indexes) ids.push_back(page(i));
    return ids;
  }
};

TEST(PageEdits, RotationsAreStoredOnThePageWithinZeroTo359) {
  struct Case {
    int page;
    int quarterTurns;
    int stored;
  } cases[] = {
      {0, 1, 0},     // inherited 270, one turn clockwise
      {1, -1, 180},  // inherited 270, one anticlockwise
      {3, -5, 270},  // none, five anticlockwise
      {4, 6, 180},  {5, 0, 0},
  };
  for (const Case& c : cases) {
    EditedDocument doc(TwoBranchPdf());
    ASSERT_TRUE(doc.pdf().rotatePages({doc.page(c.page)}, c.quarterTurns));
    const store::Dictionary page = doc.dict(10 + c.page);
    EXPECT_EQ(page.GetUnresolved("Rotate").GetKind(), store::ObjectKind::kInteger);
    EXPECT_EQ(page.GetInteger("Rotate", -1), c.stored) << c.page << " " << c.quarterTurns;
    // The node's value is left alone.
    EXPECT_EQ(doc.dict(3).GetInteger("Rotate", -1), 270);
  }
}

TEST(PageEdits, MovesKeepTheTreeAndTheMapInStep) {
  struct Case {
    std::vector<int> moved;
    int target;
    std::vector<int> order;  // object numbers afterwards
  } cases[] = {
      {{5, 2}, 0, {12, 15, 10, 11, 13, 14}},
      {{0}, 6, {11, 12, 13, 14, 15, 10}},
      {{0}, 99, {11, 12, 13, 14, 15, 10}},
      {{1, 2}, 1, {10, 11, 12, 13, 14, 15}},  // onto itself: the first page after
      {{1, 2}, 2, {10, 11, 12, 13, 14, 15}},
      {{4}, 1, {10, 14, 11, 12, 13, 15}},
      {{0, 1, 2}, 4, {13, 10, 11, 12, 14, 15}},
      {{0, 1, 2, 3, 4, 5}, 0, {10, 11, 12, 13, 14, 15}},
      {{3, 4, 5}, 6, {10, 11, 12, 13, 14, 15}},
      {{5}, 3, {10, 11, 12, 15, 13, 14}},
  };
  for (const Case& c : cases) {
    EditedDocument doc(TwoBranchPdf());
    std::vector<nqdoc::PageID> ids;
    for (int i : c.moved) ids.push_back(doc.page(i));
    ASSERT_TRUE(doc.pdf().movePages(ids, c.target));
    EXPECT_EQ(doc.mapOrder(), c.order) << c.target;
    EXPECT_EQ(doc.treeOrder(), c.order) << c.target;
    EXPECT_EQ(doc.store().GetRoot().GetDictionary("Pages").GetInteger("Count", 0), 6);
    // Every page's Parent lists it.
    for (int number : c.order) {
      const store::Dictionary parent = doc.dict(number).GetDictionary("Parent");
      const std::string kids = store::testing::Describe(parent.GetUnresolved("Kids"));
      EXPECT_NE(kids.find(std::to_string(number) + " 0 R"), std::string::npos) << number;
    }
    // PageIDs keep their identity and take their new indexes.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(doc.pdf().getPageIndex(doc.page(i)), i);
  }
}

TEST(PageEdits, APageMovedIntoAnotherBranchLooksAsBefore) {
  EditedDocument doc(TwoBranchPdf());
  ASSERT_TRUE(doc.pdf().movePages({doc.page(1)}, 4));  // page 11 into node 4
  const store::Dictionary page = doc.dict(11);
  EXPECT_EQ(store::testing::Describe(page.GetUnresolved("Parent")), "4 0 R");
  EXPECT_EQ(store::testing::Describe(page.GetUnresolved("MediaBox")), "[0 0 300 400]");
  EXPECT_EQ(store::testing::Describe(page.GetUnresolved("CropBox")), "[0 0 300 400]");
  EXPECT_EQ(page.GetInteger("Rotate", -1), 270);
  EXPECT_EQ(store::testing::Describe(page.GetUnresolved("Resources")), "<</Font <</F1 5 0 R>>>>");
  EXPECT_EQ(doc.dict(3).GetInteger("Count", 0), 2);
  EXPECT_EQ(doc.dict(4).GetInteger("Count", 0), 4);
  // A page that stays in its branch gets nothing copied.
  EditedDocument same(TwoBranchPdf());
  ASSERT_TRUE(same.pdf().movePages({same.page(2)}, 0));
  EXPECT_TRUE(same.dict(12).GetUnresolved("MediaBox").IsNull());
}

TEST(PageEdits, DeletingLeavesTheOtherPagesInOrder) {
  testing::RecordingClient client;
  auto document = testing::OpenBytes(client, testing::PagedPdf(5));
  auto& pdf = static_cast<PDFDocument&>(*document);
  const std::vector<nqdoc::PageID> before = pdf.getPageList();
  ASSERT_TRUE(pdf.deletePages({{1, before[1]}, {3, before[3]}}));
  const std::vector<nqdoc::PageID> after = pdf.getPageList();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], before[2]);
  EXPECT_EQ(after[2], before[4]);
  EXPECT_EQ(pdf.getPageIndex(before[3]), morvane::pdf::document::kNoPageIndex);
  EXPECT_EQ(
      store::testing::Describe(pdf.store()->GetObject({2, 0}).AsDictionary().GetUnresolved("Kids")),
      "[10 0 R 12 0 R 14 0 R]");
  EXPECT_EQ(pdf.store()->GetRoot().GetDictionary("Pages").GetInteger("Count", 0), 3);
}

TEST(PageEdits, ManyPagesAreFoundInOneWalkOfTheTree) {
  testing::RecordingClient client;
  auto document = testing::OpenBytes(client, testing::PagedPdf(20));
  auto& pdf = static_cast<PDFDocument&>(*document);
  std::set<nqdoc::PageSetEntry> odd;
  std::vector<nqdoc::PageID> odd_pages;
  for (int i = 1; i < 20; i += 2) {
    odd.insert({i, pdf.getPageIDForIndex(i)});
    odd_pages.push_back(pdf.getPageIDForIndex(i));
  }
  const std::vector<nqdoc::PageID> even = [&] {
    std::vector<nqdoc::PageID> pages;
    for (int i = 0; i < 20; i += 2) pages.push_back(pdf.getPageIDForIndex(i));
    return pages;
  }();
  // Ten pages moved to the front, then deleted.
  ASSERT_TRUE(pdf.movePages(odd_pages, 0));
  EXPECT_EQ(pdf.getPageIndex(odd_pages[9]), 9);
  EXPECT_EQ(pdf.getPageIndex(even[0]), 10);
  ASSERT_TRUE(pdf.deletePages([&] {
    std::set<nqdoc::PageSetEntry> set;
    for (const nqdoc::PageID& id : odd_pages) set.insert({pdf.getPageIndex(id), id});
    return set;
  }()));
  EXPECT_EQ(pdf.getPageList(), even);
  std::string kids;
  for (int i = 0; i < 20; i += 2)
    kids += (kids.empty() ? "" : " ") + std::to_string(10 + i) + " 0 R";
  EXPECT_EQ(
      store::testing::Describe(pdf.store()->GetObject({2, 0}).AsDictionary().GetUnresolved("Kids")),
      "[" + kids + "]");
  for (int i = 0; i < 10; ++i) EXPECT_EQ(pdf.store()->GetPageReference(i).number, 10 + 2 * i);
}

TEST(PageEdits, TheWidgetsOfDeletedPagesLeaveTheForm) {
  const std::string bytes =
      testing::PagedPdf(3, "/AcroForm << /Fields [5 0 R 6 0 R] >>",
                        {{5, "<< /FT /Tx /T (a) /Subtype /Widget /P 11 0 R /Rect [0 0 1 1] >>"},
                         {6, "<< /FT /Tx /T (b) /Kids [7 0 R 8 0 R] >>"},
                         {7, "<< /Parent 6 0 R /Subtype /Widget /P 10 0 R /Rect [0 0 1 1] >>"},
                         {8, "<< /Parent 6 0 R /Subtype /Widget /P 11 0 R /Rect [0 0 1 1] >>"}});
  testing::RecordingClient client;
  auto document = testing::OpenBytes(client, bytes);
  auto& pdf = static_cast<PDFDocument&>(*document);
  ASSERT_TRUE(pdf.deletePages({{1, pdf.getPageIDForIndex(1)}}));
  const store::Dictionary form = pdf.store()->GetRoot().GetDictionary("AcroForm");
  EXPECT_EQ(store::testing::Describe(form.GetUnresolved("Fields")), "[6 0 R]");
  EXPECT_EQ(
      store::testing::Describe(pdf.store()->GetObject({6, 0}).AsDictionary().GetUnresolved("Kids")),
      "[7 0 R]");
}

// A form the field walk cannot edit (a field that is its own kid, as in
// qpdf's form-errors.pdf) does not refuse the deletion: the pages go, the
// form stays as it was and the failure is reported.
TEST(PageEdits, AMalformedFormLeavesTheFormAndDeletesThePages) {
  const std::string bytes =
      testing::PagedPdf(3, "/AcroForm << /Fields [5 0 R 6 0 R] >>",
                        {{5, "<< /FT /Tx /T (a) /Subtype /Widget /P 11 0 R /Rect [0 0 1 1] >>"},
                         {6, "<< /FT /Tx /T (b) /Kids [6 0 R] >>"}});
  testing::RecordingClient client;
  auto document = testing::OpenBytes(client, bytes);
  auto& pdf = static_cast<PDFDocument&>(*document);
  const nqdoc::PageID last = pdf.getPageIDForIndex(2);
  const int listed = client.errorListChanges;
  ASSERT_TRUE(pdf.deletePages({{1, pdf.getPageIDForIndex(1)}}));
  EXPECT_EQ(pdf.getPageList(), (std::vector<nqdoc::PageID>{pdf.getPageIDForIndex(0), last}));
  const store::Dictionary form = pdf.store()->GetRoot().GetDictionary("AcroForm");
  EXPECT_EQ(store::testing::Describe(form.GetUnresolved("Fields")), "[5 0 R 6 0 R]");
  EXPECT_GT(client.errorListChanges, listed);
}

// Trees that cannot be edited: the edit fails, and the tree, the map and
// the other pages are as they were.
TEST(PageEdits, AMalformedTreeFailsWithNothingChanged) {
  struct Case {
    const char* what;
    std::map<int, std::string> replace;
  } cases[] = {
      {"a Parent that does not list the page", {{15, "<< /Type /Page /Parent 3 0 R >>"}}},
      {"a Parent loop above the page",
       {{4, "<< /Type /Pages /Parent 9 0 R /Kids [13 0 R 14 0 R 15 0 R] /Count 3 >>"},
        {9, "<< /Type /Pages /Parent 4 0 R /Kids [4 0 R] /Count 3 >>"}}},
      {"a Kids element that is no reference",
       {{4, "<< /Type /Pages /Parent 2 0 R /Kids [13 0 R 14 0 R 15 0 R 7] /Count 3 >>"}}},
      {"a Rotate of the wrong kind to copy",
       {{4,
         "<< /Type /Pages /Parent 2 0 R /Kids [13 0 R 14 0 R 15 0 R] /Count 3 "
         "/Rotate (x) >>"}}},
  };
  for (const Case& c : cases) {
    EditedDocument doc(TwoBranchPdf(c.replace));
    const std::vector<int> before = doc.mapOrder();
    // Page 10 and the page of the bad branch moved to the end of node 3's
    // branch... and page 15 deleted, each refused.
    EXPECT_FALSE(doc.pdf().movePages(doc.pages({0, 5}), 2)) << c.what;
    if (std::string(c.what) != "a Rotate of the wrong kind to copy") {
      EXPECT_FALSE(doc.pdf().deletePages({{0, doc.page(0)}, {5, doc.page(5)}})) << c.what;
    }
    EXPECT_EQ(doc.mapOrder(), before) << c.what;
    EXPECT_EQ(store::testing::Describe(doc.dict(3).GetUnresolved("Kids")), "[10 0 R 11 0 R 12 0 R]")
        << c.what;
    EXPECT_EQ(doc.dict(3).GetInteger("Count", 0), 3) << c.what;
    EXPECT_TRUE(doc.dict(15).GetUnresolved("MediaBox").IsNull()) << c.what;
    EXPECT_FALSE(doc.store().IsModified()) << c.what;
  }
}

TEST(PageEdits, ALoopingTreeOrDeletingEveryPageIsRefused) {
  // The root lists itself among its kids: the tree's Counts and Kids cannot
  // be trusted for an edit.
  store::testing::TestPdf pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2, "<< /Type /Pages /Kids [3 0 R 2 0 R 4 0 R] /Count 2 >>");
  pdf.Object(3, "<< /Type /Page /Parent 2 0 R >>");
  pdf.Object(4, "<< /Type /Page /Parent 2 0 R >>");
  pdf.FullTable(5, "/Root 1 0 R");
  EditedDocument loop(pdf.bytes());
  ASSERT_EQ(loop.pdf().getPageCount(), 2);
  EXPECT_FALSE(loop.pdf().deletePages({{0, loop.page(0)}}));
  EXPECT_FALSE(loop.pdf().movePages({loop.page(0)}, 2));
  EXPECT_TRUE(loop.pdf().rotatePages({loop.page(0)}, 1));  // the page alone changes
  EXPECT_EQ(store::testing::Describe(loop.dict(2).GetUnresolved("Kids")), "[3 0 R 2 0 R 4 0 R]");

  EditedDocument all(TwoBranchPdf());
  std::set<nqdoc::PageSetEntry> every;
  for (int i = 0; i < 6; ++i) every.insert({i, all.page(i)});
  EXPECT_FALSE(all.pdf().deletePages(every));
  EXPECT_EQ(all.mapOrder().size(), 6u);
  EXPECT_FALSE(all.store().IsModified());
}

// Arranged as two copies of pages 11 and 14: the second of each a new
// page object under the root, with what the first draws and inherits but
// not its annotations or structure; the pages not named gone.
TEST(PageEdits, ArrangingRepeatsPagesAsPagesOfTheirOwn) {
  EditedDocument doc(TwoBranchPdf(
      {{11, "<< /Type /Page /Parent 3 0 R /Contents 6 0 R /Annots [7 0 R] /StructParents 2 >>"},
       {6, "<< /Length 0 >>"},
       {7, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>"}}));
  const std::vector<nqdoc::PageID> before = doc.pdf().getPageList();
  ASSERT_TRUE(doc.pdf().arrangePages({1, 4, 1, 4}));
  const std::vector<int> order = doc.mapOrder();
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0], 11);
  EXPECT_EQ(order[1], 14);
  EXPECT_GE(order[2], 16);
  EXPECT_GE(order[3], 16);
  EXPECT_NE(order[2], order[3]);
  EXPECT_EQ(doc.treeOrder(), order);
  EXPECT_EQ(doc.store().GetRoot().GetDictionary("Pages").GetInteger("Count", 0), 4);
  for (const int number : order)
    EXPECT_EQ(store::testing::Describe(doc.dict(number).GetUnresolved("Parent")), "2 0 R") << number;
  // The first copy of page 11 keeps its own entries and carries what it
  // inherited; the second has the same, less its annotations and structure.
  for (const int number : {order[0], order[2]}) {
    const store::Dictionary page = doc.dict(number);
    EXPECT_EQ(store::testing::Describe(page.GetUnresolved("Contents")), "6 0 R") << number;
    EXPECT_EQ(store::testing::Describe(page.GetUnresolved("MediaBox")), "[0 0 300 400]") << number;
    EXPECT_EQ(page.GetInteger("Rotate", -1), 270) << number;
    EXPECT_EQ(store::testing::Describe(page.GetUnresolved("Resources")), "<</Font <</F1 5 0 R>>>>") << number;
  }
  EXPECT_EQ(store::testing::Describe(doc.dict(order[0]).GetUnresolved("Annots")), "[7 0 R]");
  EXPECT_TRUE(doc.dict(order[2]).GetUnresolved("Annots").IsNull());
  EXPECT_TRUE(doc.dict(order[2]).GetUnresolved("StructParents").IsNull());
  EXPECT_EQ(store::testing::Describe(doc.dict(order[3]).GetUnresolved("MediaBox")), "[0 0 500 600]");
  // The pages kept keep their PageIDs; the others are gone.
  EXPECT_EQ(doc.pdf().getPageIndex(before[1]), 0);
  EXPECT_EQ(doc.pdf().getPageIndex(before[4]), 1);
  for (const int gone : {0, 2, 3, 5})
    EXPECT_EQ(doc.pdf().getPageIndex(before[gone]), morvane::pdf::document::kNoPageIndex) << gone;
  EXPECT_EQ(doc.pdf().getPageCount(), 4);

  // Reversed, the document's pages once each.
  EditedDocument reversed(TwoBranchPdf());
  ASSERT_TRUE(reversed.pdf().arrangePages({5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(reversed.mapOrder(), (std::vector<int>{15, 14, 13, 12, 11, 10}));
  EXPECT_EQ(reversed.treeOrder(), reversed.mapOrder());
}

TEST(PageEdits, ArrangingOutsideTheDocumentOrAMalformedTreeChangesNothing) {
  for (const std::vector<std::int32_t>& order :
       {std::vector<std::int32_t>{}, std::vector<std::int32_t>{0, 6}, std::vector<std::int32_t>{-1}}) {
    EditedDocument doc(TwoBranchPdf());
    EXPECT_FALSE(doc.pdf().arrangePages(order));
    EXPECT_EQ(doc.mapOrder(), (std::vector<int>{10, 11, 12, 13, 14, 15}));
    EXPECT_FALSE(doc.store().IsModified());
  }
  EditedDocument bad(TwoBranchPdf({{15, "<< /Type /Page /Parent 3 0 R >>"}}));
  EXPECT_FALSE(bad.pdf().arrangePages({5, 0, 5}));
  EXPECT_EQ(bad.mapOrder(), (std::vector<int>{10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(store::testing::Describe(bad.dict(2).GetUnresolved("Kids")), "[3 0 R 4 0 R]");
  EXPECT_FALSE(bad.store().IsModified());
}

TEST(PageEdits, InvalidPageIDsAreSkipped) {
  EditedDocument doc(TwoBranchPdf());
  EXPECT_TRUE(doc.pdf().movePages({nqdoc::PageID{}}, 0));
  EXPECT_TRUE(doc.pdf().rotatePages({nqdoc::PageID{}}, 1));
  EXPECT_TRUE(doc.pdf().deletePages({{0, nqdoc::PageID{}}}));
  EXPECT_EQ(doc.mapOrder(), (std::vector<int>{10, 11, 12, 13, 14, 15}));
}

}  // namespace
}  // namespace empdf
