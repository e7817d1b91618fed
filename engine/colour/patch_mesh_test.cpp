#include "engine/colour/patch_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/colour/shading_test_support.h"

namespace morvane::pdf::render {
namespace {

using shade_detail::Patch;
using shading_testing::BitWriter;
using shading_testing::Pixel;
using shading_testing::StreamObject;

constexpr int kSide = 40;

struct Point {
  double x, y;
};

// Coons patch data in gray: 16-bit coordinates in steps of 1/1024 pixel,
// 8-bit values.
class CoonsWriter {
 public:
  // Flag 0 takes twelve points and four colours, flags 1 to 3 eight and two.
  CoonsWriter& Add(int flag, const std::vector<Point>& points, const std::vector<int>& grey) {
    bits_.Put(flag, 8);
    for (const Point& p : points)
      bits_.Put(Coordinate(p.x), 16).Put(Coordinate(p.y), 16);
    for (int g : grey) bits_.Put(g, 8);
    bits_.Align();
    return *this;
  }
  std::string Object(const std::string& extra = "") {
    return StreamObject("/ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 16 "
                        "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 63.9990234375 0 63.9990234375 0 1] " + extra,
                        bits_.bytes());
  }
  // The points a flag-0 patch with straight sides through its corners
  // p00, p03, p33, p30 reads (inner points at thirds).
  static std::vector<Point> Straight(const Point corner[4]) {
    std::vector<Point> q;
    for (int side = 0; side < 4; ++side) {
      const Point a = corner[side], b = corner[(side + 1) % 4];
      for (int k = 0; k < 3; ++k) q.push_back({a.x + (b.x - a.x) * k / 3, a.y + (b.y - a.y) * k / 3});
    }
    return q;
  }

 private:
  static std::uint64_t Coordinate(double v) { return static_cast<std::uint64_t>(std::lround(v * 1024)); }
  BitWriter bits_;
};

// A point of a tensor patch at (u, v).
Point Evaluate(const Patch& p, double u, double v) {
  auto bernstein = [](double t, double b[4]) {
    const double s = 1 - t;
    b[0] = s * s * s;
    b[1] = 3 * t * s * s;
    b[2] = 3 * t * t * s;
    b[3] = t * t * t;
  };
  double bu[4], bv[4];
  bernstein(u, bu);
  bernstein(v, bv);
  Point r{0, 0};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      r.x += bu[i] * bv[j] * p.x[i][j];
      r.y += bu[i] * bv[j] * p.y[i][j];
    }
  return r;
}

Patch FromCoons(const std::vector<Point>& q) {
  double qx[12], qy[12];
  for (int i = 0; i < 12; ++i) {
    qx[i] = q[i].x;
    qy[i] = q[i].y;
  }
  Patch p;
  shade_detail::CoonsToTensor(qx, qy, p);
  return p;
}

// A tensor patch as data (flag 0, grey corners) and as a surface; the
// grid is given as p[i][j], i along u.
std::string TensorObject(const Point (&p)[4][4], const std::string& extra = "") {
  static constexpr int kOrder[16][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3},
                                        {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0},
                                        {1, 1}, {1, 2}, {2, 2}, {2, 1}};
  BitWriter w;
  w.Put(0, 8);
  for (const auto& ij : kOrder) {
    const Point q = p[ij[0]][ij[1]];
    w.Put(static_cast<std::uint64_t>(std::lround(q.x * 1024)), 16)
        .Put(static_cast<std::uint64_t>(std::lround(q.y * 1024)), 16);
  }
  for (int c = 0; c < 4; ++c) w.Put(255, 8);
  return StreamObject("/ShadingType 7 /ColorSpace /DeviceGray /BitsPerCoordinate 16 "
                      "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 63.9990234375 0 63.9990234375 0 1] " +
                          extra,
                      w.bytes());
}

Patch FromGrid(const Point (&p)[4][4]) {
  Patch patch;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      patch.x[i][j] = p[i][j].x;
      patch.y[i][j] = p[i][j].y;
    }
  return patch;
}

// For each pixel of the kSide × kSide area, the smallest and largest v
// of the surface's points in it (−1 where none lies).
struct VRange {
  std::vector<double> least = std::vector<double>(kSide * kSide, -1);
  std::vector<double> most = std::vector<double>(kSide * kSide, -1);
};

VRange SampleV(const std::vector<Patch>& patches) {
  VRange range;
  constexpr int kSteps = 600;
  for (const Patch& p : patches)
    for (int a = 0; a <= kSteps; ++a)
      for (int b = 0; b <= kSteps; ++b) {
        const double u = static_cast<double>(a) / kSteps, v = static_cast<double>(b) / kSteps;
        const Point q = Evaluate(p, u, v);
        const int x = static_cast<int>(std::floor(q.x)), y = static_cast<int>(std::floor(q.y));
        if (x < 0 || y < 0 || x >= kSide || y >= kSide) continue;
        double& least = range.least[y * kSide + x];
        least = least < 0 ? v : std::min(least, v);
        range.most[y * kSide + x] = std::max(range.most[y * kSide + x], v);
      }
  return range;
}

// Pixels whose 5 × 5 neighbourhood the surface covers wholly: whatever
// approximation the subdivision makes near the outline, these are inside.
std::vector<bool> Interior(const std::vector<double>& largest) {
  std::vector<bool> inside(kSide * kSide, false);
  for (int y = 2; y < kSide - 2; ++y)
    for (int x = 2; x < kSide - 2; ++x) {
      bool all = true;
      for (int dy = -2; dy <= 2 && all; ++dy)
        for (int dx = -2; dx <= 2 && all; ++dx) all = largest[(y + dy) * kSide + x + dx] >= 0;
      inside[y * kSide + x] = all;
    }
  return inside;
}

// n copies of a Coons patch over the Decode box with straight sides along
// v and sides along u whose inner points lie near the far end: under a
// matrix that stretches x by 1e20 its u-curves are not evenly spaced
// within 4 pixels after 24 halvings.
std::string LongUnevenPatches(int n, const std::string& decode) {
  static constexpr int kQ[12][2] = {{0, 0},     {0, 85},    {0, 170},   {0, 255},
                                    {200, 255}, {220, 255}, {255, 255}, {255, 170},
                                    {255, 85},  {255, 0},   {220, 0},   {200, 0}};
  BitWriter w;
  for (int i = 0; i < n; ++i) {
    w.Put(0, 8);
    for (const auto& p : kQ) w.Put(p[0], 8).Put(p[1], 8);
    for (int c = 0; c < 4; ++c) w.Put(128, 8);
  }
  return StreamObject("/ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
                      "/BitsPerComponent 8 /BitsPerFlag 8 /Decode " + decode,
                      w.bytes());
}

class PatchMeshes : public shading_testing::ShadingFixture {
 protected:
  PatchMeshes() { family_ = color::kDeviceGray; }
  std::vector<Pixel> Draw(const std::string& object, const Matrix& matrix = {}) {
    return Paint(object, {0, 0, kSide, kSide}, matrix);
  }
};

const Point kSquare[4] = {{4, 4}, {4, 28}, {28, 28}, {28, 4}};

TEST_F(PatchMeshes, SubdivisionEdgeCases) {
  struct Case {
    const char* name;
    std::function<std::string()> data;
    std::uint64_t least_triangles, most_triangles;
    Matrix matrix = {};
  };
  const std::vector<Point> square = CoonsWriter::Straight(kSquare);
  const Case cases[] = {
      // Straight sides with inner points at thirds, one colour: flat and
      // without colour variation, painted whole.
      {"unsplit", [&] { return CoonsWriter().Add(0, square, {90, 90, 90, 90}).Object(); }, 2, 2},
      // Colour variation 1 (|0 − 1 + 0 − 1| / 2) halves with each split:
      // five splits, 32 pieces.
      {"colour twist", [&] { return CoonsWriter().Add(0, square, {0, 255, 0, 255}).Object(); }, 64, 64},
      // Outside the device rectangle: culled whole.
      {"culled",
       [&] {
         const Point far[4] = {{50, 50}, {50, 60}, {60, 60}, {60, 50}};
         return CoonsWriter().Add(0, CoonsWriter::Straight(far), {0, 255, 0, 255}).Object();
       },
       0, 0},
      // Every point the same: small at once, two empty triangles.
      {"point", [&] { return CoonsWriter().Add(0, std::vector<Point>(12, {9, 9}), {0, 80, 160, 255}).Object(); }, 2, 2},
      // One side collapsed to a point (a triangle-shaped patch): the corner
      // without an orientation sends it to the depth pass.
      {"collapsed side",
       [&] {
         std::vector<Point> q = square;
         for (int i = 0; i < 4; ++i) q[i] = {4, 16};
         return CoonsWriter().Add(0, q, {0, 0, 255, 255}).Object();
       },
       4, 400},
      // Sides 1e20 pixels long whose inner points are far from thirds:
      // not flat before the cap of halvings per direction ends the split;
      // the pieces over the device still cover it.
      {"halving cap",
       [&] { return LongUnevenPatches(1, "[-1 1 0 40 0 1]"); },
       2, 200, {1e20, 0, 0, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Draw(c.data(), c.matrix);
    EXPECT_GE(target_.triangles, c.least_triangles);
    EXPECT_LE(target_.triangles, c.most_triangles);
    EXPECT_FALSE(target_.stopped_early);
  }
  // The capped pieces cover the device.
  for (const Pixel& p : Draw(cases[5].data(), cases[5].matrix)) {
    EXPECT_EQ(p.coverage, 255);
    EXPECT_EQ(p.colour[0], 128);
  }
}


TEST_F(PatchMeshes, FlagsTakeTheSharedSideAndItsColours) {
  // A first patch with four grey corners, then one patch on the side that
  // each flag names: its first side and colours are the first patch's, so
  // near the shared side it shows the bilinear mix of those two corners.
  const Point first[4] = {{14, 14}, {14, 26}, {26, 26}, {26, 14}};  // p00 p03 p33 p30
  const int grey[4] = {0, 80, 160, 80};  // no twist: painted unsplit
  // Flag f continues from corner f (new p00) to corner f + 1 (new p03),
  // outwards by n.
  const Point outwards[4] = {{0, 0}, {0, 12}, {12, 0}, {0, -12}};
  for (int flag = 1; flag <= 3; ++flag) {
    SCOPED_TRACE(flag);
    const Point a = first[flag], b = first[(flag + 1) % 4], n = outwards[flag];
    const Point corners[4] = {a, b, {b.x + n.x, b.y + n.y}, {a.x + n.x, a.y + n.y}};
    const std::vector<Point> all = CoonsWriter::Straight(corners);
    const std::vector<Point> further(all.begin() + 4, all.end());
    const int ca = grey[flag], cb = grey[(flag + 1) % 4];
    const int c3 = 100, c2 = c3 - ca + cb;
    const std::vector<Pixel> pixels =
        Draw(CoonsWriter()
                 .Add(0, CoonsWriter::Straight(first), {grey[0], grey[1], grey[2], grey[3]})
                 .Add(flag, further, {c2, c3})
                 .Object());
    int checked = 0;
    for (double s : {0.2, 0.5, 0.8})
      for (double t : {0.1, 0.3}) {
        // The pixel at a + s·(b − a) + t·n: (u, v) = (t, s) of the new patch.
        const int x = static_cast<int>(std::floor(a.x + s * (b.x - a.x) + t * n.x));
        const int y = static_cast<int>(std::floor(a.y + s * (b.y - a.y) + t * n.y));
        const double u = (x + 0.5 - a.x) * (n.x ? 1 / n.x : 0) + (y + 0.5 - a.y) * (n.y ? 1 / n.y : 0);
        const double v = ((x + 0.5 - a.x) * (b.x - a.x) + (y + 0.5 - a.y) * (b.y - a.y)) / 144;
        const double expected = (1 - v) * ((1 - u) * ca + u * c3) + v * ((1 - u) * cb + u * c2);
        // Within half the change across a pixel (the walker interpolates
        // between the ends of a row's sides, not at pixel centres).
        EXPECT_NEAR(pixels[y * kSide + x].colour[0], expected, 8) << x << ", " << y;
        ++checked;
      }
    EXPECT_EQ(checked, 6);
    EXPECT_EQ(target_.triangles, 4u);  // both patches unsplit
  }
}

TEST_F(PatchMeshes, FoldIsPaintedWithTheLargerVOnTop) {
  // Each row (a u-curve) runs right, turns and comes back 15 pixels
  // higher, over the outgoing part of the rows 3/4 further along v. The
  // rows bend, so the patch is split across u first: the returning parts
  // (u > 1/2, smaller v) are painted after the outgoing parts (u < 1/2)
  // of the larger v they lie over, which must still show.
  const std::vector<Point> q = {{2, 2},   {2, 8.67},  {2, 15.33}, {2, 22}, {40, 22}, {40, 37},
                                {12, 37}, {12, 30.33}, {12, 23.67}, {12, 17}, {40, 17}, {40, 2}};
  const std::vector<Pixel> pixels = Draw(CoonsWriter().Add(0, q, {0, 255, 255, 0}).Object());
  const VRange range = SampleV({FromCoons(q)});
  const std::vector<double>& largest = range.most;
  const std::vector<bool> inside = Interior(largest);
  int overlapped = 0;
  for (int y = 1; y < kSide - 1; ++y)
    for (int x = 1; x < kSide - 1; ++x) {
      if (!inside[y * kSide + x]) continue;
      EXPECT_EQ(pixels[y * kSide + x].coverage, 255) << x << ", " << y;
      // The largest v of the surface in this pixel or a neighbour: the
      // walker's rows reach a pixel past a triangle's corners, and the
      // colour changes across a pixel.
      double low = 1, high = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const double v = largest[(y + dy) * kSide + x + dx];
          if (v < 0) continue;
          low = std::min(low, v);
          high = std::max(high, v);
        }
      const int grey = pixels[y * kSide + x].colour[0];
      EXPECT_GE(grey, 255 * low - 24) << x << ", " << y;
      EXPECT_LE(grey, 255 * high + 24) << x << ", " << y;
      if (largest[y * kSide + x] - range.least[y * kSide + x] > 0.5) ++overlapped;
    }
  EXPECT_GT(overlapped, 5);
}

TEST_F(PatchMeshes, NeighbouringPiecesAndPatchesLeaveNoGap) {
  // White patches over a black background; every pixel well inside their
  // union must be white.
  struct Case {
    const char* name;
    std::string object;
    std::vector<Patch> surfaces;
  };
  std::vector<Case> cases;
  {
    // Coons patches: one side bent hard; then two patches sharing a curved
    // side (the second's umin side is the first's umax side).
    const std::vector<Point> bent = {{3, 3},   {3, 12},  {3, 21},  {3, 30},  {12, 39}, {14, 18},
                                     {30, 30}, {30, 21}, {30, 12}, {30, 3},  {21, 3},  {12, 3}};
    const std::vector<Point> left = {{2, 2},   {8, 12},  {0, 24},  {6, 37},  {12, 37}, {18, 37},
                                     {20, 37}, {26, 24}, {14, 12}, {20, 2},  {14, 2},  {8, 2}};
    const std::vector<Point> right = {{20, 2},  {14, 12}, {26, 24}, {20, 37}, {28, 37}, {32, 37},
                                      {37, 37}, {37, 24}, {37, 12}, {37, 2},  {30, 2},  {25, 2}};
    const std::vector<int> white = {255, 255, 255, 255};
    cases.push_back({"bent side", CoonsWriter().Add(0, bent, white).Object("/Background [0]"),
                     {FromCoons(bent)}});
    cases.push_back({"shared curved side",
                     CoonsWriter().Add(0, left, white).Add(0, right, white).Object("/Background [0]"),
                     {FromCoons(left), FromCoons(right)}});
  }
  {
    // A tensor patch whose columns beyond u = 1/2 bulge 15 pixels along x:
    // the left half is painted after one split across v, the right half
    // after two, so a corner of the right half sits in the middle of the
    // left half's straight (within 4 pixels) side. Moved onto that side,
    // it leaves no crack (without the move 18 pixels stay black).
    Point grid[4][4];
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        grid[i][j] = {2.0 + 10 * i + (i >= 2 && (j == 1 || j == 2) ? 15 : 0), 2.0 + 11 * j};
    cases.push_back({"pieces of different depth", TensorObject(grid, "/Background [0]"), {FromGrid(grid)}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Pixel> pixels = Draw(c.object);
    const std::vector<bool> inside = Interior(SampleV(c.surfaces).most);
    int checked = 0;
    for (int i = 0; i < kSide * kSide; ++i)
      if (inside[i]) {
        EXPECT_EQ(pixels[i].colour[0], 255) << i % kSide << ", " << i / kSide;
        ++checked;
      }
    EXPECT_GT(checked, 300);
  }
  EXPECT_EQ(target_.triangles, 12u);  // the tensor patch: 2 + 4 pieces
}

TEST_F(PatchMeshes, HostilePatchesEndOnThePieceBudget) {
  // 40,000 patches 2e20 pixels long lying just above the device: each
  // splits 24 times across u beside it (its pieces' boxes, two pixels
  // wider, meet the device) and paints no pixel, so only the count of
  // pieces made ends the painting.
  Draw(LongUnevenPatches(40'000, "[-1 1 -1.5 -0.5 0 1]"), {1e20, 0, 0, 1, 0, 0});
  EXPECT_TRUE(target_.stopped_early);
  EXPECT_LT(target_.triangles, 400'000u);
}

}  // namespace
}  // namespace morvane::pdf::render
