#include "engine/colour/shade_painters.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <functional>
#include <limits>

#include "engine/colour/shading_test_support.h"

namespace morvane::pdf::render {
namespace {

using shading_testing::BitWriter;
using shading_testing::ByteOf;
using shading_testing::Pixel;
using shading_testing::StreamObject;

// Mesh and patch data with 16-bit coordinates that decode to whole device
// pixels (Decode 0 to 65535) and 8-bit colour components from 0 to 1.
constexpr char kExactDecode[] = "/Decode [0 65535 0 65535 0 1 0 1 0 1]";

class Meshes : public shading_testing::ShadingFixture {
 protected:
  std::string FreeForm(const std::string& data, const std::string& extra = "") {
    return StreamObject(std::string("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 "
                                    "/BitsPerComponent 8 /BitsPerFlag 8 ") +
                            kExactDecode + " " + extra,
                        data);
  }
  static void Vertex(BitWriter& w, int flag, double x, double y, std::vector<int> rgb) {
    w.Put(flag, 8).Put(static_cast<std::uint64_t>(x), 16).Put(static_cast<std::uint64_t>(y), 16);
    for (int c : rgb) w.Put(c, 8);
  }
  // A Coons patch whose four sides are straight, inner points at thirds,
  // over the corners (given from q0 round), all four colours one colour.
  static void StraightCoons(BitWriter& w, const double corner[4][2], int grey) {
    w.Put(0, 8);
    for (int side = 0; side < 4; ++side) {
      const double* a = corner[side];
      const double* b = corner[(side + 1) % 4];
      for (int k = 0; k < 3; ++k) {
        w.Put(static_cast<std::uint64_t>(a[0] + (b[0] - a[0]) * k / 3), 16);
        w.Put(static_cast<std::uint64_t>(a[1] + (b[1] - a[1]) * k / 3), 16);
      }
    }
    for (int c = 0; c < 4; ++c) w.Put(grey, 8).Put(grey, 8).Put(grey, 8);
  }
};

double Cross(double ax, double ay, double bx, double by, double px, double py) {
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// The barycentric weights of point (px, py) in triangle v.
void Barycentric(const double v[3][2], double px, double py, double l[3]) {
  const double det = Cross(v[0][0], v[0][1], v[1][0], v[1][1], v[2][0], v[2][1]);
  l[0] = Cross(v[1][0], v[1][1], v[2][0], v[2][1], px, py) / det;
  l[1] = Cross(v[2][0], v[2][1], v[0][0], v[0][1], px, py) / det;
  l[2] = 1 - l[0] - l[1];
}

TEST_F(Meshes, GouraudColoursAreBarycentric) {
  // Red, green and blue corners: each channel is one barycentric weight.
  // A painted pixel's colour is the weights at a point of its own square
  // (a span runs between the sides' extreme points within its row), so it
  // lies between the weights at the square's corners; pixels wholly inside
  // are painted, pixels clear of the triangle not.
  const double v[3][2] = {{1.3, 1.6}, {30.2, 4.1}, {10.7, 28.4}};
  BitWriter w;
  Vertex(w, 0, v[0][0] * 256, v[0][1] * 256, {255, 0, 0});
  Vertex(w, 0, v[1][0] * 256, v[1][1] * 256, {0, 255, 0});
  Vertex(w, 0, v[2][0] * 256, v[2][1] * 256, {0, 0, 255});
  const mvk::int_rectangle area{0, 0, 32, 32};
  const std::vector<Pixel> pixels =
      Paint(StreamObject("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 "
                         "/BitsPerComponent 8 /BitsPerFlag 8 "
                         "/Decode [0 255.99609375 0 255.99609375 0 1 0 1 0 1]",
                         w.bytes()),
            area);
  ASSERT_EQ(pixels.size(), 32u * 32u);
  int painted = 0, checked = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const Pixel& p = pixels[y * 32 + x];
      double low[3] = {1, 1, 1}, high[3] = {0, 0, 0};
      bool all_inside = true, all_outside_one = false;
      for (int side = 0; side < 3 && !all_outside_one; ++side) {
        bool out = true;
        for (int corner = 0; corner < 4; ++corner) {
          double l[3];
          Barycentric(v, x + (corner & 1), y + (corner >> 1), l);
          out = out && l[side] < -1e-9;
        }
        all_outside_one = out;
      }
      for (int corner = 0; corner < 4; ++corner) {
        double l[3];
        Barycentric(v, x + (corner & 1), y + (corner >> 1), l);
        for (int c = 0; c < 3; ++c) {
          all_inside = all_inside && l[c] > 1e-9;
          low[c] = std::min(low[c], std::max(l[c], 0.0));
          high[c] = std::max(high[c], std::min(l[c], 1.0));
        }
      }
      if (all_outside_one) {
        EXPECT_EQ(p.coverage, 0) << x << ", " << y;
        continue;
      }
      if (all_inside) {
        EXPECT_EQ(p.coverage, 255) << x << ", " << y;
      }
      if (p.coverage == 0) continue;
      ++painted;
      for (int c = 0; c < 3; ++c) {
        EXPECT_GE(p.colour[c], std::floor(255 * low[c]) - 1) << x << ", " << y << " " << c;
        EXPECT_LE(p.colour[c], std::floor(255 * high[c]) + 1) << x << ", " << y << " " << c;
        ++checked;
      }
    }
  }
  EXPECT_GT(painted, 300);
  EXPECT_EQ(checked, 3 * painted);
  EXPECT_EQ(target_.triangles, 1u);
}

TEST_F(Meshes, EdgeWalkerRowsAndSpans) {
  // The rows and spans the walker paints: each row from the pixel of its
  // left side's leftmost point to the pixel before its right side's
  // rightmost point's ceiling. The upper part ends on the row nearest the
  // middle corner.
  struct Case {
    const char* what;
    double v[3][2];
    // Pixels (x, y) that must be painted, and some that must not.
    std::vector<std::pair<int, int>> painted, clear;
    int count;  // every painted pixel
  };
  const Case cases[] = {
      {"a horizontal line at y 4.5 is widened to 1/8 and paints its row",
       {{0, 4.5}, {10, 4.5}, {5, 4.5}},
       {{0, 4}, {9, 4}},
       {{10, 4}, {0, 3}, {0, 5}},
       10},
      {"a horizontal line at the bottom of its row stays in it",
       {{2.5, 6.95}, {7.5, 6.95}, {4, 6.95}},
       {{2, 6}, {7, 6}},
       {{2, 7}, {8, 6}},
       6},
      {"a sub-pixel triangle paints the one pixel it touches",
       {{10.2, 10.2}, {10.4, 10.3}, {10.3, 10.45}},
       {{10, 10}},
       {},
       1},
      {"a sliver a tenth of a pixel high paints the pixels its row touches",
       {{0.5, 5.2}, {20.5, 5.25}, {20.5, 5.3}},
       {{0, 5}, {20, 5}},
       {{21, 5}, {10, 4}, {10, 6}},
       21},
      {"a sliver along a column paints one pixel a row",
       {{3.4, 0.5}, {3.45, 8.5}, {3.5, 0.5}},
       {{3, 0}, {3, 4}, {3, 8}},
       {{2, 4}, {4, 4}},
       9},
      {"a triangle on whole pixels: the row below its bottom is clear",
       {{0, 0}, {8, 0}, {0, 8}},
       {{0, 0}, {7, 0}, {0, 7}},
       {{8, 0}, {0, 8}, {1, 7}},
       36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BitWriter w;
    for (const auto& p : c.v) Vertex(w, 0, p[0] * 256, p[1] * 256, {255, 255, 255});
    const std::vector<Pixel> pixels =
        Paint(StreamObject("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 "
                           "/BitsPerComponent 8 /BitsPerFlag 8 "
                           "/Decode [0 255.99609375 0 255.99609375 0 1 0 1 0 1]",
                           w.bytes()),
              {0, 0, 24, 12});
    ASSERT_EQ(pixels.size(), 24u * 12u);
    for (auto [x, y] : c.painted) EXPECT_EQ(pixels[y * 24 + x].coverage, 255) << x << ", " << y;
    for (auto [x, y] : c.clear) EXPECT_EQ(pixels[y * 24 + x].coverage, 0) << x << ", " << y;
    int count = 0;
    for (const Pixel& p : pixels) count += p.coverage == 255;
    EXPECT_EQ(count, c.count);
  }
}

TEST_F(Meshes, DepthBufferKeepsTheNearerPixel) {
  // Straight on the filler: a square as two triangles at one depth, then
  // squares at other depths over it. A pixel below the stored depth is
  // skipped, one at or above it painted; outside the buffer's area every
  // pixel is painted.
  target_ = Target();
  pdfssdetail::SmoothShadeCommon common;
  common.space = target_.space;
  const pdfssdetail::ShadeColorOutput output(common, *target_.space, 1);
  const mvk::int_rectangle area{0, 0, 16, 8};
  shade_detail::GouraudPolygonSampler sampler(GetMorvaneContext(), area, {}, output, 3, false);
  auto square = [&](double x0, double x1, double grey, double depth) {
    shade_detail::ShadeVertex v[4];
    const double corners[4][2] = {{x0, 0}, {x1, 0}, {x1, 8}, {x0, 8}};
    for (int i = 0; i < 4; ++i) {
      v[i].x = corners[i][0];
      v[i].y = corners[i][1];
      v[i].v[0] = v[i].v[1] = v[i].v[2] = grey;
      v[i].depth = depth;
    }
    sampler.FillTriangle(v[0], v[1], v[2]);
    sampler.FillTriangle(v[2], v[3], v[0]);
  };
  EXPECT_FALSE(sampler.HasDepthBuffer());
  sampler.AttachDepthBuffer({0, 0, 12, 8});
  EXPECT_TRUE(sampler.HasDepthBuffer());
  square(0, 16, 0.2, 0.5);
  square(0, 4, 1.0, 0.25);   // below: skipped
  square(4, 8, 0.6, 0.5);    // equal: painted
  square(8, 16, 1.0, 0.25);  // below inside the area, painted outside it
  sampler.DetachDepthBuffer();
  EXPECT_FALSE(sampler.HasDepthBuffer());
  const std::vector<Pixel> pixels = Pull(*sampler.MakePainter(), area);
  ASSERT_EQ(pixels.size(), 16u * 8u);
  for (int y = 0; y < 8; ++y) {
    EXPECT_EQ(pixels[y * 16 + 1].colour[0], ByteOf(0.2)) << y;
    EXPECT_EQ(pixels[y * 16 + 5].colour[0], ByteOf(0.6)) << y;
    EXPECT_EQ(pixels[y * 16 + 10].colour[0], ByteOf(0.2)) << y;
    EXPECT_EQ(pixels[y * 16 + 13].colour[0], 255) << y;
  }
  // Attached again, the buffer starts from 0: the nearer square is
  // painted over, and the depth varies along a span in 16-bit steps.
  sampler.AttachDepthBuffer({0, 0, 16, 8});
  square(0, 16, 0.0, 0.0);
  EXPECT_EQ(Pull(*sampler.MakePainter(), area)[3].colour[0], 0);
  // A ramp of depth 0 at x = 0 to 1 at x = 16 drawn over a flat 0.5: only
  // its right half shows.
  shade_detail::ShadeVertex r[4];
  const double corners[4][3] = {{0, 0, 0}, {16, 0, 1}, {16, 8, 1}, {0, 8, 0}};
  for (int i = 0; i < 4; ++i) {
    r[i].x = corners[i][0];
    r[i].y = corners[i][1];
    r[i].depth = corners[i][2];
    r[i].v[0] = r[i].v[1] = r[i].v[2] = 1;
  }
  square(0, 16, 0.4, 0.5);
  sampler.FillTriangle(r[0], r[1], r[2]);
  sampler.FillTriangle(r[2], r[3], r[0]);
  const std::vector<Pixel> ramp = Pull(*sampler.MakePainter(), area);
  for (int x : {1, 4, 6}) EXPECT_EQ(ramp[4 * 16 + x].colour[0], ByteOf(0.4)) << x;
  for (int x : {9, 12, 15}) EXPECT_EQ(ramp[4 * 16 + x].colour[0], 255) << x;
}

TEST_F(Meshes, SpanRunsPaintAsPixelByPixel) {
  // A span without a depth buffer is painted as one run (the values held
  // in locals, the bytes stepped by pointer); with a buffer that passes
  // every pixel it is painted pixel by pixel. Both must give the same
  // bytes: gray, RGB and CMYK straight through, RGB under a function, and
  // destination values of a converted Indexed mesh.
  struct Case {
    const char* what;
    std::int32_t family;
    std::uint64_t k;
    bool function, destination_values;
  };
  const Case cases[] = {
      {"gray", color::kDeviceGray, 1, false, false},
      {"RGB", color::kDeviceRGB, 3, false, false},
      {"CMYK", color::kDeviceCMYK, 4, false, false},
      {"RGB through a function", color::kDeviceRGB, 1, true, false},
      {"destination values", color::kDeviceRGB, 3, false, true},
  };
  const mvk::int_rectangle area{0, 0, 37, 23};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    target_ = Target(c.family);
    Load("<< /FunctionType 2 /Domain [0 1] /C0 [0.1 1 0] /C1 [0.9 0 1] /N 1.7 >>");
    pdfssdetail::SmoothShadeCommon common;
    common.space = target_.space;
    if (c.function)
      common.function = heap_.create<pdfssdetail::SmoothShadeFunction>(
          &GetMorvaneContext(), store_->GetObject({4, 0}), 1);
    const pdfssdetail::ShadeColorOutput output(common, *target_.space, 1);
    auto paint = [&](bool depth) {
      auto* sampler = heap_.create<shade_detail::GouraudPolygonSampler>(
          GetMorvaneContext(), area, Matrix{}, output, c.k, c.destination_values);
      if (depth) sampler->AttachDepthBuffer(area);
      // Fans of triangles with values past both ends of [0, 1], sides at
      // fractions of a pixel.
      const double corners[][2] = {{0.3, 0.2}, {36.7, 1.1}, {20.2, 22.9}, {1.4, 17.6}, {30.1, 12.3}};
      shade_detail::ShadeVertex v[5];
      for (int i = 0; i < 5; ++i) {
        v[i].x = corners[i][0];
        v[i].y = corners[i][1];
        v[i].depth = 1;
        for (std::uint64_t j = 0; j < c.k; ++j) v[i].v[j] = -0.2 + 0.37 * i + 0.29 * j;
      }
      sampler->FillTriangle(v[0], v[1], v[2]);
      sampler->FillTriangle(v[0], v[2], v[3]);
      sampler->FillTriangle(v[1], v[4], v[2]);
      return Pull(*sampler->MakePainter(), area);
    };
    const std::vector<Pixel> runs = paint(false), pixels = paint(true);
    ASSERT_EQ(runs.size(), pixels.size());
    int painted = 0, different = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      painted += runs[i].coverage == 255;
      if (runs[i].coverage != pixels[i].coverage || runs[i].colour != pixels[i].colour) ++different;
    }
    EXPECT_GT(painted, 400);
    EXPECT_EQ(different, 0);
  }
}

TEST(ShadeBytes, AreTheFloorOfTheClampedComponent) {
  for (const double c : {-1.0, -0.0, 0.0, 1e-300, 0.5 / 255, 1.0 / 255, 0.5, 0.99999999, 1.0, 7.0,
                         std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()}) {
    const double clamped = c > 0 ? std::min(c, 1.0) : 0;
    EXPECT_EQ(pdfssdetail::ShadeByte(c), static_cast<int>(std::floor(clamped * 255))) << c;
  }
  for (int i = 0; i <= 1000; ++i) {
    const double c = i / 1000.0;
    EXPECT_EQ(pdfssdetail::ShadeByte(c), static_cast<int>(std::floor(c * 255))) << c;
  }
}

TEST_F(Meshes, FreeFormFlagsAndBitPacking) {
  // Flags 1 and 2: a fan and a strip over one square, with every pixel
  // centre of the square covered exactly once.
  BitWriter w;
  Vertex(w, 0, 0, 0, {0, 0, 0});
  Vertex(w, 0, 8, 0, {0, 0, 0});
  Vertex(w, 0, 8, 8, {0, 0, 0});
  Vertex(w, 2, 0, 8, {0, 0, 0});  // (a, c, new): (0,0) (8,8) (0,8)
  Vertex(w, 255, 0, 0, {});       // the end, whatever follows
  w.Put(0xABCD, 16);
  const std::vector<Pixel> square = Paint(FreeForm(w.bytes(), "/Background [1 1 1]"), {0, 0, 8, 8},
                                          {}, true);
  for (const Pixel& p : square) EXPECT_EQ(p.coverage, 255);
  EXPECT_EQ(target_.triangles, 2u);
  // 2-bit flags, 8-bit coordinates, one 8-bit value: 26 bits, then six
  // skipped to the next byte.
  BitWriter packed;
  for (auto [x, y] : {std::pair{0, 0}, {16, 0}, {0, 16}}) {
    packed.Put(0, 2).Put(x, 8).Put(y, 8).Put(255, 8).Align();
  }
  const std::string data = packed.bytes();
  EXPECT_EQ(data.size(), 12u);
  const std::vector<Pixel> gray = Paint(
      StreamObject("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                   "/BitsPerFlag 2 /Decode [0 255 0 255 0 1]",
                   data),
      {0, 0, 16, 16});
  EXPECT_EQ(gray[3 * 16 + 3].coverage, 255);
  EXPECT_EQ(gray[3 * 16 + 3].colour[0], 255);
  EXPECT_EQ(gray[14 * 16 + 14].coverage, 0);
  // 16-bit values: 32768 is 32768/65535.
  BitWriter wide;
  for (auto [x, y] : {std::pair{0, 0}, {65535, 0}, {0, 65535}}) wide.Put(0, 8).Put(x, 16).Put(y, 16).Put(32768, 16);
  const std::vector<Pixel> half = Paint(
      StreamObject("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 16 /BitsPerComponent 16 "
                   "/BitsPerFlag 8 /Decode [0 8 0 8 0 1]",
                   wide.bytes()),
      {0, 0, 8, 8});
  EXPECT_EQ(half[0].colour[0], static_cast<int>(255 * (32768.0 / 65535)));
  BitWriter full;
  for (auto [x, y] : {std::pair{0, 0}, {65535, 0}, {0, 65535}}) full.Put(0, 8).Put(x, 16).Put(y, 16).Put(65535, 16);
  const std::vector<Pixel> white = Paint(
      StreamObject("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 16 /BitsPerComponent 16 "
                   "/BitsPerFlag 8 /Decode [0 8 0 8 0 1]",
                   full.bytes()),
      {0, 0, 8, 8});
  EXPECT_EQ(white[0].colour[0], 255);
}

TEST_F(Meshes, MalformedMeshesAreCorrupt) {
  BitWriter one;
  Vertex(one, 0, 0, 0, {0, 0, 0});
  Vertex(one, 0, 8, 0, {0, 0, 0});
  Vertex(one, 0, 8, 8, {0, 0, 0});
  const std::string triangle = one.bytes();
  BitWriter continued;
  Vertex(continued, 1, 0, 0, {0, 0, 0});
  BitWriter flag3 = one;
  Vertex(flag3, 3, 0, 0, {0, 0, 0});
  BitWriter ended;
  Vertex(ended, 0, 0, 0, {0, 0, 0});
  Vertex(ended, 0, 8, 0, {0, 0, 0});
  Vertex(ended, 255, 8, 8, {0, 0, 0});
  const mvk::int_rectangle area{0, 0, 8, 8};
  for (const std::string& s : {
           FreeForm(triangle.substr(0, triangle.size() - 2)),  // ends inside a vertex
           FreeForm(triangle.substr(0, 2 * 8)),                 // flag 0 without two more
           FreeForm(continued.bytes()),                          // first vertex continues
           FreeForm(flag3.bytes()),
           FreeForm(ended.bytes()),  // the end inside a triangle
           StreamObject("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 0 "
                        "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 0 1 0 1]",
                        "\x00\x00\x00\x00"),
           StreamObject("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 33 "
                        "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 0 1 0 1]",
                        triangle),
           StreamObject("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
                        "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 0 1]",
                        triangle),
           StreamObject("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                        "/BitsPerFlag 8 /Decode [0 1 0 1 0 1]",
                        triangle),
           // A huge row over ten bytes: the rows grow only as the data does.
           StreamObject("/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
                        "/BitsPerComponent 8 /VerticesPerRow 1073741824 /Decode [0 1 0 1 0 1]",
                        std::string(10, '\x01')),
           StreamObject("/ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
                        "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 0 1 0 1]",
                        std::string(1, '\x01') + std::string(40, '\x00')),
       }) {
    SCOPED_TRACE(s.substr(0, 120));
    EXPECT_THROW(Make(s, area), mvk::corrupt_data);
  }
  // No data: nothing but the background.
  const std::vector<Pixel> empty = Paint(FreeForm("", "/Background [0 1 0]"), area);
  EXPECT_EQ(empty[5].colour, (std::vector<int>{0, 255, 0}));
}

TEST_F(Meshes, LatticeRowsReplayAsStrips) {
  // Three rows of three vertices over a 16 × 16 square: eight triangles,
  // every pixel covered.
  BitWriter w;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      w.Put(col * 8, 16).Put(row * 8, 16).Put(col * 127, 8).Put(row * 127, 8).Put(0, 8);
  const std::vector<Pixel> pixels = Paint(
      StreamObject(std::string("/ShadingType 5 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 "
                               "/BitsPerComponent 8 /VerticesPerRow 3 ") + kExactDecode,
                   w.bytes()),
      {0, 0, 16, 16});
  EXPECT_EQ(target_.triangles, 8u);
  for (const Pixel& p : pixels) EXPECT_EQ(p.coverage, 255);
  // The colours are linear in x and y: every pixel shows those of a point
  // of its own square.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const Pixel& p = pixels[y * 16 + x];
      EXPECT_GE(p.colour[0], std::floor(x / 8.0 * 127) - 1) << x << ", " << y;
      EXPECT_LE(p.colour[0], std::floor((x + 1) / 8.0 * 127) + 1) << x << ", " << y;
      EXPECT_GE(p.colour[1], std::floor(y / 8.0 * 127) - 1) << x << ", " << y;
      EXPECT_LE(p.colour[1], std::floor((y + 1) / 8.0 * 127) + 1) << x << ", " << y;
    }
  // The order (u0 l0 u1), (l0 u1 l1), (u1 l1 u2), (l1 u2 l2): a cell's
  // diagonal pixels are painted by both of its triangles, the first ending
  // its span on the diagonal's point at the row's top, the second starting
  // on the point at its bottom, a pixel further left in red. The second
  // shows (from row 1: on row 0 its span is that one pixel, which takes
  // the mean of its ends).
  for (int cell = 0; cell < 2; ++cell)
    for (int y = 1; y < 8; ++y) {
      const int x = 8 * cell + 7 - y;
      EXPECT_NEAR(pixels[y * 16 + x].colour[0], 127.0 * x / 8, 1) << x << ", " << y;
    }
}

TEST_F(Meshes, IndexedColoursAreConvertedBeforeInterpolation) {
  BitWriter w;
  Vertex(w, 0, 0, 0, {0});
  Vertex(w, 0, 16, 0, {255});
  Vertex(w, 0, 0, 16, {0});
  const std::vector<Pixel> pixels = Paint(
      StreamObject("/ShadingType 4 /ColorSpace [/Indexed /DeviceRGB 1 <FF0000 0000FF>] "
                   "/BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 /Background [1] "
                   "/Decode [0 65535 0 65535 0 1]",
                   w.bytes()),
      {0, 0, 16, 16});
  // The background is converted like a vertex: index 1, blue.
  EXPECT_EQ(pixels[15 * 16 + 15].colour, (std::vector<int>{0, 0, 255}));
  // Half-way along the bottom edge: red and blue mixed, not an index.
  const Pixel& mid = pixels[0 * 16 + 7];
  EXPECT_NEAR(mid.colour[0], 255 * (1 - 7.5 / 16), 2);
  EXPECT_NEAR(mid.colour[2], 255 * (7.5 / 16), 2);
}

std::string Deflate(const std::string& data) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(data.data()), data.size(), 9);
  out.resize(size);
  return out;
}

TEST_F(Meshes, HostileMeshesEndInBoundedWork) {
  // Ten million one-byte vertices (flag 0, zero coordinates) in a few KB of
  // Flate: painting stops at its budget and says so.
  const std::string zeros(10'000'000, '\0');
  const std::string data = Deflate(zeros);
  EXPECT_LT(data.size(), 20'000u);
  imaging_model::RasterPainter* painter = Make(
      StreamObject("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 1 /BitsPerComponent 1 "
                   "/BitsPerFlag 2 /Filter /FlateDecode /Decode [0 1 0 1 0 1]",
                   data),
      {0, 0, 64, 64});
  EXPECT_TRUE(painter);
  EXPECT_TRUE(target_.stopped_early);
  EXPECT_LT(target_.triangles, 3'000'000u);
  // A lattice of two rows of four million vertices, from the same kind of
  // Flate: its rows are not held, and painting stops at the budget.
  const std::string rows = Deflate(std::string(8'000'000, '\0'));
  EXPECT_TRUE(Make(StreamObject("/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 1 "
                                "/BitsPerComponent 1 /VerticesPerRow 4000000 "
                                "/Filter /FlateDecode /Decode [0 1 0 1 0 1]",
                                rows),
                   {0, 0, 64, 64}));
  EXPECT_TRUE(target_.stopped_early);
  // A patch reaching 1e300: bounded too.
  BitWriter far;
  far.Put(0, 8);
  for (int i = 0; i < 12; ++i) far.Put(65535, 16).Put(i % 2 ? 0 : 65535, 16);
  for (int c = 0; c < 4; ++c) far.Put(255, 8);
  const std::vector<Pixel> pixels = Paint(
      StreamObject("/ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 16 /BitsPerComponent 8 "
                   "/BitsPerFlag 8 /Decode [0 1e300 0 1e300 0 1]",
                   far.bytes()),
      {0, 0, 64, 64});
  EXPECT_EQ(pixels.size(), 64u * 64u);
}

TEST_F(Meshes, ChargesTheirWork) {
  // 100 units a background pixel, 200 a painted span pixel after the first.
  BitWriter w;
  Vertex(w, 0, 0, 0, {0, 0, 0});
  Vertex(w, 0, 8, 0, {0, 0, 0});
  Vertex(w, 0, 0, 8, {0, 0, 0});
  // The data is read (and charged by the parser) first.
  const store::Dictionary shading = Load(FreeForm(w.bytes(), "/Background [1 1 1]"));
  target_ = Target();
  TimeSliceBudget budget = std::numeric_limits<TimeSliceBudget>::max();
  TimeSliceBudget* saved = detail::t_time_slice_budget;
  detail::t_time_slice_budget = &budget;
  CreateSmoothShadeRP(target_, {0, 0, 8, 8}, {}, 1, false, shading);
  detail::t_time_slice_budget = saved;
  // The triangle's rows paint 8, 7, ..., 1 pixels.
  std::int64_t spans = 0;
  for (int n = 1; n <= 8; ++n) spans += 200 * (n - 1);
  EXPECT_EQ(std::numeric_limits<TimeSliceBudget>::max() - budget, 64 * 100 + spans);
}

TEST_F(Meshes, FlatPatchIsTwoTrianglesAndNeighboursLeaveNoGap) {
  // A straight-sided convex patch of one colour is painted unsplit.
  const double square[4][2] = {{3, 3}, {3, 21}, {27, 24}, {24, 3}};
  BitWriter one;
  StraightCoons(one, square, 255);
  const std::string decode = std::string("/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 "
                                         "/BitsPerComponent 8 /BitsPerFlag 8 ") + kExactDecode;
  Paint(StreamObject(decode, one.bytes()), {0, 0, 32, 32});
  EXPECT_EQ(target_.triangles, 2u);
  // Two white patches sharing a curved side, over a black background: no
  // pixel inside their union stays black.
  BitWriter two;
  two.Put(0, 8);
  const int q[12][2] = {{0, 0},   {0, 10},  {0, 20},  {0, 30},  {10, 36}, {20, 24},
                        {30, 30}, {30, 20}, {30, 10}, {30, 0},  {20, 0},  {10, 0}};
  for (const auto& p : q) two.Put(p[0], 16).Put(p[1], 16);
  for (int c = 0; c < 4; ++c) two.Put(255, 8).Put(255, 8).Put(255, 8);
  // The second patch continues from the first's top side (flag 1).
  two.Put(1, 8);
  const int more[8][2] = {{30, 40}, {30, 50}, {30, 60}, {20, 60}, {10, 60}, {0, 60}, {0, 50}, {0, 40}};
  for (const auto& p : more) two.Put(p[0], 16).Put(p[1], 16);
  for (int c = 0; c < 2; ++c) two.Put(255, 8).Put(255, 8).Put(255, 8);
  const std::vector<Pixel> pixels =
      Paint(StreamObject(decode + " /Background [0 0 0]", two.bytes()), {0, 0, 32, 64});
  int white = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 1; x < 29; ++x) {
      // Inside the union, away from its outline.
      if (y < 1 || y > 58) continue;
      EXPECT_EQ(pixels[y * 32 + x].colour[0], 255) << x << ", " << y;
      ++white;
    }
  EXPECT_GT(white, 500);
}

TEST_F(Meshes, FoldedPatchShowsTheLargerV) {
  // Every u-column rises to y ≈ 23 and comes back to 10: rows 10 to 22
  // are covered twice, and the returning part (larger v, lighter) shows.
  BitWriter w;
  w.Put(0, 8);
  const int q[12][2] = {{0, 0},   {0, 30},  {0, 30},  {0, 10}, {10, 10}, {20, 10},
                        {30, 10}, {30, 30}, {30, 30}, {30, 0}, {20, 0},  {10, 0}};
  for (const auto& p : q) w.Put(p[0], 16).Put(p[1], 16);
  const int grey[4] = {0, 255, 255, 0};  // by v: dark at v = 0, light at v = 1
  for (int g : grey) w.Put(g, 8).Put(g, 8).Put(g, 8);
  const std::vector<Pixel> pixels = Paint(
      StreamObject(std::string("/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 "
                               "/BitsPerComponent 8 /BitsPerFlag 8 ") + kExactDecode,
                   w.bytes()),
      {0, 0, 32, 32});
  EXPECT_GT(pixels[14 * 32 + 15].colour[0], 200);
  EXPECT_LT(pixels[4 * 32 + 15].colour[0], 80);
}

TEST_F(Meshes, TensorPatchContinuesFromItsNeighbour) {
  // Flag 2 takes the previous patch's p33 p32 p31 p30 and colours c2, c3.
  BitWriter w;
  w.Put(0, 8);
  const int grid[16][2] = {{0, 0},   {0, 5},   {0, 10},  {0, 15}, {5, 15},  {10, 15},
                           {15, 15}, {15, 10}, {15, 5},  {15, 0}, {10, 0},  {5, 0},
                           {5, 5},   {5, 10},  {10, 10}, {10, 5}};
  for (const auto& p : grid) w.Put(p[0], 16).Put(p[1], 16);
  for (int g : {0, 0, 255, 255}) w.Put(g, 8).Put(0, 8).Put(0, 8);
  w.Put(2, 8);
  const int next[12][2] = {{20, 15}, {25, 15}, {30, 15}, {30, 10}, {30, 5}, {30, 0},
                           {25, 0},  {20, 0},  {20, 10}, {20, 5},  {25, 5},  {25, 10}};
  for (const auto& p : next) w.Put(p[0], 16).Put(p[1], 16);
  for (int g : {255, 255}) w.Put(0, 8).Put(g, 8).Put(0, 8);
  const std::vector<Pixel> pixels = Paint(
      StreamObject(std::string("/ShadingType 7 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 "
                               "/BitsPerComponent 8 /BitsPerFlag 8 ") + kExactDecode,
                   w.bytes()),
      {0, 0, 32, 16});
  // The second patch's side at x = 15 is red (the first's c2, c3); its far
  // side green.
  EXPECT_GT(pixels[8 * 32 + 15].colour[0], 230);
  EXPECT_GT(pixels[8 * 32 + 29].colour[1], 200);
  EXPECT_GT(target_.triangles, 2u);
}

}  // namespace
}  // namespace morvane::pdf::render
