/*
 * Checks the layout records built from attribute dictionaries that are written as PDF source text
 * and parsed through a small test document. A test first calls Use with its objects, then takes
 * dictionaries from A and passes them to Make, often with an earlier result as the parent. The
 * cases cover copying from parents, attribute reading and the P chain, the exceptions for damaged
 * input, and the direction statistics gathered in the shared builder.
 */
#include "engine/textextract/node_layout.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/document/document.h"
#include "engine/document/testing/test_document.h"
#include "engine/foundation/base/exceptions.h"

namespace morvane::pdf::textextract {
namespace {

// Attribute dictionaries as objects 10 and up of a small document.
class Layouts : public ::testing::Test {
 protected:
  // Adds a catalog and an empty page tree as objects 1 and 2, replacing entries passed under those
  // numbers. A further call replaces the document.
  void Use(std::map<std::int32_t, std::string> objects) {
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
    document_ = mvk::pdf::testing::OpenDocument(objects);
  }
  // Needs an earlier call of Use, since it dereferences document_.
  std::optional<store::Dictionary> A(std::int32_t number) {
    return document_->store().GetObject({number, 0}).AsDictionary();
  }
  // Goes through the fixture's one builder, so direction samples add up over the calls of a test.
  // GoogleTest makes a new fixture for the next test.
  NodeLayout* Make(const NodeLayout* parent, std::optional<store::Dictionary> attributes,
                   std::string_view type) {
    return MakeNodeLayout(builder_, parent, attributes, type);
  }

  std::unique_ptr<mvk::pdf::document> document_;
  // Declared before builder_, which stores a reference to it. The heap lives as long as the
  // fixture, so a record made early in a test can serve as a parent later.
  mvk::transient_heap heap_{4096, 1024};
  LayoutBuilder builder_{heap_};
};

TEST_F(Layouts, ChildrenWithoutAttributesCopyTheirParents) {
  Use({{10, "<< /SpaceBefore 6 /LineHeight 14.0 /BaselineShift 2 /TextAlign /None >>"}});
  const NodeLayout* item = Make(nullptr, A(10), "LI");
  EXPECT_EQ(item->layoutClass, kBlock);
  EXPECT_EQ(item->kind, kList);
  ASSERT_TRUE(item->spacing && item->lineHeight && item->textAlign);
  EXPECT_EQ(item->spacing->spaceBefore, 6);
  EXPECT_EQ(item->lineHeight->lineHeightKind, kLineHeightValue);
  EXPECT_EQ(item->lineHeight->lineHeight, 14);
  EXPECT_EQ(item->lineHeight->baselineShift, 2);
  EXPECT_TRUE(item->lineHeight->fromAttributes);
  EXPECT_EQ(item->textAlign->textAlign, 0);  // None reads as Start

  const NodeLayout* paragraph = Make(item, std::nullopt, "P");
  ASSERT_TRUE(paragraph->spacing && paragraph->lineHeight && paragraph->textAlign);
  // The child must own its copy, or clearing its baseline shift would clear the parent's as well.
  EXPECT_NE(paragraph->spacing, item->spacing);
  EXPECT_EQ(paragraph->spacing->spaceBefore, 6);
  EXPECT_EQ(paragraph->lineHeight->lineHeight, 14);
  EXPECT_EQ(paragraph->lineHeight->baselineShift, 0);
  EXPECT_TRUE(paragraph->lineHeight->fromAttributes);

  const NodeLayout* span = Make(item, std::nullopt, "Span");
  EXPECT_EQ(span->layoutClass, kInline);
  // Without attributes the span counts as placed inline, so it takes no spacing although the item
  // has some.
  EXPECT_EQ(span->spacing, nullptr);
  ASSERT_NE(span->lineHeight, nullptr);
  EXPECT_EQ(span->lineHeight->baselineShift, 0);
  EXPECT_EQ(span->textAlign, nullptr);
  // With neither attributes nor a parent there is nothing to copy.
  EXPECT_EQ(Make(nullptr, std::nullopt, "P")->spacing, nullptr);
}

TEST_F(Layouts, AttributesAsTheyAreRead) {
  // Objects 18 to 20 form a P chain: StartIndent is found one step up, WritingMode and TextAlign
  // two steps up.
  Use({{10, "<< /Placement /Block >>"},
       {11, "<< /WritingMode /TbRl >>"},
       {12, "<< /LineHeight 12.5 >>"},
       {13, "<< /LineHeight 12 >>"},
       {14, "<< /LineHeight /Auto /TextIndent 3 >>"},
       {15, "<< /O /Layout >>"},
       {16, "<< /BBox [10 20 0 5] /BaselineShift -2 >>"},
       {17, "<< /RubyPosition /After >>"},
       {18, "<< /P 19 0 R >>"},
       {19, "<< /P 20 0 R /StartIndent 4 >>"},
       {20, "<< /WritingMode /RlTb /TextAlign /Justify >>"}});
  EXPECT_NE(Make(nullptr, A(10), "Span")->spacing, nullptr);
  // Object 15 has a dictionary but no layout keys, so the placement stays Inline and no spacing is
  // made.
  EXPECT_EQ(Make(nullptr, A(15), "Span")->spacing, nullptr);
  EXPECT_EQ(Make(nullptr, A(10), "Span")->placement, kPlaceBlock);

  const NodeLayout* vertical = Make(nullptr, A(11), "Div");
  EXPECT_EQ(vertical->directionX, 0);
  EXPECT_EQ(vertical->directionY, -1);

  const NodeLayout* explicit_height = Make(nullptr, A(12), "P");
  EXPECT_EQ(explicit_height->lineHeight->lineHeightKind, kLineHeightValue);
  EXPECT_EQ(explicit_height->lineHeight->lineHeight, 12.5);
  // An integer line height reads as Normal, and still makes the record.
  const NodeLayout* integer_height = Make(nullptr, A(13), "P");
  ASSERT_NE(integer_height->lineHeight, nullptr);
  EXPECT_EQ(integer_height->lineHeight->lineHeightKind, kLineHeightNormal);
  EXPECT_EQ(integer_height->lineHeight->lineHeight, 0);
  const NodeLayout* automatic = Make(nullptr, A(14), "H2");
  EXPECT_EQ(automatic->lineHeight->lineHeightKind, kLineHeightAuto);
  // Object 14 has no TextAlign; the indent alone is enough for an alignment record.
  EXPECT_EQ(automatic->textAlign->textIndent, 3);
  EXPECT_EQ(Make(nullptr, A(15), "P")->textAlign, nullptr);
  EXPECT_EQ(Make(nullptr, A(15), "P")->lineHeight, nullptr);

  const NodeLayout* figure = Make(nullptr, A(16), "Figure");
  EXPECT_EQ(figure->layoutClass, kIllustration);
  ASSERT_NE(figure->bbox, nullptr);
  // The corners (10, 20) and (0, 5) come in reverse order. Normalised they give x 0, y 5, width 10
  // and height 15.
  EXPECT_EQ(figure->bbox->x, 0);
  EXPECT_EQ(figure->bbox->height, 15);
  ASSERT_NE(figure->lineHeight, nullptr);
  EXPECT_EQ(figure->lineHeight->baselineShift, -2);
  EXPECT_FALSE(figure->lineHeight->fromAttributes);
  // A BBox is demanded of an illustration when it has attributes; without them it has no box and
  // does not throw.
  EXPECT_EQ(Make(nullptr, std::nullopt, "Formula")->bbox, nullptr);

  // Ruby: an RT without RubyAlign distributes; an RB records no position,
  // not even its parent's.
  const NodeLayout* text = Make(nullptr, A(17), "RT");
  EXPECT_EQ(text->ruby->rubyAlign, 4);
  EXPECT_EQ(text->ruby->rubyPosition, 1);
  EXPECT_EQ(Make(nullptr, A(17), "RB")->ruby->rubyPosition, 0);
  EXPECT_EQ(Make(text, std::nullopt, "RB")->ruby->rubyPosition, 0);
  EXPECT_EQ(Make(text, std::nullopt, "RT")->ruby->rubyPosition, 1);
  EXPECT_EQ(Make(nullptr, std::nullopt, "RT")->ruby, nullptr);

  // Inherited through P: writing mode, alignment and indents.
  const NodeLayout* inherited = Make(nullptr, A(18), "P");
  EXPECT_EQ(inherited->directionX, -1);
  EXPECT_EQ(inherited->textAlign->textAlign, 3);
  EXPECT_EQ(inherited->spacing->startIndent, 4);
  EXPECT_EQ(inherited->kind, kParagraphOrHeading);
}

TEST_F(Layouts, DamageFailsTheLayout) {
  Use({{10, "<< /O /Layout >>"},
       {11, "<< /BBox [1 2 3] >>"},
       {12, "<< /Placement /Sideways >>"},
       {13, "<< /TextAlign (Center) >>"},
       {14, "<< /SpaceBefore /Big >>"},
       {15, "<< /LineHeight /Tall >>"},
       {16, "<< /P 17 0 R >>"},
       {17, "<< /P 16 0 R >>"}});
  struct Case {
    std::int32_t attributes;
    const char* type;
  };
  // In order: no BBox, a BBox of three numbers, an unknown placement, a string where a name
  // belongs, a name where a number belongs, an unknown line height name, and a P chain that loops
  // between objects 16 and 17.
  const Case corrupt[] = {{10, "Figure"}, {11, "Form"}, {12, "P"}, {13, "P"},
                          {14, "P"},      {15, "Span"}, {16, "P"}};
  for (const Case& c : corrupt)
    EXPECT_THROW(Make(nullptr, A(c.attributes), c.type), mvk::corrupt_data) << c.attributes;
  // An unknown type is rejected before attributes are looked at, with an exception of its own.
  EXPECT_THROW(Make(nullptr, std::nullopt, "Chapter"), mvk::unimplemented);
}

TEST_F(Layouts, ParagraphsGiveThePageItsDirection) {
  Use({{10, "<< /WritingMode /TbRl >>"}});
  for (int i = 0; i < 3; ++i) Make(nullptr, A(10), "P");
  Make(nullptr, std::nullopt, "Span");  // not a paragraph
  // Three paragraphs give three samples; a fourth would mean that the span was counted.
  EXPECT_EQ(builder_.directionX.count, 3u);
  // Each TbRl paragraph adds the direction (0, -1), so the means are exactly that vector.
  EXPECT_EQ(builder_.directionX.mean, 0);
  EXPECT_EQ(builder_.directionY.mean, -1);
}

}  // namespace
}  // namespace morvane::pdf::textextract
