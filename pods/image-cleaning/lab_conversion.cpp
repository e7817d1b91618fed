#include "pods/image-cleaning/lab_conversion.h"

#include <cstring>

#include "pods/image-cleaning/lab_tables.inc"

namespace Brightwash {
namespace lab_detail {

constexpr int kPlane = 25 * 25 * 3;
constexpr int kRow = 25 * 3;

// Interpolation steps in 15-bit fixed point: v + ((w − v) × f + 0x4000) >> 15.
// A zero fraction takes the lower node alone, so the node past the last is
// never read.

// Along the innermost axis, between node and the next one.
inline void Along(const std::uint8_t* node, int fraction, int out[3]) {
  for (int c = 0; c < 3; ++c)
    out[c] =
        fraction == 0 ? node[c] : node[c] + (((node[3 + c] - node[c]) * fraction + 0x4000) >> 15);
}

// Interpolates two results of the inner axes.
inline void Blend(const int lower[3], const int upper[3], int fraction, int out[3]) {
  for (int c = 0; c < 3; ++c)
    out[c] =
        fraction == 0 ? lower[c] : lower[c] + (((upper[c] - lower[c]) * fraction + 0x4000) >> 15);
}

// Trilinear interpolation: first along the innermost axis, then the middle,
// then the outermost. i0..i2 are node indices, f0..f2 their fractions.
inline void Trilinear(const std::uint8_t* nodes, int i0, int f0, int i1, int f1, int i2, int f2,
                      int out[3]) {
  const std::uint8_t* base = nodes + i0 * kPlane + i1 * kRow + i2 * 3;
  int a[3], b[3], low[3], high[3];
  Along(base, f2, a);
  if (f1 != 0) {
    Along(base + kRow, f2, b);
    Blend(a, b, f1, low);
  } else {
    std::memcpy(low, a, sizeof low);
  }
  if (f0 == 0) {
    std::memcpy(out, low, sizeof low);
    return;
  }
  Along(base + kPlane, f2, a);
  if (f1 != 0) {
    Along(base + kPlane + kRow, f2, b);
    Blend(a, b, f1, high);
  } else {
    std::memcpy(high, a, sizeof high);
  }
  Blend(low, high, f0, out);
}

inline std::uint32_t Word(const std::uint8_t* p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// The mask that keeps bytes 1 to 3 (or 0 to 2) of a word read by Word(),
// whatever the byte order.
inline std::uint32_t ByteMask(int first) {
  std::uint8_t bytes[4] = {0, 0, 0, 0};
  for (int i = first; i < first + 3; ++i) bytes[i] = 0xFF;
  return Word(bytes);
}

}  // namespace lab_detail

void ConvertRgbToLab(const std::uint8_t* rgba, std::uint8_t* lab, std::size_t count) {
  using namespace lab_detail;
  const std::uint32_t rgb_mask = ByteMask(0);
  std::uint32_t previous = 0;
  std::uint8_t result[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < count; ++i, rgba += 4, lab += 4) {
    const std::uint32_t word = Word(rgba) & rgb_mask;
    if (i == 0 || word != previous) {
      previous = word;
      int coordinate[3], node[3], fraction[3];
      for (int c = 0; c < 3; ++c) {
        coordinate[c] = lab_tables::kRgbIndex[rgba[c]] * 24;
        node[c] = coordinate[c] >> 15;
        fraction[c] = coordinate[c] & 0x7FF8;
      }
      int out[3];
      Trilinear(lab_tables::kRgbToLabNodes, node[0], fraction[0], node[1], fraction[1], node[2],
                fraction[2], out);
      result[1] = static_cast<std::uint8_t>(out[0]);
      result[2] = static_cast<std::uint8_t>(out[1]);
      result[3] = static_cast<std::uint8_t>(out[2]);
    }
    std::memcpy(lab, result, 4);
  }
}

void ConvertLabToRgb(const std::uint8_t* alab, std::uint8_t* rgba, std::size_t count) {
  using namespace lab_detail;
  const std::uint32_t lab_mask = ByteMask(1);
  std::uint32_t previous = 0;
  std::uint8_t result[4] = {0, 0, 0, 255};
  for (std::size_t i = 0; i < count; ++i, alab += 4, rgba += 4) {
    const std::uint32_t word = Word(alab) & lab_mask;
    if (i == 0 || word != previous) {
      previous = word;
      const int l = ((alab[1] * 257 + 1) >> 1) * 24;
      const int a = alab[2] * 3072;
      const int b = alab[3] * 3072;
      int out[3];
      Trilinear(lab_tables::kLabToRgbNodes, l >> 15, l & 0x7FF8, a >> 15, a & 0x7C00, b >> 15,
                b & 0x7C00, out);
      for (int c = 0; c < 3; ++c) result[c] = lab_tables::kRgbOutput[out[c]];
    }
    std::memcpy(rgba, result, 4);
  }
}

}  // namespace Brightwash
