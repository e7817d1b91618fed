#include "engine/raster/blender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/raster/painter_test_support.h"
#include "engine/raster/raster.h"
#include "engine/raster/separable_blend.h"
#include "engine/raster/test_color_spaces.h"

namespace morvane::imaging_model {
namespace blender_test {

using namespace test_support;

// A pixel of n colour channels: alpha and colour bytes, premultiplied.
struct Px {
  std::uint8_t alpha;
  std::vector<std::uint8_t> colour;
};

class Blending : public ::testing::Test {
 protected:
  // A one-row raster of n colour channels with one alpha byte, holding the
  // pixels, as a painter.
  RasterPainter* PainterOver(int n, const std::vector<Px>& pixels) {
    const std::int32_t w = static_cast<std::int32_t>(pixels.size());
    const Raster* raster =
        MakeRaster(heap, context, heap, {0, 0, w, 1}, MakeRasterLayout(n, 0, 3, true, false, false));
    const PlaneView* const* views = raster->painterViews();
    for (std::int32_t x = 0; x < w; ++x) {
      *Sample(views[1], x, 0) = pixels[x].alpha;
      for (int i = 0; i < n; ++i) *Sample(views[2], x, i) = pixels[x].colour[i];
    }
    return PainterOf(heap, context, nullptr, views[1], views[2]);
  }
  static std::uint8_t* Sample(const PlaneView* v, std::int32_t x, int i) {
    return v->data + v->descriptor->firstOffset + x * v->descriptor->xStep +
           i * v->descriptor->channelStep;
  }

  // The blend painter's output over every pixel pair: alpha and colour.
  std::vector<Px> Blend(int mode, const color::ColorSpace& space, const std::vector<Px>& backdrop,
                        const std::vector<Px>& source) {
    const int n = static_cast<int>(space.ComponentCount());
    const std::int32_t w = static_cast<std::int32_t>(backdrop.size());
    const mvk::int_rectangle area{0, 0, w, 1};
    const PaintArea paint{area, 0, w};
    Blender* blender = MakeBlender(heap, mode);
    RasterPainter* painter = blender->MakeBlendRasterPainter(
        heap, paint, space,
        MakeScratchRaster(heap, context, MakeRasterLayout(n, 0, 3, true, false, false), paint),
        *PainterOver(n, backdrop), *PainterOver(n, source));
    const std::vector<std::uint8_t> samples = Pull(heap, context, *painter, area, n).samples;
    std::vector<Px> out;
    for (std::size_t p = 0; p < samples.size(); p += 2 + n)
      out.push_back({samples[p + 1], {samples.begin() + p + 2, samples.begin() + p + 2 + n}});
    return out;
  }
  std::vector<std::uint8_t> BlendOne(int mode, const color::ColorSpace& space, const Px& backdrop,
                                     const Px& source) {
    return Blend(mode, space, {backdrop}, {source})[0].colour;
  }

  MorvaneContext& context = GetMorvaneContext();
  mvk::transient_heap_scope scope;
  mvk::transient_heap& heap = scope.heap();
  color::ColorSpaceRef gray = TestSpace(1), rgb = TestSpace(3), cmyk = TestSpace(4);
};

TEST_F(Blending, MakeBlenderGivesTheModeOrNoneForNormalAndNumbersOutside) {
  for (std::int32_t mode : {0, 16, -1, 1000, -2147483647 - 1}) EXPECT_EQ(MakeBlender(heap, mode), nullptr) << mode;
  gpu::gpuElementAttributes untouched;
  EXPECT_EQ(untouched.blendMode, 0);
  for (std::int32_t mode = 1; mode <= 15; ++mode) {
    Blender* blender = MakeBlender(heap, mode);
    ASSERT_NE(blender, nullptr);
    EXPECT_EQ(blender->mode(), mode);
    gpu::gpuElementAttributes element;
    blender->SetGPUBlendMode(element);
    EXPECT_EQ(element.blendMode, mode);
  }
  EXPECT_EQ(MakeMultiplyBlender(heap)->mode(), kMultiplyBlend);
  EXPECT_EQ(MakeHueBlender(heap)->mode(), kHueBlend);
}

// The engine's documented values of the separable modes, opaque pixels in
// an additive space.
TEST_F(Blending, SeparableTable) {
  struct Case {
    int mode;
    std::uint8_t cb, cs, expected;
  };
  const Case cases[] = {
      {kMultiplyBlend, 128, 128, 64},   {kScreenBlend, 128, 128, 192},
      {kOverlayBlend, 64, 200, 100},    {kOverlayBlend, 200, 64, 173},
      {kHardLightBlend, 64, 200, 173},  {kSoftLightBlend, 128, 64, 96},
      {kSoftLightBlend, 128, 192, 154}, {kSoftLightBlend, 64, 200, 100},
      {kSoftLightBlend, 63, 200, 99},   {kColorDodgeBlend, 100, 200, 255},
      {kColorDodgeBlend, 0, 200, 0},    {kColorBurnBlend, 100, 200, 57},
      {kDifferenceBlend, 200, 60, 140}, {kExclusionBlend, 200, 60, 166},
      {kLightenBlend, 200, 60, 200},    {kDarkenBlend, 200, 60, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " cb " << int(c.cb) << " cs " << int(c.cs));
    EXPECT_EQ(BlendOne(c.mode, *gray, {255, {c.cb}}, {255, {c.cs}})[0], c.expected);
  }
  // Colourants: more of both is more.
  EXPECT_EQ(BlendOne(kMultiplyBlend, *cmyk, {255, {128, 128, 128, 128}}, {255, {128, 128, 128, 128}}),
            std::vector<std::uint8_t>(4, 192));
  // A half-transparent backdrop under opaque white.
  EXPECT_EQ(BlendOne(kMultiplyBlend, *gray, {128, {64}}, {255, {255}})[0], 191);
  // ColorBurn of no source colour over white, ColorDodge of a full source.
  EXPECT_EQ(BlendOne(kColorBurnBlend, *gray, {255, {255}}, {255, {0}})[0], 0);
  EXPECT_EQ(BlendOne(kColorDodgeBlend, *gray, {255, {17}}, {200, {200}})[0], 200);
}

TEST_F(Blending, TransparentOperandsInEveryModeAndSpace) {
  for (int mode = 1; mode <= 15; ++mode) {
    SCOPED_TRACE(mode);
    for (const color::ColorSpaceRef& space : {gray, rgb, cmyk}) {
      const int n = static_cast<int>(space->ComponentCount());
      // A transparent backdrop leaves the source colour.
      const std::vector<Px> out =
          Blend(mode, *space, {{0, std::vector<std::uint8_t>(n, 0)}, {255, std::vector<std::uint8_t>(n, 90)}},
                {{200, std::vector<std::uint8_t>(n, 150)}, {0, std::vector<std::uint8_t>(n, 0)}});
      EXPECT_EQ(out[0].alpha, 200);
      EXPECT_EQ(out[0].colour, std::vector<std::uint8_t>(n, 150));
      // A transparent source gives nothing.
      EXPECT_EQ(out[1].alpha, 0);
      EXPECT_EQ(out[1].colour, std::vector<std::uint8_t>(n, 0));
    }
  }
}

// The engine's documented values of the non-separable modes.
TEST_F(Blending, NonSeparableTable) {
  using V = std::vector<std::uint8_t>;
  struct Case {
    int mode;
    int n;
    Px backdrop, source;
    V expected;
  };
  const Case cases[] = {
      {kHueBlend, 3, {255, {0, 0, 255}}, {255, {255, 0, 0}}, {93, 0, 0}},
      {kSaturationBlend, 3, {255, {0, 0, 255}}, {255, {255, 0, 0}}, {0, 0, 255}},
      {kColorBlend, 3, {255, {128, 128, 128}}, {255, {255, 0, 0}}, {255, 73, 73}},
      {kLuminosityBlend, 3, {255, {255, 0, 0}}, {255, {128, 128, 128}}, {255, 73, 73}},
      // The floors kept: Hue and Saturation of white over white.
      {kHueBlend, 3, {255, {255, 255, 255}}, {255, {255, 255, 255}}, {254, 254, 254}},
      {kSaturationBlend, 3, {255, {255, 255, 255}}, {255, {255, 255, 255}}, {254, 254, 254}},
      {kColorBlend, 3, {255, {255, 255, 255}}, {255, {255, 255, 255}}, {255, 255, 255}},
      {kLuminosityBlend, 3, {255, {255, 255, 255}}, {255, {255, 255, 255}}, {255, 255, 255}},
      {kHueBlend, 3, {255, {100, 50, 25}}, {255, {100, 50, 25}}, {100, 49, 24}},
      {kColorBlend, 3, {255, {100, 50, 25}}, {255, {100, 50, 25}}, {100, 50, 25}},
      {kLuminosityBlend, 3, {255, {100, 50, 25}}, {255, {100, 50, 25}}, {100, 50, 25}},
      {kLuminosityBlend, 4, {255, {100, 50, 25, 10}}, {255, {100, 50, 25, 10}}, {99, 49, 24, 10}},
      {kHueBlend, 4, {255, {255, 0, 0, 50}}, {255, {0, 255, 0, 200}}, {0, 129, 0, 50}},
      {kLuminosityBlend, 4, {255, {255, 0, 0, 50}}, {255, {0, 255, 0, 200}}, {255, 105, 105, 200}},
      {kColorBlend, 1, {255, {33}}, {255, {1}}, {32}},
      {kHueBlend, 1, {255, {33}}, {255, {1}}, {33}},
      {kSaturationBlend, 1, {255, {33}}, {255, {1}}, {33}},
      {kHueBlend, 3, {128, {0, 0, 128}}, {128, {128, 0, 0}}, {87, 0, 0}},
      {kLuminosityBlend, 3, {255, {255, 0, 0}}, {128, {64, 64, 64}}, {128, 36, 36}},
      {kHueBlend, 4, {128, {0, 0, 0, 100}}, {255, {0, 0, 0, 0}}, {0, 0, 0, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " n " << c.n);
    const color::ColorSpace& space = c.n == 1 ? *gray : c.n == 3 ? *rgb : *cmyk;
    const std::vector<Px> out = Blend(c.mode, space, {c.backdrop}, {c.source});
    EXPECT_EQ(out[0].colour, c.expected);
    EXPECT_EQ(out[0].alpha, c.source.alpha);
  }
}

// A gray colour byte above its alpha unpremultiplies above 1: it is clamped
// before it becomes a byte, as in RGB and CMYK, instead of wrapping.
TEST_F(Blending, GrayAboveItsAlphaIsClampedNotWrapped) {
  for (int mode : {kColorBlend, kLuminosityBlend, kHueBlend}) {
    SCOPED_TRACE(mode);
    // Source gray 200 over alpha 100 (Color, Luminosity read it); backdrop
    // 250 over alpha 100 (Hue reads it).
    const std::uint8_t got = BlendOne(mode, *gray, {100, {250}}, {100, {200}})[0];
    // Clamped to 1, premultiplied by 100 and mixed: at most the mix of the
    // alpha and the source byte, never a wrapped small value.
    const int u = DivideBy255(255 * 100);
    const int expected = DivideBy255(200 * 255 + (u - 200) * 100);
    EXPECT_EQ(got, expected);
  }
}

TEST_F(Blending, BlendingSpacesNonSeparableModesRefuse) {
  const std::vector<Px> one = {{255, {1, 2}}};
  color::ColorSpaceRef two = TestSpace(2), threeColourants = TestSpace(3, true);
  for (int mode = kHueBlend; mode <= kLuminosityBlend; ++mode) {
    EXPECT_THROW(Blend(mode, *two, one, one), mvk::corrupt_data);
    EXPECT_THROW(Blend(mode, *threeColourants, {{255, {1, 2, 3}}}, {{255, {1, 2, 3}}}),
                 mvk::corrupt_data);
  }
  // The separable modes blend in any space.
  EXPECT_EQ(Blend(kMultiplyBlend, *two, one, one)[0].colour, (std::vector<std::uint8_t>{0, 0}));
}

// Components beyond those a non-separable mode blends keep the source's
// colour, in light and in colourants.
TEST_F(Blending, NonSeparableModesLeaveFurtherComponentsToTheSource) {
  color::ColorSpaceRef fiveLights = TestSpace(5), fiveInks = TestSpace(5, true);
  for (int mode = kHueBlend; mode <= kLuminosityBlend; ++mode) {
    const std::vector<std::uint8_t> light =
        BlendOne(mode, *fiveLights, {255, {10, 20, 30, 40, 50}}, {200, {60, 70, 80, 90, 100}});
    EXPECT_EQ(light[3], 90);
    EXPECT_EQ(light[4], 100);
    const std::vector<std::uint8_t> inks =
        BlendOne(mode, *fiveInks, {255, {10, 20, 30, 40, 50}}, {200, {60, 70, 80, 90, 100}});
    EXPECT_EQ(inks[4], 100);
  }
}

// In colourants a mode is the formula of its dual on the raw bytes, or the
// complement of the blend of complements: Screen in CMYK is the additive
// Multiply formula, Darken the Lighten one, ColorBurn the ColorDodge one.
TEST_F(Blending, ColourantsPickTheDualFormulas) {
  std::mt19937 random(3);
  std::vector<Px> b, s;
  for (int i = 0; i < 200; ++i) {
    Px pb{static_cast<std::uint8_t>(random()), {}}, ps{static_cast<std::uint8_t>(random()), {}};
    for (int c = 0; c < 4; ++c) {
      pb.colour.push_back(Premultiplied(random, pb.alpha));
      ps.colour.push_back(Premultiplied(random, ps.alpha));
    }
    b.push_back(pb);
    s.push_back(ps);
  }
  struct Dual {
    int mode;
    std::uint32_t (*formula)(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t);
  };
  const Dual duals[] = {
      {kScreenBlend, &MultiplyBlendMode_additive::Formula},
      {kMultiplyBlend, &MultiplyBlendMode_subtractive::Formula},
      {kDarkenBlend, &LightenBlendMode_additive::Formula},
      {kLightenBlend, &DarkenBlendMode_additive::Formula},
      {kColorBurnBlend, &ColorDodgeBlendMode_additive::Formula},
      {kColorDodgeBlend, &ColorBurnBlendMode_additive::Formula},
      {kOverlayBlend, &SubtractiveBlendModeOperationHelper<OverlaySubexpression>::Formula},
      {kExclusionBlend, &SubtractiveBlendModeOperationHelper<ExclusionSubexpression>::Formula},
  };
  for (const Dual& d : duals) {
    SCOPED_TRACE(d.mode);
    const std::vector<Px> out = Blend(d.mode, *cmyk, b, s);
    for (std::size_t p = 0; p < b.size(); ++p)
      for (int c = 0; c < 4; ++c)
        ASSERT_EQ(out[p].colour[c], d.formula(b[p].alpha, b[p].colour[c], s[p].alpha, s[p].colour[c]));
  }
  // The same modes in gray take the additive formulas.
  const std::vector<Px> screen = Blend(kScreenBlend, *gray, {{255, {128}}}, {{255, {128}}});
  EXPECT_EQ(screen[0].colour[0], MultiplyBlendMode_subtractive::Formula(255, 128, 255, 128));
}

// The ISO 32000 blend functions in double precision, on unpremultiplied
// components 0 to 1.
double IsoSeparable(int mode, double cb, double cs) {
  switch (mode) {
    case kMultiplyBlend: return cb * cs;
    case kScreenBlend: return cb + cs - cb * cs;
    case kOverlayBlend: return IsoSeparable(kHardLightBlend, cs, cb);
    case kDarkenBlend: return std::min(cb, cs);
    case kLightenBlend: return std::max(cb, cs);
    case kColorDodgeBlend: return cs < 1 ? std::min(1.0, cb / (1 - cs)) : 1;
    case kColorBurnBlend: return cs > 0 ? 1 - std::min(1.0, (1 - cb) / cs) : 0;
    case kHardLightBlend: return cs <= 0.5 ? cb * 2 * cs : IsoSeparable(kScreenBlend, cb, 2 * cs - 1);
    case kSoftLightBlend: {
      if (cs <= 0.5) return cb - (1 - 2 * cs) * cb * (1 - cb);
      const double d = cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
      return cb + (2 * cs - 1) * (d - cb);
    }
    case kDifferenceBlend: return std::abs(cb - cs);
    default: return cb + cs - 2 * cb * cs;
  }
}
double IsoLum(const double* c) { return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; }
void IsoClipColor(double* c) {
  const double l = IsoLum(c), n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
  for (int i = 0; i < 3; ++i) {
    if (n < 0) c[i] = l + (c[i] - l) * l / (l - n);
  }
  for (int i = 0; i < 3; ++i) {
    if (x > 1) c[i] = l + (c[i] - l) * (1 - l) / (x - l);
  }
}
void IsoSetLum(double* c, double l) {
  const double d = l - IsoLum(c);
  for (int i = 0; i < 3; ++i) c[i] += d;
  IsoClipColor(c);
}
void IsoSetSat(double* c, double s) {
  int i[3] = {0, 1, 2};
  std::sort(i, i + 3, [&](int a, int b) { return c[a] < c[b]; });
  if (c[i[2]] > c[i[0]]) {
    c[i[1]] = (c[i[1]] - c[i[0]]) * s / (c[i[2]] - c[i[0]]);
    c[i[2]] = s;
  } else {
    c[i[1]] = c[i[2]] = 0;
  }
  c[i[0]] = 0;
}
double IsoSat(const double* c) { return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}); }
void IsoNonSeparable(int mode, double* b, const double* s) {
  double r[3] = {s[0], s[1], s[2]};
  const double lb = IsoLum(b);
  switch (mode) {
    case kHueBlend: IsoSetSat(r, IsoSat(b)); IsoSetLum(r, lb); break;
    case kSaturationBlend: std::copy(b, b + 3, r); IsoSetSat(r, IsoSat(s)); IsoSetLum(r, lb); break;
    case kColorBlend: IsoSetLum(r, lb); break;
    default: std::copy(b, b + 3, r); IsoSetLum(r, IsoLum(s)); break;
  }
  std::copy(r, r + 3, b);
}

// The ISO output byte of every colour channel (alpha, premultiplied colour
// in bytes, given as doubles so they can be moved by half a level): the
// source term αs·((1 − αb)·Cs + αb·B), in an additive space or, for
// colourants, with C, M, Y blended as complements and black passed.
std::vector<double> IsoTerm(int mode, int n, double ab, const double* cb, double as,
                            const double* cs) {
  auto un = [](double c, double a) { return a <= 0 ? 0.0 : std::clamp(c / a, 0.0, 1.0); };
  const bool colourants = n == 4;
  // Colourant amounts are blended as their complements.
  double b[4] = {}, s[4] = {}, r[4] = {};
  for (int i = 0; i < n; ++i) {
    b[i] = un(cb[i], ab);
    s[i] = un(cs[i], as);
    if (colourants) b[i] = 1 - b[i], s[i] = 1 - s[i];
  }
  if (mode < kHueBlend) {
    for (int i = 0; i < n; ++i) r[i] = IsoSeparable(mode, b[i], s[i]);
  } else if (n == 1) {
    double bv[3] = {b[0], b[0], b[0]}, sv[3] = {s[0], s[0], s[0]};
    IsoNonSeparable(mode, bv, sv);
    r[0] = bv[0];
  } else {
    std::copy(b, b + 3, r);
    IsoNonSeparable(mode, r, s);
    if (colourants) r[3] = mode == kLuminosityBlend ? s[3] : b[3];
  }
  std::vector<double> out(n);
  for (int i = 0; i < n; ++i) {
    const double blend = colourants ? 1 - r[i] : r[i];
    const double source = colourants ? 1 - s[i] : s[i];
    out[i] = as * ((1 - ab / 255) * source + ab / 255 * blend);
  }
  return out;
}

// Colours in steps of 5 up to the alpha, and the alpha itself.
std::vector<int> Levels(int alpha) {
  std::vector<int> v;
  for (int c = 0; c <= alpha; c += 5) v.push_back(c);
  if (v.back() != alpha) v.push_back(alpha);
  return v;
}

// Whether got is within 2 levels of the ISO value, or where the function is
// steep within the range the ISO value takes when each input byte moves by
// half a level (and one level of rounding). ColorDodge and ColorBurn divide
// by the source's distance from their pole after rounding the backdrop's
// share of it, [αs·cb] or [αs·(αb − cb)], to a byte: near the pole that
// byte is the input that moves by half a level, so the backdrop byte moves
// by half a level of it, 127.5 / αs.
bool CloseToIso(int mode, int n, int channel, int got, int ab, const int* cb, int as,
                const int* cs, double* reference, double* excess) {
  double b[4], s[4];
  for (int i = 0; i < n; ++i) b[i] = cb[i], s[i] = cs[i];
  *reference = IsoTerm(mode, n, ab, b, as, s)[channel];
  if (std::abs(got - *reference) <= 2) return true;
  double lo = *reference, hi = *reference;
  const double moves[3] = {-0.5, 0, 0.5};
  const bool pole = mode == kColorDodgeBlend || mode == kColorBurnBlend;
  const double shares[3] = {-127.5 / std::max(as, 1), 0, 127.5 / std::max(as, 1)};
  for (double mab : moves)
    for (double mas : moves)
      for (double mcb : pole ? shares : moves)
        for (double mcs : moves) {
          const double pab = std::clamp(ab + mab, 0.0, 255.0), pas = std::clamp(as + mas, 0.0, 255.0);
          double pb[4], ps[4];
          for (int i = 0; i < n; ++i) {
            pb[i] = std::clamp(b[i] + (i == channel ? mcb : 0), 0.0, pab);
            ps[i] = std::clamp(s[i] + (i == channel ? mcs : 0), 0.0, pas);
          }
          const double v = IsoTerm(mode, n, pab, pb, pas, ps)[channel];
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
  *excess = std::max(lo - 1 - got, got - hi - 1);
  return *excess <= 0;
}

TEST_F(Blending, AgainstTheIsoFormulasInDoublePrecision) {
  const int alphas[] = {0, 1, 64, 128, 200, 255};
  for (int mode = 1; mode <= 15; ++mode) {
    for (int n : {1, 3, 4}) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << " components " << n);
      const color::ColorSpace& space = n == 1 ? *gray : n == 3 ? *rgb : *cmyk;
      int failures = 0;
      for (int ab : alphas) {
        for (int as : alphas) {
          const std::vector<int> lb = Levels(ab), ls = Levels(as);
          // Every pair of levels; the other channels take other levels of
          // the same lists, so non-separable modes see mixed colours.
          std::vector<Px> backdrop, source;
          for (std::size_t i = 0; i < lb.size(); ++i)
            for (std::size_t j = 0; j < ls.size(); ++j) {
              Px pb{static_cast<std::uint8_t>(ab), {}}, ps{static_cast<std::uint8_t>(as), {}};
              for (int c = 0; c < n; ++c) {
                pb.colour.push_back(static_cast<std::uint8_t>(lb[(i * (1 + 6 * c)) % lb.size()]));
                ps.colour.push_back(static_cast<std::uint8_t>(ls[(j * (1 + 4 * c)) % ls.size()]));
              }
              backdrop.push_back(pb);
              source.push_back(ps);
            }
          const std::vector<Px> out = Blend(mode, space, backdrop, source);
          for (std::size_t p = 0; p < out.size(); ++p) {
            int cb[4], cs[4];
            for (int c = 0; c < n; ++c) cb[c] = backdrop[p].colour[c], cs[c] = source[p].colour[c];
            for (int c = 0; c < n; ++c) {
              double reference, excess;
              if (!CloseToIso(mode, n, c, out[p].colour[c], ab, cb, as, cs, &reference, &excess) &&
                  ++failures <= 5)
                ADD_FAILURE() << "channel " << c << ": αb " << ab << " cb " << cb[c] << " αs " << as
                              << " cs " << cs[c] << " gives " << int(out[p].colour[c]) << ", ISO "
                              << reference << " (" << excess << " outside its range)";
            }
          }
        }
      }
      EXPECT_EQ(failures, 0);
    }
  }
}

// The standard-pixel loop computes exactly what the generic one does.
TEST_F(Blending, StandardPixelsAsTheGenericLoop) {
  std::mt19937 random(5);
  std::vector<Px> b, s;
  for (int i = 0; i < 300; ++i) {
    Px pb{static_cast<std::uint8_t>(random()), {}}, ps{static_cast<std::uint8_t>(random()), {}};
    for (int c = 0; c < 3; ++c) {
      pb.colour.push_back(Premultiplied(random, pb.alpha));
      ps.colour.push_back(Premultiplied(random, ps.alpha));
    }
    b.push_back(pb);
    s.push_back(ps);
  }
  for (int mode = 1; mode <= 15; ++mode) {
    const std::vector<Px> fast = Blend(mode, *rgb, b, s);
    std::vector<Px> slow;
    {
      GenericInstancesOnly generic;
      slow = Blend(mode, *rgb, b, s);
    }
    for (std::size_t p = 0; p < b.size(); ++p) {
      ASSERT_EQ(fast[p].colour, slow[p].colour) << "mode " << mode << " pixel " << p;
      ASSERT_EQ(fast[p].alpha, slow[p].alpha);
    }
  }
}

}  // namespace blender_test
}  // namespace morvane::imaging_model
