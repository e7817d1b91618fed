/*
 * Drives whole paths through the Tessellator into a CaptureStore and judges the captured triangles
 * by count, by extent or by which sample points they cover. Each run attaches the store,
 * initialises a request, tessellates and then calls finish before the output is examined. Strokes
 * are checked against simple geometry: a horizontal line on y = 0 shows its half width as the
 * largest |y|, and a round stroke must cover the points within its radius of the path. The rest
 * checks refused input, clip culling and the vertex layout a batch keeps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/tessellator/capture_store_test_support.h"
#include "engine/tessellator/gpu_interfaces.h"
#include "engine/tessellator/stroke_outline_test_support.h"
#include "engine/tessellator/stroke_style.h"
#include "engine/tessellator/tessellator.h"

namespace BTESS {
namespace {

using outline_test::TestPath;

// Owns the captured output, so a result stays readable after the Tessellator that wrote it is
// gone.
struct FacadeRun {
  CaptureStore store;
  coverage::Mesh mesh() const { return meshOf(store, 0); }
  std::uint64_t triangles() const { return store.indices.size() / 3; }
};

// One batch of one path through the facade, as the GPU back end calls it.
FacadeRun draw(const TestPath& path, const sStrokeStyle* style, const sTypedMatrix& m,
               std::uint32_t flags = 0, std::int32_t kind = kPlainVertices,
               gpu::gpuPainterState* clip = nullptr, double widthOverride = -1) {
  // Declared before the context, so the store outlives the tessellator that holds its address.
  FacadeRun run;
  Tessellator context;
  context.attachSink(&run.store);
  sTessRequest request;
  std::uint32_t mode = kModeGPU;
  // A stroke's outline portions are filled with exact geometry. A plain fill leaves the bit clear
  // and so may take the small polygon route.
  if (style) mode |= kModeExactGeometry;
  initTessRequest(request, clip, 0, kGPUOptions, mode, kind, flags);
  GPUQueueTessellateItem item;
  item.matrix = m;
  item.flags = flags;
  // tessellate takes the style from its last argument; from the item it reads the matrix, flags
  // and width override. An override of -1 leaves the style's own width in force.
  item.style = style;
  item.widthOverride = widthOverride;
  context.tessellate(request, item, path.size(), path.points.data(), path.ops.data(), style);
  context.finish();
  return run;
}

// The one cap value serves both ends of the stroke.
StrokeStyleHandle style(double width, std::int32_t cap = kButtCap, std::int32_t join = kMiterJoin,
                        std::vector<double> dashes = {}, std::uint8_t adjust = 1,
                        double miterLimit = 10) {
  StrokeStyleHandle h;
  makeStrokeStyle(h, dashes.size(), dashes.empty() ? nullptr : dashes.data(), cap, cap, join,
                  adjust, width, 0, miterLimit, 0.75);
  return h;
}

TEST(Facade, SmallFills) {
  // Exact geometry: fewer than three entries draw nothing, a triangle one
  // triangle, and trailing repeats of the first point are as if absent.
  const auto exactFill = [](const TestPath& path) {
    // Set up by hand because draw asks for exact geometry only when it has a style, and these are
    // exact fills.
    CaptureStore store;
    Tessellator context;
    context.attachSink(&store);
    sTessRequest request;
    initTessRequest(request, nullptr, 0, kGPUOptions, kModeGPU | kModeExactGeometry, 0, 0);
    context.tessellate(request, GPUQueueTessellateItem{}, path.size(), path.points.data(),
                       path.ops.data(), nullptr);
    return store.indices.size() / 3;
  };
  EXPECT_EQ(exactFill(TestPath().move(0, 0).line(5, 5)), 0u);
  EXPECT_EQ(exactFill(TestPath().move(0, 0).line(5, 0).line(0, 5)), 1u);
  // Five entries shrink to three as the two trailing copies of (0, 0) are dropped, which leaves a
  // triangle.
  EXPECT_EQ(exactFill(TestPath().move(0, 0).line(5, 0).line(0, 5).line(0, 0).line(0, 0)), 1u);
  // The closepath entry is dropped, leaving four points. The three corner products the convexity
  // test examines are all -25, so the quad is drawn directly as two triangles.
  EXPECT_EQ(exactFill(TestPath().move(0, 0).line(5, 0).line(5, 5).line(0, 5).close()), 2u);
  // Spread (not exact): the small polygon grows a fringe.
  EXPECT_GT(draw(TestPath().move(0, 0).line(5, 0).line(0, 5), nullptr, kIdentityMatrix).triangles(),
            1u);
}

// For a butt-capped stroke along y = 0 this is half the drawn width in device units. An empty
// store gives 0.
double maxAbsY(const CaptureStore& s) {
  double v = 0;
  for (const auto& p : s.vertices) v = std::max(v, std::fabs(p.y));
  return v;
}

TEST(Facade, OutlinesAreWidenedByAboutHalfAPixel) {
  const TestPath line = TestPath().move(0, 0).line(100, 0);
  // Adjusted: 10 × 4 = 40 device quarter-pixels → 39, back to 9.75, plus
  // 0.475 for the identity.
  const auto adjusted = style(10, kButtCap, kMiterJoin, {}, 1);
  EXPECT_NEAR(maxAbsY(draw(line, adjusted.get(), kIdentityMatrix).store), (9.75 + 0.475) / 2, 1e-5);
  const auto plain = style(10, kButtCap, kMiterJoin, {}, 0);
  EXPECT_NEAR(maxAbsY(draw(line, plain.get(), kIdentityMatrix).store), (10 + 0.475) / 2, 1e-5);
  // Under a scale of 2 the widening is 0.475 / 2 user units.
  const FacadeRun scaled = draw(line, plain.get(), makeTypedMatrix(2, 0, 0, 2, 0, 0));
  // Both scales are 2, so their harmonic mean is 2 and the widening is 0.475 / 2 = 0.2375 user
  // units. Half of 10.2375, times the scale, puts the edge at 10.2375 device units.
  EXPECT_NEAR(maxAbsY(scaled.store), 2 * (10 + 0.2375) / 2, 1e-4);
  // The width override wins over the style's.
  EXPECT_NEAR(maxAbsY(draw(line, plain.get(), kIdentityMatrix, 0, 0, nullptr, 4).store),
              (4 + 0.475) / 2, 1e-5);
}

// The item flag, not the width, selects the hairline route, and tessellate returns straight after
// it. Were the outline filled as well, the vertex count would rise above two for each of the three
// path points.
TEST(Facade, ThinStrokesGoOnlyToTheHairline) {
  const TestPath line = TestPath().move(0, 0).line(100, 0).line(100, 50);
  const auto thin = style(0.1);
  const FacadeRun run = draw(line, thin.get(), kIdentityMatrix, kItemThinStroke);
  // The hairline's half width, not an outline's.
  EXPECT_NEAR(maxAbsY(draw(TestPath().move(0, 0).line(100, 0), thin.get(), kIdentityMatrix,
                           kItemThinStroke)
                          .store),
              0.7071067811865476, 1e-6);
  EXPECT_EQ(run.store.vertices.size(), 6u);  // three sections, no outline fill
}

// With round caps and joins the stroke is the set of points within r of the centre line, so
// distance alone tells whether a sample must be covered. Adjustment is off to keep the width at
// exactly 8.
TEST(Facade, RoundStrokeCoversTheDiscSweep) {
  TestPath path = TestPath().move(10, 10).line(70, 20).line(30, 60).curve(60, 90, 90, 40, 95, 90);
  const auto s = style(8, kRoundCap, kRoundJoin, {}, 0);
  const FacadeRun run = draw(path, s.get(), kIdentityMatrix);
  const coverage::Mesh mesh = run.mesh();
  ASSERT_TRUE(outline_test::meshSound(mesh));
  const auto line = outline_test::flatten(path, 0.001).at(0);
  // The fill routes flatten the outline's curves within one device unit.
  const double r = (8 + 0.475) / 2, band = 1.0;
  int wrong = 0;
  for (double y = 0; y <= 100; y += 0.7)
    for (double x = 0; x <= 105; x += 0.7) {
      const double d = outline_test::polylineDistance(line, false, x, y);
      // Samples near the edge are skipped, since flattening may move it either way: with r =
      // 4.2375, distances between 3.2375 and 5.2375 are not judged.
      if (std::fabs(d - r) < band) continue;
      if (outline_test::meshCovers(mesh, x, y) != (d < r)) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
}

TEST(Facade, DashesAreLengthenedOnACopy) {
  const std::vector<double> dashes = {0.1, 5};
  const auto s = style(2, kButtCap, kMiterJoin, dashes, 0);
  const FacadeRun run = draw(TestPath().move(0, 0).line(100, 0), s.get(), kIdentityMatrix);
  // The style must come through unchanged: lengthening its own array would alter every later
  // stroke drawn with it.
  EXPECT_EQ(s->dashes[0], 0.1);
  EXPECT_EQ(s->dashes[1], 5);
  // Each dash is at least 0.475 long: the first spans [0, 0.475].
  double first = 0;
  // The gap of 5 puts the next dash well beyond x = 3, so the largest x below 3 is the end of the
  // first dash.
  for (const auto& v : run.store.vertices)
    if (v.x < 3) first = std::max(first, static_cast<double>(v.x));
  EXPECT_NEAR(first, 0.475, 1.0 / 32);  // the shapes route's grid
}

TEST(Facade, HostileStrokesDrawNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const TestPath line = TestPath().move(0, 0).line(100, 0).line(50, 50);
  const auto good = style(3);
  EXPECT_GT(draw(line, good.get(), kIdentityMatrix).triangles(), 0u);
  // Non-finite widths, miter limits, matrices and points are all refused before the hairline and
  // outline routes part.
  EXPECT_EQ(draw(line, style(nan).get(), kIdentityMatrix).triangles(), 0u);
  EXPECT_EQ(draw(line, style(inf).get(), kIdentityMatrix).triangles(), 0u);
  EXPECT_EQ(draw(line, style(3, 0, 0, {}, 1, nan).get(), kIdentityMatrix).triangles(), 0u);
  EXPECT_EQ(draw(line, good.get(), makeTypedMatrix(nan, 0, 0, 1, 0, 0)).triangles(), 0u);
  EXPECT_EQ(draw(line, good.get(), makeTypedMatrix(1, 0, 0, 1, inf, 0)).triangles(), 0u);
  // A singular matrix: no device pixel to widen by.
  EXPECT_EQ(draw(line, good.get(), makeTypedMatrix(1, 0, 0, 0, 0, 0)).triangles(), 0u);
  // With both scales 0 the harmonic mean is 0 / 0, so the width becomes NaN. The guard is written
  // as a negated less-than, which NaN fails, so nothing is drawn. In the case above the mean is 0
  // and the width infinite, which the same guard stops.
  EXPECT_EQ(draw(line, good.get(), makeTypedMatrix(0, 0, 0, 0, 0, 0)).triangles(), 0u);
  TestPath bad = line;
  bad.points[1].y = nan;
  EXPECT_EQ(draw(bad, good.get(), kIdentityMatrix).triangles(), 0u);
  EXPECT_EQ(draw(bad, good.get(), kIdentityMatrix, kItemThinStroke).triangles(), 0u);
  // A small outline far out is clipped by the general fill, not drawn as is
  // (single-precision vertices would be infinite).
  TestPath far;
  // -3.1e231 is finite in double precision and passes the finite check, but lies far beyond single
  // precision's limit of about 3.4e38.
  far.add(-3.1e231, 0, kLineTo).add(0, 0, kMoveTo).add(1, 1, kMoveTo);
  const FacadeRun clipped = draw(far, style(1e-300, 0, 0, {}, 1, 60).get(),
                                 makeTypedMatrix(0.5, 0.2, -0.2, 0.5, 10, 10));
  EXPECT_TRUE(outline_test::meshSound(clipped.mesh()));
  // A hairline whose width or points pass 1e18 device units.
  EXPECT_EQ(draw(line, style(1e93).get(), makeTypedMatrix(1, 0, 0, 0, 0, 0), kItemThinStroke)
                .triangles(),
            0u);
  EXPECT_EQ(draw(line, good.get(), makeTypedMatrix(1e30, 0, 0, 1e30, 0, 0), kItemThinStroke)
                .triangles(),
            0u);
}

TEST(Facade, EveryStyleGivesSoundTriangles) {
  // The line to (50, 70) repeats the curve's end point, adding a zero-length segment. One subpath
  // is closed and the other open, so both joins and end caps are exercised.
  const TestPath path = TestPath()
                            .move(0, 0)
                            .line(40, 5)
                            .curve(80, 10, 0, 60, 50, 70)
                            .line(50, 70)
                            .close()
                            .move(10, 80)
                            .line(90, 80);
  // Includes no dashes, an odd count, zero-length dashes, an all-zero pattern and a negative
  // entry; each must still draw something.
  const std::vector<std::vector<double>> patterns = {{}, {3, 2}, {3}, {0, 4}, {0, 0}, {3, -1}};
  for (std::int32_t cap : {0, 1, 2, 256, 9})  // butt, round, square, triangle, unknown
    for (std::int32_t join : {0, 1, 2})
      for (std::size_t p = 0; p < patterns.size(); ++p) {
        // Plain vertices for every style; the edge-antialiased route (the
        // slower one) for a sample.
        const bool antialiased = cap < 2 && p < 2;
        for (std::int32_t kind : {0, 2}) {
          if (kind == 2 && !antialiased) continue;
          const auto s = style(4, cap, join, patterns[p], 1, 1.5);
          const std::uint32_t flags = kind == kAntialiasedVertices ? 32u : 0u;
          const FacadeRun run = draw(path, s.get(), kIdentityMatrix, flags, kind);
          ASSERT_TRUE(outline_test::meshSound(run.mesh())) << cap << " " << join;
          ASSERT_GT(run.triangles(), 0u) << cap << " " << join;
        }
      }
}

TEST(Facade, ClipBoxCullsFarSegments) {
  gpu::gpuPainterState clip;
  clip.hasClip = true;
  clip.clipRect[0] = 0;
  clip.clipRect[1] = 0;
  clip.clipRect[2] = 50;
  clip.clipRect[3] = 50;
  TestPath path;
  path.move(25, 25);
  // Only the first segment, from (25, 25) to (1000, 40), touches the clip box. The other 199 lie
  // at x = 1000 or beyond.
  for (int i = 0; i < 200; ++i) path.line(1000 + 10 * i, i % 2 ? 0 : 40);
  const auto s = style(2, kButtCap, kRoundJoin);
  const FacadeRun culled = draw(path, s.get(), kIdentityMatrix, 0, 0, &clip);
  const FacadeRun full = draw(path, s.get(), kIdentityMatrix);
  EXPECT_LT(culled.triangles() * 10, full.triangles());
  // Inside the clip both cover the same samples.
  const coverage::Mesh a = culled.mesh(), b = full.mesh();
  // The comparison stays inside the box because culling may change the outline elsewhere.
  for (double y = 0.25; y < 50; y += 1.5)
    for (double x = 0.25; x < 50; x += 1.5)
      ASSERT_EQ(outline_test::meshCovers(a, x, y), outline_test::meshCovers(b, x, y)) << x << "," << y;
}

TEST(Facade, TheFirstKindOfABatchKeepsItsLayout) {
  CaptureStore store;
  Tessellator context;
  context.attachSink(&store);
  const TestPath tri = TestPath().move(0, 0).line(5, 0).line(0, 5);
  sTessRequest first, second;
  initTessRequest(first, nullptr, 0, kGPUOptions, kModeGPU, kThinLineVertices, kItemThinLineAttributes);
  initTessRequest(second, nullptr, 0, kGPUOptions, kModeGPU, kAntialiasedVertices, kItemEdgeAntialiasing);
  context.tessellate(first, GPUQueueTessellateItem{}, tri.size(), tri.points.data(), tri.ops.data(), nullptr);
  // The layout is chosen only while none is set, so this second kind leaves the first one's in
  // place until finish resets it.
  context.tessellate(second, GPUQueueTessellateItem{}, tri.size(), tri.points.data(), tri.ops.data(), nullptr);
  EXPECT_EQ(context.layout(), 4);
  context.finish();
  EXPECT_EQ(context.layout(), Tessellator::kNoLayout);
}

}  // namespace
}  // namespace BTESS
