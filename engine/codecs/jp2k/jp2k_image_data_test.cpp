/*
 * Exercises the sample-buffer functions by filling planes with small hand-computed values, running
 * a conversion, an upsampling or a colour step, and comparing the output exactly. The fixture owns
 * one plane, which its helpers fill and read back through lock and unlock pairs; tests that go
 * through several planes release it between rounds. Two larger tests replace hand-computed values
 * with a reference: a plain integer bilinear formula, and the two-step path of upsampling whole
 * planes and then interleaving them. The remaining tests call the colour functions on plain
 * arrays, and those that allocate handles register the client first.
 */
#include "engine/codecs/jp2k/jp2k_image_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/codecs/jp2k/jp2k_comp_transform.h"
#include "engine/codecs/jp2k/jp2k_exception.h"
#include "engine/codecs/jp2k/jp2k_test_support.h"

namespace {

// Holds the one plane under test. Registration comes before each test because the plane's memory
// comes from the handle allocator, and TearDown releases the plane even when an ASSERT has left
// the test early.
class JP2KImageDataTest : public ::testing::Test {
 protected:
  void SetUp() override { jp2k_testing::RegisterClient(); }
  void TearDown() override { JP2KImageDataRelease(&d_); }

  // The height follows from the sample count, so the count has to be a multiple of the width. It
  // allocates a new handle, so a test calling it twice releases the plane in between.
  template <class T>
  void Make(std::vector<T> samples, std::int32_t width, std::int32_t type) {
    JP2KImageDataSetUp(&d_, width, static_cast<std::int32_t>(samples.size()) / width,
                       static_cast<std::int32_t>(sizeof(T)), type);
    std::memcpy(JP2KImageDataLock(&d_), samples.data(), samples.size() * sizeof(T));
    JP2KImageDataUnlock(&d_);
  }
  // Copies the plane out under the lock, so the returned vector stays valid after the unlock. T
  // has to match bytesPerSample as it stands after the conversion, not as it was passed to Make.
  template <class T>
  std::vector<T> Samples() {
    const auto* p = static_cast<const T*>(JP2KImageDataLock(&d_));
    std::vector<T> v(p, p + static_cast<std::size_t>(d_.width) * d_.height);
    JP2KImageDataUnlock(&d_);
    return v;
  }
  JP2KImageData d_;
};

TEST_F(JP2KImageDataTest, TwelveBitSamplesSpanTheEightBitRange) {
  // The level shift adds 2048, giving 0, 4095 and 2048. The last is 2048 * 255 / 4095 = 127.53,
  // hence 128.
  Make<std::int32_t>({-2048, 2047, 0}, 3, kJP2KSampleInteger);
  ASSERT_EQ(JP2KImageDataConvert(&d_, 12, 8, 255, 0, false), 0);
  EXPECT_EQ(Samples<std::uint8_t>(), (std::vector<std::uint8_t>{0, 255, 128}));
  EXPECT_EQ(d_.bytesPerSample, 1);
}

TEST_F(JP2KImageDataTest, EightBitSamplesIgnoreTheRequestedRange) {
  // Shifted by 128 these are -1, 0, 255 and 256, so the outer two test the clamps. Had the range
  // 10 to 20 been applied, no result could be 0 or 255.
  Make<std::int32_t>({-129, -128, 127, 128}, 4, kJP2KSampleInteger);
  ASSERT_EQ(JP2KImageDataConvert(&d_, 8, 8, 20, 10, false), 0);
  EXPECT_EQ(Samples<std::uint8_t>(), (std::vector<std::uint8_t>{0, 0, 255, 255}));
}

TEST_F(JP2KImageDataTest, FloatSamplesRoundHalfAwayFromZero) {
  // Rounding comes after the shift by 128: -0.5 becomes 127.5 and so 128, where rounding first
  // would give -1 and then 127. The last value, -0.6 after the shift, clamps to 0.
  Make<float>({-0.5f, 0.5f, 127.4f, -128.6f}, 4, kJP2KSampleFloat);
  ASSERT_EQ(JP2KImageDataConvert(&d_, 8, 8, 255, 0, false), 0);
  EXPECT_EQ(Samples<std::uint8_t>(), (std::vector<std::uint8_t>{128, 129, 255, 0}));
}

TEST_F(JP2KImageDataTest, SixteenBitOutputShiftsSmallerPrecisionsUp) {
  // 2047 + 2048 = 4095, moved up by 16 - 12 = 4 bits, is 65520. The full 65535 is not reached,
  // because the low bits stay zero.
  Make<std::int32_t>({2047, -2048}, 2, kJP2KSampleInteger);
  ASSERT_EQ(JP2KImageDataConvert(&d_, 12, 16, 65535, 0, false), 0);
  EXPECT_EQ(Samples<std::uint16_t>(), (std::vector<std::uint16_t>{65520, 0}));
}

TEST_F(JP2KImageDataTest, UpsamplingInterpolatesAndHoldsTheLastColumn) {
  Make<std::uint8_t>({0, 100}, 2, kJP2KSampleInteger);
  ASSERT_EQ(JP2KImageDataUpsample(&d_, 4, 1, 2, 1), 0);
  EXPECT_EQ(Samples<std::uint8_t>(), (std::vector<std::uint8_t>{0, 50, 100, 100}));
}

TEST_F(JP2KImageDataTest, UpsamplingByThreeRoundsThirdsToNearest) {
  // Between 100 and 7 the values are (2 * 100 + 7) / 3 = 69 and (100 + 2 * 7) / 3 = 38. The last
  // sample has no right neighbour and is repeated.
  Make<std::uint8_t>({0, 100, 7}, 3, kJP2KSampleInteger);
  ASSERT_EQ(JP2KImageDataUpsample(&d_, 9, 1, 3, 1), 0);
  EXPECT_EQ(Samples<std::uint8_t>(), (std::vector<std::uint8_t>{0, 33, 67, 100, 69, 38, 7, 7, 7}));
}

// The weights of every factor pair up to 16 x 16 (where the division is done
// in floats) and a few larger ones (in 64-bit integers) give the exactly
// rounded bilinear value, half up, at every sample.
TEST_F(JP2KImageDataTest, UpsamplingRoundsExactlyAtEveryFactor) {
  const std::int32_t sw = 4, sh = 3;
  std::vector<std::uint8_t> source(sw * sh);
  std::uint32_t seed = 1;
  // The shift leaves nine bits and the cast keeps the lower eight. The fixed seed makes the
  // samples the same on each run.
  for (auto& v : source) v = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 23);
  // Neighbours at both ends of the range give the steepest slope an 8-bit row can have.
  source[0] = 255;
  source[1] = 0;
  std::vector<std::pair<int, int>> factors = {{32, 32}, {64, 16}, {45, 23}, {255, 255}, {33, 1}};
  for (int x = 1; x <= 16; ++x)
    for (int y = 1; y <= 16; ++y) factors.emplace_back(x, y);
  for (const auto& [X, Y] : factors) {
    SCOPED_TRACE(X * 1000 + Y);
    // Taking off X / 2 ends the row inside the last sample's block, so widths that are no multiple
    // of the factor are covered: X = 5 gives 20 - 2 = 18.
    const std::int32_t width = sw * X - X / 2, height = sh * Y;
    Make<std::uint8_t>(source, sw, kJP2KSampleInteger);
    ASSERT_EQ(JP2KImageDataUpsample(&d_, width, height, X, Y), 0);
    const std::vector<std::uint8_t> got = Samples<std::uint8_t>();
    int wrong = 0;
    for (std::int64_t y = 0; y < height; ++y) {
      const std::int64_t j = std::min<std::int64_t>(y / Y, sh - 1),
                         j1 = std::min<std::int64_t>(j + 1, sh - 1);
      // A weight of zero on the last row, and likewise on the last column below, holds the edge
      // sample.
      const std::int64_t b = j < sh - 1 ? y - Y * j : 0;
      for (std::int64_t x = 0; x < width; ++x) {
        const std::int64_t i = std::min<std::int64_t>(x / X, sw - 1),
                           i1 = std::min<std::int64_t>(i + 1, sw - 1);
        const std::int64_t a = i < sw - 1 ? x - X * i : 0;
        auto across = [&](std::int64_t r) {
          return (X - a) * source[r * sw + i] + a * source[r * sw + i1];
        };
        const std::int64_t sum = (Y - b) * across(j) + b * across(j1);  // XY times the value
        // Adding half the divisor before dividing rounds half up without floats. With X = 2, Y = 1
        // and neighbours 255 and 0, the middle sum is 255 and (510 + 2) / 4 = 128, for an exact
        // 127.5.
        const std::int64_t expected = (2 * sum + X * Y) / (2 * X * Y);
        // Mismatches are counted so that a bad factor pair reports one failure instead of one per
        // sample.
        wrong += got[y * width + x] != expected;
      }
    }
    EXPECT_EQ(wrong, 0);
    JP2KImageDataRelease(&d_);
  }
}

// Chroma on its way to RGB is widened by repetition: each sample fills its
// X x Y block, the last column and row hold beyond the source; samples of
// every width are copied whole.
TEST_F(JP2KImageDataTest, ReplicationRepeatsEachSampleOverItsBlock) {
  Make<std::uint8_t>({0, 100, 7, 9}, 2, kJP2KSampleInteger);  // 2 x 2
  // Width 5 exceeds 2 * 2, so column 4 repeats source column 1, while height 3 cuts the second
  // row's block short.
  ASSERT_EQ(JP2KImageDataReplicate(&d_, 5, 3, 2, 2), 0);
  EXPECT_EQ(d_.width, 5);
  EXPECT_EQ(d_.height, 3);
  EXPECT_EQ(Samples<std::uint8_t>(), (std::vector<std::uint8_t>{0, 0, 100, 100, 100,  //
                                                                0, 0, 100, 100, 100,  //
                                                                7, 7, 9, 9, 9}));
  JP2KImageDataRelease(&d_);
  Make<std::uint16_t>({1000, 65535}, 2, kJP2KSampleInteger);
  ASSERT_EQ(JP2KImageDataReplicate(&d_, 5, 1, 3, 1), 0);
  EXPECT_EQ(Samples<std::uint16_t>(), (std::vector<std::uint16_t>{1000, 1000, 1000, 65535, 65535}));
  JP2KImageDataRelease(&d_);
  // With no samples there is no Make to set the sample width, so it is given by hand.
  d_.bytesPerSample = 1;
  ASSERT_EQ(JP2KImageDataReplicate(&d_, 3, 2, 2, 2), 0);
  EXPECT_EQ(Samples<std::uint8_t>(), std::vector<std::uint8_t>(6, 128));
}

TEST_F(JP2KImageDataTest, UpsamplingNothingGivesMidGrey) {
  d_.bytesPerSample = 1;
  ASSERT_EQ(JP2KImageDataUpsample(&d_, 3, 2, 2, 2), 0);
  EXPECT_EQ(Samples<std::uint8_t>(), std::vector<std::uint8_t>(6, 128));
}

TEST_F(JP2KImageDataTest, AnImpossiblePlaneSizeIsOutOfMemoryNotAWrap) {
  try {
    // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits; a wrapped size would look like a tiny
    // request and succeed.
    JP2KImageDataSetUp(&d_, 65536, 65536, 4, kJP2KSampleInteger);
    FAIL();
  } catch (const IJP2KException& e) {
    EXPECT_EQ(e.code, kJP2KOutOfMemory);
  }
}

TEST(JP2KColour, YCbCrToRgbCentresAndClamps) {
  jp2k_testing::RegisterClient();
  // The first pixel has neutral chroma and stays grey. In the second, red is 255 + 1.402 * 127,
  // about 433, and has to clamp to 255; it is read from y because the conversion is in place.
  std::uint8_t y[2] = {128, 255}, cb[2] = {128, 128}, cr[2] = {128, 255};
  ASSERT_EQ(JP2KYCbCrToRGB8(y, cb, cr, 2, 1), 0);
  EXPECT_EQ((std::vector<int>{y[0], cb[0], cr[0]}), (std::vector<int>{128, 128, 128}));
  EXPECT_EQ(y[1], 255);
  EXPECT_EQ(JP2KYCbCrToRGB8(nullptr, cb, cr, 2, 1), kJP2KInvalidArgument);
}

TEST(JP2KColour, InterleavingPacksChannelsPixelByPixel) {
  jp2k_testing::RegisterClient();
  const std::uint8_t r[2] = {1, 2}, g[2] = {3, 4}, b[2] = {5, 6};
  const void* planes[3] = {r, g, b};
  const std::int32_t bits[3] = {8, 8, 8};
  JP2KHandle out;
  ASSERT_EQ(JP2KInterleave(planes, 3, bits, 2, 1, &out), 0);
  const auto* p = static_cast<const std::uint8_t*>(JP2KLockHandle(out));
  EXPECT_EQ(std::vector<int>(p, p + 6), (std::vector<int>{1, 3, 5, 2, 4, 6}));
  JP2KFreeHandle(out);
  // 8 and 4 bits: each row packed bit by bit and padded to a byte.
  const std::uint8_t low[2] = {0xA0, 0x00};  // 4-bit samples 0xA and 0x0, packed
  const void* mixed[2] = {r, low};
  const std::int32_t mixedBits[2] = {8, 4};
  // Each pixel takes 12 bits: 00000001 1010, then 00000010 0000. Together they fill 24 bits, which
  // read as bytes are 01, A0 and 20.
  ASSERT_EQ(JP2KInterleave(mixed, 2, mixedBits, 2, 1, &out), 0);
  p = static_cast<const std::uint8_t*>(JP2KLockHandle(out));
  EXPECT_EQ(std::vector<int>(p, p + 3), (std::vector<int>{0x01, 0xA0, 0x20}));
  JP2KFreeHandle(out);
  EXPECT_EQ(JP2KInterleave(planes, -1, bits, 2, 1, &out), kJP2KInvalidArgument);
}

// Upsampling while interleaving gives the bytes of upsampling each plane
// whole and interleaving them: planes of 1 to 4 channels, full size or
// subsampled by factors up to 5 (and 11 x 7), and a plane without samples.
TEST(JP2KColour, UpsamplingWhileInterleavingEqualsUpsamplingFirst) {
  jp2k_testing::RegisterClient();
  struct Case {
    std::int32_t width, height, n;
    std::int32_t fx[4], fy[4];
    bool empty[4];
  };
  const Case cases[] = {
      {16, 9, 3, {1, 2, 2}, {1, 2, 2}, {}},
      {17, 10, 3, {2, 2, 2}, {2, 2, 2}, {}},
      {23, 13, 4, {11, 3, 1, 5}, {7, 2, 1, 4}, {}},
      {9, 5, 2, {1, 3}, {1, 1}, {false, true}},
      {7, 3, 1, {2}, {3}, {}},
  };
  std::uint32_t seed = 7;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.width * 100 + k.n);
    JP2KImageData small[4], full[4];
    const JP2KImageData* smallPlanes[4];
    const void* fullPlanes[4];
    std::int32_t bits[4];
    for (std::int32_t c = 0; c < k.n; ++c) {
      // Rounded up, so that the subsampled plane covers the whole width: 23 pixels at factor 11
      // need 3 samples, of which the last is used only in part.
      const std::int32_t w = (k.width + k.fx[c] - 1) / k.fx[c];
      const std::int32_t h = (k.height + k.fy[c] - 1) / k.fy[c];
      // Both planes restart from the same seed and so hold identical samples, while adding c makes
      // the channels differ. An empty plane gets its sample width but no memory.
      for (JP2KImageData* d : {&small[c], &full[c]}) {
        d->bytesPerSample = 1;
        if (k.empty[c]) continue;
        JP2KImageDataSetUp(d, w, h, 1, kJP2KSampleInteger);
        auto* p = static_cast<std::uint8_t*>(JP2KImageDataLock(d));
        std::uint32_t s = seed + c;
        for (std::int32_t i = 0; i < w * h; ++i) p[i] = (s = s * 1103515245 + 12345) >> 23;
        JP2KImageDataUnlock(d);
      }
      smallPlanes[c] = &small[c];
      ASSERT_EQ(JP2KImageDataUpsample(&full[c], k.width, k.height, k.fx[c], k.fy[c]), 0);
      // The lock is held through the interleaving below, which reads the raw pointers; the release
      // at the end of the case undoes it.
      fullPlanes[c] = JP2KImageDataLock(&full[c]);
      bits[c] = 8;
    }
    ++seed;
    JP2KHandle expected, fused;
    ASSERT_EQ(JP2KInterleave(fullPlanes, k.n, bits, k.width, k.height, &expected), 0);
    ASSERT_EQ(JP2KUpsampleInterleave8(smallPlanes, k.n, k.fx, k.fy, k.width, k.height, &fused), 0);
    const std::size_t size = static_cast<std::size_t>(k.width) * k.height * k.n;
    const auto* e = static_cast<const std::uint8_t*>(JP2KLockHandle(expected));
    const auto* f = static_cast<const std::uint8_t*>(JP2KLockHandle(fused));
    EXPECT_EQ(std::vector<int>(f, f + size), std::vector<int>(e, e + size));
    JP2KFreeHandle(expected);
    JP2KFreeHandle(fused);
    for (std::int32_t c = 0; c < k.n; ++c) {
      JP2KImageDataRelease(&small[c]);
      JP2KImageDataRelease(&full[c]);
    }
  }
}

TEST(JP2KColour, FusedTransformsRoundAndClampEachSample) {
  std::uint8_t r[5], g[5], b[5];
  const float y[5] = {127.4f, 127.5f, -128.4f, -128.5f, 0};
  const float zero[5] = {};
  // With zero chroma, red is the luma plus 128. The inputs sit around both clamps: 127.5 gives
  // 255.5, which would round to 256, and -128.5 gives -0.5.
  JP2KInverseICTTo8Bit(r, g, b, 5, y, zero, zero);
  EXPECT_EQ((std::vector<int>{r[0], r[1], r[2], r[3]}), (std::vector<int>{255, 255, 0, 0}));
  // The reversible transform floors (U + V) / 4, also below zero.
  const std::int32_t yy[1] = {0}, u[1] = {0}, v[1] = {-1};
  // Truncating -1 / 4 to 0 instead of flooring it to -1 would give green 128. Red is V + G = -1 +
  // 1 = 0 and blue is U + G = 1, each before the shift by 128.
  JP2KInverseRCTTo8Bit(r, g, b, 1, yy, u, v);
  EXPECT_EQ(g[0], 129);  // 0 - floor(-1 / 4) + 128
  EXPECT_EQ(r[0], 128);
  EXPECT_EQ(b[0], 129);
}

}  // namespace
