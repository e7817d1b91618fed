/*
 * Checks the inverse wavelet transforms by running forward transforms written here, putting their
 * output into the nested sub-band layout, inverting it and comparing with the starting samples.
 * Mirror supplies the neighbours beyond a signal's ends, and Deinterleave separates the
 * alternating low and high samples. The parity of a signal's first coordinate must be given alike
 * to analysis and reordering, and must match the start coordinate passed to the inverse. The
 * random seeds are fixed, so a failure repeats.
 */
#include "engine/codecs/jp2k/jp2k_wavelet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/codecs/jp2k/jp2k_test_support.h"

namespace {

// Reflects an index about the end samples without repeating them: with n = 5, index -1 becomes 1
// and index 5 becomes 3. Length 1 returns early because the loop would otherwise flip between 1
// and -1 for ever.
std::int64_t Mirror(std::int64_t i, std::int64_t n) {
  if (n == 1) return 0;
  while (i < 0 || i >= n) i = i < 0 ? -i : 2 * (n - 1) - i;
  return i;
}

// Forward transforms as the standard gives them, to make test coefficients.
void Analyze53(std::vector<std::int32_t>& x, int odd) {
  const std::int64_t n = static_cast<std::int64_t>(x.size());
  // A lone sample has no neighbour to be predicted from: at an even coordinate it is low-pass and
  // kept, at an odd one it is high-pass and doubled.
  if (n == 1) {
    if (odd) x[0] *= 2;
    return;
  }
  // High-pass samples lie at odd coordinates, so they start at index 1 - odd. They go first
  // because the low-pass step reads their new values: {1, 5, 2} at even parity becomes {1, 4, 2},
  // then {3, 4, 4}.
  for (std::int64_t i = 1 - odd; i < n; i += 2)
    x[i] -= (x[Mirror(i - 1, n)] + x[Mirror(i + 1, n)]) >> 1;
  for (std::int64_t i = odd; i < n; i += 2)
    x[i] += (x[Mirror(i - 1, n)] + x[Mirror(i + 1, n)] + 2) >> 2;
}

void Analyze97(std::vector<double>& x, int odd) {
  const std::int64_t n = static_cast<std::int64_t>(x.size());
  if (n == 1) {
    if (odd) x[0] *= 2;
    return;
  }
  const double a = -1.586134342059924, b = -0.052980118572961, g = 0.882911075530934,
               d = 0.443506852043971, k = 1.230174104914001;
  auto lift = [&](std::int64_t first, double c) {
    for (std::int64_t i = first; i < n; i += 2)
      x[i] += c * (x[Mirror(i - 1, n)] + x[Mirror(i + 1, n)]);
  };
  lift(1 - odd, a);
  lift(odd, b);
  lift(1 - odd, g);
  lift(odd, d);
  for (std::int64_t i = 0; i < n; ++i) x[i] *= ((i + odd) % 2 == 0) ? 1 / k : k;
}

// Splits interleaved samples into the low part followed by the high part.
template <class T>
std::vector<T> Deinterleave(const std::vector<T>& x, int odd) {
  // At odd parity the first sample is high-pass, so {a, b, c} becomes {b, a, c}.
  std::vector<T> low, high;
  for (std::size_t i = 0; i < x.size(); ++i) ((i + odd) % 2 == 0 ? low : high).push_back(x[i]);
  low.insert(low.end(), high.begin(), high.end());
  return low;
}

// One-level transforms of rows of every length from 1 to 9, at both parities,
// come back exactly (5/3) or within rounding (9/7).
TEST(JP2KWavelet, OneLevelRowsComeBackAtEveryLengthAndParity) {
  jp2k_testing::RegisterClient();
  std::mt19937 random(7);
  for (int n = 1; n <= 9; ++n) {
    for (int x0 = 0; x0 <= 1; ++x0) {
      std::vector<std::int32_t> samples(n);
      // The cast comes before the subtraction so that it is done on signed values, giving -256 to
      // 255.
      for (auto& s : samples) s = static_cast<std::int32_t>(random() % 512) - 256;
      std::vector<std::int32_t> coefficients = samples;
      Analyze53(coefficients, x0);
      std::vector<std::int32_t> buffer = Deinterleave(coefficients, x0), work(n);
      JP2KInverseDWT53(buffer.data(), work.data(), 1, x0, x0 + n, 0, 1, n);
      EXPECT_EQ(buffer, samples) << n << " " << x0;

      std::vector<double> real(samples.begin(), samples.end());
      Analyze97(real, x0);
      real = Deinterleave(real, x0);
      std::vector<float> floats(real.begin(), real.end()), workf(n);
      JP2KInverseDWT97(floats.data(), workf.data(), 1, x0, x0 + n, 0, 1, n);
      for (int i = 0; i < n; ++i) EXPECT_NEAR(floats[i], samples[i], 1e-3) << n << " " << x0;
    }
  }
}

// Two levels of a block starting at odd coordinates: the sub-band table and
// the transform agree about where each band lies.
TEST(JP2KWavelet, TwoLevelsFromOddCoordinatesComeBack) {
  jp2k_testing::RegisterClient();
  const std::int32_t x0 = 3, x1 = 14, y0 = 1, y1 = 8, w = x1 - x0, h = y1 - y0;
  std::mt19937 random(11);
  std::vector<std::int32_t> image(static_cast<std::size_t>(w) * h);
  for (auto& s : image) s = static_cast<std::int32_t>(random() % 256) - 128;
  // Forward, level by level: columns then rows, into the nested arrangement.
  std::vector<std::int32_t> buffer = image;
  std::int32_t cx0 = x0, cx1 = x1, cy0 = y0, cy1 = y1;
  for (int level = 0; level < 2; ++level) {
    // cw and ch shrink with each level while the row stride stays w, which is what nests the
    // coarser bands in the top left corner.
    const std::int32_t cw = cx1 - cx0, ch = cy1 - cy0;
    for (std::int32_t x = 0; x < cw; ++x) {
      std::vector<std::int32_t> column(ch);
      for (std::int32_t y = 0; y < ch; ++y) column[y] = buffer[y * w + x];
      Analyze53(column, cy0 & 1);
      column = Deinterleave(column, cy0 & 1);
      for (std::int32_t y = 0; y < ch; ++y) buffer[y * w + x] = column[y];
    }
    for (std::int32_t y = 0; y < ch; ++y) {
      std::vector<std::int32_t> row(buffer.begin() + y * w, buffer.begin() + y * w + cw);
      Analyze53(row, cx0 & 1);
      row = Deinterleave(row, cx0 & 1);
      std::copy(row.begin(), row.end(), buffer.begin() + y * w);
    }
    // The low part keeps the even coordinates, so both ends are halved rounding up: columns 3 to
    // 14 become 2 to 7, then 1 to 4.
    cx0 = (cx0 + 1) / 2;
    cx1 = (cx1 + 1) / 2;
    cy0 = (cy0 + 1) / 2;
    cy1 = (cy1 + 1) / 2;
  }
  JP2KSubband bands[7];
  JP2KComputeSubbands(x0, x1, y0, y1, 2, w, bands);
  // After two levels LL is 3 wide and 1 high, so HL starts at offset 3 and LH at 1 x 11.
  EXPECT_EQ(bands[0].x1 - bands[0].x0, cx1 - cx0);  // LL of the coarsest level
  EXPECT_EQ(bands[1].offset, cx1 - cx0);            // its HL to the right of it
  EXPECT_EQ(bands[2].offset, (cy1 - cy0) * w);      // its LH below it
  std::vector<std::int32_t> work(buffer.size());
  JP2KInverseDWT53(buffer.data(), work.data(), 2, x0, x1, y0, y1, w);
  EXPECT_EQ(buffer, image);
}

TEST(JP2KWavelet, NoLevelsLeaveTheBufferAlone) {
  jp2k_testing::RegisterClient();
  std::vector<std::int32_t> buffer = {1, 2, 3}, work(3);
  JP2KInverseDWT53(buffer.data(), work.data(), 0, 0, 3, 0, 1, 3);
  EXPECT_EQ(buffer, (std::vector<std::int32_t>{1, 2, 3}));
}

}  // namespace
