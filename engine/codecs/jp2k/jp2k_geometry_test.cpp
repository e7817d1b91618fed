/*
 * Checks the tile grid, the rectangles and the refusal of bad grids with small hand-computed
 * numbers. Tests fill one shared geometry through Set, which turns a thrown warning into its code
 * and returns 0 on success, and then query it; the fixture frees its arrays afterwards.
 */
#include "engine/codecs/jp2k/jp2k_geometry.h"

#include <gtest/gtest.h>

#include "engine/codecs/jp2k/jp2k_exception.h"
#include "engine/codecs/jp2k/jp2k_test_support.h"

namespace {

class JP2KGeometryTest : public ::testing::Test {
 protected:
  void SetUp() override { jp2k_testing::RegisterClient(); }
  void TearDown() override { JP2KGeometryRelease(&g_); }

  // One 8-bit component, subsampled by sx, sy.
  int Set(std::int32_t Xsiz, std::int32_t XOsiz, std::int32_t XTsiz, std::int32_t XTOsiz,
          std::int32_t sx = 1, std::int32_t Ysiz = 100, std::int32_t YTsiz = 100) {
    // The vertical offsets and vertical subsampling are fixed, so the tests vary mainly the
    // horizontal axis.
    const std::int32_t depth = 8, sy = 1;
    try {
      JP2KGeometrySet(&g_, Xsiz, Ysiz, XOsiz, 0, XTsiz, YTsiz, XTOsiz, 0, &sx, &sy, 1, &depth);
    } catch (const IJP2KException& e) {
      EXPECT_EQ(e.severity, kJP2KSeverityWarning);
      return e.code;
    }
    return 0;
  }
  JP2KGeometry g_;
};

TEST_F(JP2KGeometryTest, TileGridCountsPartialTiles) {
  ASSERT_EQ(Set(1000, 0, 256, 0), 0);
  EXPECT_EQ(g_.tilesAcross, 4);
  JP2KRect t = JP2KGeometryTileRect(&g_, 3, 0);
  // Three full tiles of 256 end at 768, leaving a last tile 232 wide.
  EXPECT_EQ(t.x0, 768);
  EXPECT_EQ(t.x1, 1000);
}

TEST_F(JP2KGeometryTest, FirstTileStartsAtTheImageOffset) {
  ASSERT_EQ(Set(1000, 10, 256, 0), 0);
  EXPECT_EQ(JP2KGeometryTileRect(&g_, 0, 0).x0, 10);
}

TEST_F(JP2KGeometryTest, AnOffsetOutsideTheFirstTileFailsAsAWarningKeepingTheValues) {
  EXPECT_EQ(Set(1000, 300, 256, 0), kJP2KInvalidArgument);
  EXPECT_EQ(g_.XOsiz, 300);
}

TEST_F(JP2KGeometryTest, MoreTilesThanTileIndicesCanNameAreRefused) {
  // Either axis alone would fit, but 32766 * 32766 is over a thousand million tiles. The next call
  // has exactly 65535, the largest count accepted.
  EXPECT_EQ(Set(32766, 0, 1, 0, 1, 32766, 1), kJP2KInvalidArgument);
  EXPECT_EQ(Set(65535, 0, 1, 0, 1, 1, 1), 0);
}

TEST_F(JP2KGeometryTest, SubsampledTileComponentRoundsUp) {
  ASSERT_EQ(Set(20, 11, 100, 0, 2), 0);
  JP2KRect r = JP2KGeometryTileComponentRect(&g_, 0, 0, 0);
  // 11 / 2 = 5.5 rounds up to 6, while 20 / 2 is exactly 10.
  EXPECT_EQ(r.x0, 6);
  EXPECT_EQ(r.x1, 10);
}

TEST_F(JP2KGeometryTest, ReducedLevelsDivideWithCeiling) {
  ASSERT_EQ(Set(1001, 0, 1001, 0), 0);
  JP2KRect r = JP2KGeometryTileRectAtLevel(&g_, 0, 0, 3, 5);
  EXPECT_EQ(r.x0, 0);
  // Level 3 of 5 divides by 2^2, and 1001 / 4 = 250.25 rounds up to 251. Level 0 divides by 2^5,
  // and 31.28 becomes 32.
  EXPECT_EQ(r.x1, 251);
  EXPECT_EQ(JP2KGeometryImageRectAtLevel(&g_, 5, 5).x1, 1001);
  EXPECT_EQ(JP2KGeometryImageRectAtLevel(&g_, 0, 5).x1, 32);
}

TEST_F(JP2KGeometryTest, TileRowAndColumnOfAnIndex) {
  ASSERT_EQ(Set(1000, 0, 256, 0, 1, 1000, 256), 0);
  // With 4 tiles across, index 5 is 1 * 4 + 1.
  EXPECT_EQ(JP2KGeometryTileRow(&g_, 5), 1);
  EXPECT_EQ(JP2KGeometryTileColumn(&g_, 5), 1);
}

TEST_F(JP2KGeometryTest, CopyOfNothingFailsAsAWarning) {
  try {
    JP2KGeometryCopyFrom(&g_, nullptr);
    // Reached only if nothing was thrown; without it a silent return would pass.
    FAIL();
  } catch (const IJP2KException& e) {
    EXPECT_EQ(e.code, kJP2KInvalidArgument);
    EXPECT_EQ(e.severity, kJP2KSeverityWarning);
  }
}

}  // namespace
