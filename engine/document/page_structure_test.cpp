#include "engine/document/page_structure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "engine/document/structure_node.h"
#include "engine/document/testing/test_document.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "tests/support/testing.h"

namespace mvk::pdf {
namespace {

using testing::OpenDocument;
using Positions = std::set<std::uint64_t>;

constexpr const char* kTaggedCatalog =
    "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /StructTreeRoot 3 0 R >>";
constexpr const char* kTwoPages = "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 >>";

// E (20) with K [MCID 0, C1 (21, content on page 2), C2 (22, content on page
// 1), OBJR]; E's own MCID 0 on the page given.
std::unique_ptr<document> ElementWithFourKids(bool own_content_on_first_page) {
  const std::string page_of_e = own_content_on_first_page ? "10" : "11";
  const std::string nums = own_content_on_first_page ? "[0 [20 0 R 22 0 R] 1 [21 0 R]]"
                                                     : "[0 [22 0 R] 1 [20 0 R 21 0 R]]";
  return OpenDocument({
      {1, kTaggedCatalog},
      {2, kTwoPages},
      {3, "<< /Type /StructTreeRoot /K [20 0 R] /ParentTree << /Nums " + nums + " >> >>"},
      {10, "<< /Type /Page /Parent 2 0 R /StructParents 0 /Annots [30 0 R] >>"},
      {11, "<< /Type /Page /Parent 2 0 R /StructParents 1 >>"},
      {20, "<< /S /Sect /P 3 0 R /Pg " + page_of_e +
               " 0 R /K [0 21 0 R 22 0 R << /Type /OBJR /Obj 30 0 R >>] >>"},
      {21, std::string("<< /S /P /P 20 0 R /Pg 11 0 R /K ") +
               (own_content_on_first_page ? "0" : "1") + " >>"},
      {22, std::string("<< /S /P /P 20 0 R /Pg 10 0 R /K ") +
               (own_content_on_first_page ? "1" : "0") + " >>"},
      {30, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /StructParent 9 >>"},
  });
}

Positions EntryOf(const page_structure& view, int number) {
  return view.find_kid_positions({number, 0}).value_or(Positions{99});
}

TEST(PageStructure, ElementsOwningContentListTheirPagesKids) {
  auto doc = ElementWithFourKids(true);
  const page_structure first(*doc, 0);
  EXPECT_EQ(EntryOf(first, 20), (Positions{0, 2, 3}));
  EXPECT_EQ(EntryOf(first, 3), (Positions{0}));
  EXPECT_EQ(EntryOf(first, 22), (Positions{0}));
  EXPECT_FALSE(first.find_kid_positions({21, 0}));
  const page_structure second(*doc, 1);
  // There E is only an ancestor: the scan ends at C1.
  EXPECT_EQ(EntryOf(second, 20), (Positions{1}));
}

TEST(PageStructure, AnAncestorOnlyStopsOnceItsChildrenAreFound) {
  auto doc = ElementWithFourKids(false);
  const page_structure first(*doc, 0);
  EXPECT_EQ(EntryOf(first, 20), (Positions{2}));
  // A walk from the page's root sees E, then C2 and its content.
  const structure_tree_root root = *first.get_structure_tree_root();
  ASSERT_EQ(root.kid_count(), 1u);
  const structure_element e = root.kid(0);
  ASSERT_EQ(e.kid_count(), 1u);
  const structure_element c2 = e.kid(0).get_element();
  EXPECT_EQ(c2.reference().number, 22);
  EXPECT_EQ(c2.kid(0).get_content().page_index(), 0);
}

TEST(PageStructure, WithoutTaggingOrEntriesNothingIsRestricted) {
  auto untagged = OpenDocument({
      {1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 3 0 R >>"},
      {2, kTwoPages},
      {3, "<< /Type /StructTreeRoot /K [] >>"},
      {10, "<< /Type /Page /Parent 2 0 R /StructParents 0 >>"},
      {11, "<< /Type /Page /Parent 2 0 R >>"},
  });
  EXPECT_TRUE(page_structure(*untagged, 0).kid_map().empty());
  auto doc = ElementWithFourKids(true);
  doc->store().GetObject({11, 0}).AsDictionary().Remove("StructParents");
  EXPECT_TRUE(page_structure(*doc, 1).kid_map().empty());
  EXPECT_TRUE(page_structure(*doc).kid_map().empty());
}

TEST(PageStructure, MissingEntriesAndBadKids) {
  auto doc = OpenDocument({
      {1, kTaggedCatalog},
      {2, kTwoPages},
      {3,
       "<< /Type /StructTreeRoot /K [20 0 R] /ParentTree << /Nums [0 [20 0 R null 20 0 R] 2 5] >> "
       ">>"},
      {10, "<< /Type /Page /Parent 2 0 R /StructParents 0 /Annots [31 0 R 32 0 R 7] >>"},
      {11, "<< /Type /Page /Parent 2 0 R /StructParents 1 >>"},
      {20,
       "<< /S /P /P 3 0 R /Pg 10 0 R /K [0 << /Type /MCR /Pg 11 0 R /MCID 1 >> "
       "<< /Type /Bogus >> << /Type /MCR /MCID 2 >>] >>"},
      // An annotation whose StructParent is not in the ParentTree, and one
      // whose entry is not an element.
      {31, "<< /Type /Annot /Subtype /Link /StructParent 40 >>"},
      {32, "<< /Type /Annot /Subtype /Link /StructParent 2 >>"},
  });
  EXPECT_EQ(EntryOf(page_structure(*doc, 0), 20), (Positions{0, 3}));
  // StructParents 1 is not in the tree.
  EXPECT_THROW(page_structure(*doc, 1), corrupt_data);
  doc->store().GetObject({11, 0}).AsDictionary().SetInteger("StructParents", 2);
  EXPECT_THROW(page_structure(*doc, 1), corrupt_data);
  EXPECT_THROW(page_structure(*doc, 2), corrupt_data);
}

// Hostile trees end in an error or a view, in bounded time.
TEST(PageStructure, LoopsAndDeepChainsEnd) {
  std::map<std::int32_t, std::string> objects = {
      {1, kTaggedCatalog},
      {2, kTwoPages},
      {3, "<< /Type /StructTreeRoot /K [20 0 R] /ParentTree 4 0 R >>"},
      // Kids that lead back to themselves.
      {4, "<< /Kids [5 0 R] >>"},
      {5, "<< /Limits [0 100] /Kids [4 0 R 5 0 R 6 0 R] >>"},
      {6, "<< /Limits [0 1] /Nums [0 [21 0 R] 1 [30 0 R]] >>"},
      {10, "<< /Type /Page /Parent 2 0 R /StructParents 0 >>"},
      {11, "<< /Type /Page /Parent 2 0 R /StructParents 1 >>"},
      // A P loop.
      {20, "<< /S /P /P 3 0 R /K [21 0 R] >>"},
      {21, "<< /S /P /P 22 0 R /Pg 10 0 R /K 0 >>"},
      {22, "<< /S /P /P 21 0 R >>"},
  };
  // 10,000 elements, each the parent of the next; the deepest owns MCID 0
  // of the second page.
  constexpr int kDepth = 10000;
  for (int i = 0; i < kDepth; ++i) {
    const int number = 30 + i;
    const std::string parent = i + 1 < kDepth ? std::to_string(number + 1) + " 0 R" : "3 0 R";
    const std::string kid = i == 0 ? "0" : std::to_string(number - 1) + " 0 R";
    objects[number] = "<< /S /Div /P " + parent + " /Pg 11 0 R /K [" + kid + "] >>";
  }
  auto doc = OpenDocument(objects);
  EXPECT_THROW(page_structure(*doc, 0), corrupt_data);
  EXPECT_THROW(page_structure(*doc, 1), corrupt_data);
}

// Every handle reached from a page's root carries the root's map: one
// shared copy, not one per handle (a walk over a root of n kids copied the
// whole map n times), with the kids found in K order.
TEST(PageStructure, HandlesReachedFromARestrictedRootShareItsMap) {
  constexpr int kKids = 2000;
  std::string kids, parents;
  std::map<std::int32_t, std::string> objects = {{1, kTaggedCatalog}, {2, kTwoPages}};
  for (int i = 0; i < kKids; ++i) {
    const std::string reference = std::to_string(100 + i) + " 0 R ";
    kids += reference;
    parents += reference;
    objects[100 + i] = "<< /S /P /P 3 0 R /Pg 10 0 R /K " + std::to_string(i) + " >>";
  }
  objects[3] =
      "<< /Type /StructTreeRoot /K [" + kids + "] /ParentTree << /Nums [0 [" + parents + "]] >> >>";
  objects[10] = "<< /Type /Page /Parent 2 0 R /StructParents 0 >>";
  objects[11] = "<< /Type /Page /Parent 2 0 R >>";
  auto doc = OpenDocument(objects);
  const page_structure view(*doc, 0);
  const structure_tree_root root = *view.get_structure_tree_root();
  ASSERT_EQ(root.kid_count(), static_cast<std::uint64_t>(kKids));
  for (int i = 0; i < kKids; ++i) {
    const structure_element kid = root.kid(static_cast<std::uint64_t>(i));
    ASSERT_EQ(kid.reference().number, 100 + i);
    ASSERT_EQ(&kid.kid_map(), &root.kid_map());
    ASSERT_EQ(kid.kid(0).get_content().mcid(), i);
  }
  const structure_node parent = root.kid(7).parent();
  const auto* parent_root = std::get_if<structure_tree_root>(&parent.value());
  ASSERT_NE(parent_root, nullptr);
  EXPECT_EQ(&parent_root->kid_map(), &root.kid_map());
}

// A root of 32,768 link elements, each named by an annotation's
// StructParent: every one is in the page's view, once.
TEST(PageStructure, ThirtyTwoThousandKidsOfTheRoot) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::filesystem::path file = corpus / "pdfjs/test/pdfs/bug1978317.pdf";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no " << file;
  document doc(make_engine_unique<morvane::pdf::store::Store>(
      make_shared_file_data_store(file.string().c_str())));
  ASSERT_TRUE(doc.store().Open());
  EXPECT_FALSE(find_structure_tree_root(doc));
  doc.store().GetRoot().GetOrCreateDictionary("MarkInfo").SetBoolean("Marked", true);
  const page_structure view(doc, 0);
  const structure_tree_root root = *view.get_structure_tree_root();
  ASSERT_EQ(root.kid_count(), 32768u);
  for (std::uint64_t i = 0; i < 32768; i += 1023) {
    const structure_element kid = root.kid(i);
    ASSERT_EQ(kid.type(), "Link");
    ASSERT_EQ(&kid.kid_map(), &root.kid_map());
  }
}

}  // namespace
}  // namespace mvk::pdf
