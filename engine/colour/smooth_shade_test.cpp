#include "engine/colour/smooth_shade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "engine/colour/shade_painters.h"
#include "engine/colour/shading_test_support.h"
#include "engine/raster/matrix_operations.h"

namespace morvane::pdf::render {
namespace {

using shading_testing::ByteOf;
using shading_testing::Pixel;

// Gray ramp functions.
const std::string kRamp = "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>";

class SmoothShade : public shading_testing::ShadingFixture {};

TEST_F(SmoothShade, DispatchAndCommonEntries) {
  const mvk::int_rectangle area{0, 0, 4, 4};
  for (const char* bad : {
           "<< /ShadingType 0 /ColorSpace /DeviceRGB >>",
           "<< /ShadingType 8 /ColorSpace /DeviceRGB >>",
           "<< /ColorSpace /DeviceRGB >>",
           "<< /ShadingType 2 /Coords [0 0 1 0] >>",  // no ColorSpace
           "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function 5 >>",
           "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1] /Function 5 0 R >>",
           "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function 5 0 R /BBox [0 0 1] >>",
           "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function 5 0 R /Extend [true] >>",
           "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function 5 0 R /Background [1 0] >>",
           "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function 5 0 R /AntiAlias 1 >>",
           // One-output functions over three components: the array form only.
           "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function [6 0 R 6 0 R 6 0 R] >>",
           "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function [6 0 R 5 0 R 6 0 R] >>",
           // A function of the wrong number of inputs for its type.
           "<< /ShadingType 1 /ColorSpace /DeviceRGB /Function 5 0 R >>",
           "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function 7 0 R >>",
           // Without a function the inputs are the components: too few.
           "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] >>",
           "<< /ShadingType 1 /ColorSpace /DeviceRGB >>",
       }) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(Make(bad, area, {}, false,
                      {"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>",
                       "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>",
                       "<< /FunctionType 2 /Domain [0 1 0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>"}),
                 mvk::corrupt_data);
  }
  // Valid forms: three one-output functions over RGB; no function over gray.
  EXPECT_TRUE(Make("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function [5 0 R 5 0 R 5 0 R] >>",
                   area, {}, false, {"<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"}));
  EXPECT_TRUE(Make("<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [0 0 0 0 0 1] >>", area));
  // sh never reads Background; a pattern does, and uses its first n values.
  const std::string with_background =
      "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Background /Oops >>";
  EXPECT_TRUE(Make(with_background, area, {}, true));
  EXPECT_THROW(Make(with_background, area, {}, false), mvk::corrupt_data);
  const std::vector<Pixel> background = Paint(
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [100 0 101 0] " + kRamp +
          " /Background [1 0.999 -1 7] >>",
      area);
  EXPECT_EQ(background[0].colour, (std::vector<int>{255, 254, 0}));
  EXPECT_EQ(background[0].coverage, 255);
}

// A painting's memo gives each shading painted again its function and
// colour table from the first time: the pixels are those of a painting
// without one. A named colour space under other resources, another
// destination or intent is another entry; a shading that is not an
// indirect object is not kept, nor one past the memo's size.
TEST_F(SmoothShade, AMemoKeepsWhatAShadingBuiltForItsNextPainting) {
  std::vector<std::string> more = {
      "<< /ColorSpace << /CS0 /DeviceGray >> >>",                                    // 5
      "<< /ColorSpace << /CS0 [/Separation /Spot /DeviceRGB 8 0 R] >> >>",            // 6
      "<< /FunctionType 2 /Domain [0 1] /C0 [0.1] /C1 [0.9] /N 1.5 >>",               // 7
      "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >>",             // 8
      "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceGray "
      "/Coords [0 0 16 0] /Function 7 0 R >> >>",                                     // 9
      "<< /ShadingType 3 /ColorSpace /CS0 /Coords [8 2 1 8 2 7] /Function 7 0 R >>",  // 10
  };
  const std::size_t first_copy = 4 + more.size() + 1;
  for (std::size_t i = 0; i <= ShadingMemo::kMostEntries; ++i)
    more.push_back("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 16 0] /Function 7 0 R >>");
  Load("<< /ShadingType 2 /ColorSpace /CS0 /Coords [0 0 16 0] /Extend [true true] /Function 7 0 R >>",
       more);
  auto object = [&](std::int32_t n) { return store_->GetObject({n, 0}).AsDictionary(); };
  const mvk::int_rectangle area{0, 0, 16, 4};
  auto paint = [&](const store::Dictionary& shading, std::int32_t family, std::int32_t resources,
                   std::int32_t intent, ShadingMemo* memo) {
    target_ = Target(family);
    target_.resources = object(resources);
    target_.memo = memo;
    imaging_model::RasterPainter* painter =
        CreateSmoothShadeRP(target_, area, {}, intent, false, shading);
    return painter ? Pull(*painter, area) : std::vector<Pixel>{};
  };
  ShadingMemo memo;
  struct Case {
    std::int32_t shading, family, resources, intent;
  };
  const Case cases[] = {{4, color::kDeviceRGB, 5, 1},  {4, color::kDeviceRGB, 5, 1},
                        {4, color::kDeviceRGB, 6, 1},  {4, color::kDeviceGray, 6, 1},
                        {4, color::kDeviceRGB, 6, 0},  {10, color::kDeviceRGB, 6, 1},
                        {10, color::kDeviceRGB, 5, 1}, {4, color::kDeviceRGB, 6, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shading << " into " << c.family << " under "
                                    << c.resources << " intent " << c.intent);
    const std::vector<Pixel> plain = paint(object(c.shading), c.family, c.resources, c.intent, nullptr);
    ASSERT_EQ(plain.size(), 64u);
    for (int twice = 0; twice < 2; ++twice) {
      const std::vector<Pixel> kept = paint(object(c.shading), c.family, c.resources, c.intent, &memo);
      ASSERT_EQ(kept.size(), plain.size());
      for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(kept[i].coverage, plain[i].coverage) << i;
        EXPECT_EQ(kept[i].colour, plain[i].colour) << i;
      }
    }
    const pdfssdetail::ShadingMemoEntry* entry = memo.Find(target_, object(c.shading), c.intent);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->function);
    EXPECT_TRUE(entry->has_table);
  }
  // The separation's red end under 6 against gray under 5: the entries
  // differ, and so do the pixels.
  EXPECT_NE(paint(object(4), color::kDeviceRGB, 5, 1, &memo)[15].colour,
            paint(object(4), color::kDeviceRGB, 6, 1, &memo)[15].colour);
  // A pattern's own shading dictionary is no indirect object.
  const store::Dictionary direct = object(9).Get("Shading").AsDictionary();
  EXPECT_FALSE(memo.Find(target_, direct, 1));
  EXPECT_EQ(paint(direct, color::kDeviceRGB, 5, 1, &memo)[7].colour,
            paint(direct, color::kDeviceRGB, 5, 1, nullptr)[7].colour);
  // Past its size the memo keeps nothing more, and paintings go on.
  std::size_t kept = 0;
  for (std::size_t i = 0; i <= ShadingMemo::kMostEntries; ++i) {
    const store::Dictionary copy = object(static_cast<std::int32_t>(first_copy + i));
    target_ = Target(color::kDeviceRGB);
    target_.resources = object(5);
    kept += memo.Find(target_, copy, 1) != nullptr;
    EXPECT_EQ(paint(copy, color::kDeviceRGB, 5, 1, &memo)[9].colour,
              paint(copy, color::kDeviceRGB, 5, 1, nullptr)[9].colour);
  }
  // Six entries were made above.
  EXPECT_EQ(kept, ShadingMemo::kMostEntries - 6);
}

TEST_F(SmoothShade, NothingToPaint) {
  const mvk::int_rectangle area{0, 0, 4, 4};
  // A pattern space without base, for every type (the type's own entries
  // are still read).
  const std::string mesh = shading_testing::StreamObject(
      "/ShadingType 4 /ColorSpace /Pattern /BitsPerCoordinate 8 /BitsPerComponent 8 "
      "/BitsPerFlag 8 /Decode [0 1 0 1 0 1]",
      "");
  for (const std::string& s : {
           std::string("<< /ShadingType 1 /ColorSpace /Pattern >>"),
           "<< /ShadingType 2 /ColorSpace /Pattern /Coords [0 0 1 0] " + kRamp + " >>",
           std::string("<< /ShadingType 3 /ColorSpace [/Pattern] /Coords [0 0 0 0 0 1] >>"),
           mesh,
       }) {
    SCOPED_TRACE(s);
    EXPECT_EQ(Make(s, area), nullptr);
  }
  EXPECT_THROW(Make("<< /ShadingType 2 /ColorSpace /Pattern >>", area), mvk::corrupt_data);
  // Equal axis ends; a singular matrix; a singular function Matrix.
  EXPECT_EQ(Make("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [5 5 5 5] /Extend [true true] " + kRamp + " >>", area),
            nullptr);
  EXPECT_EQ(Make("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] " + kRamp + " >>", area,
                 {1, 2, 2, 4, 0, 0}),
            nullptr);
  EXPECT_EQ(Make("<< /ShadingType 1 /ColorSpace /DeviceGray /Matrix [0 0 0 0 0 0] >>", area), nullptr);
}

TEST_F(SmoothShade, ColourTable) {
  const color::ColorSpaceRef gray = color::GetUnmanagedColorSpace(
      color::GetDeviceColorSpaceCache(GetMorvaneContext()), color::kDeviceGray);
  pdfssdetail::SmoothShadeCommon common;
  common.space = gray;
  pdfssdetail::ShadeColorOutput output(common, *gray, 1);
  output.BuildTable(0, 1);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double t;
    std::size_t entry;
  } cases[] = {{0.5, 128}, {0.998, 255}, {-3, 0}, {7, 256}, {nan, 0}, {1.0 / 512, 1}};
  for (const Case& c : cases) EXPECT_EQ(output.TableIndex(c.t), c.entry) << c.t;
  std::uint8_t byte;
  output.WriteFromTable(&byte, 1, 0.5);
  EXPECT_EQ(byte, 127);  // floor(255 × 128/256)
  output.BuildTable(0.25, 0.25);
  EXPECT_EQ(output.TableIndex(0.9), 0u);
  output.BuildTable(1, 0);  // backwards
  EXPECT_EQ(output.TableIndex(0), 256u);
}

// Components into bytes: floor(255 × c) of c clamped to [0, 1], whether the
// destination is the shading's own family (no conversion but the clamp)
// or another one (gray from RGB: what the space's converter gives).
TEST_F(SmoothShade, PixelsAreTheClampedComponentsInTheirOwnFamily) {
  color::DeviceColorSpaceCache& spaces = color::GetDeviceColorSpaceCache(GetMorvaneContext());
  const color::ColorSpaceRef rgb = color::GetUnmanagedColorSpace(spaces, color::kDeviceRGB);
  const color::ColorSpaceRef gray = color::GetUnmanagedColorSpace(spaces, color::kDeviceGray);
  pdfssdetail::SmoothShadeCommon common;
  common.space = rgb;
  const pdfssdetail::ShadeColorOutput same(common, *rgb, 1);
  const pdfssdetail::ShadeColorOutput other(common, *gray, 1);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double in[][3] = {{0, 0.5, 1}, {-2, 2, nan}, {0.999, 0.01, 0.3}};
  const std::uint8_t expected[][3] = {{0, 127, 255}, {0, 255, 0}, {254, 2, 76}};
  for (std::size_t i = 0; i < std::size(in); ++i) {
    std::uint8_t out[3];
    same.WritePixel(out, 1, in[i]);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 3),
              std::vector<std::uint8_t>(expected[i], expected[i] + 3)) << i;
    double converted;
    other.Convert(&converted, in[i]);
    std::uint8_t byte;
    other.WritePixel(&byte, 1, in[i]);
    EXPECT_EQ(byte, static_cast<std::uint8_t>(std::floor(std::clamp(converted, 0.0, 1.0) * 255)))
        << i;
  }
}

// Axial over columns −10 to 110 of one row, Coords [0 0 100 0].
TEST_F(SmoothShade, AxialRunsAndExtend) {
  const mvk::int_rectangle area{-10, 0, 110, 1};
  for (bool extend : {false, true}) {
    SCOPED_TRACE(extend);
    imaging_model::RasterPainter* painter = Make(
        std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] ") + kRamp +
            (extend ? " /Extend [true true]" : "") + " >>",
        area);
    ASSERT_TRUE(painter);
    painter->SetYImpl(0);
    // The runs and their kinds.
    std::vector<std::pair<std::int32_t, std::uint64_t>> runs;
    for (std::int32_t x = -10; x < 110;) {
      x = painter->SetXImpl(x, 110);
      runs.push_back({x, painter->segmentKind});
    }
    if (extend)
      EXPECT_EQ(runs, (std::vector<std::pair<std::int32_t, std::uint64_t>>{{110, 1}}));
    else
      EXPECT_EQ(runs, (std::vector<std::pair<std::int32_t, std::uint64_t>>{{0, 0}, {100, 1}, {110, 0}}));
    const std::vector<Pixel> pixels = Pull(*painter, area);
    for (std::int32_t x = -10; x < 110; ++x) {
      const Pixel& p = pixels[x + 10];
      const double t = std::clamp((x + 0.5) / 100, 0.0, 1.0);
      if (!extend && (x < 0 || x >= 100)) {
        EXPECT_EQ(p.coverage, 0) << x;
        continue;
      }
      // Within one table step of the exact value.
      EXPECT_NEAR(p.colour[0], 255 * t, 1.5) << x;
      EXPECT_EQ(p.coverage, 255);
    }
  }
  // A row across the axis (ds = 0) is one run to the end of the area.
  imaging_model::RasterPainter* across = Make(
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 0 100] " + kRamp + " >>", {0, 0, 50, 100});
  across->SetYImpl(40);
  EXPECT_EQ(across->SetXImpl(3, 50), 50);
  EXPECT_EQ(across->segmentKind, 1u);
  // Domain [1 0] runs backwards.
  const std::vector<Pixel> backwards = Paint(
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Domain [1 0] " + kRamp + " >>",
      {0, 0, 100, 1});
  EXPECT_NEAR(backwards[10].colour[0], 255 * (1 - 0.105), 1.5);
}

// The parameter s of a radial shading [x0 y0 r0 x1 y1 r1] at a point, in
// closed form from the definition: the largest s in [0, 1] (widened by
// the Extend flags) whose circle passes through the point with a radius
// not below 0. The reference the painter is checked against.
bool RadialClosedForm(const double c[6], const bool extend[2], double u, double v, double& s) {
  if (c[2] + c[5] == 0) return false;
  const double cdx = c[3] - c[0], cdy = c[4] - c[1], dr = c[5] - c[2];
  const double pdx = u - c[0], pdy = v - c[1];
  const double a = cdx * cdx + cdy * cdy - dr * dr;
  const double b = pdx * cdx + pdy * cdy + c[2] * dr;
  const double q = pdx * pdx + pdy * pdy - c[2] * c[2];
  // a·s² − 2·b·s + q = 0, its roots taken in the stable form.
  double roots[2];
  int count = 0;
  if (a == 0) {
    if (b != 0) roots[count++] = q / (2 * b);
  } else {
    const double discriminant = b * b - a * q;
    if (!(discriminant >= 0)) return false;
    const double root = std::sqrt(discriminant);
    const double k = b >= 0 ? b + root : b - root;
    roots[count++] = k / a;
    if (k != 0) roots[count++] = q / k;
  }
  if (count == 2 && roots[1] > roots[0]) std::swap(roots[0], roots[1]);
  for (int i = 0; i < count; ++i) {
    const double r = roots[i];
    if (!std::isfinite(r)) continue;
    if ((r < 0 && !extend[0]) || (r > 1 && !extend[1])) continue;
    if (c[2] + r * dr < 0) continue;
    s = r;
    return true;
  }
  return false;
}

// The same parameter found by scanning s downwards from the top of its
// range for the first circle (of radius not below 0) through the point: a
// sign change of radius minus distance, interpolated. Checks the closed
// form above by other means.
std::optional<double> RadialByScan(const double c[6], const bool extend[2], double u, double v) {
  const double top = extend[1] ? 200 : 1, bottom = extend[0] ? -200 : 0;
  const int steps = 20000;
  auto f = [&](double s, bool& valid) {
    const double r = c[2] + s * (c[5] - c[2]);
    valid = r >= 0;
    return r - std::hypot(u - (c[0] + s * (c[3] - c[0])), v - (c[1] + s * (c[4] - c[1])));
  };
  bool previous_valid;
  double previous_s = top, previous = f(top, previous_valid);
  if (previous_valid && previous == 0) return top;
  for (int i = 1; i <= steps; ++i) {
    const double s = top - (top - bottom) * i / steps;
    bool valid;
    const double value = f(s, valid);
    if (valid && previous_valid && (value == 0 || (value > 0) != (previous > 0)))
      return s + (previous_s - s) * value / (value - previous);
    previous_valid = valid;
    previous = value;
    previous_s = s;
  }
  return std::nullopt;
}

// An axial run is sampled pixel by pixel at the pixel centres and ends
// where painting starts or stops: the loops made for each destination
// count, which on rows where the colour cannot go back find a run of one
// entry from a few of its pixels, give the bytes and run ends of the
// definition written on the colour table's own lookup. Gray, RGB and
// CMYK; with and without Extend and Background; an axis shorter than the
// table (entries a pixel or two long) and one much longer, under matrices
// that keep the rows monotonic and one that does not.
TEST_F(SmoothShade, AxialRunsAreTheSampledDefinition) {
  const std::string colours[] = {
      "/ColorSpace /DeviceGray /Function << /FunctionType 2 /Domain [0 1] /C0 [0.1] /C1 [0.9] /N 1.3 >>",
      "/ColorSpace /DeviceRGB /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0.2 1] /C1 [1 0.7 0] /N 1 >>",
      "/ColorSpace /DeviceCMYK /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0.2 1 0] /C1 [1 0.7 0 0.4] /N 2 >>"};
  const char* backgrounds[] = {"/Background [0.5]", "/Background [0.5 0.25 1]",
                               "/Background [0.5 0.25 1 0]"};
  const std::int32_t families[] = {color::kDeviceGray, color::kDeviceRGB, color::kDeviceCMYK};
  struct Geometry {
    double coords[4];
    Matrix matrix;
  };
  const Geometry geometries[] = {
      {{10, 4, 50, 20}, {0.8, 0.6, -0.6, 0.8, 20, -5}},
      {{-2000, -40, 3000, 300}, {0.8, 0.6, -0.6, 0.8, 20, -5}},
      {{3000, 300, -2000, -40}, {1, 0, 0, 1, 0, 0}},
      {{30, 4, 5030, 40}, {1, 0, 0, 1, 0, 0}},     // starts mid-row
      {{5030, 40, 34, 4}, {1, 0, 0, 1, 0, 0}},     // ends mid-row
      {{-2000, -40, 3000, 900}, {0.8, -0.6, 0.6, 0.8, 20, 40}},  // rows not monotonic
  };
  const mvk::int_rectangle area{0, 0, 64, 24};
  for (int f = 0; f < 3; ++f) {
    for (const Geometry& g : geometries) {
      for (int variant = 0; variant < 4; ++variant) {
        const bool extend = variant & 1, background = variant & 2;
        const double* coords = g.coords;
        std::string axis = "[";
        for (double v : g.coords) axis += std::to_string(v) + " ";
        const std::string shading =
            "<< /ShadingType 2 " + colours[f] + " /Coords " + axis + "] /Domain [0.2 0.7] " +
            (extend ? "/Extend [true false] " : "") + (background ? backgrounds[f] : "") + " >>";
        SCOPED_TRACE(shading);
        family_ = families[f];
        imaging_model::RasterPainter* painter = Make(shading, area, g.matrix);
        ASSERT_TRUE(painter);
        const pdfssdetail::SmoothShadeCommon common = pdfssdetail::ReadSmoothShadeCommon(
            target_, store_->GetObject({4, 0}).AsDictionary(), false, 1, true);
        pdfssdetail::ShadeColorOutput output(common, *target_.space, 1);
        output.BuildTable(0.2, 0.7);
        const std::uint64_t m = output.DestinationCount();
        Matrix inverse;
        ASSERT_TRUE(imaging_model::InvertMatrix(inverse, g.matrix));
        const double dx = coords[2] - coords[0], dy = coords[3] - coords[1];
        int painted_pixels = 0;
        for (std::int32_t y = area.y0; y < area.y1; ++y) {
          painter->SetYImpl(y);
          // Whether pixel x is painted, and its bytes.
          auto sample = [&](std::int32_t x, std::uint8_t* bytes) {
            const double u = inverse.a * (x + 0.5) + inverse.c * (y + 0.5) + inverse.e;
            const double v = inverse.b * (x + 0.5) + inverse.d * (y + 0.5) + inverse.f;
            const double s = ((u - coords[0]) * dx + (v - coords[1]) * dy) / (dx * dx + dy * dy);
            if ((s < 0 && !extend) || s > 1) {
              std::copy(output.Background(), output.Background() + m, bytes);
              return background;
            }
            output.WriteFromTable(bytes, 1, 0.2 + std::clamp(s, 0.0, 1.0) * (0.7 - 0.2));
            return true;
          };
          for (std::int32_t x = area.x0; x < area.x1;) {
            const std::int32_t end = painter->SetXImpl(x, area.x1);
            ASSERT_GT(end, x);
            std::uint8_t want[4];
            const bool painted = sample(x, want);
            EXPECT_EQ(painter->segmentKind, painted ? 1u : 0u) << x << ", " << y;
            const imaging_model::PlaneCursor& row = *painter->currentTriple().colour;
            const std::ptrdiff_t stride = row.descriptor->channelStep;
            for (std::int32_t i = x; i < end; ++i) {
              ASSERT_EQ(sample(i, want), painted) << i << ", " << y;
              painted_pixels += painted;
              for (std::uint64_t k = 0; painted && k < m; ++k)
                ASSERT_EQ(row.At(i)[static_cast<std::ptrdiff_t>(k) * stride], want[k])
                    << i << ", " << y << " component " << k;
            }
            if (end < area.x1) {
              EXPECT_NE(sample(end, want), painted) << end << ", " << y;
            }
            x = end;
          }
        }
        EXPECT_GT(painted_pixels, 400);
      }
    }
  }
}

TEST_F(SmoothShade, RadialClosedFormAgainstTheDefinition) {
  struct Case {
    double c[6];
    bool extend[2];
  } cases[] = {
      {{0, 0, 0, 0, 0, 10}, {false, false}},  // a point inside a circle
      {{0, 0, 0, 0, 0, 10}, {false, true}},
      {{-6, 2, 3, 5, -1, 6}, {false, false}},  // separate circles
      {{-6, 2, 3, 5, -1, 6}, {true, true}},
      {{-2, 0, 8, 3, 1, 2}, {true, false}},  // overlapping, r1 < r0
      {{1, 1, 2, 1, 1, 9}, {true, true}},    // concentric
      {{0, 0, 4, 0, 0, 4}, {true, true}},    // one circle twice
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<double>(c.c, c.c + 6)));
    int points = 0, borders = 0;
    for (double u = -15; u <= 15; u += 2.5) {
      for (double v = -12; v <= 12; v += 3) {
        ++points;
        double s = 0;
        const bool found = RadialClosedForm(c.c, c.extend, u, v, s);
        const std::optional<double> scanned = RadialByScan(c.c, c.extend, u, v);
        // A point on a tangent is a double root the scan can step over:
        // a few such region borders are allowed, nothing else.
        if (found != scanned.has_value()) {
          ++borders;
          continue;
        }
        if (found) {
          EXPECT_NEAR(std::clamp(s, 0.0, 1.0), std::clamp(*scanned, 0.0, 1.0), 1.0 / 256)
              << u << ", " << v;
        }
      }
    }
    EXPECT_LE(borders * 50, points);
  }
}

using pdfssdetail::RadialShadeGeometry;
using pdfssdetail::RadialShadeParams;

RadialShadeParams Circles(const std::vector<double>& c, bool extend_start, bool extend_end,
                          double t0 = 0, double t1 = 1) {
  return {c[0], c[1], c[2], c[3], c[4], c[5], t0, t1, extend_start, extend_end};
}

// What the painter does at a few points of each kind of circle pair: the
// region the point falls in and what that region paints, for Extend on
// neither, each and both sides.
TEST_F(SmoothShade, RadialRegionsAndActions) {
  using R = RadialShadeGeometry;
  constexpr R::Action kNo = R::kBackground, kGrad = R::kGradient, kOther = R::kGradientOtherRoot,
                      kStart = R::kStartColour, kEnd = R::kEndColour;
  struct Point {
    double u, v;
    R::Region region;
    R::Action actions[4];  // Extend none, start, end, both
  };
  struct Case {
    const char* name;
    std::vector<double> coords;
    bool nested;
    std::vector<Point> points;
  } cases[] = {
      {"a point inside a circle, swapped", {0, 0, 0, 0, 0, 10}, true,
       {{3, 0, R::kBetween, {kGrad, kGrad, kGrad, kGrad}},
        // Outside: the dictionary's second Extend (the big circle's, first
        // after the swap) decides.
        {20, 0, R::kBeforeStart, {kNo, kNo, kStart, kStart}},
        // The centre is inside the point-sized circle (then circle 1).
        {0, 0, R::kInsideBoth, {kNo, kEnd, kNo, kEnd}}}},
      {"one circle inside the other", {0, 0, 10, 3, 0, 2}, true,
       {{-5, 0, R::kBetween, {kGrad, kGrad, kGrad, kGrad}},
        {3.5, 0.5, R::kInsideBoth, {kNo, kNo, kEnd, kEnd}},
        {0, 12, R::kBeforeStart, {kNo, kStart, kNo, kStart}}}},
      // Every circle passes through (10, 0): none reaches beyond x = 10.
      {"touching inside", {0, 0, 10, 6, 0, 4}, true,
       {{-4, 3, R::kBetween, {kGrad, kGrad, kGrad, kGrad}},
        {6, 0, R::kInsideBoth, {kNo, kNo, kEnd, kEnd}},
        {9, 5, R::kBeforeStart, {kNo, kStart, kNo, kStart}},
        {10.5, 0, R::kOutsideTangents, {kNo, kNo, kNo, kNo}}}},
      {"r0 = r1 apart", {0, 0, 5, 20, 0, 5}, false,
       {{10, 0, R::kBetween, {kGrad, kGrad, kGrad, kGrad}},
        {10, 8, R::kOutsideTangents, {kNo, kNo, kNo, kNo}},
        {-8, 0, R::kBeforeStart, {kNo, kStart, kNo, kStart}},
        {28, 0, R::kAfterEnd, {kNo, kNo, kEnd, kEnd}}}},
      {"touching outside", {0, 0, 5, 10, 0, 5}, false,
       {{5, 0.5, R::kBetween, {kGrad, kGrad, kGrad, kGrad}},
        {2, 0, R::kBetween, {kGrad, kGrad, kGrad, kGrad}},
        {12, 0, R::kInsideEndOnly, {kOther, kOther, kEnd, kEnd}}}},
      {"overlapping", {0, 0, 8, 4, 0, 6}, false,
       {{3, 0, R::kInsideBoth, {kNo, kStart, kEnd, kEnd}},
        {9, 0, R::kInsideEndOnly, {kOther, kOther, kEnd, kEnd}},
        {-6, 1, R::kBetween, {kGrad, kGrad, kGrad, kGrad}},
        {-9, 0, R::kBeforeStart, {kNo, kStart, kNo, kStart}},
        {11, 0, R::kAfterEnd, {kNo, kNo, kEnd, kEnd}},
        {0, 20, R::kOutsideTangents, {kNo, kNo, kNo, kNo}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int e = 0; e < 4; ++e) {
      const RadialShadeGeometry geometry(Circles(c.coords, e & 1, e & 2));
      ASSERT_FALSE(geometry.background_only());
      EXPECT_EQ(geometry.nested(), c.nested);
      EXPECT_GE(geometry.params().r0, geometry.params().r1 * c.nested);
      for (const Point& p : c.points) {
        double distance;
        const R::Region region = geometry.Classify(p.u, p.v, distance);
        EXPECT_EQ(region, p.region) << p.u << ", " << p.v;
        EXPECT_EQ(geometry.ActionOf(region), p.actions[e]) << p.u << ", " << p.v << " extend " << e;
      }
    }
  }
  // The swap takes t and Extend with the circle.
  const RadialShadeGeometry swapped(Circles({1, 2, 3, 1, 2, 9}, true, false, 0.25, 0.75));
  EXPECT_EQ(swapped.params().r0, 9);
  EXPECT_EQ(swapped.params().t0, 0.75);
  EXPECT_EQ(swapped.params().t1, 0.25);
  EXPECT_FALSE(swapped.params().extend_start);
  EXPECT_TRUE(swapped.params().extend_end);
  // Circles of no size, one circle twice, or numbers too large to work
  // with: background only.
  for (const std::vector<double>& none :
       {std::vector<double>{0, 0, 0, 5, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 3, 1, 1, -3},
        {2, 1, 5, 2, 1, 5},
        {0, 0, 1, std::numeric_limits<double>::infinity(), 0, 1}})
    EXPECT_TRUE(RadialShadeGeometry(Circles(none, true, true)).background_only());
}

// Every pixel of painted radial shadings against the closed form: the
// same coverage, and a colour within a table step, except within a pixel
// of a region border (where the classification of a pixel centre and the
// closed form's roots may differ by rounding). The named cases, then 48
// circle pairs drawn from a fixed sequence.
TEST_F(SmoothShade, RadialAgainstTheClosedForm) {
  struct Case {
    std::vector<double> coords;
    bool extend[2];
    Matrix matrix;
    bool named = true;
  };
  std::vector<Case> cases = {
      {{20, 20, 0, 20, 20, 15}, {false, true}, {}},
      {{20, 20, 15, 20, 20, 0}, {true, false}, {}},
      {{8, 20, 4, 30, 24, 10}, {false, false}, {}},
      {{8, 20, 4, 30, 24, 10}, {true, true}, {}},
      {{8, 20, 4, 30, 24, 10}, {true, true}, {0.8, 0.6, -0.6, 0.8, 20, -5}},  // rotated
      {{14, 20, 12, 24, 18, 5}, {false, false}, {}},  // overlapping, r1 < r0
      {{14, 20, 12, 24, 18, 5}, {true, false}, {}},
      {{14, 20, 12, 24, 18, 5}, {false, true}, {1.5, 0, 0.3, 0.7, -5, 4}},  // skewed
      {{10, 10, 5, 30, 30, 5}, {true, true}, {}},    // r0 = r1
      {{20, 20, 16, 26, 20, 10}, {true, true}, {}},  // touching inside
      {{12, 20, 8, 28, 20, 8}, {false, false}, {}},  // touching outside
      {{20, 20, 16, 24, 22, 4}, {true, true}, {}},   // one inside the other
  };
  std::uint32_t seed = 12345;
  auto next = [&seed](int steps) {  // 0, 0.5, ... below steps / 2
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>((seed >> 8) % static_cast<std::uint32_t>(steps)) / 2;
  };
  for (int i = 0; i < 48; ++i) {
    Case c{{next(80), next(80), next(40), next(80), next(80), next(40)}, {}, {}, false};
    if (i % 4 == 0) c.coords[2] = 0;                     // a point and a circle
    if (i % 6 == 0) c.coords[4] = c.coords[1];          // level centres
    c.extend[0] = i & 1;
    c.extend[1] = i & 2;
    cases.push_back(c);
  }
  const mvk::int_rectangle area{0, 0, 40, 40};
  for (const Case& c : cases) {
    std::string coords = "[";
    for (double v : c.coords) coords += std::to_string(v) + " ";
    const std::string shading = "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords " + coords +
                                "] /Domain [0.1 0.9] /Extend [" + (c.extend[0] ? "true " : "false ") +
                                (c.extend[1] ? "true" : "false") + "] " + kRamp + " >>";
    SCOPED_TRACE(shading);
    const std::vector<Pixel> pixels = Paint(shading, area, c.matrix);
    ASSERT_EQ(pixels.size(), 1600u);
    const RadialShadeGeometry geometry(Circles(c.coords, c.extend[0], c.extend[1]));
    Matrix inverse;
    ASSERT_TRUE(imaging_model::InvertMatrix(inverse, c.matrix));
    // The smaller singular value of the matrix: no pixel step is shorter.
    const Matrix& m = c.matrix;
    const double scale =
        std::fabs(std::hypot(m.a + m.d, m.b - m.c) - std::hypot(m.a - m.d, m.b + m.c)) / 2;
    int compared = 0, painted = 0;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) {
        const double u = inverse.a * (x + 0.5) + inverse.c * (y + 0.5) + inverse.e;
        const double v = inverse.b * (x + 0.5) + inverse.d * (y + 0.5) + inverse.f;
        double distance;
        geometry.Classify(u, v, distance);
        if (distance * scale < 1) continue;
        ++compared;
        double s;
        const Pixel& p = pixels[y * 40 + x];
        if (!RadialClosedForm(c.coords.data(), c.extend, u, v, s)) {
          EXPECT_EQ(p.coverage, 0) << x << ", " << y;
          continue;
        }
        ++painted;
        EXPECT_EQ(p.coverage, 255) << x << ", " << y;
        EXPECT_NEAR(p.colour[0], 255 * (0.1 + 0.8 * std::clamp(s, 0.0, 1.0)), 2) << x << ", " << y;
      }
    }
    // Borders take a small part of the area, and the gradient is there.
    if (c.named) {
      EXPECT_GE(compared, 1200);
      EXPECT_GE(painted, 100);
    }
  }
}

// Runs: a whole run is sure to stay in its first pixel's region, so an
// extension or background area comes in long runs, copied from one pixel;
// circles of no size give one background run a row; painting charges no
// time slice.
TEST_F(SmoothShade, RadialRunsAndCharges) {
  TimeSliceBudget budget = std::numeric_limits<TimeSliceBudget>::max();
  TimeSliceBudget* saved = detail::t_time_slice_budget;
  detail::t_time_slice_budget = &budget;
  const mvk::int_rectangle area{0, 0, 400, 4};
  imaging_model::RasterPainter* painter = Make(
      "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [200 2 20 200 2 60] /Extend [true true] " +
          kRamp + " >>",
      area);
  ASSERT_TRUE(painter);
  const TimeSliceBudget made = budget;  // the colour table's functions charge
  painter->SetYImpl(1);
  // Left of the outer circle (t1 extended): the run stops short of it.
  const std::int32_t first = painter->SetXImpl(0, 400);
  EXPECT_GT(first, 100);
  EXPECT_LE(first, 140);
  EXPECT_EQ(painter->segmentKind, 1u);
  std::vector<std::int32_t> ends{first};
  while (ends.back() < 400) ends.push_back(painter->SetXImpl(ends.back(), 400));
  // The gradient between the circles in runs of several pixels, the
  // inner circle (t0 extended) as one run or a few.
  EXPECT_LT(ends.size(), 40u);
  EXPECT_EQ(budget, made);
  const std::vector<Pixel> pixels = Pull(*painter, area);
  for (int x : {0, 50, 139, 200, 230, 250, 399}) {
    const double r = std::hypot(x + 0.5 - 200, 1.5 - 2);
    const double t = std::clamp((r - 20) / 40, 0.0, 1.0);
    EXPECT_NEAR(pixels[400 + x].colour[0], 255 * t, 1.5) << x;
  }
  detail::t_time_slice_budget = saved;

  for (bool background : {false, true}) {
    imaging_model::RasterPainter* none =
        Make(std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 0 50 0 0] "
                         "/Extend [true true] ") +
                 kRamp + (background ? " /Background [0 0 1]" : "") + " >>",
             area);
    ASSERT_TRUE(none);
    none->SetYImpl(2);
    EXPECT_EQ(none->SetXImpl(0, 400), 400);
    EXPECT_EQ(none->segmentKind, background ? 1u : 0u);
    if (background) {
      EXPECT_EQ(Pull(*none, area)[3 * 400 + 321].colour, (std::vector<int>{0, 0, 255}));
    }
  }
}

// Inside the gradient a run steps the normalised point pixel by pixel
// from its first pixel's and looks each solution up in the colour table:
// the run loops made for each root and destination count give the bytes
// of that loop written plainly on the geometry's and the table's own
// operations, for gray, RGB and CMYK, nested and separate circles, under
// a rotated and a skewed matrix.
TEST_F(SmoothShade, RadialRunsAreTheSteppedSolutions) {
  struct Case {
    std::vector<double> coords;
    bool extend[2];
    Matrix matrix;
  };
  const Case cases[] = {
      {{30, 20, 0, 30, 20, 25}, {true, true}, {}},
      {{12, 20, 4, 50, 26, 14}, {true, true}, {0.8, 0.6, -0.6, 0.8, 20, -5}},
      {{20, 18, 16, 40, 22, 5}, {false, true}, {1.5, 0, 0.3, 0.7, -5, 4}},
      {{30, 20, 18, 34, 22, 6}, {true, false}, {}},
  };
  const std::string colours[] = {
      "/ColorSpace /DeviceGray /Function << /FunctionType 2 /Domain [0 1] /C0 [0.1] /C1 [0.9] /N 1.3 >>",
      "/ColorSpace /DeviceRGB /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0.2 1] /C1 [1 0.7 0] /N 1 >>",
      "/ColorSpace /DeviceCMYK /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0.2 1 0] /C1 [1 0.7 0 0.4] /N 2 >>"};
  const std::int32_t families[] = {color::kDeviceGray, color::kDeviceRGB, color::kDeviceCMYK};
  const mvk::int_rectangle area{0, 0, 64, 40};
  for (int f = 0; f < 3; ++f) {
    for (const Case& c : cases) {
      std::string coords = "[";
      for (double v : c.coords) coords += std::to_string(v) + " ";
      const std::string shading = "<< /ShadingType 3 " + colours[f] + " /Coords " + coords +
                                  "] /Domain [0.1 0.9] /Extend [" +
                                  (c.extend[0] ? "true " : "false ") +
                                  (c.extend[1] ? "true" : "false") + "] >>";
      SCOPED_TRACE(shading);
      family_ = families[f];
      imaging_model::RasterPainter* painter = Make(shading, area, c.matrix);
      ASSERT_TRUE(painter);
      const RadialShadeGeometry geometry(pdfssdetail::ReadRadialShadeParams(store_->GetObject({4, 0}).AsDictionary()));
      const pdfssdetail::SmoothShadeCommon common = pdfssdetail::ReadSmoothShadeCommon(
          target_, store_->GetObject({4, 0}).AsDictionary(), false, 1, true);
      pdfssdetail::ShadeColorOutput output(common, *target_.space, 1);
      output.BuildTable(geometry.params().t0, geometry.params().t1);
      const std::uint64_t m = output.DestinationCount();
      Matrix inverse;
      ASSERT_TRUE(imaging_model::InvertMatrix(inverse, c.matrix));
      int stepped = 0;
      for (std::int32_t y = area.y0; y < area.y1; ++y) {
        painter->SetYImpl(y);
        for (std::int32_t x = area.x0; x < area.x1;) {
          const std::int32_t end = painter->SetXImpl(x, area.x1);
          ASSERT_GT(end, x);
          const double u = inverse.a * (x + 0.5) + inverse.c * (y + 0.5) + inverse.e;
          const double v = inverse.b * (x + 0.5) + inverse.d * (y + 0.5) + inverse.f;
          double distance;
          const RadialShadeGeometry::Action action =
              geometry.ActionOf(geometry.Classify(u, v, distance));
          if (action == RadialShadeGeometry::kGradient ||
              action == RadialShadeGeometry::kGradientOtherRoot) {
            ASSERT_EQ(painter->segmentKind, 1u);
            const imaging_model::PlaneCursor& row = *painter->currentTriple().colour;
            const std::ptrdiff_t stride = row.descriptor->channelStep;
            double px, py;
            geometry.Normalise(u, v, px, py);
            for (std::int32_t i = x; i < end; ++i) {
              if (i > x) {
                px += inverse.a * geometry.NormalisedScale();
                py += inverse.b * geometry.NormalisedScale();
                ++stepped;
              }
              std::uint8_t want[4];
              output.WriteFromTable(want, 1, geometry.T(geometry.Solve(px, py, action)));
              for (std::uint64_t k = 0; k < m; ++k)
                ASSERT_EQ(row.At(i)[static_cast<std::ptrdiff_t>(k) * stride], want[k])
                    << i << ", " << y << " component " << k;
            }
          }
          x = end;
        }
      }
      EXPECT_GT(stepped, 100);
    }
  }
}

TEST_F(SmoothShade, RadialPointInsideACircle) {
  // r0 = 0 at the centre of a circle of radius 10: the centre is Domain's
  // first value, the rim its second; outside only with Extend's second.
  for (bool extend : {false, true}) {
    const std::vector<Pixel> pixels = Paint(
        std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 0 0 0 10] /Domain [0.2 0.8] ") +
            kRamp + (extend ? " /Extend [false true]" : "") + " >>",
        {0, 0, 16, 1});
    for (int x = 0; x < 16; ++x) {
      const double r = std::hypot(x + 0.5, 0.5);
      if (r > 10) {
        EXPECT_EQ(pixels[x].coverage, extend ? 255 : 0) << x;
        if (extend) {
          EXPECT_NEAR(pixels[x].colour[0], 255 * 0.8, 1.5);
        }
        continue;
      }
      EXPECT_NEAR(pixels[x].colour[0], 255 * (0.2 + 0.6 * r / 10), 1.5) << x;
    }
  }
}

TEST_F(SmoothShade, FunctionBasedDomainMatrixAndRuns) {
  // f(x, y) = (x, y, 0) over Domain [0 1 0 1] scaled to 10 device pixels.
  const std::string shading = shading_testing::StreamObject(
      "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 0 }");
  const mvk::int_rectangle area{-2, 0, 14, 12};
  imaging_model::RasterPainter* painter =
      Make("<< /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [10 0 0 10 0 0] /Function 5 0 R >>",
           area, {}, false, {shading});
  ASSERT_TRUE(painter);
  painter->SetYImpl(3);
  EXPECT_EQ(painter->SetXImpl(-2, 14), 0);
  EXPECT_EQ(painter->segmentKind, 0u);
  EXPECT_EQ(painter->SetXImpl(0, 14), 10);
  EXPECT_EQ(painter->segmentKind, 1u);
  EXPECT_EQ(painter->SetXImpl(10, 14), 14);
  EXPECT_EQ(painter->segmentKind, 0u);
  const std::vector<Pixel> pixels = Pull(*painter, area);
  const Pixel& p = pixels[5 * 16 + (7 + 2)];  // pixel (7, 5)
  EXPECT_EQ(p.colour, (std::vector<int>{ByteOf(0.75), ByteOf(0.55), 0}));
  // A Domain with x0 > x1 shows only the background, one run a row.
  imaging_model::RasterPainter* empty = Make(
      "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [1 0 0 1] /Background [0 0 1] /Function 5 0 R >>",
      area, {}, false, {shading});
  empty->SetYImpl(0);
  EXPECT_EQ(empty->SetXImpl(-2, 14), 14);
  EXPECT_EQ(Pull(*empty, area)[20].colour, (std::vector<int>{0, 0, 255}));
}

TEST_F(SmoothShade, BBoxLimitsThePaint) {
  const std::string base = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 10 0] /Extend [true true] " + kRamp;
  const mvk::int_rectangle area{0, 0, 10, 10};
  // A shading space scaled by 2: BBox [1 1 3 2] covers device x 2..6, y 2..4.
  const std::vector<Pixel> clipped = Paint(base + " /BBox [3 2 1 1] >>", area, {2, 0, 0, 2, 0, 0});
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(clipped[y * 10 + x].coverage, x >= 2 && x < 6 && y >= 2 && y < 4 ? 255 : 0)
          << x << ", " << y;
  const std::vector<Pixel> whole = Paint(base + " /BBox [-100 -100 100 100] >>", area);
  const std::vector<Pixel> plain = Paint(base + " >>", area);
  for (std::size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(whole[i].colour, plain[i].colour);
    EXPECT_EQ(whole[i].coverage, 255);
  }
  const std::vector<Pixel> outside = Paint(base + " /BBox [50 50 60 60] >>", area);
  for (const Pixel& p : outside) EXPECT_EQ(p.coverage, 0);
  // The outline is anti-aliased: an edge at device x 2.5 covers half of
  // pixel 2, which gets shape 128 and alpha 128 (their product 64 here).
  const std::vector<Pixel> half = Paint(base + " /BBox [1.25 1 3 2] >>", area, {2, 0, 0, 2, 0, 0});
  const std::vector<Pixel> scaled = Paint(base + " >>", area, {2, 0, 0, 2, 0, 0});
  EXPECT_EQ(half[3 * 10 + 2].coverage, 128 * 128 / 255);
  EXPECT_EQ(half[3 * 10 + 3].coverage, 255);
  EXPECT_EQ(half[3 * 10 + 3].colour, scaled[3 * 10 + 3].colour);
  EXPECT_EQ(half[3 * 10 + 1].coverage, 0);
}

TEST_F(SmoothShade, FunctionShadingChargesItsPixels) {
  TimeSliceBudget budget = std::numeric_limits<TimeSliceBudget>::max();
  TimeSliceBudget* saved = detail::t_time_slice_budget;
  detail::t_time_slice_budget = &budget;
  imaging_model::RasterPainter* painter =
      Make("<< /ShadingType 1 /ColorSpace /DeviceRGB /Function [5 0 R 5 0 R 5 0 R] >>",
           {0, 0, 1, 1}, {}, false,
           {shading_testing::StreamObject("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]",
                                          "{ add 2 div }")});
  detail::t_time_slice_budget = saved;
  ASSERT_TRUE(painter);
  painter->SetYImpl(0);
  const TimeSliceBudget before = budget;
  painter->SetXImpl(0, 1);
  EXPECT_EQ(before - budget, 10000);
}

}  // namespace
}  // namespace morvane::pdf::render
