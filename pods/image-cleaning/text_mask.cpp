// The mask of ink of a page: edges of the stretched luma, cleaned of
// isolated pixels, then each text-sized component binarized locally.
#include <algorithm>

#include "pods/image-cleaning/cleaning_support.h"
#include "pods/image-cleaning/library_params.h"
#include "pods/image-cleaning/mono_bitmap.h"
#include "pods/image-cleaning/pipeline_wrappers.h"
#include "pods/image-cleaning/plane_bitmap.h"
#include "pods/image-cleaning/point_list.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace text_mask_detail {

// Edge-map pixels below this are edges.
constexpr std::uint8_t kEdgeThreshold = 240;

// Clears a component too large to be text (callback of ForEachComponent).
std::int32_t EraseLargeComponent(void* context, const PointList& component, void* arg) {
  // BuildTextMask passes the mask being walked as context and the library parameters as arg.
  auto* mask = static_cast<CMonoBitmap*>(context);
  const auto* library = static_cast<const LibraryParams*>(arg);
  // The limits are inclusive, hence the + 1: rows 100 to 279 make h = 180. The area is that of the
  // bounding box, so a thin frame around a page counts as large. 64-bit sides keep the product
  // from overflowing.
  const std::uint64_t h = std::uint64_t(component.maxRow - component.minRow) + 1;
  const std::uint64_t w = std::uint64_t(component.maxColumn - component.minColumn) + 1;
  if (h * w > library->maxTextArea || h > library->maxTextHeight) {
    for (std::uint32_t i = 0; i < component.count; ++i)
      mask->SetBit(component.points[i].row, component.points[i].column, false);
  }
  return 1;
}

}  // namespace text_mask_detail

std::int32_t CYBitmap::BuildTextMask(CMonoBitmap* out, const MaskParams& params) {
  if (out == nullptr || !IsValid()) return kStatusNoData;
  // Held to the end, because ApplySizeParams changes shared parameters that the later steps must
  // see unchanged.
  std::unique_lock<std::mutex> lock = LockLibraryParams();
  ApplySizeParams(std::max(mWidth, mHeight) / 11);
  CYBitmap edges;
  CMonoBitmap mask;
  CMonoBitmap components;
  // The chain stops at the first failing step, since each one reads the result of the step before.
  const bool prepared = RunInvertedSobel(this, &edges) == kStatusOk &&
                        mask.ThresholdFrom(&edges, text_mask_detail::kEdgeThreshold) == kStatusOk &&
                        mask.RemoveIsolated(false) == kStatusOk &&
                        components.CopyFrom(&mask) == kStatusOk;
  // Create comes first in the test, so out takes the page's size even when the preparation failed.
  if (out->Create(mWidth, mHeight) != kStatusOk || !prepared) return kStatusNoData;
  // With both flags below at zero nothing draws into out, and the result is an empty mask.
  out->Clear();
  if (params.binarizeComponents != 0 || params.handleDarkRegions != 0) {
    ComponentFilterArgs args;
    args.eightConnected = 1;
    args.luma = this;
    args.edges = &edges;
    args.out = out;
    args.params = &params;
    std::int32_t status;
    // A thread count of 1 runs the job inline, in the thread that holds the lock. The status is
    // not passed on: any failure becomes kStatusNoData.
    if (!components.RunThreaded(BitmapJobRequest{&components, kMonoFilterComponents, &args, 1},
                                &status))
      return kStatusNoData;
  }
  if (params.eraseLargeComponents != 0 &&
      out->ForEachComponent(text_mask_detail::EraseLargeComponent, out, true,
                            &GetLibraryParams()) != kStatusOk)
    return kStatusNoData;
  return kStatusOk;
}

}  // namespace Brightwash
