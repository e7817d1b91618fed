/*
 * Checks the items the flow layout places, from character classes through widths to positions. The
 * first two tests work on glyphs tied to no region, built by one helper that feeds characters in
 * one by one. The last builds a layout with a text and a figure region, then reads the results
 * back from the regions' runs and transforms as well as from the items.
 */
#include "engine/textextract/reflow/reflow_glyph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/textextract/reflow/reflow_region.h"

namespace morvane::pdf::reflow::reflow_detail {
namespace {

GlyphFromFont Classified(std::u32string characters, double width = 5) {
  // With the origin at 0, the advance end is also the width, and a positive one makes the glyph
  // left-to-right.
  GlyphFromFont glyph({}, 0, 0, width, 7, 2, 0, 0, false, false);
  for (char32_t c : characters) ClassifyCharacter(glyph, c);
  return glyph;
}

TEST(ReflowGlyphs, CharactersGiveTheLineBreakingProperties) {
  struct Case {
    std::u32string text;
    bool visible, hyphen, emDash, ideographic, separator, mayStart, mayEnd;
  };
  // Rows with two characters show how flags add up: in the ideograph followed by "a", the letter
  // does not take back the ideographic and separator flags.
  const Case cases[] = {
      {U"a", true, false, false, false, false, true, true},
      {U"\u00A0", false, false, false, false, true, true, true},
      {U" ", false, false, false, false, true, true, true},
      {U"fi", true, false, false, false, false, true, true},
      {U"-", true, true, false, false, true, false, true},
      {U"\u2010", true, true, false, false, true, false, true},
      {U"\u2012", true, true, false, false, true, true, true},
      {U"\u2014", true, false, true, false, true, false, false},
      {U"\u3001", true, false, false, true, true, false, true},
      {U"\u4E00a", true, false, false, true, true, true, true},
      {U"(", true, false, false, false, true, true, false},
      {U")", true, false, false, false, true, false, true},
      {U"'", true, false, false, false, false, true, true},
      {U"\u2019", true, false, false, false, false, false, true},
      {U"\u0085", false, false, false, false, true, true, true},
  };
  for (const Case& c : cases) {
    // Flags accumulate, so each row needs a fresh glyph.
    const GlyphFromFont g = Classified(c.text);
    const std::string what(c.text.begin(), c.text.end());
    EXPECT_EQ(g.IsVisible(), c.visible) << what;
    EXPECT_EQ(g.IsHyphen(), c.hyphen) << what;
    EXPECT_EQ(g.IsEmDash(), c.emDash) << what;
    EXPECT_EQ(g.IsIdeographic(), c.ideographic) << what;
    EXPECT_EQ(g.IsSeparator(), c.separator) << what;
    EXPECT_EQ(g.MayStartLine(), c.mayStart) << what;
    EXPECT_EQ(g.MayEndLine(), c.mayEnd) << what;
  }
}

TEST(ReflowGlyphs, WidthsFollowTheNextGlyphOfTheLeaf) {
  GlyphFromFont wide = Classified(U"a");
  // The next origin is 12 away, but the glyph's own width of 5 caps the result at 10.
  AdjustWidthToNext(wide, 12);
  EXPECT_DOUBLE_EQ(wide.Width(), 10);  // at most twice its own
  EXPECT_TRUE(wide.BreaksRun());
  GlyphFromFont same = Classified(U"a");
  // The distance equals the width, so nothing is adjusted and the run may go on.
  AdjustWidthToNext(same, 5);
  EXPECT_DOUBLE_EQ(same.Width(), 5);
  EXPECT_FALSE(same.BreaksRun());
  GlyphFromFont back = Classified(U"a");
  // An origin at -3 lies against the glyph's direction, so the width stays 5.
  AdjustWidthToNext(back, -3);
  EXPECT_DOUBLE_EQ(back.Width(), 5);
  EXPECT_FALSE(back.IsRightToLeft());
  // The advance runs from 10 back to 4: right-to-left, 6 wide. The next origin at 2 then gives 10
  // - 2 = 8, below the cap of 12.
  GlyphFromFont rtl({}, 10, 0, 4, 7, 2, 0, 0, false, false);
  EXPECT_TRUE(rtl.IsRightToLeft());
  EXPECT_DOUBLE_EQ(rtl.Width(), 6);
  AdjustWidthToNext(rtl, 2);
  EXPECT_DOUBLE_EQ(rtl.Width(), 8);
}

TEST(ReflowGlyphs, PlacedGlyphsRecordTheirRunsAndHiddenOnesPark) {
  ReflowLayout layout({});
  auto& flow = CreateFlowTextRegion(layout, {});
  ContentPoint second;
  second.glyph = 1;
  GlyphFromFont a({&flow, {}, 10, 100, 0, 0}, 10, 100, 15, 7, 2, 0, 0, false, true);
  GlyphFromFont b({&flow, second, 15, 100, 0, 0}, 15, 100, 20, 7, 2, 0, 0, false, false);
  a.Place(true, 5, -7);
  b.Hide();
  EXPECT_FALSE(b.IsVisible());
  EXPECT_DOUBLE_EQ(b.Width(), 0);
  // Placing a hidden glyph must not bring it back: (77, 77) is ignored, and it has a run of its
  // own although no run start was asked for.
  b.Place(false, 77, 77);
  // Fatal on failure, because runs[1] is read below.
  ASSERT_EQ(flow.region.runs.size(), 2u);
  const Point parked = TransformPoint(flow.region.transform, {15, 100});
  // A run holds a displacement, so it is added to the glyph's transformed page origin to get the
  // final place.
  EXPECT_DOUBLE_EQ(parked.x + flow.region.runs[1].offsetX, 1000);
  EXPECT_DOUBLE_EQ(parked.y + flow.region.runs[1].offsetY, 1000);

  InferredSpace space(4);
  EXPECT_FALSE(space.IsVisible());
  EXPECT_TRUE(space.IsSeparator());
  space.Hide();
  EXPECT_DOUBLE_EQ(space.Width(), 0);

  auto& figure = CreateFigureRegion(layout, second);
  // The box points to this anchor and the figure refers to the box, so both must outlive the
  // figure.
  FigureAnchor anchor{&figure, 0, 0, 0, 0};
  FigureBox box{&anchor, 0, 0, 30, 20, false};
  GlyphLikeFigure inline_figure(box, 2, false);
  // A rise of 2 lifts the 20 high box: its top is 22 above the baseline, and its bottom is 2 above
  // it, hence the negative descent.
  EXPECT_DOUBLE_EQ(inline_figure.Ascent(), 22);
  EXPECT_DOUBLE_EQ(inline_figure.Descent(), -2);
  inline_figure.Place(true, 5, -22);
  EXPECT_DOUBLE_EQ(TransformPoint(figure.region.transform, {0, 0}).x, 5);
  // Hiding after placement still moves the region, from x = 5 to the parking place.
  inline_figure.Hide();
  EXPECT_DOUBLE_EQ(TransformPoint(figure.region.transform, {0, 0}).x, 1000);
}

}  // namespace
}  // namespace morvane::pdf::reflow::reflow_detail
