// GrayToAlphaRasterPainter: presents the gray of a painter (the result of a
// luminosity soft-mask group, converted to DeviceGray) as alpha, so that
// blitting it into a one-channel mask writes mask values: each of the
// wrapped painter's walker triples becomes {full shape, its colour as
// alpha, no colour}. The wrapped painter decides the runs.
#pragma once

#include "engine/foundation/base/morvane_context.h"
#include "engine/raster/raster_painter.h"

namespace morvane::pdf::render {

class GrayToAlphaRasterPainter final : public imaging_model::RasterPainter {
 public:
  GrayToAlphaRasterPainter(mvk::transient_heap& heap, MorvaneContext& context,
                           imaging_model::RasterPainter& gray);

  void SetYImpl(std::int32_t) override {}
  void IncrementYImpl() override {}
  std::int32_t SetXImpl(std::int32_t x, std::int32_t limit) override {
    const std::int32_t end = gray_.SetXImpl(x, limit);
    segmentKind = gray_.segmentKind;
    return end;
  }
  // The wrapped painter is stepped by the set (and its walkers moved);
  // this one is not.
  void AttachToBlitWalkerSet(imaging_model::BlitWalkerSet& set) override;
  void DetachFromBlitWalkerSet(imaging_model::BlitWalkerSet& set) override;

 private:
  imaging_model::RasterPainter& gray_;
  imaging_model::PlaneCursor one_;
  imaging_model::PlaneCursor zero_;
};

// On heap, destructor registered.
GrayToAlphaRasterPainter* MakeGrayToAlphaRasterPainter(mvk::transient_heap& heap,
                                                       MorvaneContext& context,
                                                       imaging_model::RasterPainter& gray);

}  // namespace morvane::pdf::render
