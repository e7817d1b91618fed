#include "pods/image-cleaning/line_finding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "pods/image-cleaning/mono_bitmap.h"
#include "pods/image-cleaning/plane_bitmap.h"
#include "pods/image-cleaning/rgba_bitmap.h"

namespace Brightwash {
namespace {

_LineInfo Horizontal(double c, double theta = 0) {
  _LineInfo l;
  const double t = theta / 57.29578;
  l.a = -std::sin(t);
  l.b = std::cos(t);
  l.c = c;
  l.theta = theta;
  l.bNearHorizontal = 1;
  return l;
}

_LineInfo Vertical(double c, double theta = 0) {
  _LineInfo l;
  const double t = theta / 57.29578;
  l.a = std::cos(t);
  l.b = std::sin(t);
  l.c = c;
  l.theta = theta;
  return l;
}

TEST(LineFindingTest, AnEmptyMaskGivesOnlyTheSubstituteOnTheNearerBorder) {
  CMonoBitmap mask;
  ASSERT_EQ(mask.Create(320, 240), 0);
  mask.Clear();
  struct Case {
    bool horizontal;
    double from, to, c;
  };
  const Case cases[] = {{true, 0, 0.5, 0}, {true, 0.5, 1, 239}, {false, 0, 0.5, 0},
                        {false, 0.5, 1, 319}};
  for (const Case& c : cases) {
    _LineInfo lines[kLineListCapacity];
    ASSERT_EQ(FindLines(mask, lines, 10, c.horizontal, mask, c.from, c.to), 1u);
    EXPECT_EQ(lines[0].isDummy, 1);
    EXPECT_EQ(lines[0].c, c.c);
    EXPECT_EQ(lines[0].a, c.horizontal ? 0 : 1);
    EXPECT_EQ(lines[0].b, c.horizontal ? 1 : 0);
    EXPECT_EQ(lines[0].numSupportingLines, 1);
  }
}

TEST(LineFindingTest, ADrawnSideIsFoundRatedAndPutBeforeTheSubstitute) {
  // A slanted edge of 280 pixels: row = 60 + x · tan 2°.
  CMonoBitmap mask;
  ASSERT_EQ(mask.Create(320, 240), 0);
  mask.Clear();
  for (std::uint32_t x = 20; x < 300; ++x)
    mask.SetBit(static_cast<std::uint32_t>(60 + x * std::tan(2 / 57.29578)), x, true);
  _LineInfo lines[kLineListCapacity];
  const std::uint32_t n = FindLines(mask, lines, 10, true, mask, 0, 0.5);
  ASSERT_GE(n, 2u);
  EXPECT_EQ(lines[n - 1].isDummy, 1);
  const _LineInfo& best = lines[0];
  EXPECT_EQ(best.isDummy, 0);
  // ρ is voted in bins of 2 pixels, so any angle within about 0.4° of the
  // edge's collects all its votes; merged peaks average them.
  EXPECT_NEAR(best.theta, 2.0, 1.0);
  EXPECT_NEAR(best.c, 60, 3);
  EXPECT_GT(best.strength, 0.5);
  EXPECT_GE(best.rating, 0.3);
  for (std::uint32_t i = 1; i + 1 < n; ++i) EXPECT_LE(lines[i].rating, lines[i - 1].rating);
  // The same edge is not in the bottom band.
  EXPECT_EQ(FindLines(mask, lines, 10, true, mask, 0.5, 1), 1u);
}

TEST(LineFindingTest, AnUnreducedStripAsksForTooManyCountersAndFindsNothing) {
  // 2^24 × 1: (W + H) × 302 counters would be 20 GB.
  CMonoBitmap mask;
  ASSERT_EQ(mask.Create(1u << 24, 1), 0);
  mask.Clear();
  mask.SetBit(0, 5, true);
  _LineInfo lines[kLineListCapacity];
  EXPECT_EQ(FindLines(mask, lines, 10, true, mask, 0, 1), 0u);
}

TEST(LineFindingTest, RatingWeighsSupportCentralityCoverageAndMerges) {
  CMonoBitmap mask;
  ASSERT_EQ(mask.Create(100, 50), 0);
  mask.Clear();
  for (std::uint32_t x = 0; x < 50; ++x) mask.SetBit(11, x, true);  // half the line, one row off
  _LineInfo line = Horizontal(10);
  line.numSupportingLines = 5;
  RateLine(mask, &line, 100, mask);
  EXPECT_DOUBLE_EQ(line.strength, 0.5);
  EXPECT_DOUBLE_EQ(line.weights[0], 1.0);          // every column sampled
  EXPECT_DOUBLE_EQ(line.weights[1], 0.5);          // 50 hits of 100 votes
  EXPECT_DOUBLE_EQ(line.weights[2], 30.0 / 50.0);  // |2 × 10 − 50| / 50
  EXPECT_DOUBLE_EQ(line.weights[3], 0.5);
  EXPECT_DOUBLE_EQ(line.rating, (2 * 0.5 + 0.5 * 0.6 + 0.2 * 1 + 0.5 * 0.5) / 3.2);
}

TEST(LineFindingTest, DuplicatesByDistanceAndByCrossingAngle) {
  struct Case {
    const char* name;
    _LineInfo second;
    bool duplicate;
  };
  const Case cases[] = {
      {"8 apart", Horizontal(108), true},
      {"15 apart, parallel", Horizontal(115), false},
      // Crosses the first line inside the 320 × 240 image at 3°.
      {"15 apart, crossing at 3 degrees", Horizontal(115, -3), true},
      {"15 apart, crossing at 10 and -10 degrees", Horizontal(115, -10), false},
      {"30 apart", Horizontal(130), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    _LineInfo lines[3] = {c.name == std::string("15 apart, crossing at 10 and -10 degrees")
                              ? Horizontal(100, 10)
                              : Horizontal(100),
                          c.second, Horizontal(200)};
    EXPECT_EQ(DeduplicateLines(lines, 3, 320, 240, 3, true), c.duplicate ? 2u : 3u);
  }
  // Border lines are skipped after the first; the first is always kept.
  _LineInfo border[3] = {Horizontal(0), Horizontal(239), Horizontal(100)};
  border[0].a = border[1].a = 0;
  EXPECT_EQ(DeduplicateLines(border, 3, 320, 240, 3, true), 2u);
  EXPECT_EQ(border[1].c, 100);
  _LineInfo many[4] = {Horizontal(10), Horizontal(50), Horizontal(90), Horizontal(130)};
  EXPECT_EQ(DeduplicateLines(many, 4, 320, 240, 3, true), 3u);
}

TEST(LineFindingTest, IntersectionsAndTheOppositeSideAngleTest) {
  std::int64_t x, y;
  IntersectLines(Vertical(10), Horizontal(20), &x, &y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  IntersectLines(Horizontal(10), Horizontal(20), &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);

  struct Case {
    double t1, t2;
    bool disagree;
  };
  const Case top_bottom[] = {{5, -4, false}, {9, -1, true}, {3, 12, true}, {3, 10, false},
                             {-6, 6, false}};
  for (const Case& c : top_bottom)
    EXPECT_EQ(SideAnglesDisagree(c.t1, c.t2, 0), c.disagree) << c.t1 << " " << c.t2;
  // Left and right: the opposite-sign test applies below a product of 8.
  EXPECT_TRUE(SideAnglesDisagree(2, 3, 8) == false);
  EXPECT_TRUE(SideAnglesDisagree(1, 7, 8));   // product 7: magnitudes differ by 6, sum 8
  EXPECT_TRUE(SideAnglesDisagree(2, 11, 8));  // product 22: differ by 9
}

TEST(LineFindingTest, ScoresKeepTheCostOrderWhateverTheLargestCostsSign) {
  const double ratings[4] = {0.6, 0.6, 0.6, 0.6};
  // Largest cost positive: as costs divided by it.
  EXPECT_LT(QuadrilateralScore(-50, 20, ratings), QuadrilateralScore(10, 20, ratings));
  // Every cost negative (page and table both uniform): the most negative
  // still scores lowest. Divided by the largest cost itself (-2) the order
  // turned round and the worst candidate won.
  EXPECT_LT(QuadrilateralScore(-66.7, -1.95, ratings), QuadrilateralScore(-1.95, -1.95, ratings));
  EXPECT_DOUBLE_EQ(QuadrilateralScore(-1.95, -1.95, ratings), -1.5 + 0.875 * 1.6);
  // Ratings count: a lower rating adds to the score.
  const double weaker[4] = {0.3, 0.6, 0.6, 0.6};
  EXPECT_LT(QuadrilateralScore(-10, 20, ratings), QuadrilateralScore(-10, 20, weaker));
  EXPECT_TRUE(std::isnan(QuadrilateralScore(0, 0, ratings)));
}

void Fill(CRGBABitmap& image, std::uint32_t w, std::uint32_t h, std::uint8_t v) {
  ASSERT_EQ(image.Create(w, h), 0);
  std::memset(image.mData, v, image.mDataSize);
}

TEST(LineFindingTest, ChoosesThePageOfContrastingColourAndNoneOnAUniformImage) {
  // A light page from (60, 40) to (260, 200) on a dark table.
  CRGBABitmap image;
  Fill(image, 320, 240, 40);
  for (std::uint32_t r = 40; r < 200; ++r)
    for (std::uint32_t c = 60; c < 260; ++c) std::memset(image.mData + 4 * (r * 320 + c), 230, 4);
  auto strong = [](_LineInfo l) {
    l.strength = 0.6;  // about the side's share of the image
    l.rating = 0.8;
    return l;
  };
  // True sides and decoys inside the page.
  _LineInfo top[3] = {strong(Horizontal(120)), strong(Horizontal(40))};
  _LineInfo bottom[3] = {strong(Horizontal(200))};
  _LineInfo left[3] = {strong(Vertical(60)), strong(Vertical(150))};
  _LineInfo right[3] = {strong(Vertical(260))};
  std::uint32_t nt = 2, nb = 1, nl = 2, nr = 1;
  _LineInfo out[4];
  ASSERT_TRUE(ChooseQuadrilateral(image, top, &nt, bottom, &nb, left, &nl, right, &nr, out, 3,
                                  true, 15));
  EXPECT_EQ(out[0].c, 40);
  EXPECT_EQ(out[1].c, 200);
  EXPECT_EQ(out[2].c, 60);
  EXPECT_EQ(out[3].c, 260);

  // Every candidate costs 0 on a uniform image: 0 / 0 scores never win.
  CRGBABitmap flat;
  Fill(flat, 320, 240, 128);
  nt = 2, nb = 1, nl = 2, nr = 1;
  EXPECT_FALSE(ChooseQuadrilateral(flat, top, &nt, bottom, &nb, left, &nl, right, &nr, out, 3,
                                   true, 15));
  // Sides far outside the image read no pixel outside it (ASan would say).
  _LineInfo far_top[1] = {strong(Horizontal(-5000))};
  _LineInfo far_bottom[1] = {strong(Horizontal(9000))};
  _LineInfo far_left[1] = {strong(Vertical(-7000))};
  _LineInfo far_right[1] = {strong(Vertical(8000, 1))};
  nt = nb = nl = nr = 1;
  ChooseQuadrilateral(image, far_top, &nt, far_bottom, &nb, far_left, &nl, far_right, &nr, out, 3,
                      true, 15);
  // Empty top list.
  nt = 0;
  EXPECT_FALSE(ChooseQuadrilateral(image, top, &nt, bottom, &nb, left, &nl, right, &nr, out, 3,
                                   true, 15));
}

// A page photographed at a slant: its top rises 2 degrees, its bottom falls
// 6.8 (angles that disagree), and a line of text near the bottom runs at -2
// degrees, agreeing with the top. The sides that part paper from table all
// their way are the page's; the text line, paper on its outer side, is not.
TEST(LineFindingTest, PrefersThePagesEdgeToALineOfTextWhenThePhotoIsSlanted) {
  CRGBABitmap image;
  Fill(image, 320, 240, 140);
  const _LineInfo top_edge = Horizontal(27.89, 2);
  const _LineInfo bottom_edge = Horizontal(220.6, -6.8);
  const _LineInfo text_line = Horizontal(171.99, -2);
  const auto y_of = [](const _LineInfo& l, double x) { return (l.c - l.a * x) / l.b; };
  for (std::uint32_t r = 0; r < 240; ++r)
    for (std::uint32_t c = 60; c < 260; ++c) {
      if (r < y_of(top_edge, c) || r > y_of(bottom_edge, c)) continue;
      const double below_text = r - y_of(text_line, c);
      // Words: dark runs 4 pixels high, 12 wide, 12 apart.
      const bool ink = below_text >= 0 && below_text < 4 && c >= 70 && c < 250 && (c / 12) % 2 == 0;
      std::memset(image.mData + 4 * (r * 320 + c), ink ? 40 : 235, 4);
    }
  auto strong = [](_LineInfo l) {
    l.strength = 0.6;
    l.rating = 0.8;
    return l;
  };
  _LineInfo top[3] = {strong(top_edge)};
  _LineInfo bottom[3] = {strong(text_line), strong(bottom_edge)};
  _LineInfo left[3] = {strong(Vertical(60))};
  _LineInfo right[3] = {strong(Vertical(260))};
  std::uint32_t nt = 1, nb = 2, nl = 1, nr = 1;
  _LineInfo out[4];
  ASSERT_TRUE(
      ChooseQuadrilateral(image, top, &nt, bottom, &nb, left, &nl, right, &nr, out, 3, true, 15));
  EXPECT_EQ(out[0].c, top_edge.c);
  EXPECT_EQ(out[1].c, bottom_edge.c);
  EXPECT_EQ(out[2].c, 60);
  EXPECT_EQ(out[3].c, 260);

  // The same slanted lines over a page that is not there (one colour
  // everywhere): they part nothing, and the angles rule them out.
  CRGBABitmap flat;
  Fill(flat, 320, 240, 140);
  _LineInfo lone_bottom[1] = {strong(bottom_edge)};
  nt = nl = nr = 1;
  nb = 1;
  EXPECT_FALSE(ChooseQuadrilateral(flat, top, &nt, lone_bottom, &nb, left, &nl, right, &nr, out, 3,
                                   true, 15));
}

}  // namespace
}  // namespace Brightwash
