// Block-average downsampling (photo to analysis size) and nearest-neighbour
// enlarging (estimates back to page size) of the bitmap kinds.
#include <algorithm>
#include <cstring>

#include "pods/image-cleaning/alab_bitmap.h"
#include "pods/image-cleaning/memory.h"
#include "pods/image-cleaning/pipeline_wrappers.h"
#include "pods/image-cleaning/plane_bitmap.h"
#include "pods/image-cleaning/rgba_bitmap.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace downsample_detail {

// ceil(n / f) rounded up to a multiple of 8.
std::uint64_t RoundedBlocks(std::uint32_t n, std::uint32_t f) {
  // The sum is taken in 64 bits so that n + f - 1 cannot wrap. For n = 1000 and f = 3 this gives
  // 334 blocks, rounded up to 336.
  const std::uint64_t blocks = (std::uint64_t{n} + f - 1) / f;
  return (blocks + 7) / 8 * 8;
}

// Below this on either side a reduction is not worth it: the source is
// copied instead.
constexpr std::uint64_t kSmallestReduction = 104;

}  // namespace downsample_detail

// Averages factor × factor blocks into one pixel each, working through the source row by row with
// one row of block sums. Callers must read the resulting size from the bitmap, since a small
// result is replaced by a full-size copy that also returns kStatusOk.
std::int32_t CRGBABitmap::DownsampleFrom(const CRGBABitmap* source, std::uint32_t factor) {
  using namespace downsample_detail;
  if (factor == 0) return kStatusInvalidArgument;
  if (source == nullptr || !source->IsValid()) return kStatusNoData;
  // Create would replace the pixels that are still to be read, so a bitmap can be its own source
  // only when there is nothing to do.
  if (source == this) return factor == 1 ? kStatusOk : kStatusInvalidArgument;
  if (factor == 1) return CopyFrom(source);
  const std::uint64_t width = RoundedBlocks(source->mWidth, factor);
  const std::uint64_t height = RoundedBlocks(source->mHeight, factor);
  // One short side is enough: 400 × 300 by 4 would give 104 × 80, so the 400 × 300 source is
  // copied.
  if (width < kSmallestReduction || height < kSmallestReduction) return CopyFrom(source);
  std::int32_t status =
      Create(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  if (status != kStatusOk) return status;
  // The count before rounding up to 8. Columns and rows from here to mWidth and mHeight have no
  // source pixels behind them.
  const std::uint32_t block_columns =
      static_cast<std::uint32_t>((std::uint64_t{source->mWidth} + factor - 1) / factor);
  const std::uint32_t block_rows =
      static_cast<std::uint32_t>((std::uint64_t{source->mHeight} + factor - 1) / factor);
  ScratchArray<std::uint64_t> sums(3 * std::uint64_t{block_columns});
  if (!sums) {
    // Without this a failed call would leave a bitmap of the new size with no picture in it.
    Release();
    return kStatusNoMemory;
  }
  // Blocks cut by the right or bottom edge are divided by the full area as well, so they come out
  // darker: value 90 with two of three columns present gives 90 × 6 / 9 = 60.
  const std::uint64_t area = std::uint64_t{factor} * factor;
  for (std::uint32_t y = 0; y < mHeight; ++y) {
    std::uint8_t* out = mData + 4 * std::size_t{y} * mWidth;
    std::uint32_t x = 0;
    if (y < block_rows) {
      std::fill(sums.get(), sums.get() + 3 * std::size_t{block_columns}, 0);
      const std::uint64_t last_row =
          std::min<std::uint64_t>(std::uint64_t{y + 1} * factor, source->mHeight);
      for (std::uint64_t row = std::uint64_t{y} * factor; row < last_row; ++row) {
        // p is set once a row and runs on through all blocks; that works because the blocks cover
        // the row without gaps and the last one ends at mWidth.
        const std::uint8_t* p = source->mData + 4 * row * source->mWidth;
        for (std::uint32_t block = 0; block < block_columns; ++block) {
          const std::uint64_t end =
              std::min<std::uint64_t>(std::uint64_t{block + 1} * factor, source->mWidth);
          std::uint64_t r = 0, g = 0, b = 0;
          for (std::uint64_t column = std::uint64_t{block} * factor; column < end;
               ++column, p += 4) {
            r += p[0];
            g += p[1];
            b += p[2];
          }
          std::uint64_t* s = &sums[3 * std::size_t{block}];
          s[0] += r;
          s[1] += g;
          s[2] += b;
        }
      }
      // x and out are left just past the last block, where the filling loop below takes over. In
      // rows below the last block row x is still 0, so the whole row is filled.
      for (; x < block_columns; ++x, out += 4) {
        out[0] = static_cast<std::uint8_t>(sums[3 * x] / area);
        out[1] = static_cast<std::uint8_t>(sums[3 * x + 1] / area);
        out[2] = static_cast<std::uint8_t>(sums[3 * x + 2] / area);
        out[3] = 255;
      }
    }
    // Past the blocks: opaque black.
    for (; x < mWidth; ++x, out += 4) {
      out[0] = out[1] = out[2] = 0;
      out[3] = 255;
    }
  }
  return kStatusOk;
}

std::int32_t CALABBitmap::DownsampleFrom(const CALABBitmap* source, std::uint32_t factor) {
  if (factor == 0) return kStatusInvalidArgument;
  if (source == nullptr || !source->IsValid()) return kStatusNoData;
  if (source == this) return factor == 1 ? kStatusOk : kStatusInvalidArgument;
  if (factor == 1) return CopyFrom(source);
  // A factor above INT32_MAX would turn negative in the cast, so it is capped first.
  const auto k = static_cast<std::int32_t>(std::min<std::uint32_t>(factor, INT32_MAX));
  return RunBoxDownscaleLab(source, k, this);
}

// The check for nothing to do comes first: factor 1 keeps the current size even if another was
// asked for, and factor 0 is accepted when the size already matches.
std::int32_t CALABBitmap::ResizeTo(std::uint32_t factor, std::uint32_t width,
                                   std::uint32_t height) {
  if (factor == 1 || (mWidth == width && mHeight == height)) return kStatusOk;
  if (factor == 0) return kStatusInvalidArgument;
  // Enlarging into a separate bitmap leaves this one untouched when the call fails.
  CALABBitmap enlarged;
  const auto k = static_cast<std::int32_t>(std::min<std::uint32_t>(factor, INT32_MAX));
  const std::int32_t status = RunNearestUpscaleLab(this, k, width, height, &enlarged);
  if (status != kStatusOk) return status;
  if (!enlarged.IsValid()) return kStatusNoData;
  Release();
  TakeBuffer(enlarged);
  // The plane pointers must follow the buffer just taken over.
  SetPlanes();
  mModified = 1;
  return kStatusOk;
}

// Same order of checks as the Lab version, for a single plane, so no plane pointers need setting
// afterwards. The source must cover the target: 5 × 4 by 3 needs 2 × 2 pixels, while by 2 it needs
// 3 × 2.
std::int32_t CLBitmap::ResizeTo(std::uint32_t factor, std::uint32_t width, std::uint32_t height) {
  if (factor == 1 || (mWidth == width && mHeight == height)) return kStatusOk;
  if (factor == 0) return kStatusInvalidArgument;
  CLBitmap enlarged;
  const auto k = static_cast<std::int32_t>(std::min<std::uint32_t>(factor, INT32_MAX));
  const std::int32_t status = RunNearestUpscale(this, k, width, height, &enlarged);
  if (status != kStatusOk) return status;
  if (!enlarged.IsValid()) return kStatusNoData;
  Release();
  TakeBuffer(enlarged);
  return kStatusOk;
}

}  // namespace Brightwash
