#include "engine/tessellator/simple_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/tessellator/coverage_test_support.h"
#include "engine/tessellator/seidel.h"

namespace BTESS {
namespace {

using coverage::Contour;
using coverage::Mesh;
using coverage::Region;

TEST(SimplePathArea, TwiceTheSignedArea) {
  CSimplePathArea<double> area;
  EXPECT_TRUE(area.moveTo(0, 0));
  EXPECT_TRUE(area.lineTo(1, 0));
  EXPECT_TRUE(area.lineTo(1, 1));
  EXPECT_TRUE(area.closePath());
  EXPECT_EQ(area.result(), 1);
  // Drawing after the close is refused; closing again is fine.
  EXPECT_FALSE(area.lineTo(5, 5));
  EXPECT_TRUE(area.closePath());

  CSimplePathArea<double> two;
  two.moveTo(0, 0);
  EXPECT_TRUE(two.moveTo(1, 1));  // nothing drawn yet: only moves the start
  two.lineTo(2, 1);
  EXPECT_TRUE(two.moveTo(3, 3));  // one point drawn
  two.lineTo(4, 4);
  EXPECT_FALSE(two.moveTo(9, 9));  // a second subpath
  // Curves count their control points.
  CSimplePathArea<double> curve;
  curve.moveTo(0, 0);
  curve.cubicTo(0, 1, 1, 1, 1, 0);
  EXPECT_EQ(curve.result(), -2);  // clockwise in a y-up frame
}

// A sink that records the vertex side (positions moved by 1.2 times their
// offset, as the GPU sink places them) and triangulates the polygon side
// with the Seidel core, its vertices carrying the interior pair.
class MeshSink : public IBTessSink_T<double, 2ul>, public SeidelHook {
 public:
  Mesh mesh{{}, {}, 2};
  std::vector<sPoint> polygon;
  std::vector<sTriangleVertex_T<double, 2ul>> records;

  std::uint64_t vertex(const sTriangleVertex_T<double, 2ul>& v) override {
    records.push_back(v);
    mesh.vertices.push_back({v.x + 1.2000000476837158 * v.dx, v.y + 1.2000000476837158 * v.dy,
                             v.a, v.b});
    return mesh.vertices.size() - 1;
  }
  bool triangle(const sTriangleVertex_T<double, 2ul>& a, const sTriangleVertex_T<double, 2ul>& b,
                const sTriangleVertex_T<double, 2ul>& c) override {
    mesh.indices.insert(mesh.indices.end(), {a.handle, b.handle, c.handle});
    return true;
  }
  bool polygonPoint(double x, double y) override {
    polygon.assign(1, {x, y});
    return true;
  }
  bool polygonPoint2(double x, double y) override {
    polygon.push_back({x, y});
    return true;
  }
  // Seidel side.
  void emitVertex(std::uint64_t handle) override { mesh.indices.push_back(handle); }
  void pushVertexMark() override {}
  void popVertexMark() override {}
  std::uint64_t makeVertex(double x, double y) override {
    mesh.vertices.push_back({x, y, 0, -20000});
    return mesh.vertices.size() - 1;
  }
  bool isSpreadEnabled() override { return false; }
  bool isNarrowSpread() override { return false; }

  bool triangulatePolygon() {
    detail::SeidelPrivate<float> core(*this);
    for (const sPoint& p : polygon) core.addVertex(makeVertex(p.x, p.y), p.x, p.y);
    std::uint64_t count = 0;
    return core.triangulate(count, Seidel::kCompute);
  }
  int countWithEdgePair() const {
    int n = 0;
    for (const auto& r : records) n += r.b == -20000;
    return n;
  }
};

TEST(SimplePathTessellator, TriangleOutlineAndFringes) {
  MeshSink sink;
  CSimplePathTessellator<double> t(sink, true, 0.01, true);
  t.moveTo(0, 0);
  t.lineTo(10, 0);
  t.lineTo(10, 10);
  t.closePath();
  EXPECT_TRUE(t.closed());
  EXPECT_EQ(sink.polygon, (std::vector<sPoint>{{0, 0}, {10, 0}, {10, 10}}));
  // Two fringe triangles on each of the first two edges and on the
  // diagonal closing edge.
  EXPECT_EQ(sink.mesh.indices.size(), 3u * 6);
  // Closing along an axis gives that edge no fringe.
  MeshSink axis;
  CSimplePathTessellator<double> t2(axis, true, 0.01, true);
  t2.moveTo(0, 0);
  t2.lineTo(10, 0);
  t2.lineTo(0, 10);
  t2.closePath();
  EXPECT_EQ(axis.mesh.indices.size(), 3u * 4);
}

TEST(SimplePathTessellator, QuadraticSides) {
  // Counter-clockwise triangle-like contour with one curved side.
  struct Case {
    sPoint control;
    std::vector<sPoint> polygon;
    double shift;  // v of the curve triangle's start
  };
  // Bulging out (below the chord (0,0)-(10,0) of a ccw contour) and in.
  const Case cases[] = {{{5, -5}, {{0, 0}, {10, 0}, {5, 10}}, 0},
                        {{5, 3}, {{0, 0}, {5, 3}, {10, 0}, {5, 10}}, 20000}};
  for (const Case& c : cases) {
    MeshSink sink;
    CSimplePathTessellator<double> t(sink, true, 0.01, false);
    t.moveTo(0, 0);
    t.quadTo(c.control.x, c.control.y, 10, 0);
    t.lineTo(5, 10);
    t.closePath();
    EXPECT_EQ(sink.polygon, c.polygon);
    ASSERT_EQ(sink.mesh.indices.size(), 3u);
    const auto& v0 = sink.mesh.vertices[sink.mesh.indices[0]];
    const auto& v1 = sink.mesh.vertices[sink.mesh.indices[1]];
    EXPECT_EQ(v0.a, 1);
    EXPECT_EQ(v0.b, c.shift);
    EXPECT_EQ(v1.b, c.shift + 1);
    EXPECT_EQ(sink.countWithEdgePair(), 0);  // no antialiasing, no edge pair
  }
  // A control on the chord: no curve triangle.
  MeshSink flat;
  CSimplePathTessellator<double> t(flat, true, 0.01, false);
  t.moveTo(0, 0);
  t.quadTo(5, 0, 10, 0);
  t.lineTo(5, 10);
  t.closePath();
  EXPECT_TRUE(flat.mesh.indices.empty());
}

Contour flattenedCircle(double r, double cx, double cy) {
  Contour c;
  for (int i = 0; i < 720; ++i) {
    const double a = 2 * 3.14159265358979323846 * i / 720;
    c.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return c;
}

TEST(SimplePathTessellator, CircleOfFourCubicsCoversExactly) {
  for (bool ccw : {true, false}) {
    const double r = 40, cx = 50, cy = 50, k = 0.5522847498307936 * r;
    MeshSink sink;
    CSimplePathArea<double> area;
    const double s = ccw ? 1 : -1;
    const auto play = [&](ICubicSink_T<double>& out) {
      out.moveTo(cx + r, cy);
      out.cubicTo(cx + r, cy + s * k, cx + k, cy + s * r, cx, cy + s * r);
      out.cubicTo(cx - k, cy + s * r, cx - r, cy + s * k, cx - r, cy);
      out.cubicTo(cx - r, cy - s * k, cx - k, cy - s * r, cx, cy - s * r);
      out.cubicTo(cx + k, cy - s * r, cx + r, cy - s * k, cx + r, cy);
      out.closePath();
    };
    play(area);
    EXPECT_EQ(area.result() > 0, ccw);
    CSimplePathTessellator<double> t(sink, area.result() > 0, 0.01, true);
    play(t);
    ASSERT_TRUE(sink.triangulatePolygon());
    const auto report = coverage::checkCoverage(sink.mesh, Region{{flattenedCircle(r, cx, cy)},
                                                                 false},
                                                true, 0.05);
    EXPECT_TRUE(report.ok()) << ccw << ": " << report.text();
  }
}

TEST(SimplePathTessellator, InflectedCubicDecidesEachPiece) {
  // An S-shaped side: pieces bulge both ways; the cover stays exact.
  MeshSink sink;
  CSimplePathArea<double> area;
  const auto play = [](ICubicSink_T<double>& out) {
    out.moveTo(0, 0);
    out.cubicTo(30, 30, 60, -30, 90, 0);
    out.lineTo(90, 60);
    out.lineTo(0, 60);
    out.closePath();
  };
  play(area);
  CSimplePathTessellator<double> t(sink, area.result() > 0, 0.01, false);
  play(t);
  ASSERT_TRUE(sink.triangulatePolygon());
  Contour region;
  for (int i = 0; i <= 400; ++i) {
    const double u = i / 400.0, w = 1 - u;
    region.push_back({3 * w * w * u * 30 + 3 * w * u * u * 60 + u * u * u * 90,
                      3 * w * w * u * 30 - 3 * w * u * u * 30});
  }
  region.push_back({90, 60});
  region.push_back({0, 60});
  const auto report = coverage::checkCoverage(sink.mesh, Region{{region}, false}, true, 0.05);
  EXPECT_TRUE(report.ok()) << report.text();
}

}  // namespace
}  // namespace BTESS
