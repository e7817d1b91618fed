/*
 * Checks a mask's bounds, row layout and writability, and that a negative width throws.
 */
#include "engine/colour/soft_mask.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace morvane::pdf::render {
namespace {

TEST(SoftMask, OneByteAPixelRowsOfWholeWords) {
  const SoftMask mask(GetMorvaneContext(), {-3, 10, 2, 14});
  EXPECT_EQ(mask.area(), (mvk::int_rectangle{-3, 10, 2, 14}));
  const imaging_model::PlaneDescriptor& d = mask.buffer().descriptor();
  EXPECT_EQ(d.channelCount, -1);
  EXPECT_EQ(d.xStep, 1);
  // The width is 2 - (-3) = 5 bytes, rounded up to 8.
  EXPECT_EQ(d.yStep, 8);
  EXPECT_EQ(mask.Row(12) - mask.Row(10), 16);
  // Row 13 is three rows below y0 = 10, hence offset 3 * 8 + 4.
  mask.Row(13)[4] = 7;  // the last pixel is writable
  EXPECT_EQ(mask.buffer().data()[3 * 8 + 4], 7);
  EXPECT_THROW(SoftMask(GetMorvaneContext(), {0, 0, -1, 5}), std::invalid_argument);
}

}  // namespace
}  // namespace morvane::pdf::render
