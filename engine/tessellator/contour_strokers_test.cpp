#include "engine/tessellator/contour_strokers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/tessellator/stroke_outline_test_support.h"

namespace BTESS {
namespace {

using outline_test::StrokeSpec;
using outline_test::TestPath;

constexpr double kC = 0.5522847498307936;

TestPath circle(double cx, double cy, double r) {
  TestPath p;
  p.move(cx + r, cy);
  p.curve(cx + r, cy + r * kC, cx + r * kC, cy + r, cx, cy + r);
  p.curve(cx - r * kC, cy + r, cx - r, cy + r * kC, cx - r, cy);
  p.curve(cx - r, cy - r * kC, cx - r * kC, cy - r, cx, cy - r);
  p.curve(cx + r * kC, cy - r, cx + r, cy - r * kC, cx + r, cy);
  p.close();
  return p;
}

// The centre line flattened finely, per subpath.
struct Centre {
  std::vector<coverage::Contour> lines;
  std::vector<bool> closed;
};
Centre centreOf(const TestPath& path) {
  Centre c;
  c.lines = outline_test::flatten(path, 0.001);
  std::size_t k = 0;
  for (std::uint64_t i = 0; i < path.size(); ++i) {
    if (path.ops[i] == kMoveTo && i > 0) ++k;
    if (c.closed.size() <= k) c.closed.resize(k + 1, false);
    if (path.ops[i] == kClosePath) c.closed[k] = true;
  }
  c.closed.resize(c.lines.size(), false);
  return c;
}
double distanceTo(const Centre& c, double x, double y) {
  double best = 1e300;
  for (std::size_t i = 0; i < c.lines.size(); ++i)
    best = std::fmin(best, outline_test::polylineDistance(c.lines[i], c.closed[i], x, y));
  return best;
}

struct Shape {
  const char* name;
  TestPath path;
};
std::vector<Shape> shapes() {
  std::vector<Shape> s;
  s.push_back({"zigzag", TestPath().move(0, 0).line(60, 10).line(20, 40).line(90, 70).line(85, 0)});
  s.push_back({"closed", TestPath().move(0, 0).line(80, 0).line(80, 60).line(40, 20).line(0, 60).close()});
  s.push_back({"circle", circle(50, 50, 40)});
  s.push_back({"s-curve", TestPath().move(0, 0).curve(100, 0, -20, 80, 80, 80)});
  s.push_back({"tight", TestPath().move(0, 0).curve(60, 0, 60, 8, 0, 8)});
  return s;
}

// With round caps and joins the stroke is every point within half the
// width of the centre line, up to the tolerance.
TEST(ThickStroker, RoundStrokesCoverTheDiscSweep) {
  const sTypedMatrix m = makeTypedMatrix(4, 0, 0, 4, 0, 0);  // tolerance 1/16
  const double band = 3.0 / 16;
  for (const Shape& shape : shapes()) {
    const Centre centre = centreOf(shape.path);
    for (double width : {2.0, 5.0, 20.0, 100.0}) {
      StrokeSpec s;
      s.width = width;
      s.cap = kRoundCap;
      s.join = kRoundJoin;
      s.matrix = m;
      const TestPath outline = outline_test::strokeOutline(shape.path, s);
      const auto polys = outline_test::flatten(outline, 0.005);
      const double r = width / 2;
      int wrong = 0;
      std::string first;
      const double step = std::fmax(0.9, width / 25);
      for (double y = -r - 5; y <= 90 + r + 5; y += step) {
        for (double x = -r - 5; x <= 100 + r + 5; x += step) {
          const double d = distanceTo(centre, x, y);
          if (std::fabs(d - r) <= band) continue;
          const bool covered = outline_test::winding(polys, x, y) != 0;
          if (covered != (d < r)) {
            if (wrong++ == 0) first = std::to_string(x) + "," + std::to_string(y);
          }
        }
      }
      EXPECT_EQ(wrong, 0) << shape.name << " width " << width << " first at " << first;
    }
  }
}

// Points of the outline path.
bool hasPoint(const TestPath& p, sPoint q, double d = 1e-9) {
  for (std::uint64_t i = 0; i < p.size(); ++i)
    if (p.ops[i] != kClosePath && std::fabs(p.points[i].x - q.x) <= d &&
        std::fabs(p.points[i].y - q.y) <= d)
      return true;
  return false;
}

TEST(ThickStroker, MiterCornersAndBevels) {
  const TestPath corner = TestPath().move(0, 0).line(50, 0).line(50, 50);
  StrokeSpec s;
  s.width = 10;
  s.miterLimit = 10;
  const TestPath mitred = outline_test::strokeOutline(corner, s);
  // The outer corner exactly at the offset lines' crossing.
  EXPECT_TRUE(hasPoint(mitred, {55, -5}, 0));
  s.miterLimit = 1;
  const TestPath bevelled = outline_test::strokeOutline(corner, s);
  EXPECT_FALSE(hasPoint(bevelled, {55, -5}, 1e-6));
  EXPECT_TRUE(hasPoint(bevelled, {50, -5}));
  EXPECT_TRUE(hasPoint(bevelled, {55, 0}));
}

TEST(ThickStroker, CollinearEntriesMakeNoJoin) {
  const TestPath straight = TestPath().move(0, 0).line(10, 0).line(20, 0).line(30, 0);
  StrokeSpec s;
  s.width = 4;
  s.join = kRoundJoin;
  const TestPath outline = outline_test::strokeOutline(straight, s);
  int curves = 0;
  for (std::uint32_t op : outline.ops) curves += op == kCurveTo;
  EXPECT_EQ(curves, 0);
  // moveto, three lines on each side, two caps, closepath: no join points.
  EXPECT_LE(outline.size(), 10u);
}

StrokeSpec spec(double width, std::int32_t cap) {
  StrokeSpec s;
  s.width = width;
  s.cap = cap;
  return s;
}

TEST(ThickStroker, LoneLinesAndDots) {
  struct Case {
    std::int32_t cap;
    sPoint a, b;
    std::uint64_t entries;  // 0: nothing drawn
  } cases[] = {
      {kButtCap, {0, 0}, {10, 0}, 5},     {kSquareCap, {0, 0}, {10, 0}, 5},
      {kRoundCap, {0, 0}, {10, 10}, 16},  {kTriangleCap, {0, 0}, {0, 10}, 7},
      {kRoundCap, {5, 5}, {5, 5}, 1 + 24 + 1}, {kButtCap, {5, 5}, {5, 5}, 0},
      {kSquareCap, {5, 5}, {5, 5}, 0},    {7, {0, 0}, {10, 0}, 0},
  };
  for (const Case& c : cases) {
    const TestPath outline =
        outline_test::strokeOutline(TestPath().move(c.a.x, c.a.y).line(c.b.x, c.b.y),
                                    spec(4, c.cap));
    EXPECT_EQ(outline.size(), c.entries) << c.cap;
  }
  // The dot is a full circle of radius r.
  const TestPath dot =
      outline_test::strokeOutline(TestPath().move(5, 5).line(5, 5), spec(4, kRoundCap));
  for (const auto& poly : outline_test::flatten(dot, 0.001))
    for (const sPoint& p : poly) EXPECT_NEAR(std::hypot(p.x - 5, p.y - 5), 2, 2e-3);
  // Square caps extend by r at both ends.
  const TestPath square =
      outline_test::strokeOutline(TestPath().move(0, 0).line(10, 0), spec(4, kSquareCap));
  EXPECT_TRUE(hasPoint(square, {-2, 2}));
  EXPECT_TRUE(hasPoint(square, {12, -2}));
}

// Records the contours the dash stroker hands on.
class RecordingStroker final : public ContourStroker {
 public:
  struct Piece {
    std::vector<sPoint> points;  // first start, then each entry's end
    bool closed;
  };
  void stroke(const CContourList& contour, CPathBuilder&) override {
    Piece p{{contour[0].startPoint()}, contour.closed()};
    for (std::uint64_t i = 0; i < contour.size(); ++i) p.points.push_back(contour[i].endPoint());
    pieces.push_back(p);
  }
  std::vector<Piece> pieces;
};

std::vector<RecordingStroker::Piece> dashPieces(const TestPath& path, std::vector<double> dashes,
                                                double phase, std::uint8_t useInput = 0,
                                                double width = 1,
                                                const sTypedMatrix& m = kIdentityMatrix) {
  sStrokeJob job;
  sStrokeJob::init(job, path.size(), path.points.data(), path.ops.data(), kButtCap, kMiterJoin,
                   dashes.size(), dashes.data(), width, 10, phase, m, useInput, nullptr,
                   kSameAsStartCap);
  RecordingStroker recorder;
  DashContourStroker dasher(job, recorder);
  CPathBuilder builder;
  sContourReader reader;
  reader.count = path.size();
  reader.points = path.points.data();
  reader.ops = path.ops.data();
  CContourList list;
  while (CContourList::nextSubpath(reader, list)) dasher.stroke(list, builder);
  return recorder.pieces;
}

TEST(DashStroker, ClosedSquareJoinsTheLastDashWithTheFirst) {
  const TestPath square = TestPath().move(0, 0).line(20, 0).line(20, 20).line(0, 20).close();
  const auto pieces = dashPieces(square, {10, 5}, 0);
  // Dashes 15-25, 30-40, 45-55, 60-70 and then 75-80 joined with 0-10.
  ASSERT_EQ(pieces.size(), 5u);
  const auto& last = pieces.back();
  EXPECT_EQ(last.points.front(), (sPoint{0, 5}));
  EXPECT_EQ(last.points.back(), (sPoint{10, 0}));
  EXPECT_FALSE(last.closed);
}

TEST(DashStroker, OddPatternsPhasesAndPassThrough) {
  const TestPath line = TestPath().move(0, 0).line(20, 0);
  const auto odd = dashPieces(line, {3}, 0);
  const auto even = dashPieces(line, {3, 3}, 0);
  ASSERT_EQ(odd.size(), even.size());
  ASSERT_EQ(odd.size(), 4u);  // 0-3, 6-9, 12-15, 18-20
  EXPECT_EQ(odd[3].points.back(), (sPoint{20, 0}));
  // A phase of whole periods starts at element 0, even a huge one.
  for (double phase : {12.0, 6e6, -6.0}) {
    const auto shifted = dashPieces(line, {3, 3}, phase);
    ASSERT_EQ(shifted.size(), 4u) << phase;
    EXPECT_NEAR(shifted[0].points.back().x, 3, 1e-6) << phase;
  }
  const auto phased = dashPieces(line, {3, 2}, 4);  // starts 1 into the gap
  ASSERT_FALSE(phased.empty());
  EXPECT_NEAR(phased[0].points.front().x, 1, 1e-12);
  // A phase of 1e30 is reduced in double, not through a 32-bit count.
  EXPECT_FALSE(dashPieces(line, {3, 2}, 1e30).empty());
  // With the use-input byte, gaps of at most one device pixel are not
  // applied: the contour goes on whole.
  const auto thin = dashPieces(TestPath().move(0, 0).line(20, 0).line(20, 20), {3, 0.5}, 0, 1);
  ASSERT_EQ(thin.size(), 1u);
  EXPECT_EQ(thin[0].points.size(), 3u);
}

TEST(DashStroker, PatternsThatCannotBeWalkedStrokeSolid) {
  const TestPath line = TestPath().move(0, 0).line(20, 0).line(20, 20);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::vector<double> dashes;
    double phase;
  } cases[] = {
      {{0, 0}, 0}, {{0}, 0}, {{3, -1}, 0}, {{nan, 2}, 0}, {{inf, 2}, 0},
      {{3, 2}, nan}, {{3, 2}, inf}, {{1e308, 1e308}, 0},
  };
  for (const Case& c : cases) {
    const auto pieces = dashPieces(line, c.dashes, c.phase);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].points.size(), 3u);  // the whole contour
  }
}

TEST(DashStroker, OneStrokeCutsAtMost100000Dashes) {
  // 300 subpaths of 1200 units in [1 2]: 800 elements each; after 100,000
  // the rest is solid.
  TestPath path;
  for (int i = 0; i < 300; ++i) path.move(0, i).line(1200, i);
  const auto pieces = dashPieces(path, {1, 2}, 0);
  EXPECT_LE(pieces.size(), 50000u + 300u);
  EXPECT_GE(pieces.size(), 49000u);
  // A contour whose length over the period says the walk would pass the
  // limit is solid at once.
  const auto tiny = dashPieces(TestPath().move(0, 0).line(1e6, 0), {1e-9, 1e-9}, 0);
  ASSERT_EQ(tiny.size(), 1u);
  // Dashes [0 4] cut zero-length pieces (dots for round caps).
  const auto dots = dashPieces(TestPath().move(0, 0).line(20, 0), {0, 4}, 0);
  EXPECT_GE(dots.size(), 5u);  // the last at 20 when the walk lands exactly
  EXPECT_LE(dots.size(), 6u);
}

TEST(StrokeDriver, UseInputWideStrokesAndTheBuilderCap) {
  const TestPath path = TestPath().move(0, 0).line(30, 10).line(0, 20);
  StrokeSpec s;
  s.useInput = 1;
  const TestPath same = outline_test::strokeOutline(path, s);
  EXPECT_EQ(same.points, path.points);
  EXPECT_EQ(same.ops, path.ops);

  // Width 100: computed at width 1 on the path divided by 100, then scaled.
  StrokeSpec wide;
  wide.width = 100;
  wide.join = kRoundJoin;
  const TestPath outline = outline_test::strokeOutline(path, wide);
  TestPath small;
  for (std::uint64_t i = 0; i < path.size(); ++i) small.add(path.points[i].x / 100, path.points[i].y / 100, path.ops[i]);
  StrokeSpec unit = wide;
  unit.width = 1;
  unit.matrix = makeTypedMatrix(100, 0, 0, 100, 0, 0);
  const TestPath scaled = outline_test::strokeOutline(small, unit);
  ASSERT_EQ(outline.size(), scaled.size());
  for (std::uint64_t i = 0; i < outline.size(); ++i) {
    EXPECT_NEAR(outline.points[i].x, scaled.points[i].x * 100, 1e-9);
    EXPECT_NEAR(outline.points[i].y, scaled.points[i].y * 100, 1e-9);
  }
  sStrokeJob huge;
  huge.count = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(strokeSizeHint(huge), kMaxOutlineEntries * 8);
}

TEST(StrokeDriver, OutlinePortions) {
  // 300 entries with a subpath at 200: portions of 200 and 100.
  std::vector<std::uint32_t> ops(300, kLineTo);
  ops[0] = ops[200] = kMoveTo;
  EXPECT_EQ(outlinePortionEnd(ops.data(), 300, 0), 200u);
  EXPECT_EQ(outlinePortionEnd(ops.data(), 300, 200), 300u);
  // 128 entries with subpaths at 0 and 64: one portion.
  std::vector<std::uint32_t> small(128, kLineTo);
  small[0] = small[64] = kMoveTo;
  EXPECT_EQ(outlinePortionEnd(small.data(), 128, 0), 128u);
  // A moveto right at entry 129 ends the first portion there.
  std::vector<std::uint32_t> edge(200, kLineTo);
  edge[0] = edge[129] = kMoveTo;
  EXPECT_EQ(outlinePortionEnd(edge.data(), 200, 0), 129u);
}

TEST(StrokeDriver, ClipBoxCullingLeavesTheOutlineInsideUnchanged) {
  // A long zigzag mostly outside the clip: inside the clip the filled
  // outline is the same with and without culling.
  TestPath path;
  path.move(-500, 0);
  for (int i = 0; i < 40; ++i) path.line(-500 + 25 * i, i % 2 ? 30 : 0);
  const sBox clip{0, -10, 100, 40};
  StrokeSpec s;
  s.width = 4;
  const TestPath full = outline_test::strokeOutline(path, s);
  s.clip = &clip;
  const TestPath culled = outline_test::strokeOutline(path, s);
  EXPECT_LT(culled.size(), full.size());
  const auto a = outline_test::flatten(full, 0.01), b = outline_test::flatten(culled, 0.01);
  for (double y = clip.minY; y <= clip.maxY; y += 0.37)
    for (double x = clip.minX; x <= clip.maxX; x += 0.41)
      ASSERT_EQ(outline_test::winding(a, x, y) != 0, outline_test::winding(b, x, y) != 0)
          << x << "," << y;
}

}  // namespace
}  // namespace BTESS
