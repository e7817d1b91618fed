#include "engine/textextract/inferred_line.h"
#include "engine/textextract/testing/line_feeder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/document/testing/test_document.h"
#include "engine/fonts/pdf_font.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/render/text_context.h"
#include "engine/store/test_pdf.h"
#include "engine/textextract/bbox_consumers.h"
#include "engine/textextract/string_summary.h"
#include "engine/textextract/text_dl_consumer.h"

namespace morvane::pdf::textextract {
namespace {

using line_testing::At;
using line_testing::Fed;
using line_testing::Feed;

// "nnnn" at 10 points: four advances of 5.56.
constexpr double kN = 5.56;

TEST(InferredLine, GapsInAverageGlyphWidths) {
  struct Case {
    const char* first;
    double gap;  // in widths of the first string's glyphs
    LineClass expected;
  };
  const Case cases[] = {
      {"nnnn", 0.3, LineClass::kAdjacent},  {"nnnn", 0.5, LineClass::kSpaced},
      {"nnnn", 2.9, LineClass::kSpaced},    {"nnnn", 3.5, LineClass::kFar},
      {"nnnn", -1.0, LineClass::kAdjacent}, {"nnnn", -1.5, LineClass::kBreak},
      {"nnnn", 0.0, LineClass::kAdjacent},
  };
  for (const Case& c : cases) {
    const Fed f = Feed("BT /F1 10 Tf 20 50 Td (" + std::string(c.first) + ") Tj ET " +
                       At(20 + 4 * kN + c.gap * kN, "nnnn"));
    ASSERT_EQ(f.classes.size(), 2u);
    EXPECT_EQ(f.classes[0], LineClass::kStartLine);
    EXPECT_EQ(f.classes[1], c.expected) << c.gap;
  }
  // A space is inferred after the first string's last glyph.
  const Fed spaced = Feed(At(20, "nnnn") + At(20 + 5 * kN, "nnnn"));
  ASSERT_EQ(spaced.lines.size(), 1u);
  ASSERT_EQ(spaced.lines[0].inferredSpaces.size(), 1u);
  EXPECT_EQ(spaced.lines[0].inferredSpaces[0].glyph, 3u);
  EXPECT_EQ(spaced.lines[0].inferredSpaces[0].after, 1);
  EXPECT_EQ(spaced.lines[0].items.size(), 1u);
  EXPECT_EQ(spaced.lines[0].glyphCount, 8u);
  EXPECT_NEAR(spaced.lines[0].AverageGlyphWidth(), 9 * kN / 8, 1e-9);
}

// Right-to-left letters placed in logical order, each left of the one
// before (as cairo writes them): one line, its gaps measured back from the
// string before; Latin placed so breaks as ever. A right-to-left run
// drawn after the Latin one left of it starts at its right end: the gap
// it leaves is no far part of the line, its own letters fill it.
TEST(InferredLine, RightToLeftStringsGoOnLeftwards) {
  // "a" at 10 points: 5.56 wide.
  const double a = 5.56;
  const auto leftwards = [&](const std::string& font, double gap) {
    return At(100, "a", font.c_str()) + At(100 - a, "b", font.c_str()) +
           At(100 - 2 * a - gap * a, "c", font.c_str());
  };
  const struct {
    std::string content;
    std::vector<LineClass> classes;
  } cases[] = {
      {leftwards("/F5 10", 0), {LineClass::kStartLine, LineClass::kAdjacent, LineClass::kAdjacent}},
      {leftwards("/F5 10", 1), {LineClass::kStartLine, LineClass::kAdjacent, LineClass::kSpaced}},
      {leftwards("/F5 10", 5), {LineClass::kStartLine, LineClass::kAdjacent, LineClass::kFar}},
      {leftwards("/F1 10", 0), {LineClass::kStartLine, LineClass::kBreak, LineClass::kBreak}},
      {At(20, "nnnn") + At(100, "a", "/F5 10") + At(100 - a, "b", "/F5 10"),
       {LineClass::kStartLine, LineClass::kAdjacent, LineClass::kAdjacent}},
      {At(20, "ab", "/F5 10") + At(100, "a", "/F5 10"), {LineClass::kStartLine, LineClass::kFar}},
  };
  for (const auto& c : cases) EXPECT_EQ(Feed(c.content).classes, c.classes) << c.content;
  const Fed line = Feed(leftwards("/F5 10", 1));
  ASSERT_EQ(line.lines.size(), 1u);
  EXPECT_FALSE(line.lines[0].lineBox.freeOrientation());
  EXPECT_NEAR(line.lines[0].lineBox.alongMin, 100 - 3 * a, 1e-9);
  // The space is read after the second string, before the third.
  ASSERT_EQ(line.lines[0].inferredSpaces.size(), 1u);
  EXPECT_EQ(line.lines[0].inferredSpaces[0].after, 1);
}

// A line of right-to-left letters reads from its right end to its left
// whatever order its strings were drawn in: leftwards in logical order, or
// left to right as shown, a full stop drawn first at the left end. A line
// whose ends tell no direction, or one without such letters, reads as
// drawn.
TEST(InferredLine, ARightToLeftLineReadsFromItsRightEndToItsLeft) {
  const double a = 5.56;
  constexpr std::uint32_t kAlef = 0x05D0, kGimel = 0x05D2;
  const struct {
    std::string content;
    std::uint32_t first, last;
  } cases[] = {
      {At(100, "a", "/F5 10") + At(100 - a, "b", "/F5 10") + At(100 - 2 * a, "c", "/F5 10"), kAlef,
       kGimel},
      {At(100, "c", "/F5 10") + At(100 + a, "b", "/F5 10") + At(100 + 2 * a, "a", "/F5 10"), kAlef,
       kGimel},
      {At(100 - 2.78, ".") + At(100, "b", "/F5 10") + At(100 + a, "a", "/F5 10"), kAlef, '.'},
      {At(100, "nn") + At(100 + 2 * a, "a", "/F5 10"), 'n', kAlef},
      {At(100, "ab", "/F5 10") + At(100 + 2 * a, "n"), kAlef, 'n'},
      {At(100, "nnnn") + At(100 + 4 * a, "n."), 'n', '.'},
  };
  for (const auto& c : cases) {
    const Fed f = Feed(c.content);
    ASSERT_EQ(f.lines.size(), 1u) << c.content;
    EXPECT_EQ(f.lines[0].ReadingFirstChar(), c.first) << c.content;
    EXPECT_EQ(f.lines[0].ReadingLastChar(), c.last) << c.content;
  }
}

TEST(InferredLine, BulletsAllowWiderGaps) {
  // A bullet (3.5 wide) then text 9.5 and 10.5 of its widths away.
  const double bullet = 3.5;
  EXPECT_EQ(Feed(At(20, "\\267") + At(20 + bullet + 9.5 * bullet, "nnnn")).classes[1],
            LineClass::kSpaced);
  EXPECT_EQ(Feed(At(20, "\\267") + At(20 + bullet + 10.5 * bullet, "nnnn")).classes[1],
            LineClass::kFar);
  // Without the bullet the same gap is far.
  EXPECT_EQ(Feed(At(20, "\\(") + At(20 + 3.33 + 9.5 * 3.33, "nnnn")).classes[1], LineClass::kFar);
}

TEST(InferredLine, HeightsBreakAndRuby) {
  // Twice as tall and more: a new line; a little taller: the same line.
  EXPECT_EQ(Feed(At(20, "nnnn") + At(20 + 4 * kN, "nnnn", "/F1 25")).classes[1], LineClass::kBreak);
  EXPECT_EQ(Feed(At(20, "nnnn") + At(20 + 4 * kN, "nnnn", "/F1 15")).classes[1],
            LineClass::kAdjacent);
  // A small run just above, starting with U+00D7: ruby, which leaves the
  // line box alone and widens its extent.
  const Fed ruby = Feed(At(20, "nnnn") + "BT /F2 5 Tf 22 58 Td (\\327) Tj ET");
  EXPECT_EQ(ruby.classes[1], LineClass::kRuby);
  ASSERT_EQ(ruby.lines.size(), 1u);
  EXPECT_GT(ruby.lines[0].extentBox.acrossMax, ruby.lines[0].lineBox.acrossMax);
  EXPECT_EQ(ruby.lines[0].glyphCount, 5u);
  // Not for other characters.
  EXPECT_NE(Feed(At(20, "nnnn") + "BT /F2 5 Tf 22 58 Td (x) Tj ET").classes[1], LineClass::kRuby);
}

TEST(InferredLine, SingleGlyphBoxes) {
  // One glyph: a free box; an ellipsis alone sets out a horizontal line.
  EXPECT_TRUE(Feed(At(20, "n")).lines[0].lineBox.freeOrientation());
  const InferredLine ellipsis = Feed(At(20, "\\205", "/F2 10")).lines[0];
  EXPECT_FALSE(ellipsis.lineBox.freeOrientation());
  EXPECT_EQ(ellipsis.lineBox.directionX, 1);
  EXPECT_EQ(ellipsis.firstChar, 0x2026u);
}

TEST(InferredLine, DropCap) {
  const Fed f = Feed(At(20, "W", "/F1 40") + At(20 + 37.72, "nnnn"));
  ASSERT_EQ(f.lines.size(), 1u);
  const InferredLine& l = f.lines[0];
  EXPECT_EQ(f.classes[1], LineClass::kAdjacent);
  EXPECT_DOUBLE_EQ(l.dropCapSize, 40);
  // Its height comes from the text after the initial; the initial stays
  // part of the line along.
  const Fed plain = Feed(At(20, "nnnn"));
  EXPECT_NEAR(l.extentBox.acrossLength(), plain.lines[0].extentBox.acrossLength(), 1e-9);
  EXPECT_NEAR(l.lineBox.alongMin, 20, 1e-9);
  EXPECT_EQ(l.fontSizes.sizes.count, 4u);
  // Two strings at one size: no drop cap.
  EXPECT_EQ(Feed(At(20, "nnnn") + At(20 + 4 * kN, "nnnn")).lines[0].dropCapSize, 0);
}

TEST(InferredLine, BaselineMetricsFollowTheLine) {
  const InferredLine flat = Feed(At(20, "nnnn")).lines[0];
  const auto [ascent, descent] = flat.BaselineMetrics();
  EXPECT_NEAR(ascent, flat.extentBox.acrossMax - 50, 1e-9);
  EXPECT_NEAR(descent, 50 - flat.extentBox.acrossMin, 1e-9);
  EXPECT_GT(ascent, 5);
  EXPECT_GT(descent, 1);
  struct Case {
    const char* matrix;
  };
  const Case cases[] = {
      {"0 1 -1 0 100 20"},                               // a quarter turn
      {"-1 0 0 -1 150 100"},                             // a half turn
      {"0.866025403784 0.5 -0.5 0.866025403784 40 40"},  // 30 degrees
  };
  for (const Case& c : cases) {
    const Fed f = Feed("BT /F1 10 Tf " + std::string(c.matrix) + " Tm (nnnn) Tj ET");
    ASSERT_EQ(f.lines.size(), 1u) << c.matrix;
    const auto [a, d] = f.lines[0].BaselineMetrics();
    EXPECT_NEAR(a, ascent, 1e-6) << c.matrix;
    EXPECT_NEAR(d, descent, 1e-6) << c.matrix;
  }
}

// Japanese: kana set small just above a line of kanji is ruby (furigana);
// the same run at the line's size, or Latin letters as small, is not.
TEST(InferredLine, KanaRubyAboveKanji) {
  const std::string kanji = "BT /F3 10 Tf 20 50 Td <65E5672C8A9E> Tj ET";
  struct Case {
    const char* run;
    LineClass expected;
    bool same;  // expected is the class, else a class it must not be
  };
  const Case cases[] = {
      {"BT /F3 5 Tf 21 59 Td <306B307B30933054> Tj ET", LineClass::kRuby, true},   // hiragana
      {"BT /F3 5 Tf 21 59 Td <30CB30DB30F330B4> Tj ET", LineClass::kRuby, true},   // katakana
      {"BT /F3 10 Tf 50 50 Td <306B307B30933054> Tj ET", LineClass::kAdjacent, true},
      {"BT /F3 5 Tf 21 59 Td <006E00690068006F006E> Tj ET", LineClass::kRuby, false},
  };
  for (const Case& c : cases) {
    const Fed f = Feed(kanji + " " + c.run);
    ASSERT_EQ(f.classes.size(), 2u) << c.run;
    if (c.same)
      EXPECT_EQ(f.classes[1], c.expected) << c.run;
    else
      EXPECT_NE(f.classes[1], c.expected) << c.run;
  }
  // Ruby leaves the line box alone and widens the extent above it.
  const Fed ruby = Feed(kanji + " " + cases[0].run);
  ASSERT_EQ(ruby.lines.size(), 1u);
  EXPECT_EQ(ruby.lines[0].glyphCount, 7u);
  EXPECT_GT(ruby.lines[0].extentBox.acrossMax, ruby.lines[0].lineBox.acrossMax);
}

// A vertical line measures its ascent and descent across its column, the
// same whichever way the page turns it.
TEST(InferredLine, BaselineMetricsOfVerticalLines) {
  const std::string text = "<65E5672C8A9E3067306F>";
  const Fed upright = Feed("BT /F4 10 Tf 100 180 Td " + text + " Tj ET");
  ASSERT_EQ(upright.lines.size(), 1u);
  const InferredLine& line = upright.lines[0];
  EXPECT_TRUE(line.vertical);
  const auto [ascent, descent] = line.BaselineMetrics();
  EXPECT_GE(ascent, 0);
  EXPECT_GE(descent, 0);
  EXPECT_NEAR(ascent + descent, line.extentBox.acrossLength(), 1e-6);
  for (const char* matrix : {"0 1 -1 0 100 20", "-1 0 0 -1 150 180", "0 -1 1 0 20 150"}) {
    const Fed f = Feed("BT /F4 10 Tf " + std::string(matrix) + " Tm " + text + " Tj ET");
    ASSERT_EQ(f.lines.size(), 1u) << matrix;
    EXPECT_TRUE(f.lines[0].vertical) << matrix;
    const auto [a, d] = f.lines[0].BaselineMetrics();
    EXPECT_NEAR(a, ascent, 1e-6) << matrix;
    EXPECT_NEAR(d, descent, 1e-6) << matrix;
  }
}

TEST(InferredLine, QuotedSentencesAndFigures) {
  const Fed quoted = Feed("BT /F2 10 Tf 20 50 Td (\\223Stop!\\224) Tj ET");
  EXPECT_TRUE(quoted.lines[0].startsWithOpeningQuote);
  EXPECT_TRUE(quoted.lines[0].IsQuotedSentence());
  EXPECT_FALSE(Feed("BT /F2 10 Tf 20 50 Td (\\223Stop\\224) Tj ET").lines[0].IsQuotedSentence());

  mvk::transient_heap heap(512, 128);
  InferredLine line(heap);
  FigureRecord figure;
  figure.bounds = {10, 10, 50, 20};
  figure.rectilinear = true;
  figure.strokeLength = 140;
  const OrientedBox box = OrientedBox::FromRectangle(10, 10, 50, 20);
  EXPECT_EQ(line.ClassifyFigure(box), LineClass::kStartLine);
  line.AddFigure(figure);
  EXPECT_TRUE(line.IsSingleFigure());
  EXPECT_TRUE(line.nonText && line.hasFigure && line.rectilinear);
  EXPECT_EQ(line.lineStarts.size(), 1u);
  // A second figure beside it joins the line, which is then no single
  // figure and no longer all straight lines.
  const OrientedBox beside = OrientedBox::FromRectangle(62, 10, 20, 20);
  const LineClass c = line.ClassifyFigure(beside);
  EXPECT_EQ(c, LineClass::kAdjacent);
  line.AddFigure(figure);
  EXPECT_FALSE(line.IsSingleFigure());
  EXPECT_FALSE(line.rectilinear);
  EXPECT_NEAR(line.lineBox.alongMax, 82, 1e-9);
  line.Reset();
  EXPECT_TRUE(line.empty && line.items.empty() && line.lineStarts.empty());
  EXPECT_TRUE(line.lineBox.empty());
}

TEST(InferredLine, NonFiniteGeometryStartsItsOwnLine) {
  const std::string big = "1" + std::string(38, '0');
  std::string huge;
  for (int i = 0; i < 40; ++i) huge += big + " 0 0 " + big + " 0 0 cm ";
  const Fed f = Feed("q " + huge + " BT /F1 10 Tf (nnnn) Tj ET Q " + At(20, "nnnn"));
  ASSERT_EQ(f.classes.size(), 2u);
  EXPECT_EQ(f.classes[1], LineClass::kBreak);
  ASSERT_EQ(f.lines.size(), 2u);
  for (const InferredLine& l : f.lines) {
    EXPECT_TRUE(std::isfinite(l.lineBox.alongMin) && std::isfinite(l.lineBox.acrossMax));
    EXPECT_TRUE(std::isfinite(l.AverageGlyphWidth()));
  }
}

TEST(InferredLine, CharacterTables) {
  for (std::uint32_t c : kSentenceEndingCharacters) EXPECT_TRUE(IsSentenceEnding(c));
  for (std::uint32_t c : kOpeningQuotes) EXPECT_TRUE(IsOpeningQuote(c));
  EXPECT_FALSE(IsSentenceEnding(','));
  EXPECT_FALSE(IsOpeningQuote(0x201D));
  EXPECT_TRUE(
      std::is_sorted(std::begin(kSentenceEndingCharacters), std::end(kSentenceEndingCharacters)));
  EXPECT_TRUE(std::is_sorted(std::begin(kOpeningQuotes), std::end(kOpeningQuotes)));
  EXPECT_EQ(std::size(kQuotePairs), 11u);
  for (const auto& [open, close] : kQuotePairs) EXPECT_TRUE(IsOpeningQuote(open)) << open;
}

}  // namespace
}  // namespace morvane::pdf::textextract
