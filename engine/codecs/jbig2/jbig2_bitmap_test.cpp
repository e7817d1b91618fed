/*
 * Checks bitmap layout, combination, extraction, inversion and run filling against hand-computed
 * values, and the combination operators also against a plain per-pixel model; the last test reads
 * a five-byte buffer through the bit reader. Results are read back as single pixels or as raw row
 * bytes, and the raw bytes also show the bits after the last pixel. The tests share no state, and
 * the random input comes from a fixed seed, so a failing round repeats.
 */
#include "engine/codecs/jbig2/jbig2_bitmap.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "engine/codecs/jbig2/jbig2_bit_reader.h"
#include "engine/foundation/base/exceptions.h"

namespace jbig2 {
namespace {

// EXPECT_EQ does not stop the caller, so after a failed creation a test would go on with whatever
// pointer is returned here.
JBIG2BitmapPtr Make(std::uint32_t width, std::uint32_t height, int initial = 0) {
  JBIG2BitmapPtr b;
  EXPECT_EQ(JBIG2BitmapInit(b, width, height, initial), 0);
  return b;
}

TEST(Bitmap, LayoutKeepsZeroPaddingAfterEveryRow) {
  auto wide = Make(33, 2);
  // 33 pixels take 5 bytes; with 4 padding bytes that is 9, rounded up to 12.
  EXPECT_EQ(wide->stride, 12u);
  auto narrow = Make(1, 3, 1);
  EXPECT_EQ(narrow->stride, 8u);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(narrow->row(y)[0], 0x80);
    for (int i = 1; i < 8; ++i) EXPECT_EQ(narrow->row(y)[i], 0);
  }
  // The block starts with two guard rows of 8 bytes each, which stay 0 although the initial value
  // is 1.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(narrow->aligned[i], 0);  // guard rows
  auto twelve = Make(12, 1, 1);
  EXPECT_EQ(twelve->row(0)[0], 0xFF);
  // Only the first 4 bits of the second byte are pixels, so the other 4 stay 0 in a black bitmap.
  EXPECT_EQ(twelve->row(0)[1], 0xF0);
}

TEST(Bitmap, SizesOutOfRange) {
  JBIG2BitmapPtr b;
  // By the contract of creation, 15 is kUnsupported, 13 below is kLimit and 3 is kNoMemory.
  EXPECT_EQ(JBIG2BitmapInit(b, 0, 5, 0), 15);
  EXPECT_EQ(JBIG2BitmapInit(b, 0x80000000u, 1, 0), 13);
  EXPECT_EQ(JBIG2BitmapInit(b, 1, 0x80000000u, 0), 13);
  EXPECT_EQ(JBIG2BitmapInit(b, 0x7FFFFFFF, 0x7FFFFFFF, 0), 3);  // beyond the engine's limits
  // Only a zero width is refused; a bitmap without rows is valid.
  EXPECT_EQ(JBIG2BitmapInit(b, 5, 0, 0), 0);
}

// Every operator at many placements, clipped or not, against a pixel-by-pixel
// combination.
TEST(Bitmap, ComposeMatchesPixelByPixel) {
  std::mt19937 random(3);
  for (int round = 0; round < 300; ++round) {
    const int dw = 1 + random() % 40, dh = 1 + random() % 9;
    const int sw = 1 + random() % 40, sh = 1 + random() % 9;
    // x runs from -25 to 34 and y from -7 to 8, so sources hang over each edge or miss the
    // destination entirely. The casts come before the subtraction because random() is unsigned.
    const int x = static_cast<int>(random() % 60) - 25, y = static_cast<int>(random() % 16) - 7;
    // The value 5 is no operator and must leave the destination as it was.
    const int op = random() % 6;
    auto dst = Make(dw, dh), src = Make(sw, sh);
    for (int j = 0; j < dh; ++j)
      for (int i = 0; i < dw; ++i) dst->set_pixel(i, j, random() & 1);
    for (int j = 0; j < sh; ++j)
      for (int i = 0; i < sw; ++i) src->set_pixel(i, j, random() & 1);
    // The expected pixels must be worked out before the call, which overwrites the destination.
    std::vector<int> expected(dw * dh);
    for (int j = 0; j < dh; ++j)
      for (int i = 0; i < dw; ++i) {
        int d = dst->pixel(i, j);
        const int sx = i - x, sy = j - y;
        if (sx >= 0 && sy >= 0 && sx < sw && sy < sh) {
          const int s = src->pixel(sx, sy);
          d = op == 0   ? (d | s)
              : op == 1 ? (d & s)
              : op == 2 ? (d ^ s)
              : op == 3 ? !(d ^ s)
              : op == 4 ? s
                        : d;
        }
        expected[j * dw + i] = d;
      }
    // These placements are far from overflowing, so both entry points must give the same result.
    if (round % 2)
      JBIG2BitmapCompose(*dst, src.get(), static_cast<std::uint32_t>(x),
                         static_cast<std::uint32_t>(y), op);
    else
      JBIG2BitmapComposeClipped(*dst, src.get(), static_cast<std::uint32_t>(x),
                                static_cast<std::uint32_t>(y), op);
    for (int j = 0; j < dh; ++j)
      for (int i = 0; i < dw; ++i)
        ASSERT_EQ(dst->pixel(i, j), expected[j * dw + i]) << "round " << round << " op " << op;
    // With 12 columns the mask is 0x0F on the second byte. XNOR turns 0 and 0 into 1, so it would
    // set these bits if they were not masked.
    for (int j = 0; j < dh; ++j)
      if (dw % 8) { ASSERT_EQ(dst->row(j)[(dw - 1) / 8] & (0xFF >> (dw % 8)), 0); }
  }
}

TEST(Bitmap, NegativePlacementChangesOnlyTheOverlap) {
  auto dst = Make(20, 20), src = Make(10, 10, 1);
  // 0xFFFFFFFD is -3 as a signed value, so 10 - 3 = 7 rows and columns overlap, which gives 49
  // pixels.
  JBIG2BitmapCompose(*dst, src.get(), 0xFFFFFFFDu, 0xFFFFFFFDu, kOr);
  int count = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) count += dst->pixel(x, y);
  EXPECT_EQ(count, 49);
  EXPECT_EQ(dst->pixel(6, 6), 1);
  EXPECT_EQ(dst->pixel(7, 0), 0);
}

TEST(Bitmap, XnorOfWhiteOnWhiteIsBlackAndReplaceCopiesWhite) {
  auto dst = Make(8, 1), src = Make(8, 1);
  JBIG2BitmapCompose(*dst, src.get(), 0, 0, kXnor);
  EXPECT_EQ(dst->row(0)[0], 0xFF);
  JBIG2BitmapCompose(*dst, src.get(), 0, 0, kReplace);
  EXPECT_EQ(dst->row(0)[0], 0x00);
  auto black = Make(8, 1, 1);
  JBIG2BitmapCompose(*dst, black.get(), 0, 0, 5);  // not an operator
  EXPECT_EQ(dst->row(0)[0], 0x00);
}

TEST(Bitmap, PlacementOverflowAndMissingSource) {
  auto dst = Make(8, 8), src = Make(8, 8);
  // The far edge, 0x7FFFFFFC + 8, exceeds the signed 32-bit maximum.
  EXPECT_THROW(JBIG2BitmapCompose(*dst, src.get(), 0x7FFFFFFC, 0, kOr), mvk::corrupt_data);
  EXPECT_THROW(JBIG2BitmapCompose(*dst, nullptr, 0, 0, kOr), std::invalid_argument);
  EXPECT_THROW(JBIG2BitmapComposeClipped(*dst, nullptr, 0, 0, kOr), std::invalid_argument);
}

TEST(Bitmap, ExtractOutsideTheSourceIsInvalid) {
  auto src = Make(11, 11, 1);
  // 8 + 4 = 12 passes the side of 11, while 7 + 4 = 11 below just fits.
  EXPECT_THROW(JBIG2BitmapExtract(*src, 8, 8, 4, 4), std::invalid_argument);
  auto part = JBIG2BitmapExtract(*src, 7, 7, 4, 4);
  ASSERT_TRUE(part);
  // Source columns 7 to 10 straddle two bytes and must move to the top four bits, with zeros after
  // them.
  EXPECT_EQ(part->row(3)[0], 0xF0);
}

TEST(Bitmap, InvertAndCompactLeaveUnusedBitsSet) {
  auto b = Make(12, 3);
  b->set_pixel(0, 1, 1);
  JBIG2BitmapInvert(*b);
  ASSERT_EQ(JBIG2BitmapCompact(*b), 0);
  // The stride was 8 (2 pixel bytes, 4 of padding, 2 of alignment); after compaction row 1 starts
  // at data[2].
  EXPECT_EQ(b->stride, 2u);
  EXPECT_EQ(b->data[0], 0xFF);
  EXPECT_EQ(b->data[1], 0xFF);
  EXPECT_EQ(b->data[2], 0x7F);
  EXPECT_EQ(b->data[3], 0xFF);
}

TEST(Bitmap, FillRunSetsExactlyTheRun) {
  auto b = Make(30, 1);
  JBIG2BitmapFillRun(*b, 3, 0, 20);
  for (int x = 0; x < 30; ++x) EXPECT_EQ(b->pixel(x, 0), x >= 3 && x < 23) << x;
  // An empty run inside the row is accepted.
  JBIG2BitmapFillRun(*b, 29, 0, 0);
  EXPECT_THROW(JBIG2BitmapFillRun(*b, 20, 0, 11), std::invalid_argument);
  EXPECT_THROW(JBIG2BitmapFillRun(*b, -1, 0, 2), std::invalid_argument);
}

TEST(BitReader, BytesAndBitsAndTheEnd) {
  const std::uint8_t data[] = {0x12, 0x34, 0x56, 0xF0, 0x0F};
  JBIG2BitReader reader(data, sizeof data);
  EXPECT_EQ(reader.readBytes(2), 0x1234u);
  EXPECT_EQ(reader.readBits(4), 0x5u);
  // The low half of 0x56 and the high half of 0xF0 join to 0x6F.
  EXPECT_EQ(reader.readBits(8), 0x6Fu);
  EXPECT_EQ(reader.readByte(), 0x0F);  // the rest of 0xF0 is skipped
  EXPECT_THROW(reader.readByte(), mvk::unknown);
  EXPECT_THROW(reader.readBits(1), mvk::unknown);
  JBIG2BitReader short_reader(data, 3);
  EXPECT_THROW(short_reader.readBytes(4), mvk::unknown);
}

}  // namespace
}  // namespace jbig2
