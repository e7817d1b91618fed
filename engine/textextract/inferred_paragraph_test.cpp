#include "engine/textextract/inferred_paragraph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/textextract/page_structure.h"
#include "engine/textextract/testing/line_feeder.h"

namespace morvane::pdf::textextract {
namespace {

using line_testing::Fed;
using line_testing::Feed;

std::string Line(double x, double y, const char* text, const char* font = "/F1 10") {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "BT %s Tf %.6f %.6f Td (%s) Tj ET ", font, x, y, text);
  return buffer;
}

// The lines of the content offered in turn to a paragraph of the first:
// each answer.
struct Offered {
  std::vector<LineAcceptance> answers;
  std::vector<InferredLine> lines;
};

Offered Offer(const std::string& content, const std::vector<Rectangle>& obstacles = {}) {
  Fed fed = Feed(content);
  Offered out;
  mvk::transient_heap heap(512, 128);
  PageStructure structure{document::PageID{}};
  InferredParagraph paragraph(obstacles, structure, fed.lines.at(0), heap);
  for (std::size_t i = 1; i < fed.lines.size(); ++i)
    out.answers.push_back(paragraph.AcceptLine(fed.lines[i], false));
  out.lines = fed.lines;
  return out;
}

TEST(InferredParagraph, LineGapsAgainstTheFontSize) {
  struct Case {
    double below;  // baseline distance, in font sizes
    LineAcceptance answer;
  };
  const Case cases[] = {
      {1.2, kAccepted},
      {1.75, kAccepted},  // a gap of 0.75 of the size
      {1.77, kStartsNewParagraph},
      // Overlapping lines.
      {0.5, kStartsNewParagraph},
  };
  for (const Case& c : cases) {
    const Offered o = Offer(Line(20, 100, "nnnn nnnn") + Line(20, 100 - 10 * c.below, "nnnn nnnn"));
    ASSERT_EQ(o.answers.size(), 1u) << c.below;
    EXPECT_EQ(o.answers[0], c.answer) << c.below;
  }
  // Lines beside the paragraph, wholly past its end.
  EXPECT_EQ(Offer(Line(20, 100, "nnnn") + Line(120, 88, "nnnn")).answers[0], kBesideParagraph);
  // Three lines at one leading; a fourth much further down breaks off.
  const Offered three = Offer(Line(20, 100, "nnnn nnnn") + Line(20, 88, "nnnn nnnn") +
                              Line(20, 76, "nnnn nnnn") + Line(20, 50, "nnnn nnnn"));
  EXPECT_EQ(three.answers,
            (std::vector<LineAcceptance>{kAccepted, kAccepted, kStartsNewParagraph}));
}

TEST(InferredParagraph, WideLines) {
  const std::string first = Line(20, 100, "nnnnnnnnnn");
  const std::string wide = Line(20, 88, "nnnnnnnnnnnnn");
  // More than a fifth wider, not centred: a new paragraph...
  EXPECT_EQ(Offer(first + wide).answers[0], kStartsNewParagraph);
  // ...unless an image above explains it (the lines above ran beside it).
  EXPECT_EQ(Offer(first + wide, {{80, 90, 15, 10}}).answers[0], kAccepted);
  // An image far above does not.
  EXPECT_EQ(Offer(first + wide, {{80, 120, 15, 10}}).answers[0], kStartsNewParagraph);
  // A centred wider line continues.
  EXPECT_EQ(Offer(first + Line(20 - 3 * 2.78, 88, "nnnnnnnnnnnnn")).answers[0], kAccepted);
}

TEST(InferredParagraph, SealsNumbersAndBullets) {
  // A quoted sentence: sealed, never joined.
  const Offered quoted =
      Offer(Line(20, 100, "\\223Stop!\\224", "/F2 10") + Line(20, 88, "nnnn nnnn"));
  EXPECT_EQ(quoted.answers[0], kNeverAccepted);
  // A line opening with a bullet starts a paragraph of its own.
  EXPECT_EQ(Offer(Line(20, 100, "nnnn.") + Line(20, 88, "\\267 nnn")).answers[0],
            kStartsNewParagraph);
  // A column of numbers.
  mvk::transient_heap heap(512, 128);
  PageStructure structure{document::PageID{}};
  Fed numbers = Feed(Line(20, 100, "12") + Line(20, 88, "34"));
  InferredParagraph column({}, structure, numbers.lines[0], heap);
  EXPECT_FALSE(column.IsNumericBlock());
  EXPECT_EQ(column.AcceptLine(numbers.lines[1], false), kAccepted);
  EXPECT_TRUE(column.IsNumericBlock());
  Fed words = Feed(Line(20, 100, "12") + Line(20, 88, "3a"));
  InferredParagraph mixed({}, structure, words.lines[0], heap);
  EXPECT_EQ(mixed.AcceptLine(words.lines[1], false), kAccepted);
  EXPECT_FALSE(mixed.IsNumericBlock());
}

TEST(InferredParagraph, Scores) {
  EXPECT_EQ(PunctuationScore('.', 0x2022), 1.0);
  EXPECT_EQ(PunctuationScore('.', 'A'), 0.75);
  EXPECT_EQ(PunctuationScore(',', 0x00BF), -0.3);
  EXPECT_EQ(PunctuationScore('a', 0x00BF), 0.5);
  EXPECT_EQ(PunctuationScore(';', 'a'), -0.8);
  EXPECT_EQ(PunctuationScore('a', 'a'), 0);
  EXPECT_EQ(PunctuationScore('.', 0x2020) + 0.75, 1.75);
  EXPECT_TRUE(IsDecimalDigit('0') && IsDecimalDigit(0x0BE6) && IsDecimalDigit(0xFF19));
  EXPECT_FALSE(IsDecimalDigit('a') || IsDecimalDigit(0x0DE6) || IsDecimalDigit(0x1A80));

  mvk::transient_heap heap(512, 128);
  PageStructure structure{document::PageID{}};
  Fed fed = Feed(Line(20, 100, "nnnnnnnnnn"));
  InferredParagraph p({}, structure, fed.lines[0], heap);
  // One line of 55.6: the tolerance is a tenth of it.
  OrientedBox b = fed.lines[0].lineBox;
  b.alongMax = b.alongMin + 55.6 + 2.78;
  EXPECT_NEAR(p.WidthScore(b), 0.5, 1e-9);
  b.alongMax = b.alongMin + 55.6 + 200;
  EXPECT_EQ(p.WidthScore(b), 20);
  b.alongMax = b.alongMin;
  EXPECT_NEAR(p.WidthScore(b), -10, 1e-9);
}

TEST(InferredParagraph, WritesItsNodes) {
  mvk::transient_heap heap(512, 128);
  PageStructure structure{document::PageID{}};
  // The first line's two strings get an inferred space between them.
  Fed fed =
      Feed(Line(20, 100, "nnnn") + Line(20 + 5 * 5.56, 100, "nnnn") + Line(20, 88, "nnnn nnnn"));
  ASSERT_EQ(fed.lines.size(), 2u);
  InferredParagraph p({}, structure, fed.lines[0], heap);
  ASSERT_EQ(p.AcceptLine(fed.lines[1], true), kAccepted);
  EXPECT_EQ(p.glyphCount, 17u);
  EXPECT_EQ(p.visibleChars, 16u);
  EXPECT_TRUE(p.HasContent());
  EXPECT_FALSE(p.IsSingleLine());
  p.EmitPendingRange();
  p.FinishBlock();
  const StructureNode* root = structure.ActiveRoot();
  ASSERT_EQ(root->childMap.size(), 1u);
  const StructureNode* block = root->childMap.begin()->second;
  EXPECT_EQ(block->layout->layoutClass, kBlock);
  EXPECT_EQ(block->layout->kind, kParagraphOrHeading);
  ASSERT_EQ(block->childMap.size(), 1u);
  const StructureNode* span = block->childMap.begin()->second;
  EXPECT_EQ(span->layout->kind, kSpan);
  ASSERT_NE(span->layout->lineHeight, nullptr);
  EXPECT_GT(span->layout->lineHeight->ascent, 5);
  // One range over both lines, with both line starts and the spaces.
  EXPECT_EQ(span->content->range.start, fed.lines[0].items.front().start);
  EXPECT_EQ(span->content->range.end, fed.lines[1].items.back().end);
  EXPECT_EQ(span->content->lineStarts.size(), 2u);
  EXPECT_EQ(span->ranges.size(), 2u);
  EXPECT_EQ(span->breaks.size(), 1u);
}

}  // namespace
}  // namespace morvane::pdf::textextract
