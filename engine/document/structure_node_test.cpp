#include "engine/document/structure_node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/document/structure_role_map.h"
#include "engine/document/testing/test_document.h"
#include "engine/foundation/base/exceptions.h"

namespace mvk::pdf {
namespace {

using morvane::pdf::store::Dictionary;
using testing::OpenDocument;

// A tagged document: a link (30) and a check box (31) on page 10, owned by
// elements 21 and 22 through the ParentTree; a popup (32); a link without
// StructParent (33).
std::unique_ptr<document> Tagged() {
  return OpenDocument({
      {1, "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /StructTreeRoot 3 0 R >>"},
      {2, "<< /Type /Pages /Kids [10 0 R] /Count 1 >>"},
      {3, "<< /Type /StructTreeRoot /K 20 0 R /ParentTree 4 0 R /RoleMap << /Para /P >> >>"},
      {4, "<< /Kids [5 0 R] >>"},
      {5, "<< /Limits [0 7] /Nums [0 21 0 R 1 22 0 R 7 [20 0 R]] >>"},
      {10, "<< /Type /Page /Parent 2 0 R /Annots [30 0 R 31 0 R 32 0 R] >>"},
      {20, "<< /Type /StructElem /S /Document /P 3 0 R /K [21 0 R 22 0 R] >>"},
      {21, "<< /Type /StructElem /S /Link /P 20 0 R /K << /Type /OBJR /Obj 30 0 R >> >>"},
      {22, "<< /S /Form /P 20 0 R /K << /Type /OBJR /Obj 31 0 R >> >>"},
      {30, "<< /Subtype /Link /Rect [0 0 1 1] /StructParent 0 >>"},
      {31, "<< /Type /Annot /Subtype /Widget /FT /Btn /StructParent 1 >>"},
      {32, "<< /Type /Annot /Subtype /Popup >>"},
      {33, "<< /Type /Annot /Subtype /Link >>"},
      {34, "<< /Type /Annot /Subtype /Link /StructParent 7 >>"},
      {35, "<< /Type /Page /Subtype /Link /StructParent 0 >>"},
  });
}

Dictionary Dict(document& doc, int number) {
  return doc.store().GetObject({number, 0}).AsDictionary();
}

std::string RuntimeMessage(const structure_node& node) {
  try {
    node.parent();
  } catch (const corrupt_data&) {
    return "corrupt_data";
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no error";
}

TEST(StructureNode, BlankAndRootHaveNoParent) {
  auto doc = Tagged();
  EXPECT_EQ(RuntimeMessage(structure_node()), "uninitialized structure_node");
  auto root = find_structure_tree_root(*doc);
  ASSERT_TRUE(root);
  EXPECT_EQ(RuntimeMessage(structure_node(*root)), "parent does not exist for StructTreeRoot");
  EXPECT_EQ(structure_node().type(), typeid(std::monostate));
  EXPECT_EQ(structure_node(*root).type(), typeid(structure_tree_root));
}

TEST(StructureNode, ElementsClimbToTheRoot) {
  auto doc = Tagged();
  const structure_node link_element(structure_element(*doc, Dict(*doc, 21)));
  const structure_node parent = link_element.parent();
  ASSERT_NE(parent.element(), nullptr);
  EXPECT_EQ(parent.element()->dictionary().GetName("S").GetBytes(), "Document");
  EXPECT_EQ(parent.parent().type(), typeid(structure_tree_root));
  const structure_node content(structure_content(*doc, *link_element.element(), 0, 3));
  EXPECT_EQ(content.parent().element()->dictionary().node(), Dict(*doc, 21).node());
  EXPECT_THROW(structure_content(*doc, *link_element.element(), -1, 0), corrupt_data);
  EXPECT_THROW(structure_content(*doc, *link_element.element(), 0, -1), corrupt_data);
}

TEST(StructureNode, ObjectReferencesFindTheirOwners) {
  auto doc = Tagged();
  const structure_object_reference link = make_structure_object_reference(*doc, Dict(*doc, 30));
  EXPECT_EQ(link.type_name(), "Annot");
  EXPECT_EQ(link.target_type(), typeid(link_annotation));
  EXPECT_EQ(link.parent().dictionary().node(), Dict(*doc, 21).node());
  const structure_node node(link);
  EXPECT_EQ(node.parent().element()->dictionary().node(), Dict(*doc, 21).node());
  EXPECT_EQ(node.target_type(), typeid(link_annotation));

  const structure_object_reference widget = make_structure_object_reference(*doc, Dict(*doc, 31));
  EXPECT_EQ(widget.type_name(), "Form");
  EXPECT_EQ(widget.target_type(), typeid(check_box_field));
  EXPECT_EQ(RuntimeMessage(structure_node(widget)), "");

  const structure_object_reference popup = make_structure_object_reference(*doc, Dict(*doc, 32));
  EXPECT_EQ(popup.type_name(), "OBJR");
  EXPECT_EQ(popup.target_type(), typeid(std::monostate));
  EXPECT_EQ(RuntimeMessage(structure_node(popup)), "uninitialized structure_object_reference");
}

// The structure-target look-up answers the owning element through the
// StructParent and the ParentTree, for links and widgets alike, or none.
TEST(StructureNode, TargetLookUpFindsTheOwnerOrNone) {
  auto doc = Tagged();
  auto owner = [&](int annotation) -> int {
    auto target = make_structure_object_reference(*doc, Dict(*doc, annotation)).target();
    std::optional<structure_element> element = structure_target_element(*doc, target);
    if (!element) return -1;
    return morvane::pdf::store::GetObjectReference(element->dictionary())->number;
  };
  EXPECT_EQ(owner(30), 21);
  EXPECT_EQ(owner(31), 22);
  EXPECT_EQ(owner(32), -1);
  EXPECT_EQ(owner(33), -1);
  EXPECT_EQ(owner(34), -1);  // the entry is an array, not an element
  auto target = make_structure_object_reference(*doc, Dict(*doc, 30)).target();
  EXPECT_FALSE(structure_target_content(*doc, target));
  EXPECT_NE(get_field(make_structure_object_reference(*doc, Dict(*doc, 31)).target()), nullptr);
}

TEST(StructureNode, LinkAnnotationsAreCheckedAndTheirParentRequired) {
  auto doc = Tagged();
  EXPECT_TRUE(is_link_annotation(Dict(*doc, 30)));  // no Type is accepted
  EXPECT_FALSE(is_link_annotation(Dict(*doc, 35)));
  EXPECT_THROW(link_annotation(*doc, Dict(*doc, 35)), corrupt_data);
  EXPECT_THROW(link_annotation(*doc, Dict(*doc, 33)).parent(), corrupt_data);
  EXPECT_THROW(link_annotation(*doc, Dict(*doc, 34)).parent(), corrupt_data);
}

TEST(RoleMap, OneStepAndChains) {
  auto doc = OpenDocument({
      {1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 3 0 R >>"},
      {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
      {3, "<< /Type /StructTreeRoot /RoleMap 4 0 R >>"},
      {4,
       "<< /A /B /B /A /Self /Self /Mine [/Para 5 0 R] /Bad1 [/P] /Bad2 3 /Bad3 [(P) 5 0 R]"
       " /Bad4 [/P 7 0 R] /Gone null >>"},
      {5, "<< /Type /Namespace /NS (http://example.com/ns) /RoleMapNS << /Para [/P 6 0 R] >> >>"},
      {6,
       "<< /Type /Namespace /NS <FEFF0068007400740070003A002F002F00690073006F002E006F00720067"
       "002F0070006400660032002F00730073006E> >>"},
      {7, "<< /Type /Font >>"},
  });
  const structure_role_map map = make_structure_role_map(*doc, nullptr, Dict(*doc, 4));
  EXPECT_EQ(map.lookup("A")->name, "B");
  EXPECT_EQ(map.resolve("A", false)->name, "B");
  EXPECT_EQ(map.resolve("A", true)->name, "B");  // A, B, A: stops before repeating
  EXPECT_EQ(map.resolve("Self", true)->name, "Self");
  EXPECT_FALSE(map.resolve("Nothing", true));
  EXPECT_FALSE(map.lookup("Gone"));

  const std::optional<structure_role> role = map.resolve("Mine", true);
  ASSERT_TRUE(role);
  EXPECT_EQ(role->name, "P");
  EXPECT_EQ(role->ns.kind(), structure_namespace::kStandard);
  EXPECT_EQ(role->ns.name(), "http://iso.org/pdf2/ssn");
  EXPECT_EQ(map.resolve("Mine", false)->ns.kind(), structure_namespace::kOther);

  for (const char* bad : {"Bad1", "Bad2", "Bad3", "Bad4"})
    EXPECT_THROW(map.lookup(bad), corrupt_data) << bad;
  EXPECT_EQ(structure_namespace::default_namespace(*doc).name(), "default-namespace");
  EXPECT_EQ(structure_namespace::default_namespace(*doc),
            structure_namespace::default_namespace(*doc));
  EXPECT_FALSE(structure_namespace(*doc, Dict(*doc, 5)) ==
               structure_namespace::default_namespace(*doc));
  EXPECT_EQ(structure_namespace(*doc, Dict(*doc, 5)), structure_namespace(*doc, Dict(*doc, 5)));
}

// With a memo, each name resolves as a walk of its own resolves it,
// whatever the order: tails into loops, loops across namespaces, a chain
// that ends, a name mapped to itself.
TEST(RoleMap, AMemoAgreesWithWalksOfTheirOwn) {
  auto doc = OpenDocument({
      {1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 3 0 R >>"},
      {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
      {3, "<< /Type /StructTreeRoot /RoleMap 4 0 R >>"},
      {4,
       "<< /T0 /T1 /T1 /C0 /C0 /C1 /C1 /C2 /C2 /C0 /P0 /P1 /P1 /P /Self /Self"
       " /A [/X 5 0 R] /B /A /U /B >>"},
      {5, "<< /Type /Namespace /NS (http://example.com/x) /RoleMapNS << /X [/Y 6 0 R] >> >>"},
      {6, "<< /Type /Namespace /NS (http://example.com/y) /RoleMapNS << /Y /B >> >>"},
  });
  const structure_role_map map = make_structure_role_map(*doc, nullptr, Dict(*doc, 4));
  std::vector<std::string> names = {"T0", "T1", "C0", "C1", "C2", "P0", "P1",
                                    "P",  "Self", "A", "B", "U", "None"};
  for (int order = 0; order < 2; ++order) {
    structure_role_memo memo;
    for (const std::string& name : names) {
      const std::optional<structure_role> alone = map.resolve(name, true);
      EXPECT_EQ(map.resolve(name, true, &memo), alone) << name << " " << order;
      EXPECT_EQ(map.resolve(name, true, &memo), alone) << name << " " << order;
    }
    std::reverse(names.begin(), names.end());
  }
  EXPECT_EQ(map.resolve("T0", true)->name, "C2");
  EXPECT_EQ(map.resolve("C1", true)->name, "C0");
  EXPECT_EQ(map.resolve("U", true)->name, "Y");
  EXPECT_EQ(map.resolve("B", true)->name, "Y");
  EXPECT_EQ(map.resolve("A", true)->name, "B");
}

// 100,000 names, the last leading back to the middle one: one walk, and
// every name of the chain through one memo, each look up each pair once.
TEST(RoleMap, LongChainsResolveInLinearTime) {
  constexpr int kNames = 100000;
  std::string entries = "<<";
  for (int i = 0; i < kNames; ++i)
    entries += " /N" + std::to_string(i) + " /N" + std::to_string(i + 1 < kNames ? i + 1 : kNames / 2);
  auto doc = OpenDocument({
      {1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 3 0 R >>"},
      {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
      {3, "<< /Type /StructTreeRoot /RoleMap 4 0 R >>"},
      {4, entries + " >>"},
  });
  const structure_role_map map = make_structure_role_map(*doc, nullptr, Dict(*doc, 4));
  EXPECT_EQ(map.resolve("N0", true)->name, "N99999");
  structure_role_memo memo;
  int wrong = 0;
  for (int i = kNames; i-- > 0;) {
    const std::string expected = "N" + std::to_string(i <= kNames / 2 ? kNames - 1 : i - 1);
    if (map.resolve("N" + std::to_string(i), true, &memo)->name != expected) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
}

TEST(StructureNamespace, KindsByTheirNSText) {
  auto doc = OpenDocument({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
      {3, "<< /Type /Namespace /NS (http://iso.org/pdf/ssn) >>"},
      {4, "<< /NS (http://iso.org/pdf2/ssn) >>"},
      {5, "<< /Type /Namespace /NS (http://www.w3.org/1999/xhtml) >>"},
      {6, "<< /Type /Namespace /NS (default-namespace) >>"},
      {7, "<< /Type /Namespace /NS (http://iso.org/pdf2/SSN) >>"},
      {8, "<< /Type /NameSpace /NS (http://iso.org/pdf2/ssn) >>"},
  });
  const std::pair<int, structure_namespace::kind_type> cases[] = {
      {3, structure_namespace::kStandard}, {4, structure_namespace::kStandard},
      {5, structure_namespace::kXhtml},    {6, structure_namespace::kDefault},
      {7, structure_namespace::kOther},
  };
  for (const auto& [number, kind] : cases)
    EXPECT_EQ(structure_namespace(*doc, Dict(*doc, number)).kind(), kind) << number;
  EXPECT_THROW(structure_namespace(*doc, Dict(*doc, 8)), corrupt_data);
  // A dictionary calling itself the default namespace is still not the
  // default namespace object.
  EXPECT_FALSE(structure_namespace(*doc, Dict(*doc, 6)) ==
               structure_namespace::default_namespace(*doc));
}

}  // namespace
}  // namespace mvk::pdf
