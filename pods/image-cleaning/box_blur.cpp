// Box blur with edge extension: running sums down the columns, then along
// each row, so the cost of a pixel does not depend on the box size.
#include <algorithm>

#include "pods/image-cleaning/memory.h"
#include "pods/image-cleaning/plane_bitmap.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace box_blur_detail {

// The sum of values[clamp(i)] for i in [−radius, radius], values of n > 0
// entries read through at(i).
template <class Sum, class At>
Sum ClampedWindowSum(std::uint64_t radius, std::uint64_t n, At at) {
  const std::uint64_t inside = std::min<std::uint64_t>(radius, n - 1);
  Sum sum = static_cast<Sum>(radius + 1) * at(0);
  for (std::uint64_t i = 1; i <= inside; ++i) sum += at(i);
  sum += static_cast<Sum>(radius - inside) * at(n - 1);
  return sum;
}

// Sum holds a box sum: 64 bits while box² × 255 fits, else 128.
template <class Sum>
std::int32_t Blur(const CPlaneBitmap& source, CLBitmap& out, std::uint64_t box) {
  const std::uint64_t width = source.mWidth;
  const std::uint64_t height = source.mHeight;
  const std::uint64_t radius = box / 2;
  ScratchArray<std::uint64_t> columns(width);
  if (!columns) return kStatusNoMemory;
  const std::uint8_t* in = source.mData;
  auto pixel = [&](std::uint64_t row, std::uint64_t column) -> std::uint64_t {
    return in[row * width + column];
  };
  // Column sums of the window of output row 0.
  for (std::uint64_t x = 0; x < width; ++x)
    columns[x] = ClampedWindowSum<std::uint64_t>(radius, height,
                                                 [&](std::uint64_t r) { return pixel(r, x); });
  const Sum area = static_cast<Sum>(box) * static_cast<Sum>(box);
  for (std::uint64_t y = 0; y < height; ++y) {
    std::uint8_t* row = out.mData + y * width;
    Sum sum =
        ClampedWindowSum<Sum>(radius, width, [&](std::uint64_t x) -> Sum { return columns[x]; });
    for (std::uint64_t x = 0; x < width; ++x) {
      row[x] = static_cast<std::uint8_t>((sum + area / 2) / area);
      const std::uint64_t entering = std::min(x + radius + 1, width - 1);
      const std::uint64_t leaving = x >= radius ? x - radius : 0;
      sum += columns[entering];
      sum -= columns[leaving];
    }
    if (y + 1 < height) {
      const std::uint64_t entering = std::min(y + radius + 1, height - 1);
      const std::uint64_t leaving = y >= radius ? y - radius : 0;
      for (std::uint64_t x = 0; x < width; ++x)
        columns[x] += pixel(entering, x) - pixel(leaving, x);
    }
  }
  return kStatusOk;
}

}  // namespace box_blur_detail

std::int32_t CLBitmap::BoxBlurFrom(const CPlaneBitmap* source, std::uint32_t k) {
  if (source == nullptr || !source->IsValid()) return kStatusNoData;
  if (source == this) return kStatusInvalidArgument;
  if (const std::int32_t status = Create(source->mWidth, source->mHeight)) return status;
  if (PixelCount() == 0) return kStatusOk;
  const std::uint64_t box = k % 2 == 1 ? k : std::uint64_t{k} + 1;
  // box² × 255 below 2^64 keeps every sum in 64 bits.
  const std::int32_t status = box < (std::uint64_t{1} << 27)
                                  ? box_blur_detail::Blur<std::uint64_t>(*source, *this, box)
                                  : box_blur_detail::Blur<unsigned __int128>(*source, *this, box);
  if (status != kStatusOk) Release();
  return status;
}

}  // namespace Brightwash
