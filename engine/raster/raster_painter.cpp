#include "engine/raster/raster_painter.h"

namespace morvane::imaging_model {

void BlitWalkerSet::SetRow(std::int32_t row) {
  y = row;
  for (PlaneCursor* walker : walkers) walker->SetRow(row);
  for (PlaneWalker* painter : painters) painter->SetYImpl(row);
}

void BlitWalkerSet::IncrementRow() {
  ++y;
  for (PlaneCursor* walker : walkers)
    if (walker->row) walker->row += walker->descriptor->yStep;
  for (PlaneWalker* painter : painters) painter->IncrementYImpl();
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
  shape_is_one_ = tripleCount == 1 && triples[0].shape && triples[0].shape->IsConstantOne();
  alpha_is_one_ = tripleCount == 1 && triples[0].alpha && triples[0].alpha->IsConstantOne();
}

}  // namespace morvane::imaging_model
