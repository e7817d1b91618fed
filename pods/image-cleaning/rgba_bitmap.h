// CRGBABitmap: interleaved 8-bit R, G, B, A, the form in which photos enter
// and leave the library. Keeps a cached luma plane; holds the import and
// export of caller buffers, the conversion from A, L, a, b planes, and the
// colour filters (block downsampling, medians, the edge map).
#pragma once

#include <cstdint>
#include <memory>

#include "pods/image-cleaning/base_bitmap.h"
#include "pods/image-cleaning/plane_bitmap.h"
#include "pods/image-cleaning/threaded_bitmap_operation.h"

namespace Brightwash {

class CALABBitmap;
struct CCornersInfo;
struct IntPoint;

// Job kinds of CRGBABitmap::ThreadProc.
enum RgbaJobKind : std::int32_t {
  kRgbaLabToRgb = 0,  // LabToRgbJobArgs
};

// Rows of words A, L, a, b (width a row) converted into RGBA rows.
struct LabToRgbJobArgs {
  const std::uint8_t* lab = nullptr;
  std::uint8_t* rgba = nullptr;
  std::uint32_t width = 0;
};

class CRGBABitmap : public CBaseBitmap, public CThreadedBitmapOperation {
 public:
  CRGBABitmap();
  ~CRGBABitmap() override;

  // Type 3, 4 × width × height bytes.
  std::int32_t Create(std::uint32_t width, std::uint32_t height) override;
  // Also destroys the luma cache.
  void Release() override;
  std::int32_t ThreadProc(BitmapJob* job) override;

  // Takes the caller's buffer of 4 × width × height bytes as its pixels (the
  // bitmap frees it with MemFree). 1 for a null buffer or a size beyond the
  // limits, and then the buffer stays the caller's.
  std::int32_t CreateWithBuffer(std::uint32_t width, std::uint32_t height, std::uint8_t* bytes);

  // Create at the source's size and copy; 3 for a missing or invalid source.
  std::int32_t CopyFrom(const CRGBABitmap* source);

  // No bounds checks.
  void GetRGB(std::uint32_t row, std::uint32_t column, std::uint8_t* r, std::uint8_t* g,
              std::uint8_t* b) const {
    const std::uint8_t* p = mData + 4 * (std::size_t{row} * mWidth + column);
    *r = p[0];
    *g = p[1];
    *b = p[2];
  }

  // Into this created bitmap from a caller's buffer in a CameraImageFormat,
  // whole pixels only: format 0 (R, G, B; A = 255) at most min(length, 3/4
  // of mDataSize) bytes; 1 (A, R, G, B) and 2 (R, G, B, A) at most
  // min(length, mDataSize). Nothing for an invalid bitmap or other formats.
  void ImportBytes(const std::uint8_t* bytes, std::uint64_t length, std::int32_t format);
  // The reverse: format 0 drops A, 1 writes A as 255 first, 2 copies.
  void ExportBytes(std::uint8_t* bytes, std::uint64_t length, std::int32_t format) const;

  // This bitmap = the Lab planes converted to RGB (A = 255) in the calling
  // thread. 2 for a missing or invalid source, 1 when memory fails.
  std::int32_t FromALAB(const CALABBitmap* source);

  // The cached luma plane (Y = YR[R] + YG[G] + YB[B]), rebuilt after the
  // pixels changed; null when it cannot be built.
  CYBitmap* GetYBitmap();

  // --- Filters.
  // Block average by factor f: f = 0 gives 2, f = 1 copies. Otherwise the
  // size is the block counts rounded up to multiples of 8; when either side
  // is 103 or less the source is copied. Each f × f block (cut off at the
  // edges, still divided by f²) gives one pixel, A = 255; the pixels past
  // the blocks are 0, 0, 0, 255. 3 for a missing or invalid source.
  std::int32_t DownsampleFrom(const CRGBABitmap* source, std::uint32_t factor);
  // Median of R, G and B separately over a w × w window (median_window.h);
  // A = 255. 3 for a missing or invalid source, or one smaller than w.
  std::int32_t MedianFilterFrom(const CRGBABitmap* source, std::uint32_t w);
  // The colour of a source pixel whose luma is the window's median luma:
  // mode 1 the most recently added pixel of that luma, mode 0 the one that
  // made the luma present. A = 255. 3 as above, or when the source's luma
  // cannot be had.
  std::int32_t ColourMedianFrom(CRGBABitmap* source, std::uint32_t w, std::int32_t mode);
  // Edge strength into out (created at this size): 255 − min(255,
  // round(√(mR² + mG² + mB²))) of the channels' Sobel magnitudes; 255 on the
  // outermost rows and columns. Low values are strong edges. 3 for an
  // invalid bitmap or a missing out.
  std::int32_t EdgeMap(CYBitmap* out) const;

  // --- Perspective correction (perspective.cpp).
  // Orders the corners (written back), estimates the page's size from them
  // and warps this bitmap in place into the straightened page. 2 for corners
  // that span no quadrilateral or are not finite, and for a page of no size.
  std::int32_t CropToCorners(CCornersInfo* corners);
  // Replaces this bitmap by the page whose corners output[0..3] (top-left,
  // top-right, bottom-right, bottom-left; output[2] is the last row and
  // column) come from source[0..3]. 2 when the page has no row or column to
  // spare; 3 when the mapping cannot be solved.
  std::int32_t WarpPerspective(const IntPoint output[4], const IntPoint source[4]);

  // Marks the pixels changed (the luma cache is rebuilt on next use).
  void PixelsChanged() { mYDirty = 1; }

  std::uint16_t mYDirty = 1;
  std::unique_ptr<CYBitmap> mYBitmap;
};

}  // namespace Brightwash
