#include "engine/codecs/jp2k/jp2k_wavelet.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/codecs/jp2k/jp2k_geometry.h"
#include "engine/codecs/jp2k/jp2k_memory.h"

namespace {

// The lifting constants of the 9/7 filter.
constexpr float kAlpha = -1.586134342059924f;
constexpr float kBeta = -0.052980118572961f;
constexpr float kGamma = 0.882911075530934f;
constexpr float kDelta = 0.443506852043971f;
constexpr float kK = 1.230174104914001f;
constexpr float kInvK = static_cast<float>(1.0 / 1.230174104914001);

// One-dimensional synthesis of a row from its low samples (nl of them) and
// its high ones (nh), the row starting at an even (odd = 0) or odd
// coordinate, with whole-sample symmetric extension; in place, each parity
// apart, so that every lifting step is a loop over contiguous samples.
//
// One lifting step over the n samples of one parity: sample k takes, by the
// step's operation, its two neighbours of the other parity, src[k - 1 + after]
// and src[k + after] (ns of them), mirrored at the ends.
template <class T, class Op>
inline void LiftSplit(T* dst, std::int64_t n, const T* src, std::int64_t ns, int after, Op op) {
  auto at = [&](std::int64_t j) { return src[j < 0 ? 0 : j >= ns ? ns - 1 : j]; };
  const std::int64_t inside = std::min(n, ns - after);  // k + after < ns below it
  std::int64_t k = 0;
  for (; k < std::min<std::int64_t>(1 - after, n); ++k)
    dst[k] = op(dst[k], at(k - 1 + after), at(k + after));
  for (; k < inside; ++k) dst[k] = op(dst[k], src[k - 1 + after], src[k + after]);
  for (; k < n; ++k) dst[k] = op(dst[k], at(k - 1 + after), at(k + after));
}

void Synthesize53(std::int32_t* low, std::int64_t nl, std::int32_t* high, std::int64_t nh,
                  int odd) {
  if (nl + nh == 1) {
    if (nh) high[0] /= 2;
    return;
  }
  // The low samples first, from their high neighbours.
  LiftSplit(low, nl, high, nh, odd,
            [](std::int32_t v, std::int32_t a, std::int32_t b) { return v - ((a + b + 2) >> 2); });
  LiftSplit(high, nh, low, nl, 1 - odd,
            [](std::int32_t v, std::int32_t a, std::int32_t b) { return v + ((a + b) >> 1); });
}

void Synthesize97(float* low, std::int64_t nl, float* high, std::int64_t nh, int odd) {
  if (nl + nh == 1) {
    if (nh) high[0] *= 0.5f;
    return;
  }
  for (std::int64_t k = 0; k < nl; ++k) low[k] *= kK;
  for (std::int64_t k = 0; k < nh; ++k) high[k] *= kInvK;
  auto lift = [](float c) { return [c](float v, float a, float b) { return v - c * (a + b); }; };
  LiftSplit(low, nl, high, nh, odd, lift(kDelta));
  LiftSplit(high, nh, low, nl, 1 - odd, lift(kGamma));
  LiftSplit(low, nl, high, nh, odd, lift(kBeta));
  LiftSplit(high, nh, low, nl, 1 - odd, lift(kAlpha));
}

// Sample positions beyond the ends, reflected (rows of the vertical pass).
inline std::int64_t Mirror(std::int64_t i, std::int64_t n) {
  if (n == 1) return 0;
  while (i < 0 || i >= n) i = i < 0 ? -i : 2 * (n - 1) - i;
  return i;
}

// Lifting across whole rows: rows[i] is the row of interleaved position i.
template <class T>
void LiftRows53(T** rows, std::int64_t n, std::int64_t w, int odd) {
  if (n == 1) {
    if (odd)
      for (std::int64_t x = 0; x < w; ++x) rows[0][x] /= 2;
    return;
  }
  for (std::int64_t i = odd; i < n; i += 2) {
    T* r = rows[i];
    const T* a = rows[Mirror(i - 1, n)];
    const T* b = rows[Mirror(i + 1, n)];
    for (std::int64_t x = 0; x < w; ++x) r[x] -= (a[x] + b[x] + 2) >> 2;
  }
  for (std::int64_t i = 1 - odd; i < n; i += 2) {
    T* r = rows[i];
    const T* a = rows[Mirror(i - 1, n)];
    const T* b = rows[Mirror(i + 1, n)];
    for (std::int64_t x = 0; x < w; ++x) r[x] += (a[x] + b[x]) >> 1;
  }
}

void LiftRowsStep97(float** rows, std::int64_t n, std::int64_t w, std::int64_t first, float c) {
  for (std::int64_t i = first; i < n; i += 2) {
    float* r = rows[i];
    const float* a = rows[Mirror(i - 1, n)];
    const float* b = rows[Mirror(i + 1, n)];
    for (std::int64_t x = 0; x < w; ++x) r[x] -= c * (a[x] + b[x]);
  }
}

void LiftRows97(float** rows, std::int64_t n, std::int64_t w, int odd) {
  if (n == 1) {
    if (odd)
      for (std::int64_t x = 0; x < w; ++x) rows[0][x] *= 0.5f;
    return;
  }
  const std::int64_t even = odd, oddStart = 1 - odd;
  for (std::int64_t i = 0; i < n; ++i) {
    const float s = ((i & 1) == (even & 1)) ? kK : kInvK;
    for (std::int64_t x = 0; x < w; ++x) rows[i][x] *= s;
  }
  LiftRowsStep97(rows, n, w, even, kDelta);
  LiftRowsStep97(rows, n, w, oddStart, kGamma);
  LiftRowsStep97(rows, n, w, even, kBeta);
  LiftRowsStep97(rows, n, w, oddStart, kAlpha);
}

// One level: the rectangle [x0, x1) x [y0, y1) of the next resolution, at the
// buffer's top left, from its four quadrants.
template <class T, class Row, class Rows>
void InverseLevel(T* buffer, T* workspace, std::int64_t stride, std::int32_t x0, std::int32_t x1,
                  std::int32_t y0, std::int32_t y1, Row synthesizeRow, Rows liftRows) {
  const std::int64_t w = x1 - x0, h = y1 - y0;
  if (w <= 0 || h <= 0) return;
  const std::int64_t lowW = JP2KLowCount(x0, static_cast<std::int32_t>(w));
  const std::int64_t lowH = JP2KLowCount(y0, static_cast<std::int32_t>(h));
  const int oddX = x0 & 1, oddY = y0 & 1;
  JP2KVector<T> line(static_cast<std::size_t>(w));
  // Horizontal, row by row in place: synthesised from the low part and the
  // high part of the row, then low samples at even coordinates, high ones at
  // odd coordinates.
  for (std::int64_t y = 0; y < h; ++y) {
    T* in = buffer + y * stride;
    T* out = line.data();
    synthesizeRow(in, lowW, in + lowW, w - lowW, oddX);
    for (std::int64_t i = oddX, k = 0; i < w; i += 2, ++k) out[i] = in[k];
    for (std::int64_t i = 1 - oddX, k = lowW; i < w; i += 2, ++k) out[i] = in[k];
    std::memcpy(in, out, static_cast<std::size_t>(w) * sizeof(T));
  }
  // Vertical, in strips of columns narrow enough that the lifting steps,
  // which each walk every row, run in cache: the strip's rows are copied out
  // (low rows then high rows), lifted in interleaved order and written back
  // in natural order.
  const std::int64_t strip = JP2KWaveletStripWidth(static_cast<std::int32_t>(w));
  JP2KVector<T*> rows(static_cast<std::size_t>(h));
  for (std::int64_t i = 0; i < h; ++i) {
    const bool low = ((i + oddY) & 1) == 0;
    const std::int64_t source = low ? (i - oddY) / 2 : lowH + (i + oddY - 1) / 2;
    rows[i] = workspace + source * strip;
  }
  for (std::int64_t x = 0; x < w; x += strip) {
    const std::int64_t n = std::min(strip, w - x);
    const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(T);
    for (std::int64_t k = 0; k < h; ++k)
      std::memcpy(workspace + k * strip, buffer + k * stride + x, bytes);
    liftRows(rows.data(), h, n, oddY);
    for (std::int64_t i = 0; i < h; ++i) std::memcpy(buffer + i * stride + x, rows[i], bytes);
  }
}

template <class T, class Row, class Rows>
void Inverse(T* buffer, T* workspace, std::int32_t levels, std::int32_t x0, std::int32_t x1,
             std::int32_t y0, std::int32_t y1, std::int64_t stride, Row row, Rows rows) {
  for (std::int32_t k = 0; k < levels; ++k) {
    const std::int32_t shift = levels - k - 1;
    InverseLevel(buffer, workspace, stride, JP2KCeilDivPow2(x0, shift), JP2KCeilDivPow2(x1, shift),
                 JP2KCeilDivPow2(y0, shift), JP2KCeilDivPow2(y1, shift), row, rows);
  }
}

}  // namespace

void JP2KComputeSubbands(std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1,
                         std::int32_t levels, std::int64_t stride, JP2KSubband* table) {
  // LL of the coarsest level.
  table[0] = {JP2KCeilDivPow2(x0, levels), JP2KCeilDivPow2(x1, levels), JP2KCeilDivPow2(y0, levels),
              JP2KCeilDivPow2(y1, levels), 0};
  for (std::int32_t n = levels, i = 1; n >= 1; --n, i += 3) {
    // The low part at this level: the resolution below, in the buffer's top left.
    const std::int64_t lowW = JP2KCeilDivPow2(x1, n) - JP2KCeilDivPow2(x0, n);
    const std::int64_t lowH = JP2KCeilDivPow2(y1, n) - JP2KCeilDivPow2(y0, n);
    const std::int64_t half = std::int64_t{1} << (n - 1);
    auto band = [&](int xo, int yo) {
      auto c = [&](std::int32_t v, int o) {
        return static_cast<std::int32_t>(
            (static_cast<std::int64_t>(v) - o * half + (std::int64_t{1} << n) - 1) >> n);
      };
      return JP2KSubband{c(x0, xo), c(x1, xo), c(y0, yo), c(y1, yo), 0};
    };
    table[i] = band(1, 0);
    table[i].offset = lowW;
    table[i + 1] = band(0, 1);
    table[i + 1].offset = lowH * stride;
    table[i + 2] = band(1, 1);
    table[i + 2].offset = lowW + lowH * stride;
  }
}

void JP2KInverseDWT53(std::int32_t* buffer, std::int32_t* workspace, std::int32_t levels,
                      std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1,
                      std::int64_t stride) {
  Inverse(buffer, workspace, levels, x0, x1, y0, y1, stride, Synthesize53,
          LiftRows53<std::int32_t>);
}

void JP2KInverseDWT97(float* buffer, float* workspace, std::int32_t levels, std::int32_t x0,
                      std::int32_t x1, std::int32_t y0, std::int32_t y1, std::int64_t stride) {
  Inverse(buffer, workspace, levels, x0, x1, y0, y1, stride, Synthesize97, LiftRows97);
}
