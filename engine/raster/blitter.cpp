#include "engine/raster/blitter.h"

#include "engine/raster/pixel_producer.h"

namespace morvane::imaging_model {

namespace {

// Destination layouts.
using BGRA = StandardXWalker;
using OneByteShape = UnifiedGraphicXWalker<0, 0, 1, 0, 0, 0, 0, 0, 0, 1>;
using OneByteAlpha = UnifiedGraphicXWalker<0, 0, 0, 0, 0, 1, 0, 0, 0, 1>;

// Source layouts.
template <class Colour>
using OpaqueColour = GraphicXWalker<OneXWalker, OneXWalker, Colour>;
template <class Colour>
using TransparentColour = GraphicXWalker<ZeroXWalker, ZeroXWalker, Colour>;
using ConstantBGR = SpecializedRasterXWalker<2, -1, 3, 0>;
using BGR = SpecializedRasterXWalker<2, -1, 3, 4>;
using NoShape = GraphicXWalker<ZeroXWalker, IgnoredRasterXWalker, IgnoredRasterXWalker>;
using FullShape = GraphicXWalker<OneXWalker, IgnoredRasterXWalker, IgnoredRasterXWalker>;
using OneByteAlphaSource =
    GraphicXWalker<OneXWalker, SpecializedRasterXWalker<0, 0, 1, 1>, IgnoredRasterXWalker>;

template <class D, class S>
SegmentBlitter* MakeRow(Instance<D, S>*, mvk::transient_heap& heap,
                        const WalkerTriple& destination, const WalkerTriple& source, int row) {
  return heap.create<SegmentBlitterImpl<D, S>>(destination, source, row);
}

// The first row whose layouts match (rows count from 1), else the generic
// copy, numbered after them.
template <class... Rows>
SegmentBlitter* MakeFirstMatchingRow(mvk::transient_heap& heap, const WalkerTriple& destination,
                                     const WalkerTriple& source) {
  SegmentBlitter* made = nullptr;
  int row = 0;
  if (SpecialisedInstancesEnabled()) {
    (void)((++row, Rows::Accepts(destination, &source)
                       ? (made = MakeRow(static_cast<Rows*>(nullptr), heap, destination, source,
                                         row)) != nullptr
                       : false) ||
           ...);
  }
  if (made) return made;
  return MakeRow(static_cast<Instance<GenericXWalker, GenericXWalker>*>(nullptr), heap,
                 destination, source, sizeof...(Rows) + 1);
}

// Every plane the destination has is in the source at the same address.
bool SourceIsDestination(const WalkerTriple& d, const WalkerTriple& s) {
  const PlaneCursor* dp[3] = {d.shape, d.alpha, d.colour};
  const PlaneCursor* sp[3] = {s.shape, s.alpha, s.colour};
  for (int i = 0; i < 3; ++i)
    if (dp[i] && (!sp[i] || sp[i]->base() != dp[i]->base())) return false;
  return true;
}

}  // namespace

bool HasUnitStridePlane(const WalkerTriple& triple) {
  return SpecializedRasterXWalker<0, 0, 1, 1>::Accepts(triple.shape);
}

bool HasUnitStrideSinglePlane(const WalkerTriple& triple) {
  return HasUnitStridePlane(triple) && !triple.alpha && !triple.colour;
}

SegmentBlitter* MakeSegmentBlitter(mvk::transient_heap& heap, MorvaneContext&,
                                   const WalkerTriple& destination, const WalkerTriple& source) {
  if (SourceIsDestination(destination, source)) return heap.create<NoOpSegmentBlitter>();
  return MakeFirstMatchingRow<
      Instance<BGRA, OpaqueColour<ConstantBGR>>,
      Instance<BGRA, OpaqueColour<PlanarRasterXWalker<3, 1>>>,
      Instance<BGRA, OpaqueColour<SpecializedRasterXWalker<0, 1, 3, 3>>>,
      Instance<BGRA, OpaqueColour<BGR>>,
      Instance<BGRA, StandardSourceXWalker>,
      Instance<BGRA, TransparentColour<BGR>>,
      Instance<BGRA, TransparentColour<ConstantBGR>>,
      Instance<OneByteShape, MaskXWalker>,
      Instance<OneByteShape, NoShape>,
      Instance<OneByteShape, FullShape>,
      Instance<OneByteAlpha, OneByteAlphaSource>>(heap, destination, source);
}

Blitter::Blitter(mvk::transient_heap& heap, MorvaneContext& context, BlitWalkerSet& set,
                 RasterPainter& painter)
    : painter_(&painter), segments_(&heap) {
  walkerSet = &set;
  segments_.reserve(static_cast<std::size_t>(painter.tripleCount()));
  for (std::uint64_t i = 0; i < painter.tripleCount(); ++i)
    segments_.push_back(MakeSegmentBlitter(heap, context, set.destination, painter.triples()[i]));
}

std::int32_t Blitter::SetXImpl(std::int32_t x, std::int32_t limit) {
  if (ScanlineRegion* clip = walkerSet->clip) {
    limit = clip->ClipRun(x, limit);
    if (!clip->inside()) return limit;
  }
  const std::int32_t end = painter_->SetXImpl(x, limit);
  segments_[static_cast<std::size_t>(painter_->segmentKind)]->Blit(x, end);
  return end;
}

BlitWalkerSet* MakeBlitWalkerSet(mvk::transient_heap& heap, MorvaneContext& context,
                                 const PlaneView* const destination[3], ScanlineRegion* region,
                                 RasterPainter& painter) {
  return heap.create<BlitWalkerSet>(context, heap, destination, region, &painter);
}

Blitter* MakeBlitter(mvk::transient_heap& heap, MorvaneContext& context,
                     const mvk::int_rectangle&, BlitWalkerSet& set, RasterPainter& painter) {
  return heap.create<Blitter>(heap, context, set, painter);
}

void BlitPainterIntoPlanes(mvk::transient_heap& heap, MorvaneContext& context,
                           mvk::int_rectangle& area, const PlaneView* const destination[3],
                           ScanlineRegion* region, RasterPainter& painter) {
  if (region && region->isRectangle()) {
    area = mvk::rectangle::intersect(area, region->bounds());
    region = nullptr;
  }
  if (mvk::rectangle::is_empty(area)) return;
  mvk::transient_heap::mark mark(heap);
  BlitWalkerSet* set = MakeBlitWalkerSet(heap, context, destination, region, painter);
  Blitter* blitter = MakeBlitter(heap, context, area, *set, painter);
  blitter->SetYImpl(area.y0);
  for (std::int32_t y = area.y0; y < area.y1; ++y) {
    for (std::int32_t x = area.x0; x < area.x1;) x = blitter->SetXImpl(x, area.x1);
    blitter->IncrementYImpl();
  }
}

}  // namespace morvane::imaging_model
