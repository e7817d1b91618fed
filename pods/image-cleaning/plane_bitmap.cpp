/*
 * Manages the pixels of one-byte planes and the masks cached beside them. Create goes through
 * Release, which drops both masks, so a new allocation never keeps a mask of the old pixels.
 * GetMonoBitmap builds its mask on first use and returns the cached one until PlaneChanged sets
 * the dirty flag again.
 */
#include "pods/image-cleaning/plane_bitmap.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "pods/image-cleaning/memory.h"
#include "pods/image-cleaning/mono_bitmap.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {

// Defined here because the header only forward-declares CMonoBitmap, and destroying a unique_ptr
// to it needs the full type.
CPlaneBitmap::CPlaneBitmap() = default;
CPlaneBitmap::~CPlaneBitmap() = default;

std::int32_t CPlaneBitmap::Create(std::uint32_t width, std::uint32_t height) {
  Release();
  std::uint32_t size;
  if (!BitmapBytes(width, height, 1, &size)) return kStatusNoMemory;
  return AllocateBuffer(width, height, kBitmapOneByte, size);
}

void CPlaneBitmap::Release() {
  CBaseBitmap::Release();
  PlaneChanged();
}

// Mask pointers handed out earlier dangle after this call.
void CPlaneBitmap::PlaneChanged() {
  mMonoBitmap.reset();
  mMonoBitmap2.reset();
  mMonoDirty = 1;
  mMonoDirty2 = 1;
}

std::int32_t CPlaneBitmap::CopyFrom(const CPlaneBitmap* source) {
  if (source == nullptr) return kStatusNoData;
  return CopyBytesFrom(*source);
}

CMonoBitmap* CYBitmap::GetMonoBitmap() {
  if (mMonoDirty == 0 && mMonoBitmap != nullptr) return mMonoBitmap.get();
  mMonoBitmap.reset(new (std::nothrow) CMonoBitmap);
  if (mMonoBitmap == nullptr) return nullptr;
  const BinarizationParams& p = mBinarizationParams;
  if (mMonoBitmap->HysteresisFrom(this, p.lowThreshold2, p.highThreshold2, p.eightConnected != 0,
                                  p.iterations) != kStatusOk) {
    // A null mask fails the cache test above, so the next call tries again.
    mMonoBitmap.reset();
    return nullptr;
  }
  mMonoDirty = 0;
  return mMonoBitmap.get();
}

std::int32_t CYBitmap::CopyRegion(const CPlaneBitmap* source, std::int64_t r0, std::int64_t r1,
                                  std::int64_t c0, std::int64_t c1) {
  // The plane can't be its own source: Create would release the pixels still to be read.
  if (source == nullptr || !source->IsValid() || source == this) return kStatusNoData;
  // An empty source would make last_row or last_column -1, and std::clamp needs its low bound no
  // higher than its high one.
  if (source->mWidth == 0 || source->mHeight == 0) return Create(0, 0);
  const std::int64_t last_row = std::int64_t{source->mHeight} - 1;
  const std::int64_t last_column = std::int64_t{source->mWidth} - 1;
  r0 = std::clamp<std::int64_t>(r0, 0, last_row);
  r1 = std::clamp<std::int64_t>(r1, 0, last_row);
  c0 = std::clamp<std::int64_t>(c0, 0, last_column);
  c1 = std::clamp<std::int64_t>(c1, 0, last_column);
  // Both bounds are inclusive: columns -3 to 1 of a 5-wide source clamp to 0 to 1, width 2.
  // Reversed bounds give 0.
  const std::int64_t width = std::max<std::int64_t>(0, c1 - c0 + 1);
  const std::int64_t height = std::max<std::int64_t>(0, r1 - r0 + 1);
  const std::int32_t status =
      Create(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  if (status != kStatusOk) return status;
  for (std::int64_t r = 0; r < height; ++r)
    std::memcpy(mData + r * width, source->mData + (r0 + r) * source->mWidth + c0,
                static_cast<std::size_t>(width));
  return kStatusOk;
}

}  // namespace Brightwash
