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

// One-dimensional synthesis of n interleaved samples x starting at an even
// (odd = 0) or odd coordinate, with whole-sample symmetric extension.
inline std::int64_t Mirror(std::int64_t i, std::int64_t n) {
  if (n == 1) return 0;
  while (i < 0 || i >= n) i = i < 0 ? -i : 2 * (n - 1) - i;
  return i;
}

// One lifting step over the samples of one parity: each takes c times the
// sum of its two neighbours (mirrored at the ends) from the step's operation.
template <class T, class Op>
inline void LiftStep(T* x, std::int64_t n, std::int64_t first, Op op) {
  std::int64_t i = first;
  if (i == 0) {
    x[0] = op(x[0], x[1], x[1]);
    i = 2;
  }
  for (; i + 1 < n; i += 2) x[i] = op(x[i], x[i - 1], x[i + 1]);
  if (i < n) x[i] = op(x[i], x[i - 1], x[n - 2]);
}

void Synthesize53(std::int32_t* x, std::int64_t n, int odd) {
  if (n == 1) {
    if (odd) x[0] /= 2;
    return;
  }
  // Even coordinates first, from their odd neighbours.
  LiftStep(x, n, odd,
           [](std::int32_t v, std::int32_t a, std::int32_t b) { return v - ((a + b + 2) >> 2); });
  LiftStep(x, n, 1 - odd,
           [](std::int32_t v, std::int32_t a, std::int32_t b) { return v + ((a + b) >> 1); });
}

void Lift97(float* x, std::int64_t n, std::int64_t first, float c) {
  LiftStep(x, n, first, [c](float v, float a, float b) { return v - c * (a + b); });
}

void Synthesize97(float* x, std::int64_t n, int odd) {
  if (n == 1) {
    if (odd) x[0] *= 0.5f;
    return;
  }
  const std::int64_t even = odd, oddStart = 1 - odd;
  for (std::int64_t i = even; i < n; i += 2) x[i] *= kK;
  for (std::int64_t i = oddStart; i < n; i += 2) x[i] *= kInvK;
  Lift97(x, n, even, kDelta);
  Lift97(x, n, oddStart, kGamma);
  Lift97(x, n, even, kBeta);
  Lift97(x, n, oddStart, kAlpha);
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
  // Horizontal, row by row in place: low samples at even coordinates, high
  // ones at odd coordinates.
  for (std::int64_t y = 0; y < h; ++y) {
    T* in = buffer + y * stride;
    T* out = line.data();
    for (std::int64_t i = oddX, k = 0; i < w; i += 2, ++k) out[i] = in[k];
    for (std::int64_t i = 1 - oddX, k = lowW; i < w; i += 2, ++k) out[i] = in[k];
    synthesizeRow(out, w, oddX);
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
