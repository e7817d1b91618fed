// The one-byte-a-pixel bitmap kinds: CLBitmap (lightness and likelihood
// maps) and CYBitmap (luma and edge maps). Both are a CPlaneBitmap, which
// holds what they share: the plane, two cached binarizations and the
// binarization thresholds.
#pragma once

#include <cstdint>
#include <memory>

#include "pods/image-cleaning/base_bitmap.h"
#include "pods/image-cleaning/binarization_params.h"

namespace Brightwash {

class CMonoBitmap;
struct MaskParams;

class CPlaneBitmap : public CBaseBitmap {
 public:
  CPlaneBitmap();
  ~CPlaneBitmap() override;

  // Type 2, width × height bytes.
  std::int32_t Create(std::uint32_t width, std::uint32_t height) override;
  // Also drops both cached masks and marks them dirty.
  void Release() override;

  // Create at the source's size and copy; 3 for a missing or invalid source.
  std::int32_t CopyFrom(const CPlaneBitmap* source);

  // No bounds checks: callers keep indices inside.
  std::uint8_t GetPixel(std::uint32_t row, std::uint32_t column) const {
    return mData[std::size_t{row} * mWidth + column];
  }
  void SetPixel(std::uint32_t row, std::uint32_t column, std::uint8_t value) {
    mData[std::size_t{row} * mWidth + column] = value;
  }

  std::uint16_t mMonoDirty = 1;
  std::unique_ptr<CMonoBitmap> mMonoBitmap;
  std::uint16_t mMonoDirty2 = 1;
  std::unique_ptr<CMonoBitmap> mMonoBitmap2;
  BinarizationParams mBinarizationParams;

 protected:
  // Drops the cached masks after the plane changed.
  void PlaneChanged();
};

// A lightness or likelihood map.
class CLBitmap : public CPlaneBitmap {
 public:
  // Enlarges this plane by factor f (nearest neighbour) to width × height:
  // nothing for f = 1 or when it already has that size; 2 for f = 0; 3 when
  // the result is not valid; 4 when this plane does not cover
  // ceil(width / f) × ceil(height / f).
  std::int32_t ResizeTo(std::uint32_t factor, std::uint32_t width, std::uint32_t height);

  // This plane = the source blurred by a k' × k' box (k' = k, or k + 1 when
  // k is even), pixels beyond the edges repeating the nearest edge pixel;
  // each mean rounded to nearest. 3 for a missing or invalid source.
  std::int32_t BoxBlurFrom(const CPlaneBitmap* source, std::uint32_t k);
};

// A luma or edge map.
class CYBitmap : public CPlaneBitmap {
 public:
  // The cached binarization of this plane: hysteresis with the second
  // threshold pair, neighbourhood and pass count of mBinarizationParams
  // (140, 160, four neighbours, 5 passes by default). Null when it fails.
  CMonoBitmap* GetMonoBitmap();

  // This plane = rows [r0, r1] × columns [c0, c1] of the source, the bounds
  // first clamped into it. 3 for a missing or invalid source.
  std::int32_t CopyRegion(const CPlaneBitmap* source, std::int64_t r0, std::int64_t r1,
                          std::int64_t c0, std::int64_t c1);

  // low: the smallest value whose count from 0 up reaches 2 % of the pixels
  // (rounded); high: the largest whose count from 255 down reaches 5 %, or
  // 255. 3 for an empty plane.
  std::int32_t Percentiles(std::uint8_t* low, std::uint8_t* high) const;

  // Maps every byte v to 0 at or below low, 255 at or above high, and
  // trunc(255 / (high − low) × (v − low)) between. 2 when low ≥ high.
  std::int32_t Stretch(std::uint8_t low, std::uint8_t high);

  // Builds the mask of ink of this stretched luma plane into out (text
  // components, each binarized locally); holds the library's parameter block
  // for the whole build. 0, or 3 when a step fails.
  std::int32_t BuildTextMask(CMonoBitmap* out, const MaskParams& params);
};

}  // namespace Brightwash
