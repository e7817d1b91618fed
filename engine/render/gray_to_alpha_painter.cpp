/*
 * Recasts a gray painter as an alpha source by rebuilding its walker triples around two constant
 * planes. The constructor reads the wrapped painter's triples, bounds and flags once, so they must
 * be settled before it runs. Attaching and detaching then use the wrapped painter's walkerSet
 * field to record whether it is registered.
 */
#include "engine/render/gray_to_alpha_painter.h"

#include "engine/raster/super_sampling_bezier_raster_painter.h"

namespace morvane::pdf::render {

using imaging_model::PlaneCursor;
using imaging_model::WalkerTriple;

GrayToAlphaRasterPainter::GrayToAlphaRasterPainter(mvk::transient_heap& heap,
                                                   MorvaneContext& context,
                                                   imaging_model::RasterPainter& gray)
    : gray_(gray),
      one_(imaging_model::ConstantSampleWalker(context, imaging_model::OneSample())),
      zero_(imaging_model::ConstantSampleWalker(context, imaging_model::ZeroSample())) {
  const std::uint64_t count = gray.tripleCount();
  // A count of 0 still allocates one element, while the loop and SetPlanes keep the true count.
  WalkerTriple* triples = heap.allocate_array<WalkerTriple>(count ? count : 1);
  for (std::uint64_t i = 0; i < count; ++i) {
    PlaneCursor* colour = gray.triples()[i].colour;
    // The triples point at the members one_ and zero_, so this object must not move while they are
    // in use; a missing colour reads as zero alpha.
    triples[i] = {&one_, colour ? colour : &zero_, nullptr};
  }
  SetPlanes(count, triples, gray.bounds(),
            (gray.flags() & imaging_model::kPlainRasterSource) | imaging_model::kNotSteppedByRow);
}

void GrayToAlphaRasterPainter::AttachToBlitWalkerSet(imaging_model::BlitWalkerSet& set) {
  if (!gray_.walkerSet) {
    gray_.AttachToBlitWalkerSet(set);
    gray_.walkerSet = &set;
  }
  RasterPainter::AttachToBlitWalkerSet(set);
}

void GrayToAlphaRasterPainter::DetachFromBlitWalkerSet(imaging_model::BlitWalkerSet& set) {
  if (gray_.walkerSet) {
    gray_.DetachFromBlitWalkerSet(set);
    gray_.walkerSet = nullptr;
  }
}

GrayToAlphaRasterPainter* MakeGrayToAlphaRasterPainter(mvk::transient_heap& heap,
                                                       MorvaneContext& context,
                                                       imaging_model::RasterPainter& gray) {
  return heap.create<GrayToAlphaRasterPainter>(heap, context, gray);
}

}  // namespace morvane::pdf::render
