/*
 * Strokes small paths through a Tessellator into a capture store and checks the resulting vertices
 * and triangles against positions worked out by hand. Each call of hairline uses a fresh context,
 * so runs share only the global screen size, which ScreenScope changes where snapping depends on
 * it. The last test uses coverage and distance checks on random polylines instead of fixed
 * positions.
 */
#include "engine/tessellator/hairline_stroker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/tessellator/capture_store_test_support.h"
#include "engine/tessellator/stroke_outline_test_support.h"
#include "engine/tessellator/tessellator.h"
#include "platform/screen_size.h"

namespace BTESS {
namespace {

using outline_test::TestPath;

// Sets the screen for one test and puts the old one back.
class ScreenScope {
 public:
  // saved_ is initialised before the body runs, so it holds the old size. The stroker reads the
  // size at the start of each run, so the scope must exist before hairline is called.
  ScreenScope(double w, double h) : saved_(platform::mainScreenSize()) {
    platform::setMainScreenSize(w, h);
  }
  ~ScreenScope() { platform::setMainScreenSize(saved_.width, saved_.height); }

 private:
  platform::ScreenSize saved_;
};

struct HairlineRun {
  CaptureStore store;
  double h = 0;
};

// Returns what the context wrote for one path. The store is attached before anything is drawn, and
// finish is called before the store is read. The context is given a pointer into run, so all
// drawing ends inside this function.
HairlineRun hairline(const TestPath& path, std::int32_t cap, double width, std::uint32_t flags = 0,
             const sTypedMatrix& m = kIdentityMatrix) {
  HairlineRun run;
  Tessellator context;
  context.attachSink(&run.store);
  sTessRequest request;
  initTessRequest(request, nullptr, 0, kGPUOptions, kModeGPU | kModeExactGeometry,
                  flags & kItemThinLineAttributes ? kThinLineVertices : kPlainVertices, flags);
  context.chooseLayout(request.kind);
  context.strokeHairline(m, path.size(), path.points.data(), path.ops.data(), cap, request, width);
  context.finish();
  return run;
}

// An empty store gives 1e300, so a run that drew nothing fails a position check. Stored vertices
// count whether or not a triangle uses them.
double minX(const CaptureStore& s) {
  double v = 1e300;
  for (const auto& p : s.vertices) v = std::min(v, p.x);
  return v;
}
double maxX(const CaptureStore& s) {
  double v = -1e300;
  for (const auto& p : s.vertices) v = std::max(v, p.x);
  return v;
}
double minY(const CaptureStore& s) {
  double v = 1e300;
  for (const auto& p : s.vertices) v = std::min(v, p.y);
  return v;
}
double maxY(const CaptureStore& s) {
  double v = -1e300;
  for (const auto& p : s.vertices) v = std::max(v, p.y);
  return v;
}

TEST(HairlineStroker, DotsOfZeroLengthSubpaths) {
  const double h = 0.7071067811865476;
  for (std::int32_t cap : {kRoundCap, kSquareCap}) {
    // Width 0.5 gives h = max(0.25, 0.7071). The zero-length segment takes direction (1, 0) and
    // finish pushes both ends out by h, which makes a square of side 2h for either cap.
    const HairlineRun run = hairline(TestPath().move(10, 20).line(10, 20), cap, 0.5);
    ASSERT_FALSE(run.store.indices.empty());
    EXPECT_NEAR(minX(run.store), 10 - h, 1e-6);
    EXPECT_NEAR(maxX(run.store), 10 + h, 1e-6);
    EXPECT_NEAR(minY(run.store), 20 - h, 1e-6);
    EXPECT_NEAR(maxY(run.store), 20 + h, 1e-6);
  }
  // Without a cap lineTo drops the repeated point, so no section is started.
  EXPECT_TRUE(hairline(TestPath().move(10, 20).line(10, 20), kButtCap, 0.5).store.indices.empty());
}

TEST(HairlineStroker, CapsExtendTheEndsNotTheJoints) {
  const TestPath path = TestPath().move(10, 10).line(30, 10).line(30, 40);
  const HairlineRun capped = hairline(path, kSquareCap, 1);
  const HairlineRun butt = hairline(path, kButtCap, 1);
  const double h = 0.7071067811865476;
  // The path leaves along +x and arrives along +y, so the start extension shows in minX and the
  // end extension in maxY.
  EXPECT_NEAR(minX(capped.store), 10 - h, 1e-5);
  EXPECT_NEAR(maxY(capped.store), 40 + h, 1e-5);
  EXPECT_NEAR(minX(butt.store), 10, 1e-5);
  EXPECT_NEAR(maxY(butt.store), 40, 1e-5);
  // A right angle mitres when the mitre is short (h = 0.71): three
  // sections of two vertices; at width 4 (h = 2) the corner adds a bevel
  // vertex on the outer side and the turning case's extra triangle.
  EXPECT_EQ(butt.store.vertices.size(), 6u);
  EXPECT_EQ(butt.store.indices.size(), 3u * 4);
  const HairlineRun wide = hairline(path, kButtCap, 4);
  EXPECT_EQ(wide.store.vertices.size(), 7u);
  EXPECT_EQ(wide.store.indices.size(), 3u * 5);
  bool bevel = false;
  // The direction leaving (30, 10) is (0, 1), so the right end of its section lies at (30 + 2,
  // 10). The extra vertex, from the incoming direction, is at (30, 8).
  for (const auto& v : wide.store.vertices) bevel |= std::fabs(v.x - 32) < 1e-5 && std::fabs(v.y - 10) < 1e-5;
  EXPECT_TRUE(bevel);  // P + h (p.y, -p.x) turned toward the outside
}

TEST(HairlineStroker, AxisAlignedRulesSnapByScreenOrientation) {
  const TestPath rule = TestPath().move(10.2, 20.7).line(30.9, 20.7);
  {
    ScreenScope landscape(1920, 1080);
    const HairlineRun run = hairline(rule, kButtCap, 1, kItemAxisAligned);
    const double y = 20 + 2.0 / 3, h = 0.5;  // max(w/2, 0.4)
    // Both ends snap to y = 20.667, and x goes from 10.2 to 10.5 and from 30.9 to 30.5.
    EXPECT_NEAR(minY(run.store), y - h, 1e-5);
    EXPECT_NEAR(maxY(run.store), y + h, 1e-5);
    EXPECT_NEAR(minX(run.store), 10.5, 1e-5);
    EXPECT_NEAR(maxX(run.store), 30.5, 1e-5);
    const HairlineRun narrow = hairline(rule, kButtCap, 0.2, kItemAxisAligned);
    // Half of 0.2 is raised to 0.4, so the band is 0.8 high.
    EXPECT_NEAR(maxY(narrow.store) - minY(narrow.store), 0.8, 1e-5);
  }
  {
    ScreenScope portrait(768, 1024);
    const HairlineRun run = hairline(rule, kButtCap, 1, kItemAxisAligned);
    // Portrait swaps the two offsets: y lands on 20.5 and x on 10.667.
    EXPECT_NEAR(minY(run.store), 20.5 - 0.5, 1e-5);
    EXPECT_NEAR(minX(run.store), 10 + 2.0 / 3, 1e-5);
  }
}

TEST(HairlineStroker, CurvesInsideOnePixelAddNothing) {
  // Every flattened point in pixel (10, 10), off its edges.
  const TestPath curve = TestPath().move(10.3, 10.3).curve(10.4, 10.5, 10.6, 10.4, 10.7, 10.7);
  // A cubic stays within the hull of its control points, here 10.3 to 10.7 on both axes, so no
  // piece leaves the starting pixel.
  EXPECT_TRUE(hairline(curve, kButtCap, 1).store.indices.empty());
  // Capped and not started: the first piece is drawn.
  EXPECT_FALSE(hairline(curve, kRoundCap, 1).store.indices.empty());
  // Past 32,767 device units (16.16 overflows 32 bits) the test still holds.
  const TestPath far =
      TestPath().move(40000.3, 50000.3).curve(40000.4, 50000.5, 40000.6, 50000.4, 40000.7, 50000.7);
  // 40000.3 * 65536 is about 2.62e9, above the signed 32-bit limit of about 2.15e9.
  EXPECT_TRUE(hairline(far, kButtCap, 1).store.indices.empty());
  const TestPath across =
      TestPath().move(40000.3, 50000.3).curve(40000.4, 50000.5, 40001.6, 50000.4, 40001.7, 50000.7);
  EXPECT_FALSE(hairline(across, kButtCap, 1).store.indices.empty());
}

TEST(HairlineStroker, AttributesAndTheContextsOwnChains) {
  const TestPath path = TestPath().move(0, 0).line(20, 0).line(20, 20).close();
  const HairlineRun run = hairline(path, kRoundCap, 0.8, kItemThinLineAttributes);
  ASSERT_FALSE(run.store.vertices.empty());
  int centre = 0, side = 0;
  for (const auto& v : run.store.vertices) {
    // The store keeps single precision, so 0.8 is rounded the same way before comparing. Each
    // section has two sides at -0.8 and one centre at 0.8; bevel vertices carry 0 and count for
    // neither.
    if (v.value == static_cast<float>(0.8)) ++centre;
    if (v.value == static_cast<float>(-0.8)) ++side;
  }
  EXPECT_EQ(side, 2 * centre);
  EXPECT_TRUE(outline_test::meshSound(meshOf(run.store, 0)));

  // A capped hairline without a store moves its first section in the
  // context's own chain.
  Tessellator context;
  sTessRequest request;
  initTessRequest(request, nullptr, 0, kGPUOptions, kModeGPU, kPlainVertices, 0);
  const TestPath line = TestPath().move(10, 10).line(20, 10);
  context.strokeHairline(kIdentityMatrix, line.size(), line.points.data(), line.ops.data(),
                         kSquareCap, request, 1);
  // One segment makes two sections of two vertices. Vertex 0 is the first section's left side,
  // which moves back by h when the subpath is finished.
  ASSERT_EQ(context.vertexCount(), 4u);
  double x, y;
  context.getVertexPosition(0, x, y);
  EXPECT_NEAR(x, 10 - 0.7071067811865476, 1e-12);
}

TEST(HairlineStroker, SegmentsAreCoveredAndNothingStraysFar) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(0, 60);
  for (int trial = 0; trial < 20; ++trial) {
    TestPath path;
    path.move(coordinate(random), coordinate(random));
    for (int i = 0; i < 6; ++i) path.line(coordinate(random), coordinate(random));
    for (double width : {0.3, 1.0}) {
      const HairlineRun run = hairline(path, kButtCap, width);
      const coverage::Mesh mesh = meshOf(run.store, 0);
      ASSERT_TRUE(outline_test::meshSound(mesh));
      // Both widths fall under the lower bound, so h is 0.7071 for each.
      const double h = std::max(width / 2, 0.7071067811865476);
      const auto line = outline_test::flatten(path, 0.01).at(0);
      // Inside each segment's half-width rectangle, less h at both ends where
      // joins cut corners (segments longer than 2h).
      for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const sPoint a = line[i], b = line[i + 1];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        // At exactly 2h the step below would be zero and the loop would not end; a shorter segment
        // has nothing left between the margins.
        if (len <= 2 * h) continue;
        const double ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
        // For len = 10h, s runs from 0.1 towards 0.9 in steps of 0.1, and t takes five offsets
        // across the line, up to 95% of h on each side.
        for (double s = h / len; s <= 1 - h / len; s += (1 - 2 * h / len) / 8)
          for (double t = -0.95; t <= 0.95; t += 0.475) {
            const double x = a.x + s * (b.x - a.x) - t * h * uy;
            const double y = a.y + s * (b.y - a.y) + t * h * ux;
            ASSERT_TRUE(outline_test::meshCovers(mesh, x, y)) << trial << " " << x << "," << y;
          }
      }
      // No triangle reaches beyond h + 1.5 of the path.
      for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
        // A mitre corner lies less than 1.5 along the edge from a point h off the path, hence the
        // bound. The centroid is checked too, since corners near different parts of the path could
        // still span a gap.
        double cx = 0, cy = 0;
        for (int k = 0; k < 3; ++k) {
          const auto& v = mesh.vertices[mesh.indices[t + k]];
          ASSERT_LE(outline_test::polylineDistance(line, false, v.x, v.y), h + 1.5);
          cx += v.x / 3;
          cy += v.y / 3;
        }
        ASSERT_LE(outline_test::polylineDistance(line, false, cx, cy), h + 1.5);
      }
    }
  }
}

}  // namespace
}  // namespace BTESS
