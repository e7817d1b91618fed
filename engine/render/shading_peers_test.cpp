// Smooth shadings, tiling patterns, Separation and DeviceN drawn through
// the render consumer over white, against mutool and pdftoppm at 72 and 150
// dpi (scripts/render-peers.py decides): every shading type with Extend,
// Background, BBox and rotation, patch flags 0 to 3, coloured, uncoloured
// and skewed patterns with BBoxes wider and narrower than the step, a
// pattern whose content multiplies with the page, and
// Separation and DeviceN spaces over RGB and gray through the four kinds
// of function. Skipped when a peer or Python is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "engine/colour/shading_test_support.h"
#include "engine/render/testing/peer_pages.h"
#include "engine/store/testing/pdf_syntax.h"
#include "tests/support/testing.h"

namespace morvane::pdf::render {
namespace shading_peers_test {

using Objects = std::map<std::int32_t, std::string>;

Objects Page(const std::string& content, const std::string& resources, Objects more = {}) {
  return testing::OnePage(content, resources, std::move(more), "[0 0 100 100]");
}

using shading_testing::BitWriter;
using shading_testing::StreamObject;
const std::string kRgbRamp = "<< /FunctionType 2 /Domain [0 1] /C0 [0.9 0.1 0.1] /C1 [0.1 0.3 0.9] /N 1 >>";
const std::string kStitch =
    "<< /FunctionType 3 /Domain [0 1] /Functions [<< /FunctionType 2 /Domain [0 1] /C0 [1 1 0] "
    "/C1 [0 0.6 0.2] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [0 0.6 0.2] /C1 [0.5 0 0.5] "
    "/N 2 >>] /Bounds [0.4] /Encode [0 1 0 1] >>";

Objects ShPage(const std::string& shading, const std::string& content = "/Sh sh",
               Objects more = {}) {
  more[5] = shading;
  return Page(content, "<< /Shading << /Sh 5 0 R >> >>", std::move(more));
}

Objects PatternFill(const std::string& pattern, const std::string& fill, Objects more = {},
                    const std::string& resources = "") {
  more[5] = pattern;
  return Page(fill, "<< /Pattern << /P 5 0 R >> " + resources + " >>", std::move(more));
}

std::string FreeFormMesh() {
  BitWriter p;
  const int v[6][5] = {{5, 5, 255, 0, 0},   {95, 10, 0, 255, 0},  {40, 90, 0, 0, 255},
                       {95, 80, 255, 255, 0}, {60, 98, 0, 255, 255}, {2, 60, 255, 0, 255}};
  const int flags[6] = {0, 0, 0, 1, 2, 2};
  for (int i = 0; i < 6; ++i) {
    p.Put(flags[i], 8).Put(v[i][0] * 65535 / 100, 16).Put(v[i][1] * 65535 / 100, 16);
    for (int c = 2; c < 5; ++c) p.Put(v[i][c], 8);
  }
  return StreamObject("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
                "/BitsPerFlag 8 /Decode [0 100 0 100 0 1 0 1 0 1]",
                p.bytes());
}

std::string Lattice() {
  BitWriter p;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 5; ++c)
      p.Put(c * 24 + 2 + (r % 2) * 3, 8).Put(r * 30 + 5 + (c % 2) * 4, 8).Put((r * 5 + c) * 12, 8);
  return StreamObject("/ShadingType 5 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
                "/VerticesPerRow 5 /Decode [0 255 0 255 0 1] /Function 6 0 R",
                p.bytes());
}

// Four Coons patches round the centre, flags 0, 1, 2, 3 in turn.
std::string CoonsFlags() {
  BitWriter p;
  p.Put(0, 8);
  const int first[12][2] = {{10, 10}, {12, 25}, {8, 38}, {10, 50}, {25, 55}, {38, 45},
                            {50, 50}, {52, 38}, {48, 25}, {50, 10}, {38, 12}, {25, 8}};
  for (const auto& q : first) p.Put(q[0], 8).Put(q[1], 8);
  for (int c : {0, 80, 160, 240}) p.Put(c, 8).Put(255 - c, 8).Put(120, 8);
  const int more[3][8][2] = {
      {{62, 55}, {78, 48}, {90, 50}, {92, 38}, {88, 25}, {90, 10}, {78, 12}, {62, 8}},
      {{55, 62}, {45, 78}, {50, 90}, {38, 92}, {25, 88}, {10, 90}, {12, 78}, {8, 62}},
      {{30, 75}, {20, 82}, {5, 95}, {3, 70}, {4, 50}, {2, 30}, {4, 20}, {6, 12}},
  };
  for (int f = 0; f < 3; ++f) {
    p.Put(f + 1, 8);
    for (const auto& q : more[f]) p.Put(q[0], 8).Put(q[1], 8);
    for (int c : {30, 200}) p.Put(c, 8).Put(c / 2, 8).Put(255 - c, 8);
  }
  return StreamObject("/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
                "/BitsPerFlag 8 /Decode [0 100 0 100 0 1 0 1 0 1]",
                p.bytes());
}

std::string Tensor() {
  BitWriter p;
  p.Put(0, 8);
  // Stream order p00 p01 p02 p03 p13 p23 p33 p32 p31 p30 p20 p10 p11 p12 p22 p21.
  const int q[16][2] = {{10, 10}, {5, 40},  {15, 70}, {10, 90}, {40, 95}, {60, 85},
                        {90, 90}, {95, 60}, {85, 30}, {90, 10}, {60, 5},  {30, 15},
                        {35, 30}, {25, 65}, {70, 70}, {60, 35}};
  for (const auto& v : q) p.Put(v[0], 8).Put(v[1], 8);
  for (int c : {0, 255, 128, 60}) p.Put(c, 8);
  return StreamObject("/ShadingType 7 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
                "/BitsPerFlag 8 /Decode [0 100 0 100 0 1] /Function 6 0 R",
                p.bytes());
}

const std::string kCell = "0.9 0.4 0.1 rg 2 2 10 6 re f 0.1 0.3 0.8 rg 6 6 8 8 re f";

std::string Tiling(const std::string& entries, const std::string& content = kCell) {
  return StreamObject("/Type /Pattern /PatternType 1 /TilingType 1 " + entries, content);
}

const std::pair<const char*, Objects> kFixtures[] = {
    {"axial-extend", ShPage("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 30 80 60] "
                            "/Extend [true false] /Function " + kRgbRamp + " >>")},
    {"axial-rotated-bbox",
     ShPage("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 60 0] /BBox [5 5 55 45] "
            "/Function " + kStitch + " >>",
            "q 0.8 0.6 -0.6 0.8 50 5 cm /Sh sh Q")},
    {"radial-extend", ShPage("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [40 40 5 60 60 35] "
                             "/Extend [true true] /Function " + kStitch + " >>")},
    {"radial-point-in-circle",
     ShPage("<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [50 50 0 50 50 40] /Domain [0.2 1] "
            "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>")},
    {"radial-pattern-background",
     PatternFill("<< /PatternType 2 /Matrix [1 0 0 1 10 0] /Shading << /ShadingType 3 "
                 "/ColorSpace /DeviceRGB /Coords [20 50 10 70 50 20] /Background [0.2 0.2 0.7] "
                 "/Function " + kRgbRamp + " >> >>",
                 "/Pattern cs /P scn 0 0 100 100 re f")},
    // Circles touching inside (at x = 90): nothing beyond the common
    // tangent there, however far Extend takes them.
    {"radial-touching-inside",
     ShPage("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [50 50 40 70 50 20] "
            "/Extend [true true] /Function " + kRgbRamp + " >>")},
    // Nested circles (the smaller first, so swapped), rotated, in a BBox.
    {"radial-nested-rotated-bbox",
     ShPage("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [35 25 8 40 30 30] "
            "/Extend [false true] /BBox [5 0 75 60] /Function " + kStitch + " >>",
            "q 0.8 0.6 -0.6 0.8 45 10 cm /Sh sh Q")},
    {"radial-equal-radii",
     ShPage("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [20 30 15 75 70 15] "
            "/Extend [true true] /Function " + kStitch + " >>")},
    // Overlapping, the second circle smaller: inside it only, the other
    // root; inside both, nothing.
    {"radial-overlapping-no-extend",
     ShPage("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [40 50 30 62 50 15] "
            "/Function " + kRgbRamp + " >>")},
    {"function-based-calculator",
     ShPage("<< /ShadingType 1 /ColorSpace /DeviceRGB /Matrix [80 0 0 80 10 10] /Function 6 0 R >>",
            "/Sh sh",
            {{6, StreamObject("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]",
                        "{ 2 copy mul 3 1 roll }")}})},
    {"function-based-sampled-background",
     PatternFill("<< /PatternType 2 /Shading << /ShadingType 1 /ColorSpace /DeviceRGB "
                 "/Domain [0 2 0 1] /Matrix [30 0 0 60 10 20] /Background [0.9 0.9 0.6] "
                 "/Function 6 0 R >> >>",
                 "/Pattern cs /P scn 0 0 100 100 re f",
                 {{6, StreamObject("/FunctionType 0 /Domain [0 2 0 1] /Range [0 1 0 1 0 1] /Size [2 2] "
                             "/BitsPerSample 8",
                             std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00", 12))}})},
    {"free-form-mesh", ShPage(FreeFormMesh())},
    {"lattice-mesh-function", ShPage(Lattice(), "/Sh sh", {{6, kRgbRamp}})},
    {"coons-flags", ShPage(CoonsFlags())},
    {"tensor-function", ShPage(Tensor(), "/Sh sh", {{6, kStitch}})},
    {"tiling-coloured",
     PatternFill(Tiling("/PaintType 1 /BBox [0 0 16 16] /XStep 16 /YStep 16 /Resources << >>"),
                 "/Pattern cs /P scn 5 5 90 90 re f")},
    {"tiling-uncoloured",
     PatternFill(Tiling("/PaintType 2 /BBox [0 0 16 16] /XStep 16 /YStep 16 /Resources << >>"),
                 "/CS0 cs 0.2 0.6 0.3 /P scn 10 10 80 80 re f", {},
                 "/ColorSpace << /CS0 [/Pattern /DeviceRGB] >>")},
    {"tiling-skewed-negative-step",
     PatternFill(Tiling("/PaintType 1 /BBox [0 0 16 16] /XStep -13 /YStep 18 "
                        "/Matrix [1 0.3 0.2 1 3 0] /Resources << >>"),
                 "/Pattern cs /P scn 5 5 90 90 re f")},
    {"tiling-bbox-narrower",
     PatternFill(Tiling("/PaintType 1 /BBox [0 0 10 10] /XStep 20 /YStep 14 /Resources << >>"),
                 "/Pattern cs /P scn 0 0 100 100 re f")},
    {"tiling-multiply",
     PatternFill(Tiling("/PaintType 1 /BBox [0 0 16 16] /XStep 16 /YStep 16 "
                        "/Resources << /ExtGState << /M << /BM /Multiply >> >> >>",
                        "/M gs 0.9 0.8 0.1 rg 1 1 12 12 re f 0.2 0.7 0.9 rg 6 6 9 9 re f"),
                 "0.9 0.2 0.2 rg 0 0 50 100 re f 0.2 0.2 0.9 rg 50 0 50 100 re f "
                 "/Pattern cs /P scn 5 5 90 90 re f")},
    {"separation-over-rgb",
     Page("/CS0 cs 0.3 scn 5 5 40 40 re f /CS1 cs 0.7 scn 55 5 40 40 re f "
          "/CS2 cs 0.5 scn 5 55 40 40 re f /CS3 cs 0.3 0.8 scn 55 55 40 40 re f",
          "<< /ColorSpace << /CS0 [/Separation /Spot /DeviceRGB 6 0 R] "
          "/CS1 [/Separation /Ink /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0.2] /N 1 >>] "
          "/CS2 [/Separation /Mix /DeviceRGB 7 0 R] "
          "/CS3 [/DeviceN [/A /B] /DeviceRGB 8 0 R] >> >>",
          {{6, kStitch},
           {7, StreamObject("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [2] /BitsPerSample 8",
                      std::string("\x20\xc0\x40\xf0\x10\x80", 6))},
           {8, StreamObject("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 2 copy add 2 div }")}})},
    {"devicen-all-and-process",
     Page("/CS0 cs 0.3 scn 5 5 40 40 re f /CS1 cs 0.6 0.2 0.1 0.3 scn 55 5 40 40 re f "
          "/CS2 cs 0.7 scn 5 55 40 40 re f",
          "<< /ColorSpace << /CS0 [/Separation /All /DeviceCMYK 6 0 R] "
          "/CS1 [/DeviceN [/Cyan /Magenta /Yellow /Black] /DeviceCMYK 7 0 R << /Process << >> >>] "
          "/CS2 [/Separation /Red /DeviceRGB 6 0 R] >> >>",
          {{6, kStitch},
           {7, StreamObject("/FunctionType 4 /Domain [0 1 0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
                      "{ pop pop pop pop 0 0 0 0 }")}})},
};

TEST(ShadingPeers, FixturesAgreeWithMutoolAndPdftoppm) {
  if (!folivo::testing::HaveProgram("mutool") || !folivo::testing::HaveProgram("pdftoppm"))
    GTEST_SKIP() << "mutool or pdftoppm not installed";
  const std::optional<std::string> python = folivo::testing::PythonWith("math");
  if (!python) GTEST_SKIP() << "no Python";
  folivo::testing::TemporaryDirectory temporary;
  // FOLIVO_SHADING_PEERS_DIR keeps the fixtures and our pixels for a look.
  const std::filesystem::path folder = testing::PeerFolder(temporary, "FOLIVO_SHADING_PEERS_DIR");
  testing::DrawPeerFixtures(folder, std::begin(kFixtures), std::end(kFixtures));
  const auto run = testing::CompareWithPeers(*python, folder);
  EXPECT_EQ(run.exit_code, 0) << run.out;
}

// Where the peers are far apart from each other their bar proves little:
// those fixtures are checked pixel by pixel against the colours the PDF's
// numbers give, at 72 dpi (one pixel a unit, row 0 at the top).
class ExactPixels {
 public:
  explicit ExactPixels(const char* name) {
    for (const auto& [fixture, objects] : kFixtures) {
      if (std::string(fixture) != name) continue;
      content::testing::TestDocument document(objects);
      page_ = testing::DrawPage(document, 3, 72);
    }
    EXPECT_EQ(page_.width, 100) << name;
    EXPECT_FALSE(page_.failure) << name;
  }
  // The pixel whose lower left corner is the page point (x, y).
  std::array<int, 3> At(int x, int y) const {
    const std::vector<int> v = page_.At(x, 99 - y);
    return {v[0], v[1], v[2]};
  }
  // Whether the pixel is within tolerance of the colour (components 0 to 1).
  bool Near(int x, int y, const std::array<double, 3>& colour, int tolerance = 1) const {
    const std::array<int, 3> got = At(x, y);
    for (int c = 0; c < 3; ++c)
      if (std::abs(got[c] - colour[c] * 255.0) > tolerance + 0.5) return false;
    return true;
  }

 private:
  testing::PageRaster page_;
};

std::string Show(const std::array<int, 3>& v) {
  return std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]);
}

// kStitch: below 0.4 the first ramp over [0, 0.4], then the second, squared,
// over [0.4, 1].
std::array<double, 3> StitchAt(double t) {
  if (t < 0.4) {
    const double u = t / 0.4;
    return {1 - u, 1 - 0.4 * u, 0.2 * u};
  }
  const double u = (t - 0.4) / 0.6;
  return {0.5 * u * u, 0.6 - 0.6 * u * u, 0.2 + 0.3 * u * u};
}

constexpr std::array<double, 3> kWhite = {1, 1, 1};

TEST(ShadingExactPixels, SeparationAndDeviceNSpacesPaintTheirTintsTransformed) {
  const ExactPixels separation("separation-over-rgb");
  // Stitched at 0.3; a gray ramp at 0.7; sampled halfway between its two
  // samples; the calculator's (a, b, (a + b) / 2) at 0.3 and 0.8.
  const struct {
    int x, y;
    std::array<double, 3> colour;
  } squares[] = {
      {25, 25, StitchAt(0.3)},
      {75, 25, {0.44, 0.44, 0.44}},
      {25, 75, {136 / 255.0, 104 / 255.0, 96 / 255.0}},
      {75, 75, {0.3, 0.8, 0.55}},
  };
  for (const auto& square : squares)
    for (int dy = -18; dy <= 18; dy += 6)
      for (int dx = -18; dx <= 18; dx += 6)
        EXPECT_TRUE(separation.Near(square.x + dx, square.y + dy, square.colour))
            << square.x + dx << ", " << square.y + dy << ": " << Show(separation.At(square.x + dx, square.y + dy));

  // "All" writes 255 - tint into each of R, G, B; Red over RGB is (t, 0,
  // 0); the four process colorants with a Process dictionary are the CMYK
  // colour itself, as `k` paints it.
  const ExactPixels devicen("devicen-all-and-process");
  content::testing::TestDocument cmyk(Page("0.6 0.2 0.1 0.3 k 55 5 40 40 re f", "<< >>"));
  const testing::PageRaster process = testing::DrawPage(cmyk, 3, 72);
  const std::vector<int> k = process.At(75, 99 - 25);
  for (int dy = -18; dy <= 18; dy += 6) {
    for (int dx = -18; dx <= 18; dx += 6) {
      EXPECT_TRUE(devicen.Near(25 + dx, 25 + dy, {0.7, 0.7, 0.7})) << Show(devicen.At(25 + dx, 25 + dy));
      EXPECT_TRUE(devicen.Near(25 + dx, 75 + dy, {0.7, 0, 0})) << Show(devicen.At(25 + dx, 75 + dy));
      EXPECT_EQ(devicen.At(75 + dx, 25 + dy), (std::array<int, 3>{k[0], k[1], k[2]}));
    }
  }
  EXPECT_NE(k, (std::vector<int>{255, 255, 255}));
}

// The uncoloured pattern paints its cell's two rectangles, [2 12] x [2 8]
// and [6 14] x [6 14] every 16 units, in the colour given with scn,
// whatever colours the cell sets; the rest of the filled area is paper.
TEST(ShadingExactPixels, AnUncolouredPatternPaintsItsCellInTheGivenColour) {
  const ExactPixels tiling("tiling-uncoloured");
  int painted = 0;
  for (int y = 10; y < 90; ++y) {
    for (int x = 10; x < 90; ++x) {
      const double u = std::fmod(x + 0.5, 16.0), v = std::fmod(y + 0.5, 16.0);
      const bool inside = (u > 2 && u < 12 && v > 2 && v < 8) || (u > 6 && u < 14 && v > 6 && v < 14);
      painted += inside;
      EXPECT_TRUE(tiling.Near(x, y, inside ? std::array<double, 3>{0.2, 0.6, 0.3} : kWhite))
          << x << ", " << y << ": " << Show(tiling.At(x, y));
    }
  }
  EXPECT_GT(painted, 2000);
}

// Nested circles, the smaller first, extended past the larger one, in a
// BBox, under a rotation: each pixel takes the colour of the largest s
// whose circle passes through it (s past 1 gives the end colour, none
// below 0: the smaller circle is a hole); outside the BBox, paper. Pixels
// within 1.5 units of an edge (BBox or hole) are not checked.
TEST(ShadingExactPixels, ARadialShadingTakesTheColourOfTheOuterCircleThroughEachPixel) {
  const ExactPixels radial("radial-nested-rotated-bbox");
  const double x0 = 35, y0 = 25, r0 = 8, dx = 5, dy = 5, dr = 22;
  int checked = 0, holes = 0;
  for (int py = 0; py < 100; ++py) {
    for (int px = 0; px < 100; ++px) {
      // Into shading space: the inverse of [0.8 0.6 -0.6 0.8 45 10].
      const double X = px + 0.5 - 45, Y = py + 0.5 - 10;
      const double x = 0.8 * X + 0.6 * Y, y = -0.6 * X + 0.8 * Y;
      const double edge = std::min({x - 5, 75 - x, y - 0, 60 - y});
      if (std::abs(edge) < 1.5) continue;
      std::array<double, 3> expected = kWhite;
      if (edge > 0) {
        const double qx = x - x0, qy = y - y0;
        const double hole = std::hypot(qx, qy) - r0;
        if (std::abs(hole) < 1.5) continue;
        const double a = dx * dx + dy * dy - dr * dr;
        const double b = -2 * (qx * dx + qy * dy + r0 * dr);
        const double c = qx * qx + qy * qy - r0 * r0;
        const double d = b * b - 4 * a * c;
        double s = -1;
        if (d >= 0)
          for (double root : {(-b + std::sqrt(d)) / (2 * a), (-b - std::sqrt(d)) / (2 * a)})
            if (root >= 0 && r0 + root * dr >= 0) s = std::max(s, root);
        if (s >= 0) {
          expected = StitchAt(std::min(s, 1.0));
        } else {
          ++holes;
        }
      }
      ++checked;
      EXPECT_TRUE(radial.Near(px, py, expected, 2))
          << px << ", " << py << " (s space " << x << ", " << y << "): " << Show(radial.At(px, py));
    }
  }
  EXPECT_GT(checked, 5000);
  EXPECT_GT(holes, 100);
}

}  // namespace shading_peers_test
}  // namespace morvane::pdf::render
