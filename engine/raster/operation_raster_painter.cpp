/*
 * Construction settles nearly everything here: a recursive walk over the sources' triples makes
 * the producers, which share one walker cluster, and the painter then publishes that cluster's
 * entries as its own planes. Pulling a run only indexes the finished table by the first source's
 * segment kind, so table order and triple order must agree. GPU and walker-set calls bypass the
 * producers and go to the sources. The two free functions at the end choose a pixel layout and
 * make the scratch row producers write to.
 */
#include "engine/raster/operation_raster_painter.h"

#include <stdexcept>

#include "engine/foundation/base/checked_arithmetic.h"

namespace morvane::imaging_model {

namespace {

// The most entries the producers can add: one per combination of the
// sources' triples.
std::size_t CombinationCount(std::initializer_list<RasterPainter*> sources) {
  // Starting from 1 makes this a plain product: sources of 2, 3 and 1 triples give 6. A source
  // without triples makes it 0.
  std::uint64_t n = 1;
  for (RasterPainter* source : sources) n = mvk::checked_size_multiply(n, source->tripleCount());
  return static_cast<std::size_t>(n);
}

}  // namespace

// The source list must not be empty, as its first element is dereferenced in the initializers,
// before the body runs.
OperationRasterPainter::OperationRasterPainter(MorvaneContext& context, mvk::transient_heap& heap,
                                               const WalkerTriple& destination,
                                               std::initializer_list<RasterPainter*> sources,
                                               const OperationProducers& operation,
                                               const mvk::int_rectangle& bounds,
                                               bool buildProducers)
    : context_(&context),
      cluster_(context, heap, destination, buildProducers ? CombinationCount(sources) : 0),
      producers_(**sources.begin(), heap),
      operation_(operation) {
  // Filled before any producer is made, because ProducerFrom and an operation's own maker read the
  // sources through this array.
  for (RasterPainter* source : sources) sources_[source_count_++] = source;
  if (buildProducers) {
    RasterPainter& a = *sources_[0];
    producers_.producers.reserve(static_cast<std::size_t>(a.tripleCount()));
    for (std::uint64_t i = 0; i < a.tripleCount(); ++i) {
      const WalkerTriple& triple = a.triples()[i];
      // One entry is pushed for each triple, in order, since SetXImpl uses A's segment kind as the
      // index. The maker receives a painter whose planes are not set yet.
      producers_.producers.push_back(operation_.first ? operation_.first(*this, triple)
                                                      : StandardProducer(triple));
    }
  }
  // Comes last: making producers can add cluster entries, and the size is read just once.
  SetPlanes(cluster_.size(), cluster_.entries(), bounds, source_count_ == 3 ? std::uint32_t{kNotSteppedByRow} : 0u);
}

PixelProducer* OperationRasterPainter::StandardProducer(const WalkerTriple& a) {
  WalkerTriple triples[3] = {a, {}, {}};
  return ProducerFrom(1, triples);
}

// Fills triples[level] and recurses until each source has its slot. If the second source has 3
// triples and the third is plain, one triple of A yields a multiplexer over 3 terminal producers.
PixelProducer* OperationRasterPainter::ProducerFrom(int level, WalkerTriple* triples) {
  if (level == source_count_) return operation_.terminal(cluster_, triples);
  RasterPainter& source = *sources_[level];
  if (source.flags() & kPlainRasterSource) {
    triples[level] = source.triples()[0];
    return ProducerFrom(level + 1, triples);
  }
  mvk::transient_heap& heap = cluster_.heap();
  auto* multiplexed = heap.create<MultiplexedPixelProducerImpl>(source, heap);
  multiplexed->set().producers.reserve(static_cast<std::size_t>(source.tripleCount()));
  for (std::uint64_t i = 0; i < source.tripleCount(); ++i) {
    // The slot is overwritten on each pass and the array lives in StandardProducer's frame, so a
    // terminal maker must copy what it keeps.
    triples[level] = source.triples()[i];
    multiplexed->set().producers.push_back(ProducerFrom(level + 1, triples));
  }
  return multiplexed;
}

PixelProducer* OperationRasterPainter::PassThrough(RasterPainter& painter) {
  return MakePixelProducer(*context_, PaintArea{}, painter, cluster_);
}

std::int32_t OperationRasterPainter::SetXImpl(std::int32_t x, std::int32_t limit) {
  if (producers_.producers.empty()) throw std::logic_error("painter without producers");
  RasterPainter& a = *sources_[0];
  // A moves first because this call decides the segment kind read below. Its end is only an upper
  // limit for the producer: if A stops at 40 and another source at 25, the run returned ends at
  // 25.
  const std::int32_t end = a.SetXImpl(x, limit);
  PixelProducer& producer = producers_[a.segmentKind];
  const std::int32_t produced = producer.Produce(x, end);
  segmentKind = static_cast<std::uint64_t>(producer.outputWalkerIndex);
  return produced;
}

void OperationRasterPainter::CompositeClip(gpu::gpuElementAttributes& element) {
  for (int i = 0; i < source_count_; ++i) sources_[i]->CompositeClip(element);
}

void OperationRasterPainter::CompositeMask(gpu::gpuElementAttributes& element) {
  for (int i = 0; i < source_count_; ++i) sources_[i]->CompositeMask(element);
}

void OperationRasterPainter::CompositeColor(gpu::gpuElementAttributes& element) {
  for (int i = 0; i < source_count_; ++i) sources_[i]->CompositeColor(element);
}

int OperationRasterPainter::GetGPUElementKind() {
  for (int i = 0; i < source_count_; ++i) {
    const int kind = sources_[i]->GetGPUElementKind();
    if (kind != kGPUNone) return kind;
  }
  return kGPUNone;
}

bool OperationRasterPainter::HasPathGeometry() {
  for (int i = 0; i < source_count_; ++i)
    if (sources_[i]->HasPathGeometry()) return true;
  return false;
}

void OperationRasterPainter::AttachToBlitWalkerSet(BlitWalkerSet& set) {
  for (int i = 0; i < source_count_; ++i) {
    RasterPainter& source = *sources_[i];
    if (source.walkerSet) continue;
    // Set before the call, so a source listed twice is attached once.
    source.walkerSet = &set;
    source.AttachToBlitWalkerSet(set);
  }
}

void OperationRasterPainter::DetachFromBlitWalkerSet(BlitWalkerSet& set) {
  for (int i = 0; i < source_count_; ++i) {
    RasterPainter& source = *sources_[i];
    if (!source.walkerSet) continue;
    // The source still sees its walkerSet during this call; clearing it afterwards makes a
    // repeated source be skipped.
    source.DetachFromBlitWalkerSet(set);
    source.walkerSet = nullptr;
  }
}

RasterLayout MakeRasterLayout(std::uint64_t n, std::uint32_t shapeKind, std::uint32_t alphaKind,
                              bool colourPresent, bool constantX, bool constantY) {
  const std::uint64_t shape = shapeKind < 2 ? 0 : shapeKind == 2 ? 1 : n;
  const std::uint64_t alpha = alphaKind < 3 ? 0 : alphaKind == 3 ? 1 : n;
  const std::uint64_t colour = colourPresent ? n : 0;
  const std::uint64_t channels = shape + alpha + colour;
  std::uint64_t pixel = channels;
  if (colourPresent) {
    // Three colours with one alpha fill 4 channels exactly; without alpha, 1 leading channel pads
    // them. With single shape and alpha channels as well, the pixel stays at 5.
    if (n == 3 && channels <= 4) pixel = 4;
  } else if (pixel == 0) {
    pixel = 1;
  }
  RasterLayout layout;
  layout.leadingChannels = pixel - channels;
  layout.colourChannels = n;
  layout.pixelChannels = pixel;
  layout.reversed = 1;
  layout.arrangement = kInterleaved;
  layout.constantX = constantX;
  layout.constantY = constantY;
  layout.shapeKind = shapeKind;
  layout.alphaKind = alphaKind;
  layout.colourPresent = colourPresent;
  return layout;
}

WalkerTriple MakeScratchRaster(mvk::transient_heap& heap, MorvaneContext& context,
                               RasterLayout layout, const PaintArea& area) {
  // The layout is passed by value, so the caller's copy keeps its own constantY.
  layout.constantY = 1;
  const Raster* raster = MakeRaster(heap, context, heap,
                                    {area.xStart, area.bounds.y0, area.xEnd, area.bounds.y1},
                                    layout);
  const PlaneView* const* views = raster->painterViews();
  WalkerTriple triple;
  PlaneCursor** walkers[3] = {&triple.shape, &triple.alpha, &triple.colour};
  for (int i = 0; i < 3; ++i)
    if (views[i]) *walkers[i] = MakePlaneWalker(heap, *views[i]);
  return triple;
}

}  // namespace morvane::imaging_model
