/*
 * Pins down the bit layout, the status codes for bad operands and the edge rules of the mask's
 * basic operations. Masks are cleared after Create before single bits are set, so that comparisons
 * of whole masks or bytes start from known contents. Expected values are written out as bytes or
 * as one entry a pixel in row order.
 */
#include "pods/image-cleaning/mono_bitmap.h"

#include <gtest/gtest.h>

#include "pods/image-cleaning/cleaning_test_support.h"
#include "pods/image-cleaning/plane_bitmap.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace {

TEST(CMonoBitmap, RowsArePackedMostSignificantBitFirst) {
  CMonoBitmap m;
  // Nine pixels need (9 + 7) / 8 = 2 bytes a row, so two rows take 4 bytes and row 1 starts at
  // byte 2.
  ASSERT_EQ(m.Create(9, 2), kStatusOk);
  EXPECT_EQ(m.mRowBytes, 2u);
  EXPECT_EQ(m.mDataSize, 4u);
  EXPECT_EQ(m.mBitmapType, kBitmapOneBit);
  m.Clear();
  // Column 8 is the first pixel of the second byte, hence 0x80 in byte 1.
  m.SetBit(0, 8, true);
  EXPECT_EQ(m.mData[1], 0x80);
  m.SetBit(1, 1, true);
  EXPECT_EQ(m.mData[2], 0x40);
  EXPECT_TRUE(m.GetBit(1, 1));
  m.SetBit(1, 1, false);
  EXPECT_EQ(m.mData[2], 0);
  EXPECT_FALSE(m.GetBitChecked(-1, 0));
  // Column 9 falls on a padding bit of byte 1, so the width has to reject it, not the buffer size.
  EXPECT_FALSE(m.GetBitChecked(0, 9));
  EXPECT_TRUE(m.GetBitChecked(0, 8));
  EXPECT_TRUE(m.GetBitClamped(-5, 100));  // (0, 8)
}

TEST(CMonoBitmap, AZeroSideIsRefusedAndLeavesItReleased) {
  CMonoBitmap m;
  ASSERT_EQ(m.Create(4, 4), kStatusOk);
  EXPECT_EQ(m.Create(0, 4), kStatusNoData);
  EXPECT_FALSE(m.IsValid());
  EXPECT_EQ(m.mRowBytes, 0u);
  // Here the mask is already released, so the refusal must also work without a buffer.
  EXPECT_EQ(m.Create(4, 0), kStatusNoData);
}

TEST(CMonoBitmap, CombinationsCheckTheirOperands) {
  CMonoBitmap a, b, c, small;
  for (CMonoBitmap* m : {&a, &b}) {
    ASSERT_EQ(m->Create(8, 2), kStatusOk);
    m->Clear();
  }
  a.mData[0] = 0xF0;
  b.mData[0] = 0x3C;
  // One row gives 1 byte against the 2 bytes of a and b, which is what the combinations reject.
  ASSERT_EQ(small.Create(8, 1), kStatusOk);
  // c has no buffer yet; AndOf gives it one by copying the first operand. 0xF0 & 0x3C is 0x30.
  EXPECT_EQ(c.AndOf(&a, &b), kStatusOk);
  EXPECT_EQ(c.mData[0], 0x30);
  EXPECT_EQ(c.AndOf(&a, &small), kStatusNoData);
  EXPECT_EQ(c.AndOf(nullptr, &b), kStatusNoData);
  // In place, with this as either operand.
  CMonoBitmap d;
  ASSERT_EQ(d.CopyFrom(&b), kStatusOk);
  // The result is also the second operand here, the case in which AndOf swaps its operands before
  // working in place.
  EXPECT_EQ(d.AndOf(&a, &d), kStatusOk);
  EXPECT_EQ(d.mData[0], 0x30);
  EXPECT_EQ(a.OrWith(&b), kStatusOk);
  EXPECT_EQ(a.mData[0], 0xFC);
  EXPECT_EQ(a.OrWith(&small), kStatusNoData);
  EXPECT_EQ(a.OrWith(nullptr), kStatusNoData);
}

TEST(CMonoBitmap, ThresholdIsStrictlyBelow) {
  CLBitmap plane;
  test_support::FillPlane(plane, 3, 1, {9, 10, 11});
  CMonoBitmap m;
  // The middle byte equals the threshold and must stay clear; only 9 is below 10.
  ASSERT_EQ(m.ThresholdFrom(&plane, 10), kStatusOk);
  EXPECT_EQ(test_support::BitsOf(m), (std::vector<std::uint8_t>{1, 0, 0}));
  EXPECT_EQ(m.ThresholdFrom(nullptr, 10), kStatusNoData);
}

TEST(CMonoBitmap, PasteIsClippedToTheMask) {
  CMonoBitmap m, patch;
  ASSERT_EQ(m.Create(4, 3), kStatusOk);
  m.Clear();
  ASSERT_EQ(patch.Create(3, 2), kStatusOk);
  patch.Clear();
  for (std::uint32_t c = 0; c < 3; ++c) patch.SetBit(0, c, true);
  patch.SetBit(1, 2, true);
  m.PasteAt(2, 2, &patch);    // bottom right: one row, two columns fit
  m.PasteAt(-1, -2, &patch);  // top left: the patch's (1, 2) lands on (0, 0)
  EXPECT_EQ(test_support::BitsOf(m), (std::vector<std::uint8_t>{1, 0, 0, 0,  //
                                                                0, 0, 0, 0,  //
                                                                0, 0, 1, 1}));
}

TEST(CMonoBitmap, CopyWithAModeDilates) {
  CMonoBitmap source, copy;
  ASSERT_EQ(source.Create(6, 5), kStatusOk);
  source.Clear();
  source.SetBit(2, 2, true);
  ASSERT_EQ(copy.CopyFrom(&source, 0), kStatusOk);
  EXPECT_EQ(test_support::BitsOf(copy), test_support::BitsOf(source));
  // The copy still holds the plain copy from mode 0, which the dilation has to replace. Radius 1
  // turns the one pixel at (2, 2) into rows 1 to 3 and columns 1 to 3.
  ASSERT_EQ(copy.CopyFrom(&source, 1), kStatusOk);
  for (std::uint32_t r = 0; r < 5; ++r)
    for (std::uint32_t c = 0; c < 6; ++c)
      EXPECT_EQ(copy.GetBit(r, c), r >= 1 && r <= 3 && c >= 1 && c <= 3) << r << "," << c;
  CMonoBitmap empty;
  EXPECT_EQ(copy.CopyFrom(&empty, 2), kStatusNoData);
}

}  // namespace
}  // namespace Brightwash
