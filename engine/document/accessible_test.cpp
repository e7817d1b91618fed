/*
 * Checks the type tests, role mapping and ancestor searches against one small tagged document. The
 * tests share its tree and vary only the role map put into the structure tree root, so the same
 * element can count as a heading or link in one test and not in another. Helpers turn object
 * numbers into elements and content nodes, and found elements back into numbers.
 */
#include "engine/document/accessible.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/document/testing/test_document.h"
#include "engine/foundation/base/exceptions.h"

namespace mvk::aaa {
namespace {

using mvk::pdf::structure_content;
using mvk::pdf::structure_element;
using mvk::pdf::structure_node;
using mvk::pdf::testing::OpenDocument;

// Document (20) > H2 (21) > Span (22) with MCID 0; Document > H (23) with
// MCID 1; Document > P (24) with MCID 2; Heading1 (25), Link (26), Figure
// (27), Image (28), InlineShape (29) each with content; Reference (30).
std::unique_ptr<mvk::pdf::document> HeadingsDocument(const std::string& role_map) {
  // Objects 40 and 41 name each other as parent and hang outside the tree, so only a test that
  // starts from one of them meets the loop.
  return OpenDocument({
      {1, "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /StructTreeRoot 3 0 R >>"},
      {2, "<< /Type /Pages /Kids [10 0 R] /Count 1 >>"},
      {3, "<< /Type /StructTreeRoot /K [20 0 R] " + role_map + " >>"},
      {10, "<< /Type /Page /Parent 2 0 R >>"},
      {20,
       "<< /S /Document /P 3 0 R /Pg 10 0 R "
       "/K [21 0 R 23 0 R 24 0 R 25 0 R 26 0 R 27 0 R 28 0 R 29 0 R 30 0 R] >>"},
      {21, "<< /S /H2 /P 20 0 R /K [22 0 R] >>"},
      {22, "<< /S /Span /P 21 0 R /Pg 10 0 R /K 0 >>"},
      {23, "<< /S /H /P 20 0 R /Pg 10 0 R /K 1 >>"},
      {24, "<< /S /P /P 20 0 R /Pg 10 0 R /K 2 >>"},
      {25, "<< /S /Heading1 /P 20 0 R /Pg 10 0 R /K 3 >>"},
      {26, "<< /S /Link /P 20 0 R /Pg 10 0 R /K 4 >>"},
      {27, "<< /S /Figure /P 20 0 R /Pg 10 0 R /K 5 >>"},
      {28, "<< /S /Image /P 20 0 R /Pg 10 0 R /K 6 >>"},
      {29, "<< /S /InlineShape /P 20 0 R /Pg 10 0 R /K 7 >>"},
      {30, "<< /S /Reference /P 20 0 R /Pg 10 0 R /K 8 >>"},
      {40, "<< /S /Span /P 41 0 R >>"},
      {41, "<< /S /Span /P 40 0 R >>"},
  });
}

structure_element ElementAt(mvk::pdf::document& doc, int number) {
  return structure_element(doc, doc.store().GetObject({number, 0}).AsDictionary());
}

// The mcid has to be the one the element's K gives in HeadingsDocument.
structure_node ContentOf(mvk::pdf::document& doc, int number, int mcid) {
  return structure_node(structure_content(doc, ElementAt(doc, number), 0, mcid));
}

// Gives -1 for no element, so a failed search compares as a plain number.
int NumberOf(const std::optional<structure_element>& element) {
  return element ? element->reference().number : -1;
}

TEST(Accessible, HeadingLevelsOfContent) {
  auto doc = HeadingsDocument("/RoleMap << /Heading1 /H1 >>");
  const make_accessible context(*doc);
  // The climb passes the Span (22) and stops at the H2 (21) above it.
  EXPECT_EQ(context.find_heading_level(ContentOf(*doc, 22, 0)), "2");
  EXPECT_EQ(context.find_heading_level(ContentOf(*doc, 23, 1)), "0");
  // Neither the P nor the Document above it is a heading, so the climb runs out.
  EXPECT_EQ(context.find_heading_level(ContentOf(*doc, 24, 2)), std::nullopt);
  // Heading1 counts only because the role map turns it into H1; the document below has no map and
  // finds no heading for the same content.
  EXPECT_EQ(context.find_heading_level(ContentOf(*doc, 25, 3)), "1");
  auto unmapped = HeadingsDocument("");
  EXPECT_EQ(make_accessible(*unmapped).find_heading_level(ContentOf(*unmapped, 25, 3)),
            std::nullopt);
  // With no role map the answer is nothing, not the name itself.
  EXPECT_EQ(make_accessible(*unmapped).map_role("Heading1"), std::nullopt);
}

TEST(Accessible, MappedTypesDecideLinksAndFigures) {
  auto doc = HeadingsDocument("/RoleMap << /Link /Span >>");
  const make_accessible context(*doc);
  EXPECT_EQ(context.map_role("Link"), "Span");
  // Here a map exists but has no entry for the name, so the name comes back.
  EXPECT_EQ(context.map_role("Other"), "Other");
  // Link now maps to Span, so the element no longer counts as a link although its own type says
  // so.
  EXPECT_EQ(NumberOf(context.find_link_ancestor(ContentOf(*doc, 26, 4))), -1);
  // Reference has no entry in the map and keeps its meaning.
  EXPECT_EQ(NumberOf(context.find_link_ancestor(ContentOf(*doc, 30, 8))), 30);
  auto plain = HeadingsDocument("");
  EXPECT_EQ(NumberOf(make_accessible(*plain).find_link_ancestor(ContentOf(*plain, 26, 4))), 26);
  // Elements 27, 28 and 29 hold MCIDs 5, 6 and 7, hence the difference of 22.
  for (int figure : {27, 28, 29})
    EXPECT_EQ(NumberOf(context.find_figure_ancestor(ContentOf(*doc, figure, figure - 22))), figure);
  // The node itself is not tested, and the climb ends at the root.
  EXPECT_EQ(NumberOf(context.find_figure_ancestor(structure_node(ElementAt(*doc, 27)))), -1);
  EXPECT_EQ(NumberOf(context.find_heading_ancestor(ContentOf(*doc, 24, 2))), -1);
}

TEST(Accessible, TypeTestsAndRecords) {
  EXPECT_TRUE(is_heading_type("H6"));
  EXPECT_FALSE(is_heading_type("H7"));
  // The comparison is case-sensitive.
  EXPECT_FALSE(is_heading_type("h1"));
  EXPECT_EQ(heading_level("H"), "0");
  EXPECT_EQ(heading_level("Hx"), std::nullopt);
  EXPECT_TRUE(is_link_type("Reference"));
  EXPECT_FALSE(is_figure_type("Formula"));
  const accessible text("words", {1, 2, 3, 4});
  EXPECT_EQ(text.m_role, kStaticTextRole);
  // The text constructor sets no node, so m_node keeps its empty state.
  EXPECT_EQ(text.m_node.type(), typeid(std::monostate));
  const accessible copy = text;
  EXPECT_EQ(copy.m_screen_text, "words");
  EXPECT_EQ(copy.m_rect.height, 4);
}

TEST(Accessible, ALoopOfParentsIsCorruptData) {
  auto doc = HeadingsDocument("");
  const make_accessible context(*doc);
  // Both elements of the loop are Spans, so no heading ends the climb and the step guard has to.
  EXPECT_THROW(context.find_heading_ancestor(structure_node(ElementAt(*doc, 40))), corrupt_data);
  // An empty node has no parent to climb to, and asking throws instead of answering that there is
  // no heading.
  EXPECT_THROW(context.find_heading_level(structure_node()), std::runtime_error);
}

}  // namespace
}  // namespace mvk::aaa
