/*
 * Builds small paths, reads them into contour lists and checks the entries, flags and walks
 * against values worked out by hand. PathIn supplies the reader for tests that start from path
 * ops, while others call addLine or addCubic directly to reach one step alone. Results that pass
 * through emit are read back from a path builder. The last test covers the cubic routines without
 * a list.
 */
#include "engine/tessellator/contour_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/tessellator/stroke_job.h"

namespace BTESS {
namespace {

constexpr double kK = 0.5522847498307936;  // circle handle factor

// Points and ops grow in step, one op for each point. A curve therefore fills three slots, and a
// close carries an unused (0, 0).
struct PathIn {
  std::vector<sPoint> points;
  std::vector<std::uint32_t> ops;
  void move(double x, double y) { add(x, y, kMoveTo); }
  void line(double x, double y) { add(x, y, kLineTo); }
  void curve(double x1, double y1, double x2, double y2, double x3, double y3) {
    add(x1, y1, kCurveTo);
    add(x2, y2, kCurveTo);
    add(x3, y3, kCurveTo);
  }
  void close() { add(0, 0, kClosePath); }
  void add(double x, double y, std::uint32_t op) {
    points.push_back({x, y});
    ops.push_back(op);
  }
  // The reader points into the vectors, so the path must be complete before this call and must
  // outlive the reader.
  sContourReader reader(const sBox* box = nullptr) const {
    sContourReader r;
    r.count = ops.size();
    r.points = points.data();
    r.ops = ops.data();
    r.box = box;
    return r;
  }
};

TEST(ContourList, ReadsOneSubpathAtATime) {
  PathIn p;
  p.move(0, 0);
  p.line(10, 0);
  p.line(10, 10);
  p.move(20, 20);
  p.line(30, 20);
  sContourReader r = p.reader();
  CContourList list;
  ASSERT_TRUE(CContourList::nextSubpath(r, list));
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].p[1], (sPoint{10, 10}));
  EXPECT_EQ(list[0].flags, kEntryStartsAtVertex | kEntryEndsAtVertex);
  // The second moveto was consumed by the first call; its point reaches this one through the
  // reader's stored start.
  ASSERT_TRUE(CContourList::nextSubpath(r, list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].p[0], (sPoint{20, 20}));
  EXPECT_FALSE(CContourList::nextSubpath(r, list));
}

TEST(ContourList, CullsOutsideSegmentsAndBridgesTheGap) {
  const sBox box{0, 0, 100, 100};
  PathIn p;
  p.move(50, 50);
  p.line(-10, 50);   // kept: ends outside, starts inside
  p.line(-20, 60);   // both ends left of the box (code 8): dropped
  p.line(-10, 70);   // dropped
  p.line(50, 70);    // kept, after a bridge from (-10, 50) to (-10, 70)
  sContourReader r = p.reader(&box);
  CContourList list;
  ASSERT_TRUE(CContourList::nextSubpath(r, list));
  // Two kept lines and the bridge. The last line starts in region 8 but ends inside, so its codes
  // differ and it stays.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].flags, 0u);
  EXPECT_EQ(list[1].p[0], (sPoint{-10, 50}));
  EXPECT_EQ(list[1].p[1], (sPoint{-10, 70}));
  EXPECT_EQ(list[2].p[1], (sPoint{50, 70}));
  EXPECT_EQ(regionCode(box, -5, -5), 1);
  EXPECT_EQ(regionCode(box, 50, -5), 2);
  EXPECT_EQ(regionCode(box, 105, -5), 3);
  EXPECT_EQ(regionCode(box, 105, 50), 4);
  EXPECT_EQ(regionCode(box, 105, 105), 5);
  EXPECT_EQ(regionCode(box, 50, 105), 6);
  EXPECT_EQ(regionCode(box, -5, 105), 7);
  EXPECT_EQ(regionCode(box, -5, 50), 8);
}

TEST(ContourList, CubicsAreSplitAtExtremaAndStraightOnesBecomeLines) {
  CContourList list;
  // Handles collapsed onto the ends: a line.
  list.addCubic({0, 0}, {0, 0}, {5, 5}, {5, 5}, nullptr);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_FALSE(list[0].cubic());

  // A circle quadrant: its extrema are its ends, one entry.
  list.clear();
  // In x the first handle lies on its end, and the other turn falls at about t = 2.61, outside the
  // range, so nothing is cut.
  list.addCubic({10, 0}, {10, 10 * kK}, {10 * kK, 10}, {0, 10}, nullptr);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0].cubic());
  EXPECT_EQ(list[0].flags, kEntryCubic | kEntryStartsAtVertex | kEntryEndsAtVertex);

  // A half circle as one cubic: split at its x extremum in the middle.
  list.clear();
  // The x values 0, 13.333, 13.333, 0 turn at t = 0.5. In y both handles lie on their ends, which
  // leaves no turn inside.
  list.addCubic({0, -10}, {13.333, -10}, {13.333, 10}, {0, 10}, nullptr);
  ASSERT_EQ(list.size(), 2u);
  // Each half keeps the vertex flag of its outer end only, since the cut in the middle is not a
  // vertex of the path.
  EXPECT_EQ(list[0].flags, kEntryCubic | kEntryStartsAtVertex);
  EXPECT_EQ(list[1].flags, kEntryCubic | kEntryEndsAtVertex);
  EXPECT_NEAR(list[0].p[3].y, 0, 1e-12);
  EXPECT_EQ(list[0].p[2].x, list[0].p[3].x);  // flat at the extremum
  EXPECT_EQ(list[1].p[1].x, list[1].p[0].x);
  for (std::uint64_t i = 0; i < list.size(); ++i) {
    const sCubicBasis b = cubicPowerBasis(list[i].p);
    sPoint last = cubicPointAt(b, 0);
    const double sx = list[i].p[3].x - list[i].p[0].x, sy = list[i].p[3].y - list[i].p[0].y;
    for (int k = 1; k <= 64; ++k) {
      const sPoint q = cubicPointAt(b, k / 64.0);
      // Multiplying by the overall direction makes every step forward positive, whichever way the
      // piece runs; the small allowance is for rounding.
      EXPECT_GE((q.x - last.x) * sx, -1e-12);
      EXPECT_GE((q.y - last.y) * sy, -1e-12);
      last = q;
    }
  }
}

TEST(ContourList, CloseSnapsOrAddsTheClosingLine) {
  PathIn p;
  p.move(0, 0);
  p.line(10, 0);
  p.line(10, 10);
  p.line(0, 0);
  p.close();
  sContourReader r = p.reader();
  CContourList list;
  ASSERT_TRUE(CContourList::nextSubpath(r, list));
  EXPECT_TRUE(list.closed());
  EXPECT_EQ(list.size(), 3u);  // no closing line
  CPathBuilder b;
  list.emit(b, true);
  // One moveto, three lines and the close.
  ASSERT_EQ(b.size(), 5u);
  EXPECT_EQ(b.ops()[4], kClosePath);

  // With a box that leaves the start outside: open, a line back.
  const sBox box{5, -5, 20, 20};
  CContourList open;
  // Kept although it starts outside, because its other end is inside the box.
  open.addLine({0, 0}, {10, 0}, &box);
  open.close({10, 0}, {0, 0}, &box);
  EXPECT_FALSE(open.closed());
  EXPECT_EQ(open.size(), 2u);
}

TEST(ContourList, AdvanceWalksLinesAndCurves) {
  CContourList list;
  list.addLine({0, 0}, {4, 0}, nullptr);
  list.addLine({4, 0}, {4, 3}, nullptr);
  sContourPosition out;
  bool atEnd = false;
  // 10 along 4 + 3: 3 left at the end.
  EXPECT_EQ(list.advance({0, 0}, out, atEnd, 10, 0.0625), 3);
  EXPECT_TRUE(atEnd);
  EXPECT_EQ(out.index, 1u);
  // 4 units use up the first line and the fifth is a third of the second, which is 3 long.
  EXPECT_EQ(list.advance({0, 0}, out, atEnd, 5, 0.0625), 0);
  EXPECT_FALSE(atEnd);
  EXPECT_EQ(out.index, 1u);
  EXPECT_DOUBLE_EQ(out.t, 1.0 / 3);
  // Advancing 10 along one line of length 4 leaves 6.
  double t = 0;
  EXPECT_EQ(list[0].advance(t, 10, 0.0625), 6);
  EXPECT_EQ(t, 1);

  // A quarter circle of radius 100: length 157.08.
  CContourList arc;
  arc.addCubic({100, 0}, {100, 100 * kK}, {100 * kK, 100}, {0, 100}, nullptr);
  // The walk runs off the end, so the leftover shows the measured length: 1000 - 157.08 = 842.92.
  EXPECT_NEAR(arc.advance({0, 0}, out, atEnd, 1000, 0.0625), 1000 - 50 * M_PI, 0.1);
  // Half the arc length should stop at 45 degrees, which checks the solving inside a step as well
  // as the summing.
  arc.advance({0, 0}, out, atEnd, 25 * M_PI, 0.0625);
  const sPoint mid = arc[0].pointAt(out.t);
  EXPECT_NEAR(std::atan2(mid.y, mid.x), M_PI / 4, 2e-3);
}

TEST(ContourList, CopyRangeAndEmit) {
  CContourList list, piece;
  list.addLine({0, 0}, {10, 0}, nullptr);
  list.addLine({10, 0}, {10, 10}, nullptr);
  list.addLine({10, 10}, {0, 10}, nullptr);
  // Takes the second half of entry 0, all of entry 1 and the first half of entry 2.
  CContourList::copyRange(piece, list, {0, 0.5}, {2, 0.5});
  ASSERT_EQ(piece.size(), 3u);
  CPathBuilder b;
  piece.emit(b, true);
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(b.points()[0], (sPoint{5, 0}));
  EXPECT_EQ(b.points()[3], (sPoint{5, 10}));
}

TEST(CubicRoutines, SubCubicDerivativeRootsAndMonotonicity) {
  const sPoint p[4] = {{0, 0}, {1, 3}, {3, 3}, {4, 0}};
  sPoint q[4];
  subCubic(p, 0.25, 0.75, q);
  const sCubicBasis b = cubicPowerBasis(p), sb = cubicPowerBasis(q);
  for (double s : {0.0, 0.3, 0.5, 1.0}) {
    // Parameter s on the piece stands for 0.25 + 0.5 s on the whole curve.
    const sPoint a = cubicPointAt(b, 0.25 + 0.5 * s), c = cubicPointAt(sb, s);
    // The tolerance is wide because subCubic uses a third in single precision, off by about 1e-8.
    EXPECT_NEAR(a.x, c.x, 1e-7);
    EXPECT_NEAR(a.y, c.y, 1e-7);
  }
  double roots[2];
  ASSERT_EQ(derivativeRoots(0, 3, 3, 0, roots), 1);
  EXPECT_DOUBLE_EQ(roots[0], 0.5);
  // P = 30, Q = -180 and R = 180 give roots near 0.211 and 0.789.
  ASSERT_EQ(derivativeRoots(0, 10, -10, 0, roots), 2);
  EXPECT_LT(roots[0], roots[1]);
  // Evenly spaced values have a constant derivative of 3, so there is no root.
  EXPECT_EQ(derivativeRoots(0, 1, 2, 3, roots), 0);
  // In y the curve rises to its middle and falls again, while in x it keeps moving right.
  EXPECT_FALSE(isMonotoneAlong(b, {0, 1}));
  EXPECT_TRUE(isMonotoneAlong(b, {1, 0}));

  sSplitParam params[6];
  // The ends and one y turn at 0.5; the x derivative has its roots near -0.37 and 1.37, outside
  // the range.
  ASSERT_EQ(cubicSplitParams(p, params), 3);
  EXPECT_EQ(params[1].t, 0.5);
  EXPECT_EQ(params[1].flags, 2u);
}

}  // namespace
}  // namespace BTESS
