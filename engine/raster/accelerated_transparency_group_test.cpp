#include "engine/raster/accelerated_transparency_group.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/gpu/gpu_test_support.h"
#include "engine/raster/blender.h"
#include "engine/raster/fast_pixel_buffer_raster_painter.h"
#include "engine/raster/operation_raster_painter.h"
#include "engine/raster/raster.h"
#include "engine/raster/stroke_test_support.h"
#include "engine/raster/super_sampling_bezier_raster_painter.h"
#include "engine/raster/test_color_spaces.h"

namespace morvane::imaging_model {
namespace {

using Pixel = std::vector<std::uint8_t>;

// A painter of a GPU element kind that records the hooks called on it and
// what the attributes held then; a path painter queues its rectangle.
class HookPainter final : public RasterPainter {
 public:
  HookPainter(int kind, std::vector<std::string>& calls, const char* name)
      : kind_(kind), calls_(&calls), name_(name) {}
  void SetYImpl(std::int32_t) override {}
  void IncrementYImpl() override {}
  std::int32_t SetXImpl(std::int32_t, std::int32_t limit) override { return limit; }
  int GetGPUElementKind() override { return kind_; }
  bool HasPathGeometry() override { return path; }
  void CompositeClip(gpu::gpuElementAttributes& element) override {
    calls_->push_back(std::string(name_) + " clip");
    seen = element;
    if (refuse) throw gpu::GLES2UnimplementedException("refused");
    if (compositor) {
      auto path = gpu::MakeRectPath(rect[0], rect[1], rect[2], rect[3]);
      compositor->AddPathElement(BTESS::kIdentityMatrix, *path, gpu::kAntialiasRequest, element);
    }
  }
  void CompositeMask(gpu::gpuElementAttributes& element) override {
    calls_->push_back(std::string(name_) + " mask");
    if (opacity) element.opacity = *opacity;
  }
  void CompositeColor(gpu::gpuElementAttributes& element) override {
    calls_->push_back(std::string(name_) + " colour");
    if (colour) element.SetColor((*colour)[0], (*colour)[1], (*colour)[2]);
  }

  gpu::gpuElementAttributes seen;
  gpu::gpuCompositor* compositor = nullptr;
  bool path = false;
  bool refuse = false;
  double rect[4] = {0, 0, 0, 0};
  std::optional<std::uint8_t> opacity;
  std::optional<std::array<std::uint8_t, 3>> colour;

 private:
  int kind_;
  std::vector<std::string>* calls_;
  const char* name_;
};

class AcceleratedGroupTest : public gpu::GpuPageTest {
 protected:
  void SetUp() override {
    gpu::GpuPageTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    accelerated_ = std::make_unique<AcceleratedRenderContext>(&globals_, &resources_,
                                                              outputBuffer_.get(), &stack_, false);
    accelerated_->SetBounds(0, 0, kWidth, kHeight);
  }
  void TearDown() override {
    scope_.reset();
    accelerated_.reset();
    gpu::GpuPageTest::TearDown();
  }
  PaintArea Area(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    return {{x0, y0, x1, y1}, x0, x1};
  }
  TransparencyGroup* Page() {
    return accelerated_->MakeTopGroup(heap(), context(), Area(0, 0, kWidth, kHeight), rgb_,
                                      *IsolatedBackdrop::Create(heap(), context(), rgb_));
  }
  std::vector<std::uint8_t> Present() {
    accelerated_->CompositeQueue(true);
    outputBuffer_->Bind();
    return gpu::ReadPixelsRGBA(0, 0, kWidth, kHeight);
  }
  mvk::transient_heap& heap() { return scope_->heap(); }
  MorvaneContext& context() { return GetMorvaneContext(); }

  std::unique_ptr<mvk::transient_heap_scope> scope_ = std::make_unique<mvk::transient_heap_scope>();
  color::ColorSpaceRef rgb_ = test_support::TestSpace(3);
  std::unique_ptr<AcceleratedRenderContext> accelerated_;
  std::vector<std::string> calls_;
};

TEST_F(AcceleratedGroupTest, EmptyGroupPushesNothingAndCompositesNothing) {
  TransparencyGroup* page = Page();
  const std::size_t depth = stack_.Size();
  TransparencyGroup* empty = page->MakeChildGroup(Area(5, 5, 5, 5), nullptr, rgb_, {}, true, false);
  EXPECT_EQ(stack_.Size(), depth);
  page->CompositeGroup(Area(0, 0, kWidth, kHeight), nullptr, nullptr, nullptr, *empty, nullptr);
  EXPECT_EQ(accelerated_->GetCompositor()->BatchesDrawn(), 0u);
  EXPECT_TRUE(page->IsAccelerated());
}

TEST_F(AcceleratedGroupTest, KnockoutGroupIsRefusedAndLeavesTheStack) {
  TransparencyGroup* page = Page();
  const std::size_t depth = stack_.Size();
  try {
    page->MakeChildGroup(Area(0, 0, 10, 10), nullptr, rgb_, {}, true, true);
    FAIL() << "made";
  } catch (const gpu::GLES2UnimplementedException& e) {
    EXPECT_STREQ(e.what(), "AcceleratedTransparencyGroup - knockout group");
  }
  EXPECT_EQ(stack_.Size(), depth);
}

TEST_F(AcceleratedGroupTest, NegativeClipStartsAtZeroAndHooksRunInTheKindsOrder) {
  TransparencyGroup* page = Page();
  HookPainter path(kGPUPath, calls_, "shape");
  HookPainter mask(kGPUNone, calls_, "opacity");
  HookPainter colour(kGPUNone, calls_, "paint");
  path.compositor = accelerated_->GetCompositor();
  path.rect[2] = path.rect[3] = 4;
  colour.colour = std::array<std::uint8_t, 3>{1, 2, 3};
  page->CompositeElement(Area(-4, -2, 20, 20), nullptr, &path, &mask, colour, nullptr);
  EXPECT_EQ(calls_, (std::vector<std::string>{"paint colour", "opacity mask", "shape clip"}));
  EXPECT_TRUE(path.seen.hasHardClip);
  EXPECT_EQ(path.seen.hardClip[0], 0);
  EXPECT_EQ(path.seen.hardClip[1], 0);
  EXPECT_EQ(path.seen.hardClip[2], 20);
  calls_.clear();
  HookPainter image(kGPUImage, calls_, "image");
  path.compositor = nullptr;  // records only; nothing queued, so refused
  EXPECT_THROW(
      page->CompositeElement(Area(0, 0, 8, 8), nullptr, &path, &mask, image, MakeBlender(heap(), 2)),
      gpu::GLES2UnimplementedException);
  EXPECT_EQ(calls_, (std::vector<std::string>{"shape clip", "opacity mask", "image colour"}));
  EXPECT_EQ(path.seen.blendMode, 2);
}

// Painters that neither queue anything nor have rows would lose their
// element silently: the element is refused and the page drawn on the CPU.
TEST_F(AcceleratedGroupTest, ElementThatQueuesNothingIsRefused) {
  TransparencyGroup* page = Page();
  HookPainter cpuShape(kGPUPath, calls_, "shape");
  HookPainter paint(kGPUNone, calls_, "paint");
  EXPECT_THROW(page->CompositeElement(Area(0, 0, 8, 8), nullptr, &cpuShape, nullptr, paint, nullptr),
               gpu::GLES2UnimplementedException);
}

// Painters of the CPU path (with rows, no GPU drawing: a scan-converted
// triangle through a constant colour) are composited on the CPU over the
// element's rectangle and blended in as a texture: the CPU's own pixels.
TEST_F(AcceleratedGroupTest, CpuPaintersAreDrawnOnTheCpuAndBlendedIn) {
  TransparencyGroup* page = Page();
  mvk::transient_heap& h = heap();
  TransientPathStack path(TransientAllocator{&h});
  for (const PathPoint& p : std::vector<PathPoint>{{4, 4, PathPoint::kMove},
                                                   {40, 10, PathPoint::kLine},
                                                   {10, 40, PathPoint::kLine},
                                                   {4, 4, PathPoint::kClose}})
    path.Push(p);
  const mvk::int_rectangle area{0, 0, kWidth, kHeight};
  std::vector<std::uint8_t> coverage;
  {
    auto* cpu = h.create<FillPathPainter>(context(), h, nullptr, PaintArea{area, 0, kWidth},
                                          path.begin(), path.end(), Matrix{}, nullptr, false);
    coverage = stroker::test_support::PullCoverage(*cpu, area);
  }
  auto* shape = h.create<FillPathPainter>(context(), h, nullptr, PaintArea{area, 0, kWidth},
                                          path.begin(), path.end(), Matrix{}, nullptr, false);
  // One constant pixel, (R, G, B) = (0, 0, 255), stored reversed.
  Raster* colour = MakeRaster(h, context(), h, area, MakeRasterLayout(3, 0, 0, true, true, true));
  const PlaneDescriptor& d = *colour->colour()->descriptor;
  for (int k = 0; k < 3; ++k) colour->data()[d.firstOffset + k * d.channelStep] = k == 2 ? 255 : 0;
  const PlaneView* views[3] = {nullptr, nullptr, colour->colour()};
  FastPixelBufferRasterPainter* blue = MakeFastPixelBufferRasterPainter(h, context(), area, views);
  page->CompositeElement(Area(0, 0, kWidth, kHeight), nullptr, shape, nullptr, *blue, nullptr);
  const std::vector<std::uint8_t> pixels = Present();
  int misses = 0;
  for (std::int32_t y = 0; y < kHeight; ++y) {
    for (std::int32_t x = 0; x < kWidth; ++x) {
      const int c = coverage[y * kWidth + x];
      const Pixel p = gpu::PixelOf(pixels, kWidth, x, y);
      misses += std::abs(p[0] - (255 - c)) > 1 || std::abs(p[2] - 255) > 1;
    }
  }
  EXPECT_EQ(misses, 0);
  EXPECT_EQ(gpu::PixelOf(pixels, kWidth, 12, 12), (Pixel{0, 0, 255, 255}));
}

TEST_F(AcceleratedGroupTest, DestructionPopsTheInnermostGroup) {
  Page();
  const std::size_t depth = stack_.Size();
  {
    mvk::transient_heap::mark mark(heap());
    TransparencyGroup* page = static_cast<TransparencyGroup*>(
        dynamic_cast<AcceleratedTransparencyGroup*>(stack_.Top() ? Page() : nullptr));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(stack_.Size(), depth + 1);
  }
  EXPECT_EQ(stack_.Size(), depth);
}

// A page drawn through the groups: a fill on the page, a translucent group
// holding a fill, composited with its opacity.
TEST_F(AcceleratedGroupTest, PageAndNestedGroupDrawThroughTheCompositor) {
  TransparencyGroup* page = Page();
  HookPainter shape(kGPUPath, calls_, "shape");
  HookPainter paint(kGPUNone, calls_, "paint");
  shape.compositor = accelerated_->GetCompositor();
  shape.rect[0] = 0, shape.rect[1] = 0, shape.rect[2] = 32, shape.rect[3] = 48;
  paint.colour = std::array<std::uint8_t, 3>{0, 0, 255};
  page->CompositeElement(Area(0, 0, kWidth, kHeight), nullptr, &shape, nullptr, paint, nullptr);
  TransparencyGroup* group = page->MakeChildGroup(Area(16, 8, 48, 40), nullptr, rgb_, {}, false, false);
  HookPainter inner(kGPUPath, calls_, "inner");
  inner.compositor = accelerated_->GetCompositor();
  inner.rect[0] = 16, inner.rect[1] = 8, inner.rect[2] = 48, inner.rect[3] = 40;
  HookPainter red(kGPUNone, calls_, "red");
  red.colour = std::array<std::uint8_t, 3>{255, 0, 0};
  group->CompositeElement(Area(0, 0, kWidth, kHeight), nullptr, &inner, nullptr, red, nullptr);
  HookPainter half(kGPUNone, calls_, "half");
  half.opacity = 128;
  page->CompositeGroup(Area(0, 0, kWidth, kHeight), nullptr, nullptr, &half, *group, nullptr);
  const std::vector<std::uint8_t> pixels = Present();
  EXPECT_EQ(gpu::PixelOf(pixels, kWidth, 8, 20), (Pixel{0, 0, 255, 255}));
  const Pixel overBlue = gpu::PixelOf(pixels, kWidth, 20, 20);
  EXPECT_NEAR(overBlue[0], 128, 1);
  EXPECT_NEAR(overBlue[2], 127, 1);
  const Pixel overWhite = gpu::PixelOf(pixels, kWidth, 40, 20);
  EXPECT_EQ(overWhite[0], 255);
  EXPECT_NEAR(overWhite[1], 127, 1);
  EXPECT_EQ(gpu::PixelOf(pixels, kWidth, 56, 44), (Pixel{255, 255, 255, 255}));
}

double Psnr(const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  const double mse = sum / static_cast<double>(a.size());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Whether the CPU coverage is 0 or full over the pixel and its neighbours.
bool InteriorPixel(const std::vector<std::uint8_t>& coverage, std::int32_t width,
                   std::int32_t height, std::int32_t x, std::int32_t y) {
  const std::uint8_t c = coverage[y * width + x];
  if (c != 0 && c != 255) return false;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = std::clamp(x + dx, 0, width - 1), ny = std::clamp(y + dy, 0, height - 1);
      if (coverage[ny * width + nx] != c) return false;
    }
  }
  return true;
}

// A child group composited through a path's coverage: the path goes into
// the parent's clip for the while, so the child shows where the CPU
// scan converter says the path covers, and the clip is the parent's own
// again afterwards (a later fill is whole), also when the path is refused.
TEST_F(AcceleratedGroupTest, AChildIsCompositedThroughAPathCoverage) {
  using namespace stroker::test_support;
  const std::vector<PathPoint> curves = {MoveTo(6, 24),      CurvePoint(6, -6),
                                         CurvePoint(58, -6), CurvePoint(58, 24),
                                         CurvePoint(58, 54), CurvePoint(6, 54),
                                         CurvePoint(6, 24),  ClosePath()};
  TransientPathStack path(TransientAllocator{&heap()});
  for (const PathPoint& p : curves) path.Push(p);
  const PaintArea whole = Area(0, 0, kWidth, kHeight);
  std::vector<std::uint8_t> coverage;
  {
    mvk::transient_heap_scope scope;
    FillPathPainter cpu(context(), scope.heap(), nullptr, whole, path.begin(), path.end(),
                        Matrix{}, nullptr, false);
    coverage = stroker::test_support::PullCoverage(cpu, whole.bounds);
  }
  auto fill = [&](TransparencyGroup& group, const double (&rect)[4], std::uint8_t r,
                  std::uint8_t g, std::uint8_t b) {
    HookPainter shape(kGPUPath, calls_, "shape");
    HookPainter paint(kGPUNone, calls_, "paint");
    shape.compositor = accelerated_->GetCompositor();
    std::copy(rect, rect + 4, shape.rect);
    paint.colour = std::array<std::uint8_t, 3>{r, g, b};
    group.CompositeElement(whole, nullptr, &shape, nullptr, paint, nullptr);
  };
  TransparencyGroup* page = Page();
  fill(*page, {0, 0, kWidth, kHeight}, 0, 0, 255);
  TransparencyGroup* child = page->MakeChildGroup(whole, nullptr, rgb_, {}, true, false);
  fill(*child, {0, 0, kWidth, kHeight}, 255, 0, 0);
  auto* shape = heap().create<FillPathPainter>(context(), heap(), accelerated_->GetCompositor(),
                                               whole, path.begin(), path.end(), Matrix{},
                                               nullptr, false);
  page->CompositeGroup(whole, nullptr, shape, nullptr, *child, nullptr);
  // A refused path leaves the clip as it was and the refusal goes on.
  TransparencyGroup* refused = page->MakeChildGroup(whole, nullptr, rgb_, {}, true, false);
  HookPainter failing(kGPUPath, calls_, "failing");
  failing.path = true;
  failing.refuse = true;
  EXPECT_THROW(page->CompositeGroup(whole, nullptr, &failing, nullptr, *refused, nullptr),
               gpu::GLES2UnimplementedException);
  EXPECT_FALSE(static_cast<AcceleratedTransparencyGroup*>(page)->gpuGroup().HasAAClip());
  // The clip is gone again and the compositor out of its clip mode: a
  // green square in the top left corner is drawn whole.
  fill(*page, {0, 0, 4, 4}, 0, 255, 0);
  const std::vector<std::uint8_t> pixels = Present();

  std::vector<double> expected, got;
  int interiorMisses = 0;
  for (std::int32_t y = 0; y < kHeight; ++y) {
    for (std::int32_t x = 0; x < kWidth; ++x) {
      const double c = coverage[y * kWidth + x] / 255.0;
      const bool interior = InteriorPixel(coverage, kWidth, kHeight, x, y);
      const double want[3] = {255 * c, 0, 255 * (1 - c)};
      const Pixel p = gpu::PixelOf(pixels, kWidth, x, y);
      if (x < 4 && y < 4) {
        EXPECT_EQ(p, (Pixel{0, 255, 0, 255}));
        continue;
      }
      for (int k = 0; k < 3; ++k) {
        expected.push_back(want[k]);
        got.push_back(p[k]);
        if (interior && std::abs(want[k] - p[k]) > 2) ++interiorMisses;
      }
    }
  }
  EXPECT_EQ(interiorMisses, 0);
  // Red against blue: twice the contrast of a fill over white, so the
  // curves' edges weigh more (39.5 dB measured).
  EXPECT_GE(Psnr(expected, got), 39.0);
}

// Fills queued into the compositor against the CPU scan converter's
// coverage of the same paths, over white.
struct FillCase {
  const char* name;
  std::vector<PathPoint> path;
  bool evenOdd;
  std::uint8_t opacity;
  double minimumPsnr;
};

std::vector<FillCase> FillCases() {
  using namespace stroker::test_support;
  std::vector<PathPoint> star = {MoveTo(32, 2),  LineTo(50, 44), LineTo(4, 16),
                                 LineTo(60, 16), LineTo(14, 44), ClosePath()};
  std::vector<PathPoint> curves = {MoveTo(6, 24),      CurvePoint(6, -6),  CurvePoint(58, -6),
                                   CurvePoint(58, 24), CurvePoint(58, 54), CurvePoint(6, 54),
                                   CurvePoint(6, 24),  ClosePath()};
  std::vector<PathPoint> tilted = {MoveTo(10.3, 5.7), LineTo(55.2, 12.1), LineTo(47.6, 41.4),
                                   LineTo(3.9, 30.2), ClosePath()};
  std::vector<PathPoint> rectangle = {MoveTo(7.3, 9.6), LineTo(50.8, 9.6), LineTo(50.8, 31.25),
                                      LineTo(7.3, 31.25), ClosePath()};
  std::vector<PathPoint> triangle = {MoveTo(5.5, 40.2), LineTo(58.1, 3.3), LineTo(44.7, 46.9),
                                     ClosePath()};
  // Every fill takes a fringe across its edges, which along slanted edges
  // counts the CPU's 4 × 4 sample cells: the general fills (the
  // self-crossing star, whose even-odd points touch, and the curves,
  // flattened for it) through their outline's loops moved half a unit
  // in, small polygons through their own fan.
  return {{"star non-zero", star, false, 255, 40.0},
          {"star even-odd", star, true, 255, 38.5},
          {"curves", curves, false, 255, 41.0},
          {"tilted quadrilateral at half opacity", tilted, false, 128, 49.0},
          {"rectangle between pixels", rectangle, false, 255, 36.5},
          {"triangle", triangle, false, 255, 43.0}};
}

TEST_F(AcceleratedGroupTest, FillsMatchTheCpuScanConverter) {
  const std::uint8_t colour[3] = {20, 90, 200};
  for (const FillCase& c : FillCases()) {
    SCOPED_TRACE(c.name);
    // The CPU's coverage, rows top first (device y down, as the GPU's rows).
    std::vector<std::uint8_t> coverage;
    {
      mvk::transient_heap_scope scope;
      TransientPathStack path(TransientAllocator{&scope.heap()});
      for (const PathPoint& p : c.path) path.Push(p);
      const mvk::int_rectangle area{0, 0, kWidth, kHeight};
      auto* painter = scope.heap().create<FillPathPainter>(
          context(), scope.heap(), nullptr, PaintArea{area, 0, kWidth}, path.begin(), path.end(),
          Matrix{}, nullptr, c.evenOdd);
      coverage = stroker::test_support::PullCoverage(*painter, area);
    }
    // The same path on the GPU.
    BeginPage();
    std::vector<BTESS::sPoint> points;
    std::vector<std::uint32_t> ops;
    for (const PathPoint& p : c.path) {
      points.push_back({p.x, p.y});
      ops.push_back(static_cast<std::uint32_t>(p.kind));
    }
    auto path = gpu::MakePath(points, ops, c.evenOdd);
    Compositor().AddPathElement(BTESS::kIdentityMatrix, *path, gpu::kAntialiasRequest,
                                gpu::Colored(colour[0], colour[1], colour[2], c.opacity));
    const std::vector<std::uint8_t> pixels = EndPage();
    page_.reset();

    std::vector<double> expected, got;
    int interiorMisses = 0;
    for (std::int32_t y = 0; y < kHeight; ++y) {
      for (std::int32_t x = 0; x < kWidth; ++x) {
        const double a = coverage[y * kWidth + x] / 255.0 * c.opacity / 255.0;
        const bool interior = InteriorPixel(coverage, kWidth, kHeight, x, y);
        for (int k = 0; k < 3; ++k) {
          const double e = 255 * (1 - a) + colour[k] * a;
          const double g = pixels[(static_cast<std::size_t>(y) * kWidth + x) * 4 + k];
          expected.push_back(e);
          got.push_back(g);
          if (interior && std::abs(e - g) > 2) ++interiorMisses;
        }
      }
    }
    EXPECT_EQ(interiorMisses, 0);
    EXPECT_GE(Psnr(expected, got), c.minimumPsnr);
  }
}

// The area of the unit pixel at (x, y) that the convex polygon covers.
double PixelArea(std::vector<BTESS::sPoint> polygon, double x, double y) {
  const double edges[4][3] = {{0, x, 1}, {0, x + 1, -1}, {1, y, 1}, {1, y + 1, -1}};
  for (const auto& edge : edges) {
    const auto side = [&](const BTESS::sPoint& p) {
      return ((edge[0] == 0 ? p.x : p.y) - edge[1]) * edge[2];
    };
    std::vector<BTESS::sPoint> kept;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const BTESS::sPoint& a = polygon[(i + polygon.size() - 1) % polygon.size()];
      const BTESS::sPoint& b = polygon[i];
      if ((side(a) >= 0) != (side(b) >= 0)) {
        const double t = side(a) / (side(a) - side(b));
        kept.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
      }
      if (side(b) >= 0) kept.push_back(b);
    }
    polygon = kept;
  }
  double twice = 0;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const BTESS::sPoint& a = polygon[(i + polygon.size() - 1) % polygon.size()];
    twice += a.x * polygon[i].y - polygon[i].x * a.y;
  }
  return std::fabs(twice) / 2;
}

// Small polygons get a fringe across their edges: each edge pixel takes
// about the share of its area the polygon covers. Axis-aligned edges are
// exact (the CPU's scan converter above rounds them to its sub-pixel grid,
// so that comparison cannot show it); slanted edges count the CPU's sample
// cells, so they keep within those cells' reach of the exact share (up to
// 66 levels measured), and in corner pixels two ramps meet (up to 88).
TEST_F(AcceleratedGroupTest, SmallPolygonEdgesTakeTheirAreaShare) {
  struct AreaCase {
    std::vector<BTESS::sPoint> polygon;
    double edgeTolerance;
  };
  const std::vector<AreaCase> cases = {
      {{{7.3, 9.6}, {50.8, 9.6}, {50.8, 31.25}, {7.3, 31.25}}, 1},
      {{{5.5, 40.2}, {58.1, 3.3}, {44.7, 46.9}}, 72},
      {{{10.3, 5.7}, {55.2, 12.1}, {47.6, 41.4}, {3.9, 30.2}}, 72}};
  for (const AreaCase& c : cases) {
    SCOPED_TRACE(c.polygon.size());
    BeginPage();
    std::vector<std::uint32_t> ops(c.polygon.size(), BTESS::kLineTo);
    ops[0] = BTESS::kMoveTo;
    auto path = gpu::MakePath(c.polygon, ops, false);
    Compositor().AddPathElement(BTESS::kIdentityMatrix, *path, gpu::kAntialiasRequest,
                                gpu::Colored(0, 0, 0));
    const std::vector<std::uint8_t> pixels = EndPage();
    page_.reset();
    int edgeMisses = 0, cornerMisses = 0;
    for (std::int32_t y = 0; y < kHeight; ++y) {
      for (std::int32_t x = 0; x < kWidth; ++x) {
        const double area = PixelArea(c.polygon, x, y);
        const double got = 255 - pixels[(static_cast<std::size_t>(y) * kWidth + x) * 4];
        bool corner = false;
        for (const BTESS::sPoint& p : c.polygon)
          corner = corner || (std::fabs(p.x - (x + 0.5)) < 1.5 && std::fabs(p.y - (y + 0.5)) < 1.5);
        const double miss = std::fabs(area * 255 - got);
        if (corner && miss > 96) ++cornerMisses;
        if (!corner && miss > c.edgeTolerance) ++edgeMisses;
      }
    }
    EXPECT_EQ(edgeMisses, 0);
    EXPECT_EQ(cornerMisses, 0);
  }
}

// Strokes queued into the compositor against the CPU stroker's coverage:
// a hairline (with thin-line coverage), and wide strokes with round and
// miter joins under a matrix that is not nearly uniform (the CPU keeps
// such widths as they are; the GPU stroke has no stroke adjustment). The
// outline's fringe goes across its edge (28 dB when it lay outside, about
// 35.3 and 35.6 now); what still differs is the two strokers' curves.
struct StrokeCase {
  const char* name;
  double width;
  std::int32_t cap, join;
  double minimumPsnr;
  std::uint32_t request = gpu::kAntialiasRequest;
};

TEST_F(AcceleratedGroupTest, StrokesMatchTheCpuStroker) {
  using namespace stroker::test_support;
  const std::vector<PathPoint> zigzag = {MoveTo(6, 4), LineTo(30, 18), LineTo(40, 6),
                                         CurvePoint(50, 0), CurvePoint(60, 14), CurvePoint(52, 20)};
  const Matrix ctm{1, 0, 0, 2, 0, 0};
  const BTESS::sTypedMatrix gpuMatrix = BTESS::makeTypedMatrix(1, 0, 0, 2, 0, 0);
  const std::vector<StrokeCase> cases = {
      {"wide round", 4, stroker::kRoundCap, stroker::kRoundJoin, 35.0},
      {"wide miter", 3, stroker::kButtCap, stroker::kMiterJoin, 35.0},
      {"hairline", 0, stroker::kButtCap, stroker::kMiterJoin, 35.0, gpu::kThinLineRequest}};
  for (const StrokeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const mvk::int_rectangle area{0, 0, kWidth, kHeight};
    const PaintedStroke cpu = PaintStroke(zigzag, Style(c.width, c.cap, c.join), ctm, area);
    BeginPage();
    std::vector<BTESS::sPoint> points;
    std::vector<std::uint32_t> ops;
    for (const PathPoint& p : zigzag) {
      points.push_back({p.x, p.y});
      ops.push_back(static_cast<std::uint32_t>(p.kind));
    }
    BTESS::StrokeStyleHandle style;
    BTESS::makeStrokeStyle(style, 0, nullptr, c.cap, c.cap, c.join, 0, c.width, 0, 10, 0.75);
    BTESS::TessPathHandle path;
    BTESS::buildTessPath(path, points.size(), points.data(), ops.data(), 0, &style, 0);
    ASSERT_TRUE(path);
    Compositor().AddPathElement(gpuMatrix, *path, c.request, gpu::Colored(0, 0, 0));
    const std::vector<std::uint8_t> pixels = EndPage();
    page_.reset();
    std::vector<double> expected, got;
    for (std::int32_t y = 0; y < kHeight; ++y) {
      for (std::int32_t x = 0; x < kWidth; ++x) {
        expected.push_back(255.0 - cpu.bytes[y * kWidth + x]);
        got.push_back(pixels[(static_cast<std::size_t>(y) * kWidth + x) * 4]);
      }
    }
    EXPECT_GE(Psnr(expected, got), c.minimumPsnr);
  }
}

// Thin strokes of a page (thin-line attributes with anti-aliasing) against
// the CPU stroker: a rectangle's sides on pixel edges and on pixel centres.
// Lines of one unit on pixel edges were snapped into one pixel column
// (19 dB) and on centres drawn a third too light across (27 dB); hairlines
// keep their snapped route.
TEST_F(AcceleratedGroupTest, ThinStrokesTakeTheirAreaShare) {
  using namespace stroker::test_support;
  struct ThinCase {
    double width, offset, minimumPsnr;
  };
  const std::vector<ThinCase> cases = {{1, 0, 37.0},   {1, 0.5, 60.0}, {0.5, 0, 37.0},
                                       {0.5, 0.5, 29.5}, {0, 0, 36.0},  {0, 0.5, 37.0}};
  for (const ThinCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " at " << c.offset);
    const double o = c.offset;
    const std::vector<PathPoint> rectangle = {MoveTo(10 + o, 10 + o), LineTo(40 + o, 10 + o),
                                              LineTo(40 + o, 30 + o), LineTo(10 + o, 30 + o),
                                              ClosePath()};
    const mvk::int_rectangle area{0, 0, kWidth, kHeight};
    const PaintedStroke cpu = PaintStroke(
        rectangle, Style(c.width, stroker::kButtCap, stroker::kMiterJoin), Matrix{}, area);
    BeginPage();
    std::vector<BTESS::sPoint> points;
    std::vector<std::uint32_t> ops;
    for (const PathPoint& p : rectangle) {
      points.push_back({p.x, p.y});
      ops.push_back(static_cast<std::uint32_t>(p.kind));
    }
    BTESS::StrokeStyleHandle style;
    BTESS::makeStrokeStyle(style, 0, nullptr, stroker::kButtCap, stroker::kButtCap,
                           stroker::kMiterJoin, 0, c.width, 0, 10, 0.75);
    BTESS::TessPathHandle path;
    BTESS::buildTessPath(path, points.size(), points.data(), ops.data(), 0, &style, 0);
    ASSERT_TRUE(path);
    Compositor().AddPathElement(BTESS::kIdentityMatrix, *path,
                                gpu::kThinLineRequest | gpu::kAntialiasRequest,
                                gpu::Colored(0, 0, 0));
    const std::vector<std::uint8_t> pixels = EndPage();
    page_.reset();
    std::vector<double> expected, got;
    for (std::int32_t y = 0; y < kHeight; ++y) {
      for (std::int32_t x = 0; x < kWidth; ++x) {
        expected.push_back(255.0 - cpu.bytes[y * kWidth + x]);
        got.push_back(pixels[(static_cast<std::size_t>(y) * kWidth + x) * 4]);
      }
    }
    EXPECT_GE(Psnr(expected, got), c.minimumPsnr);
  }
}

}  // namespace
}  // namespace morvane::imaging_model
