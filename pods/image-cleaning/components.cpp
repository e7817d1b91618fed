// Connected components of masks: the breadth-first trace, the scan that
// hands each component to a callback, and the component filtering job that
// binarizes each text-sized component locally into a clean mask of ink.
#include <algorithm>
#include <cmath>

#include "pods/image-cleaning/cleaning_support.h"
#include "pods/image-cleaning/library_params.h"
#include "pods/image-cleaning/mono_bitmap.h"
#include "pods/image-cleaning/plane_bitmap.h"
#include "pods/image-cleaning/point_list.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace components_detail {

constexpr std::uint32_t kListCapacity = 20000;

// The visited mask and list of a component scan over mask.
std::int32_t PrepareScan(const CMonoBitmap& mask, CMonoBitmap* visited, PointList* list) {
  std::int32_t status = visited->Create(mask.mWidth, mask.mHeight);
  if (status == kStatusOk) status = list->Init(kListCapacity);
  visited->Clear();
  return status;
}

// Calls visit(row, column) for each set pixel of mask not yet visited, in
// row order, after marking it visited; stops at the first nonzero result.
template <class Visit>
std::int32_t ScanUnvisited(const CMonoBitmap& mask, CMonoBitmap& visited, Visit visit) {
  for (std::uint32_t row = 0; row < mask.mHeight; ++row) {
    const std::uint8_t* bytes = mask.mData + std::size_t{row} * mask.mRowBytes;
    for (std::uint32_t column = 0; column < mask.mWidth; ++column) {
      // Clear pixels start nothing: skip whole clear bytes.
      if ((column & 7) == 0 && bytes[column >> 3] == 0) {
        column += 7;
        continue;
      }
      if (!mask.GetBit(row, column) || visited.GetBit(row, column)) continue;
      visited.SetBit(row, column, true);
      if (const std::int32_t result = visit(row, column)) return result;
    }
  }
  return 0;
}

// Local binarization of one component's bounding box of the luma plane into
// out: threshold at mean + stdFactor × deviation; a box whose border is
// mostly dark lies on a dark area and is left out, or, when dark regions
// are handled, inverted and thresholded with invertedStdFactor.
std::int32_t BinarizeLocally(const PointList& component, const CYBitmap& luma,
                             const MaskParams& params, const LibraryParams& library,
                             CMonoBitmap& out) {
  CYBitmap box;
  std::int32_t status = box.CopyRegion(&luma, component.minRow, component.maxRow,
                                       component.minColumn, component.maxColumn);
  if (status != kStatusOk) return status;
  std::uint8_t mean = 0;
  std::uint8_t deviation = 0;
  const std::uint64_t n = box.PixelCount();
  ByteMeanAndDeviation(box.mData, n, &mean, &deviation);
  auto threshold = [](double v) {
    return static_cast<std::uint8_t>(std::clamp(std::trunc(v), 0.0, 255.0));
  };
  CMonoBitmap ink;
  status = ink.ThresholdFrom(&box, threshold(mean + 0.5 + library.stdFactor * deviation));
  if (status != kStatusOk) return status;
  if (ink.IsBorderDense()) {
    if (params.handleDarkRegions == 0) return kStatusOk;
    for (std::uint64_t i = 0; i < n; ++i)
      box.mData[i] = static_cast<std::uint8_t>(255 - box.mData[i]);
    status = ink.ThresholdFrom(
        &box, threshold((255 - mean) + 0.5 + library.invertedStdFactor * deviation));
    if (status != kStatusOk) return status;
  }
  ink.RemoveIsolated(true);
  out.PasteAt(component.minRow, component.minColumn, &ink);
  return kStatusOk;
}

}  // namespace components_detail

std::int32_t CMonoBitmap::TraceComponent(std::uint32_t seed_row, std::uint32_t seed_column,
                                         PointList* list, CMonoBitmap* visited,
                                         bool eight_connected) const {
  list->Clear();
  if (list->Append(seed_row, seed_column, true) != kStatusOk) return kStatusNoMemory;
  const int neighbours = eight_connected ? 8 : 4;
  for (std::uint32_t i = 0; i < list->count; ++i) {
    const ListPoint p = list->points[i];
    for (int k = 0; k < neighbours; ++k) {
      const std::int64_t r = std::int64_t{p.row} + kNeighbourRows[k];
      const std::int64_t c = std::int64_t{p.column} + kNeighbourColumns[k];
      if (r < 0 || c < 0 || r >= mHeight || c >= mWidth) continue;
      const auto ur = static_cast<std::uint32_t>(r);
      const auto uc = static_cast<std::uint32_t>(c);
      if (visited->GetBit(ur, uc)) continue;
      visited->SetBit(ur, uc, true);
      if (GetBit(ur, uc) && list->Append(ur, uc, true) != kStatusOk) return kStatusNoMemory;
    }
  }
  return kStatusOk;
}

std::int32_t CMonoBitmap::ForEachComponent(ComponentCallback callback, void* context,
                                           bool eight_connected, void* arg) const {
  if (!IsValid() || callback == nullptr) return kStatusNoData;
  CMonoBitmap visited;
  ScopedPointList list;
  if (const std::int32_t status = components_detail::PrepareScan(*this, &visited, &*list))
    return status;
  const std::int32_t result = components_detail::ScanUnvisited(
      *this, visited, [&](std::uint32_t row, std::uint32_t column) -> std::int32_t {
        if (TraceComponent(row, column, &*list, &visited, eight_connected) != kStatusOk)
          return kStatusNoMemory;
        return callback(context, *list, arg) == 0 ? -1 : 0;
      });
  return result == kStatusNoMemory ? kStatusNoMemory : kStatusOk;
}

std::int32_t CMonoBitmap::FilterComponents(const ComponentFilterArgs& args) {
  if (!IsValid()) return kStatusNoData;
  if (args.luma == nullptr || !args.luma->IsValid() || args.out == nullptr ||
      !args.out->IsValid() || args.params == nullptr || args.luma->mWidth != mWidth ||
      args.luma->mHeight != mHeight || args.out->mWidth != mWidth || args.out->mHeight != mHeight)
    return kStatusNoData;
  const LibraryParams& library = GetLibraryParams();
  CMonoBitmap visited;
  ScopedPointList list;
  if (const std::int32_t status = components_detail::PrepareScan(*this, &visited, &*list))
    return status;
  const std::int32_t result = components_detail::ScanUnvisited(
      *this, visited, [&](std::uint32_t row, std::uint32_t column) -> std::int32_t {
        if (TraceComponent(row, column, &*list, &visited, args.eightConnected != 0) != kStatusOk)
          return kStatusNoMemory;
        const PointList& c = *list;
        const std::uint64_t h = std::uint64_t(c.maxRow - c.minRow) + 1;
        const std::uint64_t w = std::uint64_t(c.maxColumn - c.minColumn) + 1;
        const bool speck = h < library.minSpeckHeight && w < library.minSpeckWidth &&
                           c.count < library.minSpeckPixels;
        if (speck) return 0;
        if (h * w < library.maxTextArea || h < library.maxTextHeight || w < library.maxTextWidth) {
          // A failed local binarization ends the scan, successfully: the
          // mask holds what was done.
          if (components_detail::BinarizeLocally(c, *args.luma, *args.params, library, *args.out) !=
              kStatusOk)
            return -1;
        }
        return 0;
      });
  return result == kStatusNoMemory ? kStatusNoMemory : kStatusOk;
}

}  // namespace Brightwash
