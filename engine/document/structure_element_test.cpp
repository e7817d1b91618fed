/*
 * Builds small documents from object numbers and PDF source text, then checks opening the tree,
 * counting and restricting kids, telling kid kinds apart, climbing to the root, widget tests and
 * content extraction. The tree fixtures put the catalog in object 1, the page tree in 2 and, when
 * it is indirect, the root in 3, so keys and expected references can be read off the object
 * numbers. Bad kids sit beside good ones in one K, because an error arises only when that kid is
 * asked for.
 */
#include "engine/document/structure_element.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <variant>

#include "engine/document/form_field.h"
#include "engine/document/structure_node.h"
#include "engine/document/structure_role_map.h"
#include "engine/document/testing/test_document.h"
#include "engine/foundation/base/exceptions.h"

namespace mvk::pdf {
namespace {

using morvane::pdf::store::Dictionary;
using testing::OpenDocument;

// Asks for generation 0, so it fits only fixture objects. The result is an indirect object's
// dictionary and therefore has a reference, which map lookups and ancestry need.
Dictionary ObjectAt(document& doc, int number) {
  return doc.store().GetObject({number, 0}).AsDictionary();
}

int NumberOf(const structure_element& element) { return element.reference().number; }

// Two pages (10, 11); the root (3) has six top-level elements 20 to 25.
// 20 holds a bare MCID on its own page; 21 MCRs with and without Pg; 22 a
// child without Type; 23 four kids; 24 no Pg (its parent 25 has one); 25
// an OBJR to a link and one to a text note.
std::map<std::int32_t, std::string> TreeObjects() {
  // Page 10 has index 0 and page 11 index 1. Object 24 is listed both by the root and by 25, but
  // its P names 25 alone, so the way down and the way up differ. In the K of 25, positions 3 to 6
  // are the kids that must fail.
  return {
      {1, "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /StructTreeRoot 3 0 R >>"},
      {2, "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 >>"},
      {3, "<< /Type /StructTreeRoot /K [20 0 R 21 0 R 22 0 R 23 0 R 24 0 R 25 0 R] >>"},
      {10, "<< /Type /Page /Parent 2 0 R >>"},
      {11, "<< /Type /Page /Parent 2 0 R >>"},
      {20, "<< /Type /StructElem /S /P /P 3 0 R /Pg 11 0 R /K 5 /Alt (Hi) >>"},
      {21,
       "<< /S /P /P 3 0 R /Pg 10 0 R /K [<< /Type /MCR /Pg 11 0 R /MCID 7 >> "
       "<< /Type /MCR /MCID 8 >>] >>"},
      {22, "<< /S /Div /P 3 0 R /K << /S /Span >> >>"},
      {23, "<< /S /Div /P 3 0 R /Pg 10 0 R /K [0 1 2 3] >>"},
      {24, "<< /S /Span /P 25 0 R /K 4 >>"},
      {25,
       "<< /S /Div /P 3 0 R /Pg 10 0 R /K [24 0 R << /Type /OBJR /Obj 30 0 R >> "
       "<< /Type /OBJR /Obj 31 0 R >> << /Type /Other >> -1 << /Type /MCR /MCID -2 >> (x)] >>"},
      {30, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] >>"},
      {31, "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>"},
  };
}

TEST(StructureTree, TaggedOnlyWithMarkInfoMarkedAndARootOfItsType) {
  struct Case {
    const char* catalog;
    bool tagged;
    bool root;
  };
  // The two flags vary apart: Marked alone makes a document tagged, but a root is found only with
  // both Marked true and a StructTreeRoot entry.
  const Case cases[] = {
      {"<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 3 0 R >>", false, false},
      {"<< /Type /Catalog /Pages 2 0 R /MarkInfo << >> /StructTreeRoot 3 0 R >>", false, false},
      {"<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked false >> /StructTreeRoot 3 0 R >>",
       false, false},
      {"<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> >>", true, false},
      {"<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /StructTreeRoot 3 0 R >>", true,
       true},
  };
  for (const Case& c : cases) {
    // Object 3 is a valid root in each case, so the catalog alone decides the outcome.
    auto doc = OpenDocument({{1, c.catalog},
                             {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                             {3, "<< /Type /StructTreeRoot >>"}});
    EXPECT_EQ(is_tagged(*doc), c.tagged) << c.catalog;
    EXPECT_EQ(find_structure_tree_root(*doc).has_value(), c.root) << c.catalog;
    // The tree a file holds, marked or not.
    EXPECT_EQ(read_structure_tree_root(*doc).has_value(),
              std::string_view(c.catalog).find("StructTreeRoot") != std::string_view::npos)
        << c.catalog;
  }
  // In turn: no Type, a Type of another name, and the right word as a string where a name is
  // required.
  for (const char* root :
       {"<< /K [] >>", "<< /Type /StructElem >>", "<< /Type (StructTreeRoot) >>"}) {
    auto doc = OpenDocument({{1,
                              "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> "
                              "/StructTreeRoot 3 0 R >>"},
                             {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                             {3, root}});
    // Marked is true here, so the search gets past the tagging test and reaches the check of Type.
    EXPECT_THROW(find_structure_tree_root(*doc), corrupt_data) << root;
  }
}

TEST(StructureTree, RootKidsCountedFromK) {
  struct Case {
    const char* k;
    std::uint64_t count;
  };
  // The cases are no K, an integer, null, a single dictionary and an array. The integer counts 0
  // because the root holds no marked content of its own.
  for (const Case& c :
       {Case{"", 0}, Case{"/K 3", 0}, Case{"/K null", 0}, Case{"/K << /S /Document >>", 1},
        Case{"/K [<< /S /P >> << /S /P >>]", 2}}) {
    auto doc = OpenDocument({{1,
                              "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> "
                              "/StructTreeRoot 3 0 R >>"},
                             {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                             {3, std::string("<< /Type /StructTreeRoot ") + c.k + " >>"}});
    const structure_tree_root root = *find_structure_tree_root(*doc);
    EXPECT_EQ(root.kid_count(), c.count) << c.k;
    // The count is the first index past the end, so the empty cases also show that kid 0 is
    // refused.
    EXPECT_THROW(root.kid(c.count), std::out_of_range) << c.k;
    EXPECT_FALSE(root.role_map()) << c.k;
  }
}

TEST(StructureTree, KidMapRestrictsTheRootsKids) {
  auto doc = OpenDocument({
      {1, "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /StructTreeRoot 3 0 R >>"},
      {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
      {3,
       "<< /Type /StructTreeRoot /K [20 0 R 21 0 R 22 0 R 23 0 R 24 0 R 25 0 R] "
       "/RoleMap << /Para /P >> >>"},
      {20, "<< /S /P >>"},
      {21, "<< /S /P >>"},
      {22, "<< /S /P >>"},
      {23, "<< /S /P >>"},
      {24, "<< /S /P >>"},
      {25, "<< /S /P >>"},
  });
  // Positions count from 0 in K: 2 is object 22 and 5 is object 25. The key is the root's own
  // reference.
  const element_kid_map map{{pack_reference({3, 0}), {2, 5}}};
  const structure_tree_root root = *find_structure_tree_root(*doc, map);
  EXPECT_EQ(root.kid_count(), 2u);
  EXPECT_EQ(NumberOf(root.kid(0)), 22);
  EXPECT_EQ(NumberOf(root.kid(1)), 25);
  // K has six entries, but the limit is the two listed ones.
  EXPECT_THROW(root.kid(2), std::out_of_range);
  // A kid carries the whole map, not just its own entry, so the restriction holds further down.
  EXPECT_EQ(root.kid(1).kid_map(), map);
  ASSERT_TRUE(root.role_map());
  EXPECT_EQ(root.role_map()->own_namespace(), structure_namespace::default_namespace(*doc));
  EXPECT_EQ(root.role_map()->resolve("Para", true)->name, "P");
}

TEST(StructureTree, DirectRootCountsUnlessAMapAsksForItsReference) {
  auto doc = OpenDocument({
      {1,
       "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> "
       "/StructTreeRoot << /Type /StructTreeRoot /K [<< /S /P >>] >> >>"},
      {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
  });
  // With an empty map the root's reference is not asked for, so a direct root can still be counted
  // from K.
  EXPECT_EQ(find_structure_tree_root(*doc)->kid_count(), 1u);
  // The entry names object 9, which has nothing to do with the root. Any non-empty map makes the
  // count look up the root's own reference, and a direct dictionary has none.
  const element_kid_map map{{pack_reference({9, 0}), {0}}};
  EXPECT_THROW(find_structure_tree_root(*doc, map)->kid_count(), corrupt_data);
}

TEST(StructureElement, KidsAreContentElementsOrReferences) {
  auto doc = OpenDocument(TreeObjects());
  const structure_tree_root root = *find_structure_tree_root(*doc);
  ASSERT_EQ(root.kid_count(), 6u);

  // A bare MCID lies on the element's own page.
  const structure_element bare = root.kid(0);
  EXPECT_EQ(bare.type(), "P");
  EXPECT_EQ(bare.alt(), "Hi");
  EXPECT_EQ(bare.kid_count(), 1u);
  // Object 20 has Pg 11, the second page, hence index 1.
  const structure_content five = bare.kid(0).get_content();
  EXPECT_EQ(five.page_index(), 1);
  EXPECT_EQ(five.mcid(), 5);
  // Equality compares the dictionary node, so a handle kept by the content equals the one it came
  // from.
  EXPECT_EQ(five.element(), bare);
  EXPECT_THROW(bare.kid(1), std::out_of_range);

  // MCRs: their own Pg, else the element's.
  const structure_element mcrs = root.kid(1);
  // The first MCR names page 11 although its element lies on page 10; the second has no Pg and
  // takes the element's, index 0.
  EXPECT_EQ(mcrs.kid(0).get_content().page_index(), 1);
  EXPECT_EQ(mcrs.kid(1).get_content().page_index(), 0);
  EXPECT_EQ(mcrs.kid(1).get_content().mcid(), 8);

  // A dictionary without Type is a child element.
  const structure_node child = root.kid(2).kid(0);
  // The node's type() tells which sort of kid it holds, and get_element may be called only for an
  // element.
  EXPECT_EQ(child.type(), typeid(structure_element));
  EXPECT_EQ(child.get_element().type(), "Span");

  // Pg is not inherited for a bare MCID.
  EXPECT_THROW(root.kid(5).kid(0).get_element().kid(0), corrupt_data);

  // Object 25 has seven entries in K, and kid_count includes the unusable ones. Indices 3 to 6 are
  // thus in range, and their error is corrupt_data, not out_of_range.
  const structure_element mixed = root.kid(5);
  EXPECT_EQ(mixed.kid(1).target_type(), typeid(link_annotation));
  EXPECT_EQ(mixed.kid(1).object_reference()->type_name(), "Annot");
  // Object 31 is a text note, for which there is no target type. The reference then reports OBJR
  // as its type name, where the link reports Annot.
  EXPECT_EQ(mixed.kid(2).target_type(), typeid(std::monostate));
  EXPECT_EQ(mixed.kid(2).object_reference()->type_name(), "OBJR");
  // Asking a node for the wrong sort is an error of the caller, so it surfaces as the variant's
  // own exception and not as corrupt_data.
  EXPECT_THROW(mixed.kid(1).get_element(), std::bad_variant_access);
  EXPECT_THROW(mixed.kid(1).get_content(), std::bad_variant_access);
  EXPECT_THROW(mixed.kid(3), corrupt_data);  // Type /Other
  EXPECT_THROW(mixed.kid(4), corrupt_data);  // a negative MCID
  EXPECT_THROW(mixed.kid(5), corrupt_data);  // an MCR with a negative MCID
  EXPECT_THROW(mixed.kid(6), corrupt_data);  // a string
}

TEST(StructureElement, FilteredHandleShowsTheListedKids) {
  auto doc = OpenDocument(TreeObjects());
  // Object 23 has K [0 1 2 3], where each MCID equals its position, so the MCID read back shows
  // which position was used.
  const element_kid_map map{{pack_reference({23, 0}), {0, 2}}};
  const structure_element four(*doc, ObjectAt(*doc, 23), map);
  EXPECT_EQ(four.kid_count(), 2u);
  // Index 1 goes through the listed {0, 2} to position 2, and so to MCID 2.
  EXPECT_EQ(four.kid(1).get_content().mcid(), 2);
  EXPECT_THROW(four.kid(2), std::out_of_range);
  // Object 20 is missing from a map that is not empty, so it is not restricted and its K is
  // counted in full.
  const structure_element unlisted(*doc, ObjectAt(*doc, 20), map);
  EXPECT_EQ(unlisted.kid_count(), 1u);
  // The parent is found through P, and a restricted handle can climb although the map has no entry
  // for the root.
  EXPECT_EQ(four.parent().type(), typeid(structure_tree_root));
}

TEST(StructureElement, AncestryRunsFromTheRoot) {
  auto doc = OpenDocument(TreeObjects());
  const structure_element top(*doc, ObjectAt(*doc, 20));
  // The order is root first and the element itself last, the reverse of the climb.
  EXPECT_EQ(top.ancestry(),
            (std::vector<std::uint64_t>{pack_reference({3, 0}), pack_reference({20, 0})}));
  const structure_element nested(*doc, ObjectAt(*doc, 24));
  // The path is 3, 25, 24. The root's K also lists 24 directly, but only P counts, so 25 stands
  // between them.
  EXPECT_EQ(nested.ancestry().size(), 3u);
  EXPECT_EQ(unpack_reference(nested.ancestry()[1]).number, 25);
}

// A P chain that loops, or one that never reaches the root, ends in an
// error, never a hang.
TEST(StructureElement, AncestryOfALoopIsCorruptData) {
  auto doc = OpenDocument({
      {1, "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /StructTreeRoot 3 0 R >>"},
      {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
      {3, "<< /Type /StructTreeRoot /K [20 0 R] >>"},
      {20, "<< /S /P /P 21 0 R >>"},
      {21, "<< /S /P /P 20 0 R >>"},
      {22, "<< /S /P /P << /S /Div /P 3 0 R >> >>"},
      {23, "<< /S /P >>"},
  });
  // From 20 the climb goes to 21 and back to 20, which it has already seen.
  EXPECT_THROW(structure_element(*doc, ObjectAt(*doc, 20)).ancestry(), corrupt_data);
  // The parent of 22 is a direct dictionary, which has no reference to put in the path, even
  // though its own P leads to the root.
  EXPECT_THROW(structure_element(*doc, ObjectAt(*doc, 22)).ancestry(), corrupt_data);
  // P is required, so an element without one cannot be placed in the tree.
  EXPECT_THROW(structure_element(*doc, ObjectAt(*doc, 23)).ancestry(), corrupt_data);
}

TEST(StructureElement, WidgetTestsLookAtTheInheritedFieldType) {
  auto doc = OpenDocument({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
      {3, "<< /FT /Btn >>"},
      {4, "<< /Type /Annot /Subtype /Widget /Parent 3 0 R >>"},
      {5, "<< /Type /XObject /Subtype /Widget /FT /Btn >>"},
      {6, "<< /Subtype /Widget /FT /Ch /Ff 131072 >>"},
  });
  // Object 4 has no FT itself and takes Btn from its Parent, object 3.
  EXPECT_TRUE(is_button_widget(ObjectAt(*doc, 4)));
  // Subtype and FT would fit, but the Type is XObject, so it is no widget annotation.
  EXPECT_FALSE(is_button_widget(ObjectAt(*doc, 5)));
  // A missing Type is accepted where a wrong one is not.
  EXPECT_TRUE(is_choice_widget(ObjectAt(*doc, 6)));
  EXPECT_FALSE(is_choice_widget(ObjectAt(*doc, 4)));
  // 131072 is 2 to the 17th, the flag that makes a PDF choice field a combo box, so the target is
  // the combo box type.
  const structure_node combo(make_structure_object_reference(*doc, ObjectAt(*doc, 6)));
  EXPECT_EQ(combo.target_type(), typeid(combo_box_field));
  EXPECT_THROW(combo.get_element(), std::bad_variant_access);
}

TEST(StructureContent, ExtractionNeedsTheInstalledExtractor) {
  auto doc = OpenDocument(TreeObjects());
  // Page index 0 and MCID 1 are given directly and need not match the K of object 20, since the
  // constructor only refuses negative values.
  const structure_content content(*doc, structure_element(*doc, ObjectAt(*doc, 20)), 0, 1);
  // The pointer is shared by the whole process, so it is cleared first in case something was
  // installed earlier.
  install_content_extractor(nullptr);
  EXPECT_THROW(content.extract_content(), std::logic_error);
  // A lambda without captures converts to the plain function pointer the installer takes. It
  // returns as many items as the MCID says, so a size of 1 shows that this very content reached
  // it.
  install_content_extractor([](const structure_content& c) {
    return std::vector<marked_content_item>(static_cast<std::size_t>(c.mcid()));
  });
  EXPECT_EQ(content.extract_content().size(), 1u);
  // Cleared again so that tests run later in the process do not meet this lambda.
  install_content_extractor(nullptr);
}

}  // namespace
}  // namespace mvk::pdf
