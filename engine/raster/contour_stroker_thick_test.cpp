// The thick stroker's outlines, read point by point: joins (miter tips,
// bevels, inner trims, round joins of one, two or four cubics), caps,
// discs, zero-length dashes, closed contours and offset curves. The CTM
// scales y by 2 so that widths are not narrowed and r is half the width.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/raster/stroke_test_support.h"
#include "engine/tessellator/round_arc_factors.h"

namespace morvane::imaging_model::stroker {
namespace {

using namespace test_support;

const double kPi = std::acos(-1.0);

std::vector<PathPoint> Corner(double turnDegrees) {
  // Right, then turning clockwise (y up) by the angle.
  const double a = turnDegrees * kPi / 180;
  return {MoveTo(0, 0), LineTo(10, 0), LineTo(10 + 10 * std::cos(a), -10 * std::sin(a))};
}

// Outline points (not control points) at a distance from p strictly
// between lo and hi.
int PointsBetween(const Outline& o, Point p, double lo, double hi) {
  int n = 0;
  for (const PathPoint& q : o.points) {
    if (q.kind == PathPoint::kClose) continue;
    const double d = std::hypot(q.x - p.x, q.y - p.y);
    n += d > lo && d < hi;
  }
  return n;
}

TEST(ThickStroker, CollinearSegmentsAddNoJoin) {
  const Outline o = StrokeOutline({MoveTo(0, 0), LineTo(10, 0), LineTo(20, 0)}, Style(2));
  const std::vector<PathPoint> expected = {MoveTo(0, 1),  LineTo(10, 1), LineTo(20, 1),
                                           LineTo(20, -1), LineTo(10, -1), LineTo(0, -1),
                                           LineTo(0, 1),  ClosePath()};
  EXPECT_EQ(o.points, expected);
}

TEST(ThickStroker, MiterTipAndInnerTrimAtARightAngle) {
  const std::vector<PathPoint> path = {MoveTo(0, 0), LineTo(10, 0), LineTo(10, 10)};
  const Outline o = StrokeOutline(path, Style(2));
  // The tip at r√2 from the vertex; the inner offsets cut where they cross.
  EXPECT_TRUE(o.Has(11, -1));
  EXPECT_TRUE(o.Has(9, 1));
  EXPECT_FALSE(o.Has(10, 1));
  EXPECT_FALSE(o.Has(9, 0));
  EXPECT_FALSE(o.Has(11, 0));
  // A miter limit below √2 bevels.
  const Outline bevel = StrokeOutline(path, Style(2, kButtCap, kMiterJoin, {}, 0, 1.4));
  EXPECT_FALSE(bevel.Has(11, -1));
  EXPECT_TRUE(bevel.Has(11, 0));
  EXPECT_TRUE(bevel.Has(10, -1));
}

TEST(ThickStroker, SharpAndReversedCornersBevel) {
  // At 10° the tip would be r / sin 5° away, beyond the limit of 10.
  const Outline sharp = StrokeOutline(Corner(-170), Style(2));
  EXPECT_EQ(PointsBetween(sharp, {10, 0}, 1 + 1e-9, 5), 0);
  const Outline allowed = StrokeOutline(Corner(-170), Style(2, kButtCap, kMiterJoin, {}, 0, 12));
  EXPECT_EQ(PointsBetween(allowed, {10, 0}, 1 / std::sin(5 * kPi / 180) - 1e-6,
                          1 / std::sin(5 * kPi / 180) + 1e-6),
            1);
  // Turning back on itself: parallel offsets, a bevel.
  const Outline back = StrokeOutline({MoveTo(0, 0), LineTo(10, 0), LineTo(5, 0)}, Style(2));
  EXPECT_EQ(PointsBetween(back, {10, 0}, 1 + 1e-9, 4), 0);
  EXPECT_EQ(PointsBetween(back, {10, 0}, 0, 1 - 1e-9), 0);
}

TEST(ThickStroker, RoundJoinsOfOneTwoOrFourCubics) {
  const struct {
    double turn;
    int cubics;
  } cases[] = {{10, 0}, {60, 1}, {135, 2}, {180, 8}};
  for (const auto& c : cases) {
    const Outline o = StrokeOutline(Corner(c.turn), Style(2, kButtCap, kRoundJoin));
    EXPECT_EQ(o.Count(PathPoint::kCurve), 3 * c.cubics) << c.turn;
    // Arc points on the circle of radius r round the vertex.
    int curve = 0;
    for (const PathPoint& p : o.points) {
      if (p.kind == PathPoint::kCurve && curve++ % 3 == 2) {
        EXPECT_NEAR(std::hypot(p.x - 10, p.y), 1.0, 1e-9) << c.turn;
      }
    }
  }
  // The 60° arc's handle comes from the table's row for cos 60°.
  const Outline o = StrokeOutline(Corner(60), Style(2, kButtCap, kRoundJoin));
  EXPECT_TRUE(o.Has(10 + BTESS::kRoundArcFactors[64], 1));
}

TEST(ThickStroker, CapsOfASingleLine) {
  const std::vector<PathPoint> line = {MoveTo(0, 0), LineTo(10, 0)};
  EXPECT_EQ(StrokeOutline(line, Style(2, kButtCap)).points,
            (std::vector<PathPoint>{MoveTo(0, 1), LineTo(10, 1), LineTo(10, -1), LineTo(0, -1),
                                    ClosePath()}));
  EXPECT_EQ(StrokeOutline(line, Style(2, kProjectingSquareCap)).points,
            (std::vector<PathPoint>{MoveTo(-1, 1), LineTo(11, 1), LineTo(11, -1),
                                    LineTo(-1, -1), ClosePath()}));
  const Outline round = StrokeOutline(line, Style(2, kRoundCap));
  EXPECT_EQ(round.Count(PathPoint::kCurve), 12);
  EXPECT_TRUE(round.Has(11, 0));
  EXPECT_TRUE(round.Has(-1, 0));
  EXPECT_TRUE(round.Has(10 + BTESS::kRoundArcFactors[0], 1));
}

TEST(ThickStroker, CapsAtTheEndsOfAPolyline) {
  const std::vector<PathPoint> path = {MoveTo(0, 0), LineTo(10, 0), LineTo(10, 10)};
  const Outline square = StrokeOutline(path, Style(2, kProjectingSquareCap));
  for (Point p : {Point{9, 11}, Point{11, 11}, Point{-1, 1}, Point{-1, -1}})
    EXPECT_TRUE(square.Has(p.x, p.y)) << p.x << "," << p.y;
  EXPECT_EQ(StrokeOutline(path, Style(2, kRoundCap)).Count(PathPoint::kCurve), 12);
  const Outline butt = StrokeOutline(path, Style(2, kButtCap));
  EXPECT_TRUE(butt.Has(11, 10));
  EXPECT_TRUE(butt.Has(0, -1));
  EXPECT_EQ(butt.Count(PathPoint::kMove), 1);
  EXPECT_EQ(butt.Count(PathPoint::kClose), 1);
}

TEST(ThickStroker, DotsAreDiscsOnlyWithRoundCaps) {
  const std::vector<std::vector<PathPoint>> dots = {{MoveTo(5, 5), LineTo(5, 5)},
                                                    {MoveTo(5, 5), ClosePath()}};
  for (const auto& dot : dots) {
    const Outline disc = StrokeOutline(dot, Style(2, kRoundCap));
    EXPECT_EQ(disc.Count(PathPoint::kCurve), 12);
    for (Point p : {Point{5, 6}, Point{6, 5}, Point{5, 4}, Point{4, 5}})
      EXPECT_TRUE(disc.Has(p.x, p.y));
    EXPECT_TRUE(StrokeOutline(dot, Style(2, kButtCap)).points.empty());
    EXPECT_TRUE(StrokeOutline(dot, Style(2, kProjectingSquareCap)).points.empty());
  }
  // A second closepath adds a dot at the subpath's start.
  const std::vector<PathPoint> twice = {MoveTo(5, 5), LineTo(10, 5), ClosePath(), ClosePath()};
  EXPECT_EQ(StrokeOutline(twice, Style(2, kRoundCap, kBevelJoin)).Count(PathPoint::kMove), 2);
  EXPECT_EQ(StrokeOutline(twice, Style(2, kButtCap, kBevelJoin)).Count(PathPoint::kMove), 1);
}

TEST(ThickStroker, ZeroLengthDashKeepsTheDirection) {
  const std::vector<PathPoint> line = {MoveTo(0, 0), LineTo(10, 0)};
  // With butt caps it has no area: no outline, which would still mark the
  // sample cells it ran through.
  EXPECT_TRUE(StrokeOutline(line, Style(2, kButtCap, kMiterJoin, {0, 20})).points.empty());
  EXPECT_EQ(StrokeOutline(line, Style(2, kProjectingSquareCap, kMiterJoin, {0, 20})).points,
            (std::vector<PathPoint>{MoveTo(-1, 1), LineTo(1, 1), LineTo(1, -1), LineTo(-1, -1),
                                    ClosePath()}));
  const Outline round = StrokeOutline(line, Style(2, kRoundCap, kMiterJoin, {0, 20}));
  EXPECT_EQ(round.Count(PathPoint::kCurve), 12);
  EXPECT_TRUE(round.Has(1, 0));
  EXPECT_TRUE(round.Has(-1, 0));
}

TEST(ThickStroker, ClosedRectangleHasOuterAndInnerCorners) {
  const Outline o = StrokeOutline(
      {MoveTo(0, 0), LineTo(10, 0), LineTo(10, 10), LineTo(0, 10), ClosePath()}, Style(2));
  // The inner corners are trimmed except at the start, where the inner
  // outline runs through the vertex (the non-zero rule fills it the same).
  for (Point p : {Point{-1, -1}, Point{11, -1}, Point{11, 11}, Point{-1, 11}, Point{9, 1},
                  Point{9, 9}, Point{1, 9}, Point{0, 0}})
    EXPECT_TRUE(o.Has(p.x, p.y)) << p.x << "," << p.y;
  EXPECT_EQ(o.Count(PathPoint::kMove), 1);
  EXPECT_EQ(o.Count(PathPoint::kClose), 1);
}

TEST(ThickStroker, OffsetCurvesStayWithinTheTolerance) {
  // A circle of radius 10 and width 2: every outline point lies on one of
  // the circles of radius 9 and 11 (or is the centre line's start), within
  // the tolerance of an eighth of a unit; the control points near them.
  const double k = BTESS::kRoundArcFactors[0] * 10;
  const std::vector<PathPoint> circle = {
      MoveTo(10, 0),       CurvePoint(10, k),   CurvePoint(k, 10),   CurvePoint(0, 10),
      CurvePoint(-k, 10),  CurvePoint(-10, k),  CurvePoint(-10, 0),  CurvePoint(-10, -k),
      CurvePoint(-k, -10), CurvePoint(0, -10),  CurvePoint(k, -10),  CurvePoint(10, -k),
      CurvePoint(10, 0),   ClosePath()};
  for (double width : {2.0, 100.0}) {
    const Outline o = StrokeOutline(circle, Style(width, kButtCap, kRoundJoin));
    const double r = width / 2;
    int curves = 0;
    for (std::size_t i = 0; i < o.points.size(); ++i) {
      const PathPoint& p = o.points[i];
      if (p.kind == PathPoint::kClose) continue;
      const bool control = p.kind == PathPoint::kCurve && curves++ % 3 != 2;
      if (control) continue;
      const double d = std::hypot(p.x, p.y);
      // Where the pen is wider than the circle, the inside-out pieces run
      // through the centre, where their normals cross.
      const bool on = std::fabs(d - 10) < 1e-9 || d < 1e-9 || std::fabs(d - (10 + r)) < 0.125 ||
                      std::fabs(d - std::fabs(10 - r)) < 0.125;
      EXPECT_TRUE(on) << width << ": " << p.x << "," << p.y << " at " << d;
    }
  }
}

TEST(ThickStroker, PathsThatDoNotStartWithAMoveDrawNothing) {
  EXPECT_TRUE(StrokeOutline({LineTo(0, 0), LineTo(10, 0)}, Style(2)).points.empty());
  EXPECT_TRUE(
      StrokeOutline({CurvePoint(0, 0), CurvePoint(1, 1), CurvePoint(2, 0)}, Style(2)).points.empty());
  EXPECT_TRUE(StrokeOutline({MoveTo(0, 0), MoveTo(5, 5)}, Style(2, kRoundCap)).points.empty());
}

}  // namespace
}  // namespace morvane::imaging_model::stroker
