// Hysteresis binarization: pixels darker than a low threshold are certain,
// those darker than a high threshold are candidates that join the mask when
// connected to it. Two forms: CMonoBitmap::HysteresisFrom grows along a list
// of the candidates, on one thread; the split and growth jobs (mask and
// lightness kinds) scan their row bands, growing across band edges with
// atomic bit updates.
#include <atomic>
#include <memory>
#include <new>

#include "pods/image-cleaning/alab_bitmap.h"
#include "pods/image-cleaning/mono_bitmap.h"
#include "pods/image-cleaning/plane_bitmap.h"
#include "pods/image-cleaning/point_list.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace hysteresis_detail {

constexpr std::uint32_t kCandidateListCapacity = 20000;

// The rule of one growth step at (row, column), whatever else the pixel is:
// with a neighbour in the mask, the pixel and its candidate neighbours join
// the mask and leave the candidates (true: something changed); without a
// candidate neighbour, the pixel leaves the candidates. Atomic forms for
// bands grown at once.
template <bool kAtomic>
bool GrowStep(CMonoBitmap& mask, CMonoBitmap& candidates, std::uint32_t row, std::uint32_t column,
              int neighbours) {
  auto get = [](const CMonoBitmap& m, std::uint32_t r, std::uint32_t c) {
    return kAtomic ? m.GetBitAtomic(r, c) : m.GetBit(r, c);
  };
  auto set = [](CMonoBitmap& m, std::uint32_t r, std::uint32_t c, bool v) {
    if constexpr (kAtomic)
      m.SetBitAtomic(r, c, v);
    else
      m.SetBit(r, c, v);
  };
  bool any_set = false;
  int candidate_count = 0;
  std::uint32_t candidate_rows[8];
  std::uint32_t candidate_columns[8];
  for (int i = 0; i < neighbours; ++i) {
    const std::int64_t r = std::int64_t{row} + kNeighbourRows[i];
    const std::int64_t c = std::int64_t{column} + kNeighbourColumns[i];
    if (r < 0 || c < 0 || r >= mask.mHeight || c >= mask.mWidth) continue;
    const auto ur = static_cast<std::uint32_t>(r);
    const auto uc = static_cast<std::uint32_t>(c);
    if (get(mask, ur, uc)) any_set = true;
    if (get(candidates, ur, uc)) {
      candidate_rows[candidate_count] = ur;
      candidate_columns[candidate_count++] = uc;
    }
  }
  if (any_set) {
    set(mask, row, column, true);
    set(candidates, row, column, false);
    for (int i = 0; i < candidate_count; ++i) {
      set(mask, candidate_rows[i], candidate_columns[i], true);
      set(candidates, candidate_rows[i], candidate_columns[i], false);
    }
    return true;
  }
  if (candidate_count == 0) set(candidates, row, column, false);
  return false;
}

}  // namespace hysteresis_detail

std::int32_t CMonoBitmap::HysteresisFrom(const CPlaneBitmap* plane, std::uint8_t low,
                                         std::uint8_t high, bool eight_connected,
                                         std::uint32_t max_passes) {
  if (plane == nullptr || !plane->IsValid() || high < low) return kStatusNoData;
  if (low == high) return ThresholdFrom(plane, low);
  std::int32_t status = Create(plane->mWidth, plane->mHeight);
  if (status != kStatusOk) return status;
  CMonoBitmap candidates;
  ScopedPointList list;
  status = candidates.Create(mWidth, mHeight);
  if (status == kStatusOk) status = list->Init(hysteresis_detail::kCandidateListCapacity);
  if (status != kStatusOk) {
    Release();
    return status;
  }
  Clear();
  candidates.Clear();
  for (std::uint32_t row = 0; row < mHeight; ++row) {
    const std::uint8_t* values = plane->mData + std::size_t{row} * mWidth;
    for (std::uint32_t column = 0; column < mWidth; ++column) {
      if (values[column] < low) {
        SetBit(row, column, true);
      } else if (values[column] < high) {
        candidates.SetBit(row, column, true);
        // A candidate left off the list would never be grown from: a partial
        // mask is a failure, not a result.
        if (list->Append(row, column, false) != kStatusOk) {
          Release();
          return kStatusNoMemory;
        }
      }
    }
  }
  const int neighbours = eight_connected ? 8 : 4;
  for (std::uint32_t pass = 0; pass < max_passes; ++pass) {
    bool changed = false;
    for (std::uint32_t i = 0; i < list->count; ++i) {
      const ListPoint p = list->points[i];
      changed |= hysteresis_detail::GrowStep<false>(*this, candidates, p.row, p.column, neighbours);
    }
    if (!changed) break;
  }
  return kStatusOk;
}

void SplitHysteresisRows(const HysteresisJobArgs& args, std::uint32_t first_row,
                         std::uint32_t end_row) {
  CMonoBitmap& mask = *args.result;
  CMonoBitmap& candidates = *args.candidates;
  const std::uint32_t width = mask.mWidth;
  for (std::uint32_t row = first_row; row < end_row; ++row) {
    const std::uint8_t* values = args.plane + std::size_t{row} * width;
    for (std::uint32_t column = 0; column < width; ++column) {
      if (values[column] < args.low)
        mask.SetBit(row, column, true);
      else if (values[column] < args.high)
        candidates.SetBit(row, column, true);
    }
  }
}

void GrowHysteresisRows(const HysteresisJobArgs& args, std::uint32_t first_row,
                        std::uint32_t end_row) {
  CMonoBitmap& mask = *args.result;
  CMonoBitmap& candidates = *args.candidates;
  const int neighbours = args.eightConnected ? 8 : 4;
  const std::uint32_t width = mask.mWidth;
  for (std::uint32_t pass = 0; pass < args.maxPasses; ++pass) {
    bool changed = false;
    for (std::uint32_t row = first_row; row < end_row; ++row) {
      for (std::uint32_t column = 0; column < width; ++column) {
        // Whole bytes without candidates are skipped.
        if ((column & 7) == 0) {
          std::atomic_ref<std::uint8_t> byte(
              candidates.mData[std::size_t{row} * candidates.mRowBytes + (column >> 3)]);
          if (byte.load(std::memory_order_relaxed) == 0) {
            column += 7;
            continue;
          }
        }
        if (candidates.GetBitAtomic(row, column))
          changed |= hysteresis_detail::GrowStep<true>(mask, candidates, row, column, neighbours);
      }
    }
    if (!changed) break;
  }
}

std::unique_ptr<CMonoBitmap> CALABBitmap::MaskFromLightness(std::uint8_t low, std::uint8_t high,
                                                            bool eight_connected,
                                                            std::uint32_t max_passes) {
  if (high < low || !IsValid() || mLPlane == nullptr) return nullptr;
  std::unique_ptr<CMonoBitmap> mask(new (std::nothrow) CMonoBitmap);
  CMonoBitmap candidates;
  if (mask == nullptr || mask->Create(mWidth, mHeight) != kStatusOk ||
      candidates.Create(mWidth, mHeight) != kStatusOk)
    return nullptr;
  mask->Clear();
  candidates.Clear();
  HysteresisJobArgs args;
  args.plane = mLPlane;
  args.result = mask.get();
  args.candidates = &candidates;
  args.low = low;
  args.high = high;
  args.eightConnected = eight_connected ? 1 : 0;
  args.maxPasses = max_passes;
  std::int32_t status;
  // A run that failed leaves a partial mask: no mask at all is the answer.
  if (!RunThreaded(BitmapJobRequest{this, kALabSplitLightness, &args, OnlineProcessorCount()},
                   &status))
    return nullptr;
  if (low != high && !RunThreaded(BitmapJobRequest{this, kALabGrowLightness, &args, 2}, &status))
    return nullptr;
  return mask;
}

}  // namespace Brightwash
