/*
 * Checks the clean-up operations of the one-bit bitmap on small patterns whose results can be
 * worked out by hand: lone pixels, a crowded border, pixels shared by two masks, and strokes.
 * Patterns go in through SetBits or single SetBit calls and come back through BitsOf or GetBit.
 * Each operation is also given a case it must refuse or leave alone, apart from the border check,
 * which must answer false for a one-pixel-wide bitmap.
 */
#include <gtest/gtest.h>

#include "pods/image-cleaning/cleaning_test_support.h"
#include "pods/image-cleaning/mono_bitmap.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Entry i lands in row i / width, column i % width: at width 5, entry 6 is (1, 1). Only non-zero
// entries are written, so the Clear supplies the zeros. A failed ASSERT here leaves this helper
// only; the calling test runs on.
void SetBits(CMonoBitmap& m, std::uint32_t width, std::uint32_t height, const Bytes& bits) {
  ASSERT_EQ(m.Create(width, height), kStatusOk);
  m.Clear();
  for (std::uint32_t i = 0; i < bits.size(); ++i)
    if (bits[i]) m.SetBit(i / width, i % width, true);
}

TEST(RemoveIsolated, ClearsLonePixelsAndFillsHoles) {
  CMonoBitmap m;
  SetBits(m, 5, 5, {0, 0, 0, 0, 0,  //
                    0, 1, 0, 1, 0,  //
                    0, 0, 0, 1, 0,  //
                    0, 1, 1, 0, 1,  //
                    0, 0, 0, 1, 0});
  ASSERT_EQ(m.RemoveIsolated(true), kStatusOk);
  // (1, 1) is alone; (3, 3) is a hole ringed by four set pixels.
  EXPECT_EQ(test_support::BitsOf(m), (Bytes{0, 0, 0, 0, 0,  //
                                            0, 0, 0, 1, 0,  //
                                            0, 0, 0, 1, 0,  //
                                            0, 1, 1, 1, 1,  //
                                            0, 0, 0, 1, 0}));
  CMonoBitmap flat;
  // Entry 4 at width 3 is (1, 1), a lone pixel that a taller bitmap would lose.
  SetBits(flat, 3, 2, {0, 0, 0, 0, 1, 0});
  ASSERT_EQ(flat.RemoveIsolated(false), kStatusOk);  // height 2: nothing
  EXPECT_EQ(test_support::BitsOf(flat), (Bytes{0, 0, 0, 0, 1, 0}));
  CMonoBitmap invalid;
  EXPECT_EQ(invalid.RemoveIsolated(false), kStatusNoData);
}

TEST(IsBorderDense, CountsAgainstAFifthOfTheBorder) {
  // 10 × 10: 36 border pixels, limit trunc(7.2) = 7.
  for (auto [count, dense] : {std::pair{7, false}, std::pair{8, true}}) {
    // A fresh bitmap for each count keeps the pixels of the first round out of the second.
    CMonoBitmap m;
    ASSERT_EQ(m.Create(10, 10), kStatusOk);
    m.Clear();
    for (int i = 0; i < count; ++i) m.SetBit(0, i, true);
    m.SetBit(5, 5, true);  // inside: not counted
    EXPECT_EQ(m.IsBorderDense(), dense) << count;
  }
  CMonoBitmap thin;
  ASSERT_EQ(thin.Create(1, 10), kStatusOk);
  // At width 1 each pixel lies on the border and all are set here, yet the answer must be false.
  std::fill(thin.mData, thin.mData + thin.mDataSize, 0xFF);
  EXPECT_FALSE(thin.IsBorderDense());
}

TEST(RemoveCommon, ClearsSharedPixelsInBoth) {
  CMonoBitmap a, b;
  SetBits(a, 4, 1, {1, 1, 0, 0});
  SetBits(b, 4, 1, {0, 1, 1, 0});
  ASSERT_EQ(a.RemoveCommon(&b), kStatusOk);
  EXPECT_EQ(test_support::BitsOf(a), (Bytes{1, 0, 0, 0}));
  EXPECT_EQ(test_support::BitsOf(b), (Bytes{0, 0, 1, 0}));
  EXPECT_EQ(a.RemoveCommon(nullptr), kStatusInvalidArgument);
}

TEST(StrokeFilters, KeepPixelsOnStrokesFivePixelsLong) {
  // A vertical line of five pixels (rows 5 to 9 of 20): only its middle
  // pixel has two neighbours above and below.
  CMonoBitmap line, vertical, horizontal;
  ASSERT_EQ(line.Create(20, 20), kStatusOk);
  line.Clear();
  for (std::uint32_t r = 5; r <= 9; ++r) line.SetBit(r, 10, true);
  ASSERT_EQ(vertical.Create(20, 20), kStatusOk);
  ASSERT_EQ(horizontal.Create(20, 20), kStatusOk);
  ASSERT_EQ(vertical.VerticalStrokesFrom(&line), kStatusOk);
  ASSERT_EQ(horizontal.HorizontalStrokesFrom(&line), kStatusOk);
  for (std::uint32_t r = 0; r < 20; ++r) {
    EXPECT_EQ(vertical.GetBit(r, 10), r == 7) << r;
    EXPECT_FALSE(horizontal.GetBit(r, 10)) << r;
  }
  // A steep diagonal (two rows a column) counts as vertical, rising or
  // falling; the same line transposed as horizontal.
  CMonoBitmap steep, transposed, out;
  ASSERT_EQ(steep.Create(20, 20), kStatusOk);
  ASSERT_EQ(transposed.Create(20, 20), kStatusOk);
  ASSERT_EQ(out.Create(20, 20), kStatusOk);
  steep.Clear();
  transposed.Clear();
  for (std::uint32_t r = 2; r < 18; ++r) {
    // Row 10 goes to column 2 + 10 / 2 = 7, as row 11 does, so (10, 7) lies inside the line, far
    // from its ends.
    steep.SetBit(r, 2 + r / 2, true);
    transposed.SetBit(2 + r / 2, r, true);
  }
  ASSERT_EQ(out.VerticalStrokesFrom(&steep), kStatusOk);
  EXPECT_TRUE(out.GetBit(10, 7));
  ASSERT_EQ(out.HorizontalStrokesFrom(&transposed), kStatusOk);
  EXPECT_TRUE(out.GetBit(7, 10));
  // `out` is reused: (10, 7) was set by the first filter call, so a result left over from it would
  // fail here.
  ASSERT_EQ(out.HorizontalStrokesFrom(&steep), kStatusOk);
  EXPECT_FALSE(out.GetBit(10, 7));
  CMonoBitmap wrong_size;
  ASSERT_EQ(wrong_size.Create(5, 5), kStatusOk);
  EXPECT_EQ(wrong_size.VerticalStrokesFrom(&line), kStatusNoData);
  EXPECT_EQ(out.VerticalStrokesFrom(nullptr), kStatusInvalidArgument);
}

}  // namespace
}  // namespace Brightwash
