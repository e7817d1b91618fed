/*
 * Checks the offset walker, the round-arc factor table and the arc builder against geometry the
 * tests work out for themselves. A CContourList splits each curve into entries; walk drives one
 * entry through a COffsetWalker and gathers its pieces, which are then compared with exact points,
 * the input curve or samples of the true offset. The arc tests read an sArc as triples of two
 * handles and an end point, so each test supplies the start point itself.
 */
#include "engine/tessellator/offset_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/tessellator/stroke_job.h"

namespace BTESS {
namespace {

// Keeps hw2 equal to the square of hw: width 4 gives hw 2 and hw2 4.
sOffsetSettings settingsFor(double width, double tolerance, bool dashed = false) {
  sOffsetSettings s;
  s.hw = width / 2;
  s.hw2 = s.hw * s.hw;
  s.tolerance = tolerance;
  s.dashed = dashed;
  return s;
}

std::vector<sOffsetPiece> walk(const sOffsetSettings& s, const sContourEntry& e, bool reverse,
                               int* skipped = nullptr) {
  COffsetWalker w;
  w.init(s, e, reverse);
  std::vector<sOffsetPiece> out;
  // A successful step need not yield a piece: only result 1 is collected, and other results are
  // added to skipped. That counter is never reset here, so the caller must start it at 0.
  while (w.step()) {
    if (w.result() == 1)
      out.push_back(w.piece());
    else if (skipped)
      ++*skipped;
  }
  return out;
}

TEST(OffsetWalker, ALineIsMovedAlongItsLeftNormal) {
  CContourList list;
  list.addLine({0, 0}, {10, 0}, nullptr);
  // Half of width 4 is 2, and the left normal of a line running along +x is (0, 1), so both ends
  // rise by 2. Reversed, the line runs from (10, 0) to (0, 0), its left is (0, -1), and the ends
  // fall to y = -2.
  const auto pieces = walk(settingsFor(4, 0.1), list[0], false);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_FALSE(pieces[0].curved);
  EXPECT_EQ(pieces[0].q0, (sPoint{0, 2}));
  EXPECT_EQ(pieces[0].q3, (sPoint{10, 2}));
  const auto back = walk(settingsFor(4, 0.1), list[0], true);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].q0, (sPoint{10, -2}));
  EXPECT_EQ(back[0].q3, (sPoint{0, -2}));
}

TEST(OffsetWalker, WidthZeroReproducesTheSubCubic) {
  CContourList list;
  list.addCubic({0, 0}, {3, 4}, {7, 4}, {10, 1}, nullptr);
  ASSERT_EQ(list.size(), 2u);  // split at the y extremum
  const auto pieces = walk(settingsFor(0, 0.1), list[0], false);
  ASSERT_EQ(pieces.size(), 1u);
  for (int i = 0; i < 4; ++i) {
    const sPoint* got[4] = {&pieces[0].q0, &pieces[0].c1, &pieces[0].c2, &pieces[0].q3};
    // The sub-cubic's thirds are single-precision values.
    EXPECT_NEAR(got[i]->x, list[0].p[i].x, 1e-6);
    EXPECT_NEAR(got[i]->y, list[0].p[i].y, 1e-6);
  }
}

// The true offset of a cubic at t: point plus hw times the left unit normal.
sPoint trueOffset(const sPoint p[4], double t, double hw) {
  // The normal comes from the derivative a1 + 2·a2·t + 3·a3·t², turned a quarter turn to (-dy,
  // dx). The derivative must not vanish at t, or the division by len gives no usable point.
  const sCubicBasis b = cubicPowerBasis(p);
  const sPoint c = cubicPointAt(b, t);
  const double dx = b.a1.x + (2 * b.a2.x + 3 * b.a3.x * t) * t;
  const double dy = b.a1.y + (2 * b.a2.y + 3 * b.a3.y * t) * t;
  const double len = std::hypot(dx, dy);
  return {c.x - dy / len * hw, c.y + dx / len * hw};
}

TEST(OffsetWalker, PiecesLieWithinTwiceTheToleranceOfTheTrueOffset) {
  struct Case {
    sPoint p[4];
    double width, tolerance;
  } cases[] = {
      {{{0, 0}, {30, 60}, {70, 60}, {100, 0}}, 10, 0.05},
      {{{0, 0}, {100, 0}, {100, 100}, {200, 100}}, 40, 0.25},
      {{{0, 0}, {50, 0}, {100, 50}, {100, 100}}, 4, 0.01},
      {{{0, 0}, {10, 80}, {20, -80}, {30, 0}}, 6, 0.1},
  };
  for (const Case& c : cases) {
    CContourList list;
    list.addCubic(c.p[0], c.p[1], c.p[2], c.p[3], nullptr);
    for (bool reverse : {false, true}) {
      for (std::uint64_t e = 0; e < list.size(); ++e) {
        const sContourEntry& entry = list[e];
        sPoint ep[4];
        // With reverse set the walker runs from p[3] to p[0]. Flipping the control points here
        // makes t and the left side mean the same for trueOffset as for the pieces.
        for (int i = 0; i < 4; ++i) ep[i] = entry.p[reverse ? 3 - i : i];
        int skipped = 0;
        const auto pieces = walk(settingsFor(c.width, c.tolerance), entry, reverse, &skipped);
        ASSERT_FALSE(pieces.empty());
        EXPECT_EQ(skipped, 0);
        // The first piece must start at exactly 0 and the last end at exactly 1, so neither end of
        // the entry is left undrawn.
        EXPECT_EQ(pieces.front().ta, 0);
        EXPECT_EQ(pieces.back().tb, 1);
        for (const sOffsetPiece& piece : pieces) {
          const sPoint q[4] = {piece.q0, piece.c1, piece.c2, piece.q3};
          const sCubicBasis qb = cubicPowerBasis(q);
          // Dense samples of the piece against dense samples of the true
          // offset over the piece's range: the nearest distance.
          for (int i = 0; i <= 32; ++i) {
            const sPoint s = cubicPointAt(qb, i / 32.0);
            // The nearest of 513 offset points is taken rather than the one at the same parameter,
            // since a fitted piece may run at a different speed along the same shape. For the
            // first case, tolerance 0.05 allows a distance of 0.1.
            double best = 1e300;
            for (int j = 0; j <= 512; ++j) {
              const double t = piece.ta + (piece.tb - piece.ta) * j / 512.0;
              const sPoint o = trueOffset(ep, t, c.width / 2);
              best = std::min(best, std::hypot(o.x - s.x, o.y - s.y));
            }
            ASSERT_LE(best, 2 * c.tolerance) << "piece at " << piece.ta << " sample " << i;
          }
        }
      }
    }
  }
}

TEST(OffsetWalker, ACuspGivesFittedOrStraightPiecesWhenDashed) {
  CContourList list;
  // The control polygon's steps are (100, 100), (-100, 0) and (100, -100); weighted 1/4, 1/2, 1/4
  // at t = 0.5 they sum to (0, 0). The curve has no direction there, so a normal computed
  // carelessly would be NaN, which the sum q.x + q.y below would reveal in either coordinate.
  list.addCubic({0, 0}, {100, 100}, {0, 100}, {100, 0}, nullptr);  // a cusp
  std::uint64_t total = 0;
  for (std::uint64_t e = 0; e < list.size(); ++e) {
    const auto pieces = walk(settingsFor(10, 0.1, true), list[e], false);
    for (const sOffsetPiece& p : pieces)
      for (const sPoint& q : {p.q0, p.c1, p.c2, p.q3}) ASSERT_TRUE(std::isfinite(q.x + q.y));
    total += pieces.size();
  }
  EXPECT_GT(total, 0u);
}

TEST(ArcFactors, FromTheFormula) {
  for (int k = 0; k <= 128; ++k) {
    // For k = 0 the angle is a quarter circle: 4/3·tan(π/8) = 0.5522847. The expected value is
    // rounded to twelve decimals like the table's entries.
    const double expected = std::round(4.0 / 3 * std::tan(std::acos(k / 128.0) / 4) * 1e12) / 1e12;
    EXPECT_NEAR(kRoundArcFactors[k], expected, 1e-12) << k;
  }
  EXPECT_EQ(kRoundArcFactors[0], 0.552284749831);
  EXPECT_EQ(kRoundArcFactors[91], 0.263334607605);
  EXPECT_EQ(kRoundArcFactors[128], 0);
}

TEST(Arc, PieceCountsByQuadrant) {
  sArc arc;
  const double r = 10;
  // Under a quarter turn in the negative sense: one piece.
  buildArc(arc, {0, 0}, {r, 0}, {0, 0}, {r * 0.8, -r * 0.6}, r);
  EXPECT_EQ(arc.count, 3);
  // The same ends turning the other way: four pieces.
  buildArc(arc, {0, 0}, {r, 0}, {0, 0}, {r * 0.8, r * 0.6}, r);
  EXPECT_EQ(arc.count, 12);
  // Exactly a quarter turn: two eighth-turn pieces with factor entry 91.
  buildArc(arc, {0, 0}, {r, 0}, {0, 0}, {0, -r}, r);
  ASSERT_EQ(arc.count, 6);
  // The first handle leaves (r, 0) along the tangent, straight down by k·r, about 2.63 for r = 10.
  // Index 2 ends the first eighth turn at (m, -m), and index 5 ends the second at (0, -r).
  const double k = kRoundArcFactors[91];
  const double m = r / std::sqrt(2.0);
  EXPECT_NEAR(arc.points[0].x, r, 1e-12);
  EXPECT_NEAR(arc.points[0].y, -k * r, 1e-12);
  EXPECT_NEAR(arc.points[2].x, m, 1e-12);
  EXPECT_NEAR(arc.points[2].y, -m, 1e-12);
  EXPECT_NEAR(arc.points[5].y, -r, 1e-12);
  // A half turn and three quarters: four pieces.
  buildArc(arc, {0, 0}, {r, 0}, {0, 0}, {-r, 0}, r);
  EXPECT_EQ(arc.count, 12);
  EXPECT_NEAR(arc.points[5].y, -r, 1e-12);
  buildArc(arc, {0, 0}, {r, 0}, {0, 0}, {0, r}, r);
  EXPECT_EQ(arc.count, 12);
  // No radius: nothing.
  buildArc(arc, {0, 0}, {0, 0}, {0, 0}, {0, 0}, 0);
  EXPECT_EQ(arc.count, 0);
}

TEST(Arc, StaysOnTheCircle) {
  sArc arc;
  const double r = 50;
  buildArc(arc, {5, 5}, {5 + r, 5}, {5, 5}, {5, 5 + r}, r);  // three quarters, negative sense
  ASSERT_EQ(arc.count, 12);
  sPoint start{5 + r, 5};
  for (int piece = 0; piece < 4; ++piece) {
    const sPoint q[4] = {start, arc.points[3 * piece], arc.points[3 * piece + 1],
                         arc.points[3 * piece + 2]};
    const sCubicBasis b = cubicPowerBasis(q);
    for (int i = 0; i <= 16; ++i) {
      const sPoint p = cubicPointAt(b, i / 16.0);
      // The bound of 3e-4 of the radius is 0.015 units here; it covers the small deviation any
      // cubic has from a true circle.
      EXPECT_NEAR(std::hypot(p.x - 5, p.y - 5), r, r * 3e-4);
    }
    // The arc stores no start point, so each piece begins where the last one ended.
    start = q[3];
  }
}

}  // namespace
}  // namespace BTESS
