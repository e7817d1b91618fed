// CMonoBitmap: one bit a pixel, the library's masks (ink, edges, selected
// pixels). Rows of (width + 7) / 8 bytes; the leftmost pixel of each group
// of eight is the most significant bit; a set bit means in the mask.
// Besides the bit accessors and combinations it holds the mask operations:
// hysteresis binarization, removal of isolated pixels, border and stroke
// tests, connected components, and the threaded split, growth and component
// filtering jobs.
#pragma once

#include <atomic>
#include <cstdint>

#include "pods/image-cleaning/base_bitmap.h"
#include "pods/image-cleaning/threaded_bitmap_operation.h"

namespace Brightwash {

class CMonoBitmap;
class CPlaneBitmap;
class CYBitmap;
struct MaskParams;
struct PointList;

// Job kinds of CMonoBitmap::ThreadProc.
enum MonoJobKind : std::int32_t {
  kMonoSplit = 0,             // HysteresisJobArgs: this = certain, candidates
  kMonoGrow = 1,              // HysteresisJobArgs: growth of this into candidates
  kMonoFilterComponents = 2,  // ComponentFilterArgs: whole mask, one job
};

// Arguments of the two-threshold split and the hysteresis growth jobs (also
// the lightness jobs of CALABBitmap). The split sets result where the plane
// is below low and candidates where it is below high otherwise; the growth
// promotes candidates touching result, up to maxPasses passes a band.
struct HysteresisJobArgs {
  const std::uint8_t* plane = nullptr;  // width × height bytes
  CMonoBitmap* result = nullptr;
  CMonoBitmap* candidates = nullptr;
  std::uint8_t low = 0;
  std::uint8_t high = 0;
  std::uint16_t eightConnected = 0;
  std::uint32_t maxPasses = 0;
};

// Arguments of the component filtering job: components of this mask are
// binarized locally from the luma plane into out.
struct ComponentFilterArgs {
  std::uint16_t eightConnected = 1;
  const CYBitmap* luma = nullptr;
  const CPlaneBitmap* edges = nullptr;  // the inverted edge map the mask came from
  CMonoBitmap* out = nullptr;
  const MaskParams* params = nullptr;
};

// Called by ForEachComponent for each component (its pixels and bounding
// box in list); returning 0 stops the scan.
using ComponentCallback = std::int32_t (*)(void* context, const PointList& list, void* arg);

class CMonoBitmap : public CBaseBitmap, public CThreadedBitmapOperation {
 public:
  CMonoBitmap();
  ~CMonoBitmap() override;

  // Type 1, mRowBytes × height bytes; 3 (released) when width or height is 0.
  std::int32_t Create(std::uint32_t width, std::uint32_t height) override;
  // Also sets mRowBytes to 0.
  void Release() override;
  std::int32_t ThreadProc(BitmapJob* job) override;

  // --- Bits. No bounds checks unless said.
  bool GetBit(std::uint32_t row, std::uint32_t column) const {
    return (mData[std::size_t{row} * mRowBytes + (column >> 3)] & (0x80u >> (column & 7))) != 0;
  }
  void SetBit(std::uint32_t row, std::uint32_t column, bool value) {
    std::uint8_t& byte = mData[std::size_t{row} * mRowBytes + (column >> 3)];
    const std::uint8_t mask = static_cast<std::uint8_t>(0x80u >> (column & 7));
    byte = value ? (byte | mask) : (byte & ~mask);
  }
  // False outside the mask or for an invalid mask (neighbour look-ups).
  bool GetBitChecked(std::int64_t row, std::int64_t column) const {
    if (!IsValid() || row < 0 || column < 0 || row >= mHeight || column >= mWidth) return false;
    return GetBit(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column));
  }
  // Row and column first clamped into the mask (which must be valid).
  bool GetBitClamped(std::int64_t row, std::int64_t column) const;
  // Bit access for bands grown by several threads at once: atomic byte
  // read-modify-writes, so that two bands growing into one byte keep both.
  bool GetBitAtomic(std::uint32_t row, std::uint32_t column) const;
  void SetBitAtomic(std::uint32_t row, std::uint32_t column, bool value);

  // --- Copies and combinations.
  // Mode 0: a plain copy. Nonzero: this = the source dilated by a square of
  // radius mode (3 for a missing or invalid source, 4 when the kernel fails).
  std::int32_t CopyFrom(const CMonoBitmap* source, std::int32_t mode = 0);
  // this = mask AND other, byte by byte; 3 when either is missing or invalid
  // or their sizes in bytes differ.
  std::int32_t AndOf(const CMonoBitmap* mask, const CMonoBitmap* other);
  // this |= other; 3 on the same conditions.
  std::int32_t OrWith(const CMonoBitmap* other);
  // All bits 0.
  void Clear();
  // Create at the plane's size and set every pixel whose byte is below t;
  // 3 for a missing or invalid plane.
  std::int32_t ThresholdFrom(const CPlaneBitmap* plane, std::uint8_t t);
  // Sets every bit set in patch, patch's top-left at (row, column), clipped
  // to this mask.
  void PasteAt(std::int64_t row, std::int64_t column, const CMonoBitmap* patch);

  // --- Mask operations.
  // This mask = the pixels below low, plus the pixels below high connected
  // to them (four or eight neighbours), grown for at most max_passes passes
  // over the candidates in row order. 3 for a missing or invalid plane or
  // high < low; 1 when memory fails. With low = high, ThresholdFrom.
  std::int32_t HysteresisFrom(const CPlaneBitmap* plane, std::uint8_t low, std::uint8_t high,
                              bool eight_connected, std::uint32_t max_passes);
  // Clears set interior pixels whose four direct neighbours are clear (and,
  // with fill_holes, sets clear ones whose four are set), in place, row by
  // row, later pixels seeing earlier changes. 3 without pixel data; nothing
  // for heights 1 and 2.
  std::int32_t RemoveIsolated(bool fill_holes);
  // True when more than trunc((2 × (W + H) − 4) × 0.2) border pixels are
  // set; false for widths or heights below 2.
  bool IsBorderDense() const;
  // Clears every pixel set in both masks, in both; 2 when other is missing.
  std::int32_t RemoveCommon(CMonoBitmap* other);
  // This mask (already created at the source's size) = the pixels of source
  // that lie on a roughly vertical (horizontal) stroke five pixels long.
  // 2 when the source is missing; 3 when the sizes differ.
  std::int32_t VerticalStrokesFrom(const CMonoBitmap* source);
  std::int32_t HorizontalStrokesFrom(const CMonoBitmap* source);

  // Breadth-first trace from the seed, which the caller has marked in
  // visited: the list gets the seed and every set pixel reachable through
  // set pixels, each neighbour marked in visited as it is examined, with
  // the bounding box. 1 when the list cannot grow.
  std::int32_t TraceComponent(std::uint32_t seed_row, std::uint32_t seed_column, PointList* list,
                              CMonoBitmap* visited, bool eight_connected) const;
  // Calls callback(context, list, arg) for each component, in the order of
  // their first pixel in row order, until it returns 0. 3 for an invalid
  // mask or no callback; 1 when memory fails.
  std::int32_t ForEachComponent(ComponentCallback callback, void* context, bool eight_connected,
                                void* arg) const;

  std::uint32_t mRowBytes = 0;

 private:
  std::int32_t FilterComponents(const ComponentFilterArgs& args);
};

// Which neighbours growth and traces look at, in this order: up, down, left,
// right, then the four diagonals.
inline constexpr int kNeighbourRows[8] = {-1, 1, 0, 0, -1, -1, 1, 1};
inline constexpr int kNeighbourColumns[8] = {0, 0, -1, 1, -1, 1, -1, 1};

// The split and growth of HysteresisJobArgs over rows [first_row, end_row),
// shared by the mask and lightness jobs: the growth repeats its passes over
// the band's remaining candidates, up to maxPasses, while a pass promoted
// anything. HysteresisArgsFit: both masks exist at the size of the bitmap
// whose rows are split (the plane's size) and the band lies inside it.
bool HysteresisArgsFit(const HysteresisJobArgs& args, const CBaseBitmap& bitmap,
                       std::uint32_t end_row);
void SplitHysteresisRows(const HysteresisJobArgs& args, std::uint32_t first_row,
                         std::uint32_t end_row);
void GrowHysteresisRows(const HysteresisJobArgs& args, std::uint32_t first_row,
                        std::uint32_t end_row);

}  // namespace Brightwash
