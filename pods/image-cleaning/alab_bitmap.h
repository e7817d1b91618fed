// CALABBitmap: four planes of width × height bytes in one block, A (always
// 0 after a conversion), then L, a and b (L = L* × 255 / 100, a = a* + 128,
// b = b* + 128): the working form of page cleaning. Holds the conversion
// from RGBA, the lightness filters and stretches, and the threaded jobs.
#pragma once

#include <cstdint>
#include <memory>

#include "pods/image-cleaning/base_bitmap.h"
#include "pods/image-cleaning/threaded_bitmap_operation.h"

namespace Brightwash {

class CALABBitmap;
class CLBitmap;
class CMonoBitmap;
class CRGBABitmap;

// Job kinds of CALABBitmap::ThreadProc.
enum ALabJobKind : std::int32_t {
  kALabWhiten = 0,           // page cleaning's background whitening
  kALabRgbToLab = 1,         // RgbToLabJobArgs
  kALabPaperMap = 2,         // page cleaning's paper-likelihood map
  kALabWhiteLevel = 3,       // page cleaning's white-level estimate (TileAlignedBand)
  kALabMedianLightness = 4,  // MedianLightnessJobArgs
  kALabSplitLightness = 5,   // HysteresisJobArgs on the L plane
  kALabGrowLightness = 6,    // HysteresisJobArgs on the L plane
};

// Rows of RGBA pixels (width a row) converted into words 0, L, a, b.
struct RgbToLabJobArgs {
  const std::uint8_t* rgba = nullptr;
  std::uint8_t* lab = nullptr;
  std::uint32_t width = 0;
};

// The median-lightness filter's rows of this bitmap from the source.
struct MedianLightnessJobArgs {
  const CALABBitmap* source = nullptr;
  std::uint32_t window = 0;
  std::int32_t mode = 0;
};

// Page cleaning's whitening (kind 0): pixels outside the ink mask are
// raised towards white by the whitening level's ramp.
struct WhitenJobArgs {
  const CMonoBitmap* ink = nullptr;  // the page's size
  std::int32_t whiteningLevel = 0;
};

// Page cleaning's paper-likelihood map (kind 2) into map (the page's size);
// neutral pixels of the dilated text mask leave it, so the mask ends as the
// coloured ink.
struct PaperMapJobArgs {
  CMonoBitmap* textMask = nullptr;
  CLBitmap* map = nullptr;
};

// Page cleaning's white-level estimate (kind 3) into estimate (this
// bitmap's size): per tile of step × step pixels, the lightness of the
// brightest 5 % of a window × window neighbourhood, at least floor.
struct WhiteLevelJobArgs {
  CLBitmap* estimate = nullptr;
  std::uint32_t step = 5;
  std::uint32_t window = 25;
  std::uint8_t floor = 0;
};

class CALABBitmap : public CBaseBitmap, public CThreadedBitmapOperation {
 public:
  CALABBitmap();
  ~CALABBitmap() override;

  // Type 3, 4 × width × height bytes: planes A, L, a, b.
  std::int32_t Create(std::uint32_t width, std::uint32_t height) override;
  void Release() override;
  std::int32_t ThreadProc(BitmapJob* job) override;

  // Create at the source's size and copy; 3 for a missing or invalid source.
  std::int32_t CopyFrom(const CALABBitmap* source);

  // Pixels in a plane.
  std::size_t PlaneSize() const { return std::size_t{ValidWidth()} * ValidHeight(); }

  // This bitmap = the RGBA source converted by the table, on one thread a
  // processor. 2 for a missing or invalid source, 1 when memory fails.
  std::int32_t FromRGBA(const CRGBABitmap* source);

  // --- Filters.
  // Block average of the L, a and b planes by factor f, as
  // CRGBABitmap::DownsampleFrom decides (2 for f = 0, a copy for f = 1 or a
  // small result), through the box-downscale kernel (edges mirrored).
  std::int32_t DownsampleFrom(const CALABBitmap* source, std::uint32_t factor);
  // Enlarges the L, a and b planes by f (nearest neighbour) to width ×
  // height, as CLBitmap::ResizeTo.
  std::int32_t ResizeTo(std::uint32_t factor, std::uint32_t width, std::uint32_t height);
  // Each pixel takes A = 0 and the L, a, b of a source pixel whose L is the
  // median L of the w × w window (modes as CRGBABitmap::ColourMedianFrom),
  // on one job a processor. 3 for a missing or invalid source or one
  // smaller than w.
  std::int32_t MedianLightnessFrom(const CALABBitmap* source, std::uint32_t w, std::int32_t mode);
  // As CYBitmap::Percentiles over the L plane, except that low is sought
  // among 0 to 254 and high among 255 down to 1.
  std::int32_t LightnessPercentiles(std::uint8_t* low, std::uint8_t* high) const;
  // CYBitmap::Stretch's table applied to the L plane through the look-up
  // kernel. 2 when low ≥ high.
  std::int32_t StretchLightness(std::uint8_t low, std::uint8_t high);
  // StretchLightness to the trimmed range of the L histogram (2 % of the
  // pixels trimmed, the fuller end first), from 0 unless keep_low.
  std::int32_t AutoStretchLightness(bool keep_low);
  // Blends each L between itself (map 0) and its full stretch to the
  // bottom-first trimmed range (map 255). Nothing when the range is empty;
  // 3 for a missing map or one of another size.
  std::int32_t ContrastWithMap(const CLBitmap* map);

  // --- Masks.
  // The pixels with L < low plus those with L < high connected to them,
  // grown for at most max_passes passes a band on two jobs; null for
  // high < low, an invalid bitmap or failed memory. low = high: L < low.
  std::unique_ptr<CMonoBitmap> MaskFromLightness(std::uint8_t low, std::uint8_t high,
                                                 bool eight_connected, std::uint32_t max_passes);

  // Marks the planes changed.
  void PlanesChanged() { mModified = 1; }

  std::uint8_t* mLPlane = nullptr;
  std::uint8_t* mAPlane = nullptr;
  std::uint8_t* mBPlane = nullptr;
  std::uint16_t mModified = 0;

 private:
  void SetPlanes();
  std::int32_t MedianLightnessRows(const MedianLightnessJobArgs& args, std::uint32_t first_row,
                                   std::uint32_t end_row);
  // The page-cleaning jobs (page_cleaning.cpp).
  std::int32_t WhitenRows(const WhitenJobArgs& args, std::uint32_t first_row,
                          std::uint32_t end_row);
  std::int32_t PaperMapRows(const PaperMapJobArgs& args, std::uint32_t first_row,
                            std::uint32_t end_row);
  std::int32_t WhiteLevelTiles(const WhiteLevelJobArgs& args, std::uint32_t index,
                               std::uint32_t count);
};

}  // namespace Brightwash
