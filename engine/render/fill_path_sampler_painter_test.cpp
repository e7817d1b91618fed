// The exact-area fill painter against areas computed here: every coverage
// byte within 1 of floor(255 × the area of the pixel the fill covers).
#include "engine/render/fill_path_sampler_painter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/gpu/gpu_element.h"
#include "engine/gpu/render_context.h"

namespace morvane::pdf::render {
namespace {

using imaging_model::kFullCoverage;
using imaging_model::kNoCoverage;
using imaging_model::kPartialCoverage;

using Polygon = std::vector<Point>;

std::vector<PathPoint> PathOf(const std::vector<Polygon>& polygons, bool close = true) {
  std::vector<PathPoint> points;
  for (const Polygon& polygon : polygons) {
    points.push_back({polygon[0].x, polygon[0].y, PathPoint::kMove});
    for (std::size_t i = 1; i < polygon.size(); ++i)
      points.push_back({polygon[i].x, polygon[i].y, PathPoint::kLine});
    if (close) points.push_back({0, 0, PathPoint::kClose});
  }
  return points;
}

// The signed area of the polygon's part inside the pixel (x, y): the
// polygon clipped to the pixel's four sides, one after the other.
double ClippedArea(const Polygon& polygon, double x, double y) {
  Polygon in = polygon, out;
  auto clip = [&](auto inside, auto cross) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
      const Point& a = in[i];
      const Point& b = in[(i + 1) % in.size()];
      if (inside(a)) out.push_back(a);
      if (inside(a) != inside(b)) out.push_back(cross(a, b));
    }
    in.swap(out);
  };
  auto at_x = [](double c) {
    return [c](const Point& a, const Point& b) {
      return Point{c, a.y + (b.y - a.y) * (c - a.x) / (b.x - a.x)};
    };
  };
  auto at_y = [](double c) {
    return [c](const Point& a, const Point& b) {
      return Point{a.x + (b.x - a.x) * (c - a.y) / (b.y - a.y), c};
    };
  };
  clip([&](const Point& p) { return p.x >= x; }, at_x(x));
  clip([&](const Point& p) { return p.x <= x + 1; }, at_x(x + 1));
  clip([&](const Point& p) { return p.y >= y; }, at_y(y));
  clip([&](const Point& p) { return p.y <= y + 1; }, at_y(y + 1));
  double area = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const Point& a = in[i];
    const Point& b = in[(i + 1) % in.size()];
    area += a.x * b.y - b.x * a.y;
  }
  return area / 2;
}

// Expected coverage: the summed areas of polygons that together cover each
// point of the fill once (their winding integral equals the fill).
double ReferenceArea(const std::vector<Polygon>& cover, int x, int y) {
  double area = 0;
  for (const Polygon& p : cover) area += ClippedArea(p, x, y);
  return std::abs(area);
}

struct ExactFill {
  mvk::transient_heap heap{16384, 4096};
  TransientPathStack path{TransientAllocator{&heap}};
  ExactFillPathPainter* painter = nullptr;

  ExactFill(const std::vector<PathPoint>& points, const mvk::int_rectangle& clip,
            bool even_odd = false, const Matrix& m = {}, gpu::gpuRenderContext* gpu = nullptr) {
    for (const PathPoint& p : points) path.Push(p);
    painter = MakeExactFillPathPainter(heap, GetMorvaneContext(), gpu, clip, path.begin(),
                                       path.end(), m, even_odd);
  }

  // The coverage bytes of row y over [x0, x1), with a check that runs
  // advance and stay within the limit.
  std::vector<int> Row(std::int32_t y, std::int32_t x0, std::int32_t x1,
                       std::string* kinds = nullptr) {
    std::vector<int> out;
    painter->SetYImpl(y);
    for (std::int32_t x = x0; x < x1;) {
      const std::int32_t end = painter->SetXImpl(x, x1);
      EXPECT_GT(end, x);
      EXPECT_LE(end, x1);
      if (end <= x) return out;
      const std::uint64_t kind = painter->segmentKind;
      if (kinds) *kinds += std::to_string(x) + "-" + std::to_string(end) + ":" +
                           std::to_string(kind) + " ";
      for (; x < end; ++x) {
        if (kind == kPartialCoverage) {
          const imaging_model::PixelBuffer* row = painter->coverageBuffer();
          out.push_back(row->data()[x - row->bounds().x0]);
        } else {
          out.push_back(kind == kFullCoverage ? 255 : 0);
        }
      }
    }
    return out;
  }

  // Every byte of the area against floor(255 × the reference area).
  void ExpectAreas(const std::vector<Polygon>& cover, const mvk::int_rectangle& area) {
    int mismatches = 0;
    for (std::int32_t y = area.y0; y < area.y1; ++y) {
      const std::vector<int> row = Row(y, area.x0, area.x1);
      for (std::int32_t x = area.x0; x < area.x1; ++x) {
        const int expected =
            static_cast<int>(std::floor(255 * ReferenceArea(cover, x, y) + 1e-9));
        const int got = row[static_cast<std::size_t>(x - area.x0)];
        if (std::abs(got - expected) > 1 && mismatches++ < 5)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << got << " expected " << expected;
      }
    }
  }
};

const mvk::int_rectangle kClip{0, 0, 64, 64};

Polygon Square(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}
Polygon Reversed(Polygon p) { return {p.rbegin(), p.rend()}; }

TEST(ExactFillPathPainter, RectangleEdgesGetTheirAreas) {
  ExactFill fill(PathOf({Square(10.25, 20, 30.75, 40)}), kClip);
  EXPECT_EQ(fill.painter->bounds(), (mvk::int_rectangle{10, 20, 31, 40}));
  for (std::int32_t y : {20, 31, 39}) {
    std::string kinds;
    const std::vector<int> row = fill.Row(y, 0, 64, &kinds);
    EXPECT_EQ(kinds, "0-10:0 10-11:2 11-30:1 30-31:2 31-64:0 ") << y;
    EXPECT_EQ(row[10], 191);
    EXPECT_EQ(row[30], 191);
  }
  // Rows outside the active range: one empty run to the limit.
  for (std::int32_t y : {19, 40, -5}) {
    std::string kinds;
    fill.Row(y, 0, 64, &kinds);
    EXPECT_EQ(kinds, "0-64:0 ") << y;
  }
  fill.ExpectAreas({Square(10.25, 20, 30.75, 40)}, kClip);
}

TEST(ExactFillPathPainter, ExactAreasOfPolygons) {
  const Polygon triangle = {{3.3, 2.7}, {50.2, 9.9}, {20.6, 41.35}};
  const Polygon thin = {{0.5, 60.1}, {63.5, 58.2}, {63.5, 58.3}};
  struct Case {
    const char* name;
    std::vector<Polygon> path;
    bool even_odd;
    std::vector<Polygon> cover;
  } cases[] = {
      {"triangle", {triangle}, false, {triangle}},
      {"thin sliver", {thin}, false, {thin}},
      // The two lobes of a bow tie wind opposite ways; both rules fill both.
      {"bow tie nonzero", {{{5, 5}, {45, 35}, {45, 5}, {5, 35}}}, false,
       {{{5, 5}, {25, 20}, {5, 35}}, {{45, 5}, {45, 35}, {25, 20}}}},
      {"bow tie even-odd", {{{5, 5}, {45, 35}, {45, 5}, {5, 35}}}, true,
       {{{5, 5}, {25, 20}, {5, 35}}, {{45, 5}, {45, 35}, {25, 20}}}},
      // Nested squares traced the same way: the inner one is filled under
      // nonzero, a hole under even-odd.
      {"nested nonzero", {Square(4.5, 4.5, 50.5, 50.5), Square(15.3, 15.3, 30.7, 30.7)}, false,
       {Square(4.5, 4.5, 50.5, 50.5)}},
      {"nested even-odd", {Square(4.5, 4.5, 50.5, 50.5), Square(15.3, 15.3, 30.7, 30.7)}, true,
       {Square(4.5, 4.5, 50.5, 50.5), Reversed(Square(15.3, 15.3, 30.7, 30.7))}},
      // Edges beyond the clip on every side.
      {"clipped", {{{-20.5, 30.2}, {40.1, -10.7}, {90.3, 70.4}}}, false,
       {{{-20.5, 30.2}, {40.1, -10.7}, {90.3, 70.4}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExactFill fill(PathOf(c.path), kClip, c.even_odd);
    fill.ExpectAreas(c.cover, kClip);
  }
}

TEST(ExactFillPathPainter, PathShapesThatPaintNothingOrCloseThemselves) {
  // Only horizontal edges; a path starting with a lineto.
  const std::vector<PathPoint> flat = {{1, 5, PathPoint::kMove}, {40, 5, PathPoint::kLine},
                                       {2, 5, PathPoint::kLine}};
  const std::vector<PathPoint> no_move = {{1, 5, PathPoint::kLine}, {40, 5, PathPoint::kLine},
                                          {40, 30, PathPoint::kLine}};
  for (const auto& points : {flat, no_move}) {
    ExactFill fill(points, kClip);
    EXPECT_TRUE(mvk::rectangle::is_empty(fill.painter->bounds()));
    std::string kinds;
    fill.Row(5, 0, 64, &kinds);
    EXPECT_EQ(kinds, "0-64:0 ");
  }
  // An open subpath is filled as if closed.
  const Polygon triangle = {{3, 3}, {40, 10}, {12, 33.5}};
  ExactFill open(PathOf({triangle}, false), kClip);
  open.ExpectAreas({triangle}, kClip);
  // An empty clip rectangle: nothing.
  ExactFill empty(PathOf({triangle}), {10, 10, 10, 40});
  EXPECT_TRUE(mvk::rectangle::is_empty(empty.painter->bounds()));
  // Every plane still has a walker a painter over this one can read.
  for (std::uint64_t i = 0; i < empty.painter->tripleCount(); ++i)
    EXPECT_NE(empty.painter->triples()[i].shape->descriptor, nullptr) << i;
}

TEST(ExactFillPathPainter, MatrixAndNonFinitePoints) {
  // The path in user space, scaled by 2 and moved.
  const Matrix m{2, 0, 0, 2, 3.5, 1.25};
  ExactFill fill(PathOf({Square(1, 2, 11, 12)}), kClip, false, m);
  fill.ExpectAreas({Square(5.5, 5.25, 25.5, 25.25)}, kClip);
  // A matrix that takes a point to infinity: nothing is painted.
  const double huge = 1e308;
  ExactFill infinite(PathOf({Square(1, 2, huge, 12)}), kClip, false, {10, 0, 0, 1, 0, 0});
  EXPECT_TRUE(mvk::rectangle::is_empty(infinite.painter->bounds()));
}

TEST(ExactFillPathPainter, CurveSpanningTheDoubleRange) {
  // From (10, 10) out past 1e300 and back to (10, 30): inside the clip the
  // fill is the band of rows 10 to 29 right of column 10.
  const std::vector<PathPoint> points = {
      {10, 10, PathPoint::kMove},     {1e300, 10, PathPoint::kCurve},
      {1e300, 30, PathPoint::kCurve}, {10, 30, PathPoint::kCurve},
      {0, 0, PathPoint::kClose}};
  ExactFill fill(points, kClip);
  fill.ExpectAreas({Square(10, 10, 64, 30)}, kClip);
  // Control points at the very ends of the double range.
  const double max = 1.7976931348623157e308;
  const std::vector<PathPoint> extreme = {
      {-max, -max, PathPoint::kMove}, {max, -max, PathPoint::kCurve},
      {max, max, PathPoint::kCurve},  {-max, max, PathPoint::kCurve},
      {0, 0, PathPoint::kClose}};
  ExactFill whole(extreme, kClip);
  const std::vector<int> row = whole.Row(32, 0, 64);
  for (int v : row) EXPECT_EQ(v, 255);
}

TEST(ExactFillPathPainter, CurvesAgainstFinelyFlattenedPolygons) {
  // A circle of radius 20 from four cubics, against a 1024-gon.
  const double k = 0.5522847498 * 20, cx = 32.3, cy = 31.6;
  const std::vector<PathPoint> circle = {
      {cx + 20, cy, PathPoint::kMove},     {cx + 20, cy + k, PathPoint::kCurve},
      {cx + k, cy + 20, PathPoint::kCurve}, {cx, cy + 20, PathPoint::kCurve},
      {cx - k, cy + 20, PathPoint::kCurve}, {cx - 20, cy + k, PathPoint::kCurve},
      {cx - 20, cy, PathPoint::kCurve},     {cx - 20, cy - k, PathPoint::kCurve},
      {cx - k, cy - 20, PathPoint::kCurve}, {cx, cy - 20, PathPoint::kCurve},
      {cx + k, cy - 20, PathPoint::kCurve}, {cx + 20, cy - k, PathPoint::kCurve},
      {cx + 20, cy, PathPoint::kCurve},     {0, 0, PathPoint::kClose}};
  Polygon polygon;
  for (std::size_t i = 1; i + 2 < circle.size(); i += 3) {
    const PathPoint* c = &circle[i - 1];
    for (int s = 0; s < 256; ++s) {
      const double t = s / 256.0, u = 1 - t;
      polygon.push_back({u * u * u * c[0].x + 3 * u * u * t * c[1].x + 3 * u * t * t * c[2].x +
                             t * t * t * c[3].x,
                         u * u * u * c[0].y + 3 * u * u * t * c[1].y + 3 * u * t * t * c[2].y +
                             t * t * t * c[3].y});
    }
  }
  ExactFill fill(circle, kClip);
  fill.ExpectAreas({polygon}, {10, 10, 55, 54});
}

// Quadrilaterals crossing one another everywhere: past the work budget the
// rows still to come are the 4x scan converter's, in bounded time.
TEST(ExactFillPathPainter, CrossingBudgetHandsRowsToTheScanConverter) {
  std::vector<Polygon> quads;
  for (int i = 0; i < 5000; ++i) {
    const double a = i * 0.0123, s = std::sin(a) * 30, c = std::cos(a) * 30;
    quads.push_back({{32 + c, 32 + s}, {32 - s, 32 + c}, {32 - c, 32 - s}, {32 + s, 32 - c}});
  }
  const std::vector<PathPoint> points = PathOf(quads);
  ExactFill fill(points, kClip);
  std::vector<int> row;
  for (std::int32_t y = 0; y < 64; ++y) {
    std::vector<int> r = fill.Row(y, 0, 64);
    if (y == 60) row = r;
  }
  EXPECT_TRUE(fill.painter->fell_back());
  // The last rows match the scan converter's own.
  mvk::transient_heap heap(16384, 4096);
  TransientPathStack path{TransientAllocator{&heap}};
  for (const PathPoint& p : points) path.Push(p);
  imaging_model::FillPathPainter* sampled = MakeFillPathRasterPainter(
      heap, GetMorvaneContext(), nullptr, kClip, path.begin(), path.end(), {}, nullptr, false);
  std::vector<std::uint8_t> expected(64);
  std::vector<std::int32_t> scratch(2 * 65);
  sampled->FillCoverageRow(60, 0, 64, expected.data(), scratch.data());
  for (int x = 0; x < 64; ++x) EXPECT_EQ(row[x], expected[x]) << x;
}

TEST(ExactFillPathPainter, GpuModeCopiesThePath) {
  // A context without GL state: it has no compositor to queue with.
  gpu::gpuRenderContext context;
  gpu::gpuRenderContext* gpu = &context;
  // A leading closepath is skipped; a segment after a closepath reopens the
  // subpath at its start.
  const std::vector<PathPoint> points = {
      {0, 0, PathPoint::kClose}, {1, 1, PathPoint::kMove}, {9, 1, PathPoint::kLine},
      {9, 9, PathPoint::kLine},  {0, 0, PathPoint::kClose}, {1, 9, PathPoint::kLine}};
  ExactFill fill(points, kClip, false, {}, gpu);
  ASSERT_TRUE(fill.painter->tess_path());
  EXPECT_EQ(fill.painter->tess_path()->count(), 6u);  // m l l h m l
  EXPECT_EQ(fill.painter->bounds(), imaging_model::kUnboundedRect);
  gpu::gpuElementAttributes element;
  EXPECT_NO_THROW(fill.painter->CompositeClip(element));
  // A path that does not start with a moveto or closepath: an empty copy.
  ExactFill bad({{1, 1, PathPoint::kLine}, {5, 5, PathPoint::kLine}}, kClip, false, {}, gpu);
  EXPECT_TRUE(!bad.painter->tess_path() || bad.painter->tess_path()->count() == 0);
}

}  // namespace
}  // namespace morvane::pdf::render
