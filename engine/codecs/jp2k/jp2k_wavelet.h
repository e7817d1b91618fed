// The inverse wavelet transforms of a tile-component: the reversible 5/3
// filter in integers and the irreversible 9/7 filter in floating point, run
// in place over a coefficient buffer that holds the sub-bands in the nested
// arrangement (coarsest LL at the top left; per level HL to the right of the
// low part, LH below it, HH below and to the right).
#pragma once

#include <cstdint>

struct JP2KSubband {
  std::int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // in the band's own coordinates
  std::int64_t offset = 0;                      // of its first coefficient in the buffer
};

// 3 x levels + 1 sub-bands of a rectangle decomposed `levels` times, in the
// order LL, then HL, LH, HH of the coarsest level down to the finest.
void JP2KComputeSubbands(std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1,
                         std::int32_t levels, std::int64_t stride, JP2KSubband* table);

// Reconstructs resolution `levels` of the rectangle (its coordinates at that
// resolution) from the nested sub-bands in buffer (row stride `stride`).
// workspace holds at least JP2KWaveletWorkspaceSize(width, height) samples.
void JP2KInverseDWT53(std::int32_t* buffer, std::int32_t* workspace, std::int32_t levels,
                      std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1,
                      std::int64_t stride);
void JP2KInverseDWT97(float* buffer, float* workspace, std::int32_t levels, std::int32_t x0,
                      std::int32_t x1, std::int32_t y0, std::int32_t y1, std::int64_t stride);

// Columns the vertical pass lifts at a time, and the workspace it needs.
inline std::int64_t JP2KWaveletStripWidth(std::int32_t width) {
  return width < 64 ? (width > 0 ? width : 1) : 64;
}
inline std::int64_t JP2KWaveletWorkspaceSize(std::int32_t width, std::int32_t height) {
  return JP2KWaveletStripWidth(width) * (height > 0 ? height : 0);
}

// Low-pass samples of a signal from coordinate start of length n.
inline std::int32_t JP2KLowCount(std::int32_t start, std::int32_t n) {
  return ((n + 1) >> 1) - ((start & 1) && (n & 1) ? 1 : 0);
}
