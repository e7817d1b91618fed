/*
 * Checks the steps of the perspective correction one by one, then the whole crop. Corner orders
 * are compared exactly, sizes against worked page dimensions, the matrix inverse by multiplying it
 * back, and the warp by mapping a photo onto itself. The last test compares the coefficients with
 * those of a separate oracle. Corners() takes x before y, while PixelPoint and IntPoint literals
 * are (row, column).
 */
#include "pods/image-cleaning/perspective.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

#include "pods/image-cleaning/cleaning_test_support.h"
#include "pods/image-cleaning/rgba_bitmap.h"

namespace Brightwash {
namespace {

// Takes the corners as TL, TR, BL, BR. EstimateOutputSize and the IntPoint arrays go round the
// page instead, with BR before BL.
CCornersInfo Corners(double tlx, double tly, double trx, double try_, double blx, double bly,
                     double brx, double bry) {
  CCornersInfo c;
  c.mLeftTopX = tlx;
  c.mLeftTopY = tly;
  c.mRightTopX = trx;
  c.mRightTopY = try_;
  c.mLeftBottomX = blx;
  c.mLeftBottomY = bly;
  c.mRightBottomX = brx;
  c.mRightBottomY = bry;
  return c;
}

std::vector<double> Flat(const CCornersInfo& c) {
  return {c.mLeftTopX,    c.mLeftTopY,    c.mRightTopX,    c.mRightTopY,
          c.mLeftBottomX, c.mLeftBottomY, c.mRightBottomX, c.mRightBottomY};
}

TEST(PerspectiveTest, CornersComeBackInOrderWhateverOrderTheyCameIn) {
  const CCornersInfo ordered = Corners(0.1, 0.1, 0.9, 0.15, 0.12, 0.9, 0.88, 0.85);
  struct Case {
    const char* name;
    CCornersInfo given;
  };
  // The same four points in different slots. The topmost, (0.1, 0.1), has its flatter edge towards
  // (0.9, 0.15), with steepness 0.0625, and that neighbour lies to the right, so it stays
  // top-left.
  const Case cases[] = {
      {"in order", ordered},
      {"top-left and top-right swapped", Corners(0.9, 0.15, 0.1, 0.1, 0.12, 0.9, 0.88, 0.85)},
      {"all reversed", Corners(0.88, 0.85, 0.12, 0.9, 0.9, 0.15, 0.1, 0.1)},
      {"bottoms swapped", Corners(0.1, 0.1, 0.9, 0.15, 0.88, 0.85, 0.12, 0.9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCornersInfo corners = c.given;
    ASSERT_EQ(OrderCorners(&corners), 0);
    EXPECT_EQ(Flat(corners), Flat(ordered));
  }
  // A page turned by about 45°: the flatter edge from the topmost corner is the top.
  CCornersInfo diamond = Corners(0.5, 0.0, 1.0, 0.45, 0.0, 0.55, 0.5, 1.0);
  // From (0.5, 0) the edge to (1, 0.45) has steepness 0.9 and the edge to (0, 0.55) 1.1, so the
  // right-hand neighbour wins and nothing is rotated.
  ASSERT_EQ(OrderCorners(&diamond), 0);
  EXPECT_EQ(Flat(diamond), Flat(Corners(0.5, 0.0, 1.0, 0.45, 0.0, 0.55, 0.5, 1.0)));

  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The first two keep at most three hull points; the other two stop at the check for finite
  // numbers.
  const CCornersInfo refused[] = {
      Corners(0.1, 0.1, 0.5, 0.5, 0.9, 0.9, 0.1, 0.9),  // three on one line
      Corners(0.2, 0.2, 0.2, 0.2, 0.8, 0.8, 0.2, 0.8),  // two the same
      Corners(nan, 0.1, 0.9, 0.1, 0.1, 0.9, 0.9, 0.9),
      Corners(0.1, 0.1, INFINITY, 0.1, 0.1, 0.9, 0.9, 0.9),
  };
  for (CCornersInfo c : refused) {
    const std::vector<double> before = Flat(c);
    EXPECT_EQ(OrderCorners(&c), 2);
    EXPECT_EQ(Flat(c).size(), before.size());
  }
}

struct SizeCase {
  const char* name;
  PixelPoint tl, tr, br, bl;
  double width, height, max_area;
  std::uint32_t out_w, out_h;
};

TEST(PerspectiveTest, OutputSizesAreMultiplesOf8WithinTheArea) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The first page keeps its size except that 1500 is cut to 1496. A max_area of 1e9 is capped at
  // 7,990,272, which is 3264 × 2448. In "crossed corners" TR and BR coincide, so one side has
  // length 0; the counter-clockwise case has an area of −800,000.
  const SizeCase cases[] = {
      {"2000 x 1500 full page", {0, 0}, {0, 2000}, {1500, 2000}, {1500, 0}, 2000, 1500, 0, 2000,
       1496},
      {"4000 x 3000 full page, default area", {0, 0}, {0, 4000}, {3000, 4000}, {3000, 0}, 4000,
       3000, 0, 2592, 1944},
      {"4000 x 3000, largest area", {0, 0}, {0, 4000}, {3000, 4000}, {3000, 0}, 4000, 3000, 1e9,
       3264, 2448},
      {"1000 x 800 full page", {0, 0}, {0, 1000}, {800, 1000}, {800, 0}, 1000, 800, 0, 1000, 800},
      {"crossed corners", {0, 0}, {0, 1000}, {0, 1000}, {800, 0}, 1000, 800, 0, 0, 0},
      {"bow tie (negative area)", {0, 0}, {800, 1000}, {0, 1000}, {800, 0}, 1000, 800, 0, 0, 0},
      {"counter-clockwise (negative area)", {0, 0}, {800, 0}, {800, 1000}, {0, 1000}, 1000, 800,
       0, 0, 0},
      {"not a number", {nan, 0}, {0, 1000}, {800, 1000}, {800, 0}, 1000, 800, 0, 0, 0},
      {"infinite", {0, 0}, {0, INFINITY}, {800, 1000}, {800, 0}, 1000, 800, 0, 0, 0},
      {"a point", {5, 5}, {5, 5}, {5, 5}, {5, 5}, 1000, 800, 0, 0, 0},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from 1 shows that refused cases really write 0.
    std::uint32_t w = 1, h = 1;
    EstimateOutputSize(c.tl, c.tr, c.br, c.bl, c.width, c.height, c.max_area, &w, &h);
    EXPECT_EQ(w, c.out_w);
    EXPECT_EQ(h, c.out_h);
  }
  // A trapezoid seen in perspective keeps a plausible aspect and its area.
  std::uint32_t w, h;
  // The area is 2,048,000, under the default limit, so nothing is scaled down. As w × h cannot
  // exceed it, h above 1000 also keeps w below 2048.
  EstimateOutputSize({100, 300}, {120, 1700}, {1400, 1900}, {1380, 100}, 2000, 1500, 0, &w, &h);
  EXPECT_EQ(w % 8, 0u);
  EXPECT_EQ(h % 8, 0u);
  EXPECT_GT(w, 1200u);
  EXPECT_GT(h, 1000u);
}

TEST(PerspectiveTest, TheEightByEightInverseAndItsFailures) {
  double m[64] = {};
  for (int i = 0; i < 8; ++i) m[9 * i] = i + 1;
  // One entry off the diagonal makes the matrix asymmetric, so a transposed inverse would fail the
  // product check: entry (0, 1) of the inverse is −0.5 / (1 × 2) = −0.25.
  m[1] = 0.5;
  double inverse[64];
  std::memcpy(inverse, m, sizeof m);
  ASSERT_EQ(SolveLinearSystem8(inverse), 0);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) {
      double v = 0;
      for (int k = 0; k < 8; ++k) v += m[8 * i + k] * inverse[8 * k + j];
      EXPECT_NEAR(v, i == j ? 1 : 0, 1e-12);
    }
  double singular[64] = {};
  EXPECT_EQ(SolveLinearSystem8(singular), 3);
  EXPECT_EQ(SolveLinearSystem8(nullptr), 2);
}

TEST(PerspectiveTest, AWarpOntoTheSameCornersKeepsEveryPixel) {
  test_support::SeededBytes random(3);
  CRGBABitmap photo;
  ASSERT_EQ(photo.Create(64, 48), 0);
  for (std::uint32_t i = 0; i < photo.mDataSize; ++i)
    photo.mData[i] = (i % 4 == 3) ? 255 : random.Next();
  const std::vector<std::uint8_t> before(photo.mData, photo.mData + photo.mDataSize);
  // Corners are pixel indices, so 63 and 47 are the last column and row, and the page comes out at
  // 64 × 48 again.
  const IntPoint corners[4] = {{0, 0}, {0, 63}, {47, 63}, {47, 0}};
  ASSERT_EQ(photo.WarpPerspective(corners, corners), 0);
  EXPECT_EQ(std::vector<std::uint8_t>(photo.mData, photo.mData + photo.mDataSize), before);
  // A last row and column of 0 is refused before anything is solved, so the photo is still there
  // for the crop below.
  const IntPoint flat[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
  EXPECT_EQ(photo.WarpPerspective(flat, corners), 2);

  // Cropping a quadrilateral: the size of its estimate, the corners ordered.
  CCornersInfo quad = Corners(0.9, 0.1, 0.1, 0.1, 0.1, 0.9, 0.9, 0.9);
  // The corners arrive with left and right swapped; the tie for topmost goes to the leftmost, x =
  // 0.1. The sides of 51.2 × 38.4 pixels are cut to 48 × 32.
  ASSERT_EQ(photo.CropToCorners(&quad), 0);
  EXPECT_EQ(quad.mLeftTopX, 0.1);
  std::uint32_t w, h;
  EstimateOutputSize({0.1 * 48, 0.1 * 64}, {0.1 * 48, 0.9 * 64}, {0.9 * 48, 0.9 * 64},
                     {0.9 * 48, 0.1 * 64}, 64, 48, 0, &w, &h);
  EXPECT_EQ(photo.mWidth, w);
  EXPECT_EQ(photo.mHeight, h);
  CCornersInfo bad = Corners(0.1, 0.1, NAN, 0.1, 0.1, 0.9, 0.9, 0.9);
  EXPECT_EQ(photo.CropToCorners(&bad), 2);
}

TEST(PerspectiveTest, CoefficientsEqualOpenCVsPerspectiveTransform) {
  BRIGHTWASH_ORACLE_OR_SKIP(oracle);
  test_support::SeededBytes random(17);
  constexpr int kCases = 8;
  double ours[kCases][8];
  std::string args;
  for (int n = 0; n < kCases; ++n) {
    // A page of W' × H' from a quadrilateral with sides within 25° of the axes.
    const std::int64_t w = 200 + random.Below(2000), h = 200 + random.Below(2000);
    const IntPoint output[4] = {{0, 0}, {0, w - 1}, {h - 1, w - 1}, {h - 1, 0}};
    IntPoint source[4];
    const std::int64_t base[4][2] = {{100, 100}, {100, 2900}, {2200, 2900}, {2200, 100}};
    for (int i = 0; i < 4; ++i)
      source[i] = {base[i][0] + random.Below(600) - 300, base[i][1] + random.Below(600) - 300};
    ASSERT_EQ(PerspectiveCoefficients(output, source, ours[n]), 0);
    // All cases go into one request, and the answers are read back in the same order, eight
    // numbers for each.
    args += n == 0 ? "homography" : " + homography";
    for (const IntPoint& p : output)
      args += " " + std::to_string(p.row) + " " + std::to_string(p.column);
    for (const IntPoint& p : source)
      args += " " + std::to_string(p.row) + " " + std::to_string(p.column);
  }
  std::istringstream theirs(oracle.Run(args));
  for (int n = 0; n < kCases; ++n)
    for (int i = 0; i < 8; ++i) {
      double v = 0;
      theirs >> v;
      // The tolerance is relative, one part in a million, with a floor for coefficients close to
      // 0.
      EXPECT_NEAR(ours[n][i], v, 1e-6 * std::max(std::fabs(v), 1e-9)) << "case " << n << " h" << i;
    }
}

}  // namespace
}  // namespace Brightwash
