/*
 * Checks the segment classes and their intersections with GoogleTest, largely on small figures
 * whose answers can be worked out by hand. The first tests query single segments for ends,
 * parameters and pieces; the later ones pass pairs through intersect and read the
 * sSegmentIntersection it fills. Points accumulate in that object, so a reused one is reset before
 * the next pair. expectOnBoth links the two groups by evaluating both segments at the recorded
 * parameters. Two tests draw their figures from generators with fixed seeds, and one of them
 * compares the solver with a scan over many heights.
 */
#include "engine/tessellator/segment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace BTESS {
namespace {

TEST(Segment, ConstructionRefusesBadPointCounts) {
  sPoint pts[5] = {};
  // A minimal concrete segment that passes any point count straight to the base constructor; its
  // overrides return fixed values and play no part in the test.
  struct Odd : CSegment_T<double> {
    Odd(sPoint* p, int n) : CSegment_T<double>(p, n, 7) {}
    bool intersect(CSegment&, sSegmentIntersection&) override { return false; }
    bool intersectLine(CSegmentLine&, sSegmentIntersection&, bool) override { return false; }
    bool intersectQuad(CSegmentQuad&, sSegmentIntersection&, bool) override { return false; }
    bool intersectCubic(CSegmentCubic&, sSegmentIntersection&, bool) override { return false; }
    double paramAtPoint(double, double) override { return 0; }
    double paramAtY(double) override { return 0; }
    double xAtY(double) override { return 0; }
    double midpointOffset() override { return 0; }
    double slopeAt(double) override { return 0; }
    void tangentAtY(double, double&, double&) override {}
    int subSegment(double, double, sPoint*) override { return 0; }
    void tangentAt(double, double&, double&) override {}
  };
  // One below and one above the 2 to 4 points that lines, quadratics and cubics have. The array
  // holds five, so the larger count stays within it.
  for (int count : {1, 5}) {
    try {
      Odd odd(pts, count);
      FAIL() << count;
    } catch (const BTessBaseException& e) {
      EXPECT_EQ(e.code, 3);
      EXPECT_EQ(e.line, 62);
      EXPECT_STREQ(e.message, "invalid num of segment points");
    }
  }
}

TEST(Segment, EndsAndFlags) {
  sPoint h[2] = {{5, 2}, {1, 2}};
  CSegmentLine horizontal(h, 1);
  // With equal heights the left end is expected as the upper one, and for the vertical line below
  // the upper end is expected as the left one.
  EXPECT_EQ(horizontal.upperEnd, 1);
  EXPECT_EQ(horizontal.leftEnd, 1);
  EXPECT_TRUE(horizontal.isHorizontal());
  sPoint v[2] = {{3, 4}, {3, 0}};
  CSegmentLine vertical(v, 2);
  EXPECT_EQ(vertical.upperEnd, 1);
  EXPECT_EQ(vertical.leftEnd, 1);
  EXPECT_TRUE(vertical.isVertical());
  EXPECT_EQ(vertical.slopeAt(0.3), std::numeric_limits<double>::max());
}

TEST(Segment, LineQueries) {
  sPoint h[2] = {{0, 0}, {10, 0}};
  CSegmentLine horizontal(h, 1);
  EXPECT_EQ(horizontal.paramAtPoint(-1, 0), 0);
  EXPECT_EQ(horizontal.paramAtPoint(11, 0), 1);
  EXPECT_DOUBLE_EQ(horizontal.paramAtPoint(4, 0), 0.4);
  sPoint d[2] = {{0, 0}, {8, 4}};
  CSegmentLine diagonal(d, 2);
  sPoint out[2];
  ASSERT_EQ(diagonal.subSegment(0.25, 0.75, out), 2);
  EXPECT_EQ(out[0], (sPoint{2, 1}));
  EXPECT_EQ(out[1], (sPoint{6, 3}));
  sPoint s[2] = {{0, 0}, {4, 8}};
  CSegmentLine steep(s, 3);
  EXPECT_DOUBLE_EQ(steep.xAtY(2), 1);
  EXPECT_EQ(steep.xAtY(-1), 0);
  EXPECT_EQ(steep.xAtY(9), 4);
  EXPECT_DOUBLE_EQ(steep.paramAtY(6), 0.75);
}

TEST(Segment, QuadraticQueries) {
  // Monotone: from (0,0) over (4,0) to (4,4).
  sPoint q[3] = {{0, 0}, {4, 0}, {4, 4}};
  CSegmentQuad quad(q, 1);
  // The curve is x = 8t - 4t², y = 4t², so t = 0.5 gives (3, 1), and looking up height 1 must lead
  // back to 0.5 and 3.
  for (double t : {0.1, 0.3, 0.5, 0.9}) {
    const sPoint p = quad.pointAt(t);
    EXPECT_NEAR(quad.paramAtY(p.y), t, 1e-12);
    EXPECT_NEAR(quad.xAtY(p.y), p.x, 1e-12);
  }
  EXPECT_EQ(quad.paramAtY(-3), 0);
  EXPECT_EQ(quad.paramAtY(7), 1);
  // The curve lies right of its chord at mid height.
  EXPECT_GT(quad.midpointOffset(), 0);
  sPoint piece[3];
  ASSERT_EQ(quad.subSegment(0.25, 0.75, piece), 3);
  EXPECT_NEAR(piece[0].x, quad.pointAt(0.25).x, 1e-12);
  EXPECT_NEAR(piece[2].y, quad.pointAt(0.75).y, 1e-12);
  double dx, dy;
  quad.tangentAt(0, dx, dy);
  // The full derivative at 0 would be (8, 0); the tangent expected here is the plain difference of
  // the first two control points.
  EXPECT_EQ(dx, 4);
  EXPECT_EQ(dy, 0);
}

// Points of both segments at the recorded parameters agree with the point.
void expectOnBoth(CSegment& a, CSegment& b, const sSegmentIntersection& r) {
  // An overlap has count 0, so nothing is checked for it. The cast below limits the helper to
  // lines and quadratics.
  for (std::uint32_t i = 0; i < r.count; ++i) {
    const double scale = std::max(1.0, std::fabs(r.point[i].x) + std::fabs(r.point[i].y));
    for (auto [seg, t] : {std::pair<CSegment*, double>{&a, r.firstParam[i]},
                          std::pair<CSegment*, double>{&b, r.secondParam[i]}}) {
      sPoint p;
      if (seg->degree == 1) {
        p = {seg->points[0].x + t * (seg->points[1].x - seg->points[0].x),
             seg->points[0].y + t * (seg->points[1].y - seg->points[0].y)};
      } else {
        p = static_cast<CSegmentQuad*>(seg)->pointAt(t);
      }
      EXPECT_NEAR(p.x, r.point[i].x, 1e-7 * scale);
      EXPECT_NEAR(p.y, r.point[i].y, 1e-7 * scale);
    }
  }
}

TEST(SegmentIntersection, LineCases) {
  sPoint a[2] = {{0, 0}, {10, 10}}, b[2] = {{0, 10}, {10, 0}};
  CSegmentLine la(a, 1), lb(b, 2);
  sSegmentIntersection r;
  ASSERT_TRUE(la.intersect(lb, r));
  ASSERT_EQ(r.count, 1u);
  EXPECT_NEAR(r.point[0].x, 5, 1e-12);
  EXPECT_NEAR(r.firstParam[0], 0.5, 1e-12);
  expectOnBoth(la, lb, r);
  // A shared end: recorded exactly, nothing computed.
  sPoint c[2] = {{10, 10}, {20, 0}};
  CSegmentLine lc(c, 3);
  // Without the reset the crossing of the first pair would still be counted.
  r.reset();
  ASSERT_TRUE(la.intersect(lc, r));
  ASSERT_EQ(r.count, 1u);
  EXPECT_EQ(r.point[0], (sPoint{10, 10}));
  // Collinear overlap and collinear apart.
  sPoint d[2] = {{5, 5}, {15, 15}}, e[2] = {{11, 11}, {12, 12}};
  CSegmentLine ld(d, 4), le(e, 5);
  r.reset();
  ASSERT_TRUE(la.intersect(ld, r));
  EXPECT_EQ(r.count, 0u);
  EXPECT_EQ(r.coincident, 1);
  EXPECT_EQ(r.point[0], (sPoint{5, 5}));
  EXPECT_EQ(r.point[1], (sPoint{10, 10}));
  r.reset();
  EXPECT_FALSE(la.intersect(le, r));
  // Lines whose carriers meet outside both.
  sPoint f[2] = {{20, 0}, {30, 5}};
  CSegmentLine lf(f, 6);
  r.reset();
  // The carriers y = x and y = (x - 20) / 2 meet at (-20, -20).
  EXPECT_FALSE(la.intersect(lf, r));
}

TEST(SegmentIntersection, LineAndQuadratic) {
  sPoint q[3] = {{0, 0}, {5, 0}, {10, 10}};
  CSegmentQuad quad(q, 1);
  sPoint l[2] = {{0, 5}, {10, 0}};
  CSegmentLine line(l, 2);
  sSegmentIntersection r;
  // The curve is x = 10t, y = 10t² and the line y = 5 - x / 2, which gives 2t² + t - 1 = 0. Root
  // 1/2 is the crossing (5, 2.5); root -1 lies off the curve.
  ASSERT_TRUE(line.intersect(quad, r));
  ASSERT_EQ(r.count, 1u);
  expectOnBoth(line, quad, r);
  // The dispatch the other way round swaps the columns.
  sSegmentIntersection r2;
  ASSERT_TRUE(quad.intersect(line, r2));
  ASSERT_EQ(r2.count, 1u);
  EXPECT_DOUBLE_EQ(r2.firstParam[0], r.secondParam[0]);
  // A tangent line reports a zero-length overlap.
  // y = x - 5 touches the curve at t = 1/2, (7.5, 2.5).
  sPoint bend[3] = {{0, 0}, {10, 0}, {10, 10}};
  CSegmentQuad curve(bend, 3);
  sPoint tl[2] = {{5, 0}, {10, 5}};
  CSegmentLine tangent(tl, 4);
  sSegmentIntersection r3;
  ASSERT_TRUE(tangent.intersect(curve, r3));
  EXPECT_EQ(r3.count, 0u);
  EXPECT_EQ(r3.coincident, 1);
  EXPECT_NEAR(r3.point[0].x, 7.5, 1e-6);
  // Cubics meet nothing.
  sPoint c[4] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
  CSegmentCubic cubic(c, 5);
  sSegmentIntersection r4;
  EXPECT_FALSE(line.intersect(cubic, r4));
  EXPECT_FALSE(cubic.intersect(quad, r4));
}

TEST(SegmentIntersection, TwoQuadratics) {
  sPoint a[3] = {{0, 0}, {10, 0}, {10, 10}};
  sPoint b[3] = {{10, 0}, {0, 0}, {0, 10}};
  CSegmentQuad qa(a, 1), qb(b, 2);
  sSegmentIntersection r;
  ASSERT_TRUE(qa.intersect(qb, r));
  // The curves mirror each other about x = 5, so they cross there, at t = 1 - √½ or about 0.293
  // and y near 0.86.
  ASSERT_EQ(r.count, 1u);
  EXPECT_NEAR(r.point[0].x, 5, 1e-7);
  expectOnBoth(qa, qb, r);
  // Shared both ends and the same curve: coincident.
  sPoint c[3] = {{0, 0}, {10, 0}, {10, 10}};
  CSegmentQuad qc(c, 3);
  r.reset();
  ASSERT_TRUE(qa.intersect(qc, r));
  EXPECT_EQ(r.coincident, 1);
}

// Random pairs against long-double subdivision: every interior transversal
// crossing is found, and the points lie on both segments.
TEST(SegmentIntersection, RandomPairsAgainstSubdivision) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> coord(0, 100);
  int found = 0, expected = 0;
  for (int trial = 0; trial < 400; ++trial) {
    // Monotone quadratics: control inside the box of the ends.
    sPoint a[3], b[3];
    for (sPoint* q : {a, b}) {
      q[0] = {coord(rng), coord(rng)};
      q[2] = {coord(rng), coord(rng)};
      const double s = std::uniform_real_distribution<double>(0, 1)(rng);
      q[1] = {q[0].x + s * (q[2].x - q[0].x), trial % 2 ? q[0].y : q[2].y};
      // The control point ends up on a corner of the box: for ends (0,0) and (10,20) it is (10,0)
      // when s is below one half and (0,20) otherwise. Either corner keeps x and y monotone.
      q[1].y = s < 0.5 ? q[0].y : q[2].y;
      q[1].x = s < 0.5 ? q[2].x : q[0].x;
    }
    CSegmentQuad qa(a, 1), qb(b, 2);
    // Sign changes of the x difference at many heights.
    const double y0 = std::max(qa.upper().y, qb.upper().y);
    const double y1 = std::min(qa.lower().y, qb.lower().y);
    int changes = 0;
    if (y1 > y0) {
      long double prev = 0;
      for (int i = 1; i < 2000; ++i) {
        const double y = y0 + (y1 - y0) * i / 2000;
        const long double d = static_cast<long double>(qa.xAtY(y)) - qb.xAtY(y);
        // A sign change counts only when both gaps are clearly above rounding noise, which leaves
        // out grazing contacts.
        if (i > 1 && ((prev < 0 && d > 0) || (prev > 0 && d < 0)) &&
            std::fabs(prev) > 1e-6 && std::fabs(d) > 1e-6)
          ++changes;
        prev = d;
      }
    }
    sSegmentIntersection r;
    qa.intersect(qb, r);
    expected += changes;
    if (static_cast<int>(r.count) >= changes) found += changes;
    // More points than sign changes are allowed, as two crossings between neighbouring heights
    // cancel out in the scan.
    EXPECT_GE(static_cast<int>(r.count), changes) << trial;
    expectOnBoth(qa, qb, r);
  }
  EXPECT_EQ(found, expected);
  // Guards against a run in which hardly any pair crosses and the comparison above would prove
  // little.
  EXPECT_GT(expected, 20);
}

TEST(SegmentIntersection, NearParallelLinesAndCrossingSearch) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> tilt(-1e-6, 1e-6);
  for (int i = 0; i < 200; ++i) {
    const double e = tilt(rng);
    // The gap b - a runs from 1 + e at the top to e - 1 at the bottom, so the lines cross at y =
    // 50(1 + e). Line a starts on the left, the order findEdgeCrossing expects.
    sPoint a[2] = {{0, 0}, {1, 100}}, b[2] = {{1 + e, 0}, {e, 100}};
    CSegmentLine la(a, 1), lb(b, 2);
    sSegmentIntersection r;
    ASSERT_TRUE(la.intersect(lb, r));
    ASSERT_EQ(r.count, 1u);
    expectOnBoth(la, lb, r);
    sSegmentIntersection f;
    ASSERT_TRUE(findEdgeCrossing(la, lb, f, false, 0, 100, 0.03125));
    ASSERT_EQ(f.count, 1u);
    EXPECT_NEAR(f.point[0].y, r.point[0].y, 0.5);
  }
}

TEST(SegmentIntersection, EdgeCrossingTest) {
  sPoint p;
  const auto a = makeCrossingEdge({0, 0}, {10, 0});
  EXPECT_EQ(edgeCrossingTest(a, makeCrossingEdge({5, -5}, {5, 5}), p), kEdgesCross);
  EXPECT_EQ(p, (sPoint{5, 0}));
  // b is met at distance 15 along an edge only 10 long.
  EXPECT_EQ(edgeCrossingTest(a, makeCrossingEdge({15, -5}, {15, 5}), p), kEdgesMeetOutside);
  EXPECT_EQ(edgeCrossingTest(a, makeCrossingEdge({0, 3}, {10, 3}), p), kEdgesParallel);
  // Collinear describes the carrier lines only; these two edges do not overlap.
  EXPECT_EQ(edgeCrossingTest(a, makeCrossingEdge({12, 0}, {20, 0}), p), kEdgesCollinear);
}

}  // namespace
}  // namespace BTESS
