/*
 * Steps a blit from row to row. A BlitWalkerSet makes the destination walkers and lets the painter
 * register itself; each row change then reaches the plane walkers, the registered painters and the
 * clip region, in that order.
 */
#include "engine/raster/raster_painter.h"

#include "engine/raster/scanline_region.h"

namespace morvane::imaging_model {

BlitWalkerSet::BlitWalkerSet(MorvaneContext&, mvk::transient_heap& heap,
                             const PlaneView* const views[3], ScanlineRegion* region,
                             RasterPainter* source)
    : walkers(&heap), painters(&heap), clip(region), painter(source) {
  PlaneCursor** planes[3] = {&destination.shape, &destination.alpha, &destination.colour};
  for (int i = 0; i < 3; ++i) {
    if (!views[i]) continue;
    *planes[i] = MakePlaneWalker(heap, *views[i]);
    // With yStep 0 the same memory serves each row, so the walker has nothing to step.
    if (views[i]->descriptor->yStep != 0) walkers.push_back(*planes[i]);
  }
  // A painter already attached to another set stays with it, and the walkerSet test in the
  // destructor keeps this set from detaching it.
  if (painter && !painter->walkerSet) {
    painter->walkerSet = this;
    painter->AttachToBlitWalkerSet(*this);
  }
}

BlitWalkerSet::~BlitWalkerSet() {
  if (painter && painter->walkerSet == this) {
    painter->DetachFromBlitWalkerSet(*this);
    painter->walkerSet = nullptr;
  }
}

void BlitWalkerSet::SetRow(std::int32_t row) {
  y = row;
  for (PlaneCursor* walker : walkers) walker->SetRow(row);
  for (PlaneWalker* p : painters) p->SetYImpl(row);
  if (clip) clip->SetRow(row);
}

void BlitWalkerSet::IncrementRow() {
  ++y;
  // A null row stays null instead of turning into a stray address.
  for (PlaneCursor* walker : walkers)
    if (walker->row) walker->row += walker->descriptor->yStep;
  for (PlaneWalker* p : painters) p->IncrementYImpl();
  if (clip) clip->IncrementRow();
}

void RasterPainter::AttachToBlitWalkerSet(BlitWalkerSet& set) {
  if (!(flags_ & kNotSteppedByRow)) set.painters.push_back(this);
}

void RasterPainter::SetPlanes(std::uint64_t tripleCount, WalkerTriple* triples,
                              const mvk::int_rectangle& bounds, std::uint32_t flags) {
  triple_count_ = tripleCount;
  triples_ = triples;
  bounds_ = bounds;
  flags_ = flags;
  // With several triples the answer could differ from run to run, so both flags stay false.
  shape_is_one_ = tripleCount == 1 && triples[0].shape && triples[0].shape->IsConstantOne();
  alpha_is_one_ = tripleCount == 1 && triples[0].alpha && triples[0].alpha->IsConstantOne();
}

}  // namespace morvane::imaging_model
