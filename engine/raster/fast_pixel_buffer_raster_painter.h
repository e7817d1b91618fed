// FastPixelBufferRasterPainter: existing planes (a raster's, a buffer's,
// constant ones) presented as a painter. Its samples are uniform in kind
// over any run, so it answers every request with the whole run, and its
// walkers are moved by the blitter instead of the painter being stepped.
#pragma once

#include "engine/foundation/base/morvane_context.h"
#include "engine/raster/raster_painter.h"

namespace morvane::imaging_model {

class FastPixelBufferRasterPainter : public RasterPainter {
 public:
  // views: shape, alpha, colour; any may be null.
  FastPixelBufferRasterPainter(mvk::transient_heap& heap, const PlaneView* const views[3]);

  void SetYImpl(std::int32_t) override {}
  void IncrementYImpl() override {}
  std::int32_t SetXImpl(std::int32_t, std::int32_t limit) override { return limit; }
  // Hands each of its walkers that moves with the rows to the set.
  void AttachToBlitWalkerSet(BlitWalkerSet& set) override;

  // A constant shape (or alpha) scales the element's opacity; a constant
  // colour becomes its colour. A constant-zero shape or alpha marks nothing
  // (gpu::GLES2NonMarkingObjectException); any other data cannot go to the
  // GPU (gpu::GLES2UnimplementedException).
  void CompositeClip(gpu::gpuElementAttributes& element) override;
  void CompositeMask(gpu::gpuElementAttributes& element) override;
  void CompositeColor(gpu::gpuElementAttributes& element) override;

  PlaneCursor* shapeWalker() const { return triple_.shape; }
  PlaneCursor* alphaWalker() const { return triple_.alpha; }
  PlaneCursor* colourWalker() const { return triple_.colour; }

 private:
  void CompositeOpacity(PlaneCursor* walker, gpu::gpuElementAttributes& element,
                        const char* message);
  bool MarksNothing() const;

  WalkerTriple triple_;
};

// A painter over the three views, made on the heap. The rectangle is not
// used by the painter.
FastPixelBufferRasterPainter* MakeFastPixelBufferRasterPainter(mvk::transient_heap& heap,
                                                               MorvaneContext& context,
                                                               const mvk::int_rectangle& rect,
                                                               const PlaneView* const views[3]);

}  // namespace morvane::imaging_model
