/*
 * Strokes small paths and checks the resulting mesh, mostly by its triangle count, since pieces,
 * joins and caps each add a known number. ThinTestSource replays a TestPath into the stroker,
 * ThinTestSink records what comes out, and thinStroke links the two for one path; the last test
 * goes through the front object instead. The sink hands out a vertex's index as its handle, which
 * lets the recorded triangles serve directly as mesh indices.
 */
#include "engine/tessellator/bezier_thin_stroker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/tessellator/bezier_tessellator.h"
#include "engine/tessellator/stroke_outline_test_support.h"

namespace BTESS {
namespace {

using outline_test::TestPath;

class ThinTestSource : public CubicSource {
 public:
  // Keeps a reference, so the path must outlive the source.
  explicit ThinTestSource(const TestPath& p) : path_(p) {}
  bool play(ICubicSink_T<double>& sink) override {
    for (std::size_t i = 0; i < path_.ops.size(); ++i) {
      // Read for a close as well, so points needs an entry for every op.
      const sPoint& p = path_.points[i];
      bool ok = true;
      switch (path_.ops[i]) {
        case kMoveTo: ok = sink.moveTo(p.x, p.y); break;
        case kLineTo: ok = sink.lineTo(p.x, p.y); break;
        case kCurveTo:
          // A curve takes three consecutive entries starting at i; adding 2 here plus the loop's
          // own step moves past them.
          ok = sink.cubicTo(p.x, p.y, path_.points[i + 1].x, path_.points[i + 1].y,
                            path_.points[i + 2].x, path_.points[i + 2].y);
          i += 2;
          break;
        default: ok = sink.closePath(); break;
      }
      if (!ok) return false;
    }
    return true;
  }
  std::uint64_t size() override { return path_.ops.size(); }

 private:
  const TestPath& path_;
};

class ThinTestSink : public TriangleSink {
 public:
  std::vector<sTriangleVertex_T<double, 2ul>> vertices;
  std::vector<std::uint64_t> indices;
  std::uint64_t vertex(const sTriangleVertex_T<double, 2ul>& v) override {
    vertices.push_back(v);
    return vertices.size() - 1;
  }
  bool triangle(const sTriangleVertex_T<double, 2ul>& a, const sTriangleVertex_T<double, 2ul>& b,
                const sTriangleVertex_T<double, 2ul>& c) override {
    indices.insert(indices.end(), {a.handle, b.handle, c.handle});
    return true;
  }
  bool polygonPoint(double, double) override { return true; }
  bool polygonPoint2(double, double) override { return true; }
  std::size_t triangles() const { return indices.size() / 3; }
  coverage::Mesh mesh() const {
    coverage::Mesh m;
    for (const auto& v : vertices) m.vertices.push_back({v.x, v.y, v.a, v.b});
    m.indices = indices;
    return m;
  }
};

// The default miter of 10 accepts a miter while the cosine of half the turn is at least 0.1, so
// only turns close to a reversal are bevelled.
ThinTestSink thinStroke(const TestPath& path, double width, std::int32_t cap, std::int32_t join,
                        double miter = 10, double tolerance = 0.25, bool antialiasing = false) {
  sEngineOptions options;
  options.tolerance = tolerance;
  options.edgeAntialiasing = antialiasing;
  options.fringeWeight = antialiasing ? 1 : 0;
  CBezierThinStroker stroker(options, width, miter, cap, join);
  ThinTestSource source(path);
  ThinTestSink sink;
  EXPECT_TRUE(stroker.run(source, sink));
  return sink;
}

TEST(BezierThinStroker, SetUp) {
  sEngineOptions options;
  options.tolerance = 0.5;
  EXPECT_EQ(CBezierThinStroker(options, 0, 1, 0, 0).halfWidth(), 0.25);
  options.tolerance = 0;
  EXPECT_EQ(CBezierThinStroker(options, 0, 1, 0, 0).halfWidth(), static_cast<double>(0.001f));
  EXPECT_EQ(CBezierThinStroker(options, 6, 1, 0, 0).halfWidth(), 3);
}

TEST(BezierThinStroker, QuadsCarryEdgeAttributes) {
  // One piece with half width 5 gives a single quadrilateral; butt caps add nothing while
  // antialiasing is off.
  const ThinTestSink sink = thinStroke(TestPath().move(0, 0).line(100, 0), 10, kButtCap, kMiterJoin);
  ASSERT_EQ(sink.triangles(), 2u);
  for (const auto& v : sink.vertices) {
    EXPECT_EQ(std::fabs(v.y), 6);             // r + 1
    EXPECT_DOUBLE_EQ(std::fabs(v.a), 1.2);    // (r + 1) / r
    EXPECT_EQ(v.a > 0, v.y > 0);              // left side (y up) positive
  }
}

TEST(BezierThinStroker, JoinsByTheTable) {
  // Collinear pieces: no join triangles.
  EXPECT_EQ(thinStroke(TestPath().move(0, 0).line(50, 0).line(100, 0), 4, kButtCap, kRoundJoin)
                .triangles(),
            4u);
  // A left turn with outer normals (0, -1) and (1, 0): the cosine of half the turn is 0.707, which
  // fails the limit 1 for miter value 1 and passes 0.5 for miter value 2.
  const TestPath corner = TestPath().move(0, 0).line(50, 0).line(50, 50);
  // A right angle under miter value 1 is a bevel: one more triangle.
  EXPECT_EQ(thinStroke(corner, 4, kButtCap, kMiterJoin, 1).triangles(), 5u);
  // Under miter value 2 a miter: the quads meet at the miter points.
  const ThinTestSink mitred = thinStroke(corner, 4, kButtCap, kMiterJoin, 2);
  // An accepted miter adds no triangle of its own; it only moves the edge that the two
  // quadrilaterals share.
  EXPECT_EQ(mitred.triangles(), 4u);
  bool tip = false;
  // Half width 2 plus the outer unit makes 3 along each normal, so the tip is (50 + 3, 0 - 3).
  for (const auto& v : mitred.vertices) tip |= std::fabs(v.x - 53) < 1e-9 && std::fabs(v.y + 3) < 1e-9;
  EXPECT_TRUE(tip);
  EXPECT_EQ(thinStroke(corner, 4, kButtCap, kBevelJoin).triangles(), 5u);
  EXPECT_EQ(thinStroke(corner, 4, kButtCap, kRoundJoin).triangles(), 5u);  // one fan
  EXPECT_EQ(thinStroke(TestPath().move(0, 0).line(50, 0).line(0, 5), 4, kButtCap, kRoundJoin)
                .triangles(),
            6u);  // a sharp turn: two fans
}

TEST(BezierThinStroker, AClosedSquareMitresItsStartToo) {
  const TestPath square = TestPath().move(0, 0).line(20, 0).line(20, 20).line(0, 20).close();
  const ThinTestSink sink = thinStroke(square, 4, kButtCap, kMiterJoin);
  // Four quads and the two triangles between the start's miter and the
  // first quad's start edge.
  EXPECT_EQ(sink.triangles(), 10u);
  // The outer miter points lie 3 units beyond the corners in x and y, so probes at 2.9 fall just
  // inside. The first probe shows that the start corner is filled, although its quadrilateral was
  // emitted before the closing join was known.
  const coverage::Mesh mesh = sink.mesh();
  for (const sPoint corner : {sPoint{-2.9, -2.9}, sPoint{22.9, -2.9}, sPoint{22.9, 22.9}, sPoint{-2.9, 22.9}})
    EXPECT_TRUE(outline_test::meshCovers(mesh, corner.x, corner.y)) << corner.x << "," << corner.y;
}

TEST(BezierThinStroker, DotsSnappingAndCaps) {
  // A lineto back to the moveto with round caps: a dot of two round caps.
  EXPECT_EQ(thinStroke(TestPath().move(5, 5).line(5, 5), 4, kRoundCap, kMiterJoin).triangles(), 4u);
  // Without round caps the pending dot is dropped and nothing is drawn.
  EXPECT_EQ(thinStroke(TestPath().move(5, 5).line(5, 5), 4, kButtCap, kMiterJoin).triangles(), 0u);
  // Points 0.01 apart snap to one 1/32 point: no segment.
  EXPECT_EQ(thinStroke(TestPath().move(10, 10).line(10.01, 10), 4, kSquareCap, kMiterJoin)
                .triangles(),
            0u);
  // Square caps: a quad at each end; with antialiasing a butt fringe too.
  EXPECT_EQ(thinStroke(TestPath().move(0, 0).line(20, 0), 4, kSquareCap, kMiterJoin).triangles(),
            6u);
  // The piece gives 2 triangles, the two square extensions 4 and the two fringes 4.
  EXPECT_EQ(
      thinStroke(TestPath().move(0, 0).line(20, 0), 4, kSquareCap, kMiterJoin, 10, 0.25, true)
          .triangles(),
      10u);
  // The piece gives 2 triangles; each end adds 2 quarter fans and 4 fringe triangles, 14 in all.
  EXPECT_EQ(
      thinStroke(TestPath().move(0, 0).line(20, 0), 4, kRoundCap, kMiterJoin, 10, 0.25, true)
          .triangles(),
      2u + 2 * (2 + 4));
}

TEST(BezierThinStroker, CurvesAndClosedPathsThroughTheFrontObject) {
  // The first subpath starts with a curve and is closed, so it gets no caps. The second stays open
  // until run() finishes it, and its first piece, about 1.1 long, is shorter than the half width
  // of 1.5.
  const TestPath path = TestPath()
                            .move(0, 0)
                            .curve(40, 0, 60, 40, 100, 40)
                            .line(100, 80)
                            .close()
                            .move(0, 100)
                            .line(1, 100.5)
                            .line(80, 90);
  CBezierTessellator front;
  front.setOptions(CBezierTessellator::kEdgeAntialiasing);
  ThinTestSource source(path);
  ThinTestSink sink;
  ASSERT_TRUE(front.strokeThin(source, sink, kRoundCap, kRoundJoin, 3, 4, 0.25f));
  const coverage::Mesh mesh = sink.mesh();
  ASSERT_TRUE(outline_test::meshSound(mesh));
  // Every point of the centre line lies under some triangle.
  for (const auto& line : outline_test::flatten(path, 0.05))
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
      for (double t = 0; t <= 1; t += 0.25) {
        // Quarter steps are exact in binary, so t reaches 1 and both ends of each piece are
        // probed. The centre line is flattened more finely here, at 0.05, than in the stroker, at
        // 0.25.
        const double x = line[i].x + t * (line[i + 1].x - line[i].x);
        const double y = line[i].y + t * (line[i + 1].y - line[i].y);
        ASSERT_TRUE(outline_test::meshCovers(mesh, x, y)) << x << "," << y;
      }
}

}  // namespace
}  // namespace BTESS
