/*
 * Checks EdgeMap in two ways: against values worked out by hand for a step and a flat image, and
 * byte for byte against the file an oracle program writes for the same pixels. The photos are
 * built from packed RGB bytes, three per pixel. The map has one byte per pixel, and 255 stands for
 * no edge.
 */
#include <gtest/gtest.h>

#include "pods/image-cleaning/cleaning_test_support.h"
#include "pods/image-cleaning/plane_bitmap.h"
#include "pods/image-cleaning/rgba_bitmap.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace {

TEST(EdgeMap, AStepIsStrongAndAFlatImageHasNoEdges) {
  constexpr std::uint32_t kWidth = 6, kHeight = 4;
  std::vector<std::uint8_t> step;
  for (std::uint32_t i = 0; i < kWidth * kHeight; ++i) {
    const std::uint8_t v = i % kWidth < 3 ? 0 : 255;
    step.insert(step.end(), {v, v, v});
  }
  CRGBABitmap photo;
  test_support::FillRgba(photo, kWidth, kHeight, step);
  CYBitmap edges;
  ASSERT_EQ(photo.EdgeMap(&edges), kStatusOk);
  // Columns 2 and 3 have the step between their neighbours: gx = 2 × 255 + 255 + 255 = 1020 and gy
  // = 0, so each channel gives 1020 / 8 = 127. Three of them make round(√(3 × 127²)) = 220, and
  // 255 − 220 = 35.
  const std::vector<std::uint8_t> inner = {255, 255, 35, 35, 255, 255};  // beside the step
  const std::vector<std::uint8_t> border(kWidth, 255);
  EXPECT_EQ(test_support::BytesOf(edges), [&] {
    std::vector<std::uint8_t> rows = border;
    for (int r = 1; r < 3; ++r) {
      std::vector<std::uint8_t> row = inner;
      row[0] = row[5] = 255;
      rows.insert(rows.end(), row.begin(), row.end());
    }
    rows.insert(rows.end(), border.begin(), border.end());
    return rows;
  }());
  CRGBABitmap flat;
  test_support::FillRgba(flat, 5, 5, std::vector<std::uint8_t>(75, 90));
  ASSERT_EQ(flat.EdgeMap(&edges), kStatusOk);
  EXPECT_EQ(test_support::BytesOf(edges), std::vector<std::uint8_t>(25, 255));
  CRGBABitmap invalid;
  EXPECT_EQ(invalid.EdgeMap(&edges), kStatusNoData);
  EXPECT_EQ(flat.EdgeMap(nullptr), kStatusNoData);
}

TEST(EdgeMapOracle, EqualsTheMapBuiltFromOpenCvsSobel) {
  BRIGHTWASH_ORACLE_OR_SKIP(oracle);
  constexpr std::uint32_t kWidth = 83, kHeight = 59;
  std::vector<std::uint8_t> rgb(3 * kWidth * kHeight);
  // A different plane per channel exercises the root of three unequal magnitudes, which the grey
  // step above does not.
  for (int c = 0; c < 3; ++c) {
    const auto plane = test_support::PhotoLikePlane(kWidth, kHeight, 60 + c);
    for (std::uint32_t i = 0; i < kWidth * kHeight; ++i) rgb[3 * i + c] = plane[i];
  }
  CRGBABitmap photo;
  test_support::FillRgba(photo, kWidth, kHeight, rgb);
  CYBitmap edges;
  ASSERT_EQ(photo.EdgeMap(&edges), kStatusOk);
  oracle.Run("edge-map " + oracle.File("in.ppm", test_support::Ppm(kWidth, kHeight, rgb)) + " " +
             oracle.File("out.pgm"));
  EXPECT_EQ(test_support::ReadPnm(oracle.File("out.pgm")).pixels, test_support::BytesOf(edges));
}

}  // namespace
}  // namespace Brightwash
