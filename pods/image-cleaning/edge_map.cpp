// The colour edge map of boundary detection: per channel Sobel magnitudes,
// combined, inverted (low values are strong edges).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "pods/image-cleaning/plane_bitmap.h"
#include "pods/image-cleaning/rgba_bitmap.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace edge_map_detail {

// round(√n) for n up to 3 × 181², enough for three channel magnitudes.
const std::uint16_t* RoundedRoots() {
  static const std::vector<std::uint16_t> table = [] {
    std::vector<std::uint16_t> t(3 * 181 * 181 + 1);
    for (std::size_t n = 0; n < t.size(); ++n)
      t[n] = static_cast<std::uint16_t>(std::lround(std::sqrt(static_cast<double>(n))));
    return t;
  }();
  return table.data();
}

// One channel's magnitude from its Sobel sums: a sum of at most 7 is too
// weak to count, so the other direction alone gives the magnitude.
inline int ChannelMagnitude(const std::uint16_t* roots, int gx, int gy) {
  const int qx = gx / 8;
  const int qy = gy / 8;
  if (std::abs(gx) <= 7) return std::abs(qy);
  if (std::abs(gy) <= 7) return std::abs(qx);
  return roots[qx * qx + qy * qy];
}

}  // namespace edge_map_detail

std::int32_t CRGBABitmap::EdgeMap(CYBitmap* out) const {
  if (out == nullptr || !IsValid()) return kStatusNoData;
  if (const std::int32_t status = out->Create(mWidth, mHeight)) return status;
  const std::uint16_t* roots = edge_map_detail::RoundedRoots();
  const std::ptrdiff_t stride = 4 * std::ptrdiff_t{mWidth};
  for (std::uint32_t r = 0; r < mHeight; ++r) {
    std::uint8_t* row = out->mData + std::size_t{r} * mWidth;
    if (r == 0 || r + 1 >= mHeight) {
      std::fill(row, row + mWidth, 255);
      continue;
    }
    if (mWidth == 0) continue;
    row[0] = 255;
    const std::uint8_t* mid = mData + r * stride;
    for (std::uint32_t c = 1; c + 1 < mWidth; ++c) {
      int sum = 0;
      for (int ch = 0; ch < 3; ++ch) {
        const std::uint8_t* p = mid + 4 * c + ch;
        const int up_left = p[-stride - 4], up = p[-stride], up_right = p[-stride + 4];
        const int left = p[-4], right = p[4];
        const int down_left = p[stride - 4], down = p[stride], down_right = p[stride + 4];
        const int gx = 2 * (right - left) + (up_right - up_left) + (down_right - down_left);
        const int gy = (up_left + 2 * up + up_right) - (down_left + 2 * down + down_right);
        const int m = edge_map_detail::ChannelMagnitude(roots, gx, gy);
        sum += m * m;
      }
      row[c] = static_cast<std::uint8_t>(255 - std::min<int>(255, roots[sum]));
    }
    if (mWidth > 1) row[mWidth - 1] = 255;
  }
  return kStatusOk;
}

}  // namespace Brightwash
