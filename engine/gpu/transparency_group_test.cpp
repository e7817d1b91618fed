#include "engine/gpu/transparency_group.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/gpu/gpu_test_support.h"

namespace gpu {
namespace {

using Pixel = std::vector<std::uint8_t>;
using GroupTest = GpuPageTest;

// The alpha of an ALPHA texture's texel, drawn into an RGBA target.
std::uint8_t AlphaAt(gpuRenderContext& context, const gpuTexture2D& alpha, std::int32_t x,
                     std::int32_t y) {
  gpuTexture2D target(alpha.GetWidth(), alpha.GetHeight(), GL_NEAREST, GL_NEAREST,
                      GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_RGBA, GL_RGBA, nullptr);
  gpuFrameBuffer buffer(&target);
  Clear(0, 0, 0, 0);
  RegionCopy(context, alpha, buffer, 0, 0, alpha.GetWidth(), alpha.GetHeight(), 0, 0,
             alpha.GetWidth(), alpha.GetHeight(), false);
  buffer.Bind();
  return PixelAt(x, y)[3];
}

void Fill(gpuCompositor& compositor, double x0, double y0, double x1, double y1,
          const gpuElementAttributes& a) {
  auto path = MakeRectPath(x0, y0, x1, y1);
  compositor.AddPathElement(BTESS::kIdentityMatrix, *path, 0, a);
}

// Ends the group: backdrop out when non-isolated, popped, composited.
void EndGroup(gpuRenderContext& context, gpuTransparencyStack& stack, gpuTransparencyGroup& g,
              std::uint8_t opacity = 255, std::int32_t blendMode = 0) {
  context.GetCompositor()->Flush();
  g.RemoveBackdrop(context);
  stack.Pop();
  gpuElementAttributes a;
  a.opacity = opacity;
  a.blendMode = blendMode;
  g.Composite(context, a);
}

TEST_F(GroupTest, SmallGroupGetsTheSmallestTextureAndCompositesItsOwnPart) {
  BeginPage();
  gpuTransparencyGroup group(Context(), page_.get(), 8, 8, 10, 5, true);
  EXPECT_EQ(group.TextureWidth(), 32u);
  EXPECT_EQ(group.TextureHeight(), 32u);
  stack_.Push(Context(), &group);
  // Beyond the group's size, the texture holds red that must not show.
  ClearRect({0, 0, 32, 32}, 1, 0, 0, 1);
  ClearRect({0, 0, 10, 5}, 0, 0, 1, 1);
  EndGroup(Context(), stack_, group);
  const std::vector<std::uint8_t> pixels = EndPage();
  EXPECT_EQ(PixelOf(pixels, kWidth, 8, 8), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(PixelOf(pixels, kWidth, 17, 12), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(PixelOf(pixels, kWidth, 18, 8), (Pixel{255, 255, 255, 255}));
  EXPECT_EQ(PixelOf(pixels, kWidth, 8, 13), (Pixel{255, 255, 255, 255}));
}

TEST_F(GroupTest, NonIsolatedGroupStartsOnTheBackdropAndEmptyCompositesToNothing) {
  BeginPage();
  Fill(Compositor(), 0, 0, 64, 48, Colored(0, 128, 255));
  gpuTransparencyGroup group(Context(), page_.get(), 40, 30, 16, 16, false);
  stack_.Push(Context(), &group);
  EXPECT_EQ(PixelAt(0, 0), (Pixel{0, 128, 255, 0}));  // the page's colour, no alpha
  EndGroup(Context(), stack_, group);
  const std::vector<std::uint8_t> pixels = EndPage();
  EXPECT_EQ(PixelOf(pixels, kWidth, 45, 35), (Pixel{0, 128, 255, 255}));
}

TEST_F(GroupTest, BackdropAlphaStopsAtTheIsolatedGroup) {
  BeginPage();
  Fill(Compositor(), 0, 0, 64, 48, Colored(255, 0, 0));  // the page: opaque everywhere
  gpuTransparencyGroup isolated(Context(), page_.get(), 0, 0, 64, 48, true);
  stack_.Push(Context(), &isolated);
  Fill(Compositor(), 0, 0, 8, 48, Colored(0, 255, 0));  // the isolated group: left strip only
  gpuTransparencyGroup outer(Context(), &isolated, 0, 0, 64, 48, false);
  stack_.Push(Context(), &outer);
  Fill(Compositor(), 20, 0, 30, 48, Colored(0, 0, 255, 128));
  gpuTransparencyGroup inner(Context(), &outer, 0, 0, 64, 48, false);
  stack_.Push(Context(), &inner);
  Compositor().Flush();
  const gpuTexture2D* alpha = inner.BackdropAlpha(Context());
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(AlphaAt(Context(), *alpha, 4, 10), 255);            // the isolated group's strip
  EXPECT_NEAR(AlphaAt(Context(), *alpha, 25, 10), 128, 1);      // the outer group's own
  EXPECT_EQ(AlphaAt(Context(), *alpha, 50, 10), 0);             // the page does not count
  stack_.Pop();
  stack_.Pop();
  stack_.Pop();
}

TEST_F(GroupTest, FirstClipBecomesTheSpareAndIsReused) {
  BeginPage();
  gpuTransparencyGroup& group = *page_;
  EXPECT_EQ(group.SaveClip(Context()), nullptr);
  gpuFrameBuffer* first = group.ClipFrameBuffer();
  ASSERT_NE(first, nullptr);
  group.RestoreClip(Context(), nullptr);
  EXPECT_FALSE(group.HasAAClip());
  EXPECT_TRUE(group.HasSpareClip());
  EXPECT_EQ(group.SaveClip(Context()), nullptr);
  EXPECT_EQ(group.ClipFrameBuffer(), first);
  EXPECT_FALSE(group.HasSpareClip());
  // A clip inside a clip saves the coverage to put back.
  auto saved = group.SaveClip(Context());
  EXPECT_NE(saved, nullptr);
  group.RestoreClip(Context(), std::move(saved));
  EXPECT_EQ(group.ClipFrameBuffer(), first);
  group.RestoreClip(Context(), nullptr);
}

// An anti-aliased clip limits what is drawn after it; the clip of a clip
// is the intersection.
TEST_F(GroupTest, AntiAliasedClipLimitsDrawing) {
  BeginPage();
  gpuTransparencyGroup& group = *page_;
  auto outer = group.SaveClip(Context());
  Compositor().BeginClip(true);
  Fill(Compositor(), 0, 0, 32, 48, gpuElementAttributes());
  Compositor().EndClip();
  auto inner = group.SaveClip(Context());
  Compositor().BeginClip(true);
  Fill(Compositor(), 16, 0, 64, 24, gpuElementAttributes());
  Compositor().EndClip();
  Fill(Compositor(), 0, 0, 64, 48, Colored(0, 0, 0));
  Compositor().Flush();
  group.RestoreClip(Context(), std::move(inner));
  group.RestoreClip(Context(), std::move(outer));
  const std::vector<std::uint8_t> pixels = EndPage();
  EXPECT_EQ(PixelOf(pixels, kWidth, 20, 10), (Pixel{0, 0, 0, 255}));        // in both
  EXPECT_EQ(PixelOf(pixels, kWidth, 8, 10), (Pixel{255, 255, 255, 255}));   // outer only
  EXPECT_EQ(PixelOf(pixels, kWidth, 40, 10), (Pixel{255, 255, 255, 255}));  // inner only
  EXPECT_EQ(PixelOf(pixels, kWidth, 20, 30), (Pixel{255, 255, 255, 255}));  // outer only
}

TEST_F(GroupTest, CopyRasterIsExactlyTheGroupsSize) {
  BeginPage();
  gpuTransparencyGroup group(Context(), page_.get(), 0, 0, 10, 6, true);
  stack_.Push(Context(), &group);
  ClearRect({0, 0, 10, 6}, 0, 1, 0, 1);
  auto copy = group.CopyRaster(Context());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetWidth(), 10);
  EXPECT_EQ(copy->GetHeight(), 6);
  gpuFrameBuffer reader(copy.get());
  EXPECT_EQ(PixelAt(9, 5), (Pixel{0, 255, 0, 255}));
  stack_.Pop();
}

// The blend formulas of the sixteen modes, in double precision.
double Separable(int mode, double b, double s) {
  switch (mode) {
    case 1: return b * s;
    case 2: return b + s - b * s;
    case 3: return Separable(8, s, b);
    case 4: return std::min(b, s);
    case 5: return std::max(b, s);
    case 6: return s >= 1 ? 1 : std::min(1.0, b / (1 - s));
    case 7: return s <= 0 ? 0 : 1 - std::min(1.0, (1 - b) / s);
    case 8: return s <= 0.5 ? b * 2 * s : Separable(2, b, 2 * s - 1);
    case 9: {
      if (s <= 0.5) return b - (1 - 2 * s) * b * (1 - b);
      const double d = b <= 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
      return b + (2 * s - 1) * (d - b);
    }
    case 10: return std::abs(b - s);
    case 11: return b + s - 2 * b * s;
    default: return s;
  }
}

using Rgb = std::array<double, 3>;
double Lum(const Rgb& c) { return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; }
Rgb ClipColor(Rgb c) {
  const double l = Lum(c);
  const double n = std::min({c[0], c[1], c[2]});
  const double x = std::max({c[0], c[1], c[2]});
  for (double& v : c) {
    if (n < 0) v = l + (v - l) * l / (l - n);
  }
  for (double& v : c) {
    if (x > 1) v = l + (v - l) * (1 - l) / (x - l);
  }
  return c;
}
Rgb SetLum(Rgb c, double l) {
  const double d = l - Lum(c);
  for (double& v : c) v += d;
  return ClipColor(c);
}
double Sat(const Rgb& c) { return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}); }
Rgb SetSat(Rgb c, double s) {
  const double n = std::min({c[0], c[1], c[2]});
  const double x = std::max({c[0], c[1], c[2]});
  for (double& v : c) v = x > n ? (v - n) * s / (x - n) : 0;
  return c;
}
Rgb Blend(int mode, const Rgb& b, const Rgb& s) {
  switch (mode) {
    case 12: return SetLum(SetSat(s, Sat(b)), Lum(b));
    case 13: return SetLum(SetSat(b, Sat(s)), Lum(b));
    case 14: return SetLum(s, Lum(b));
    case 15: return SetLum(b, Lum(s));
    default: return {Separable(mode, b[0], s[0]), Separable(mode, b[1], s[1]),
                     Separable(mode, b[2], s[2])};
  }
}

// Each mode over an opaque backdrop, straight on the page and inside an
// isolated and a non-isolated group composited Normally; interiors within
// two levels of the formula (three for the non-separable modes).
TEST_F(GroupTest, SixteenBlendModesInIsolatedAndNonIsolatedGroups) {
  const Rgb backdrop = {0.8, 0.3, 0.45};
  const Rgb source = {0.25, 0.6, 0.9};
  const double alpha = 0.6;
  for (int where = 0; where < 3; ++where) {
    for (int mode = 0; mode < 16; ++mode) {
      SCOPED_TRACE("mode " + std::to_string(mode) + (where == 0   ? " on the page"
                                                     : where == 1 ? " in an isolated group"
                                                                  : " in a non-isolated group"));
      BeginPage();
      auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(v * 255)); };
      Fill(Compositor(), 0, 0, 64, 48, Colored(byte(backdrop[0]), byte(backdrop[1]), byte(backdrop[2])));
      std::unique_ptr<gpuTransparencyGroup> group;
      if (where > 0) {
        group = std::make_unique<gpuTransparencyGroup>(Context(), page_.get(), 8, 8, 40, 30,
                                                       where == 1);
        stack_.Push(Context(), group.get());
      }
      Fill(Compositor(), 10, 10, 30, 30,
           Colored(byte(source[0]), byte(source[1]), byte(source[2]), byte(alpha), mode));
      if (group) EndGroup(Context(), stack_, *group);
      const std::vector<std::uint8_t> pixels = EndPage();
      // An isolated group blends against nothing: its content goes over
      // the page with Normal.
      const Rgb b = where == 1 ? source : backdrop;
      const Rgb blended = where == 1 ? source : Blend(mode, backdrop, source);
      const Pixel got = PixelOf(pixels, kWidth, 20, 20);
      const double tolerance = mode >= 12 ? 3 : 2;
      for (int c = 0; c < 3; ++c) {
        const double a = alpha;
        const double expected = where == 1
                                    ? (1 - a) * backdrop[c] + a * source[c]
                                    : (1 - a) * b[c] + a * blended[c];
        EXPECT_NEAR(got[c], expected * 255, tolerance) << "component " << c;
      }
      page_.reset();
    }
  }
}

// Opaque fills whose edges fall mid-pixel, in the modes the fixed-function
// blend serves (Multiply, Screen, Exclusion) and Normal, over white and
// over a colour: an edge pixel is the backdrop where the fill does not
// cover it and the blended colour where it does (a Multiply edge over
// white keeps the fill's own colour, never darker), the interior the
// blended colour. The coverage of each edge is read from a black Normal
// fill beside it with the same edges.
TEST_F(GroupTest, OpaqueBlendedFillsKeepTheirAntiAliasedEdges) {
  const Rgb source = {0.4, 1, 0.8};
  for (const Rgb& backdrop : {Rgb{1, 1, 1}, Rgb{0.8, 0.3, 0.45}}) {
    for (int mode : {0, 1, 2, 11}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " over " + std::to_string(backdrop[0]));
      BeginPage();
      auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(v * 255)); };
      Fill(Compositor(), 0, 0, 64, 48,
           Colored(byte(backdrop[0]), byte(backdrop[1]), byte(backdrop[2])));
      Fill(Compositor(), 10.5, 2, 29.5, 8, Colored(0, 0, 0));
      Fill(Compositor(), 10.5, 12, 29.5, 40,
           Colored(byte(source[0]), byte(source[1]), byte(source[2]), 255, mode));
      const std::vector<std::uint8_t> pixels = EndPage();
      const Rgb blended = Blend(mode, backdrop, source);
      for (int x : {10, 20, 29}) {
        SCOPED_TRACE("column " + std::to_string(x));
        const double coverage = 1 - PixelOf(pixels, kWidth, x, 5)[0] / (255 * backdrop[0]);
        if (x == 20) {
          EXPECT_NEAR(coverage, 1, 0.01);
        } else if (x == 10) {
          EXPECT_GT(coverage, 0.1);
        }
        const Pixel got = PixelOf(pixels, kWidth, x, 20);
        for (int c = 0; c < 3; ++c) {
          const double expected = (1 - coverage) * backdrop[c] + coverage * blended[c];
          EXPECT_NEAR(got[c], expected * 255, 3) << "component " << c;
        }
      }
      page_.reset();
    }
  }
}

// Filled rectangles of no width or height (rules and grids drawn as
// `x y 0 h re f`) are drawn as the CPU draws them: a quarter of each pixel
// they lie in, the pixel their coordinate falls in, nothing beside it; a
// translucent one a quarter of its opacity.
TEST_F(GroupTest, FilledRectanglesWithoutWidthOrHeightAreOnePixelRules) {
  const struct {
    const char* what;
    double x0, y0, x1, y1;
    int column, row;  // the rule's pixel column (vertical) or row (horizontal)
    std::uint8_t opacity;
  } cases[] = {
      {"vertical, on a pixel edge", 10, 5, 10, 40, 10, -1, 255},
      {"vertical, inside a pixel", 20.7, 5, 20.7, 40, 20, -1, 255},
      {"horizontal, on a pixel edge", 5, 30, 60, 30, -1, 30, 255},
      {"horizontal, inside a pixel", 5, 12.4, 60, 12.4, -1, 12, 255},
      {"translucent", 20.7, 5, 20.7, 40, 20, -1, 128},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BeginPage();
    Fill(Compositor(), c.x0, c.y0, c.x1, c.y1, Colored(0, 0, 0, c.opacity));
    const std::vector<std::uint8_t> pixels = EndPage();
    const bool vertical = c.column >= 0;
    for (int i = -1; i <= 1; ++i) {
      const int x = vertical ? c.column + i : 30, y = vertical ? 20 : c.row + i;
      SCOPED_TRACE("pixel " + std::to_string(x) + ", " + std::to_string(y));
      const double ink = i == 0 ? 0.25 * c.opacity / 255 : 0;
      EXPECT_NEAR(PixelOf(pixels, kWidth, x, y)[0], 255 * (1 - ink), 2);
    }
    page_.reset();
  }
}

}  // namespace
}  // namespace gpu
