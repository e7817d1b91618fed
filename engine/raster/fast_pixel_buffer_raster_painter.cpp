/*
 * Presents up to three existing planes as a painter with a single triple, and passes them to the
 * GPU path when they are constant. The constructor makes a walker for each view given, and the
 * blit walker set then moves those that change from row to row. The Composite methods fold a
 * constant plane into the element's opacity or colour, and throw for data they cannot express that
 * way.
 */
#include "engine/raster/fast_pixel_buffer_raster_painter.h"

namespace morvane::imaging_model {

FastPixelBufferRasterPainter::FastPixelBufferRasterPainter(mvk::transient_heap& heap,
                                                           const PlaneView* const views[3]) {
  // Same order as views: shape, alpha, colour. A missing view leaves its walker unset, and the
  // methods below test for that.
  PlaneCursor** walkers[3] = {&triple_.shape, &triple_.alpha, &triple_.colour};
  for (int i = 0; i < 3; ++i)
    if (views[i]) *walkers[i] = MakePlaneWalker(heap, *views[i]);
  SetPlanes(1, &triple_, kUnboundedRect, kPlainRasterSource | kNotSteppedByRow);
  segmentKind = 0;
}

void FastPixelBufferRasterPainter::AttachToBlitWalkerSet(BlitWalkerSet& set) {
  // A walker with yStep 0 reads the same samples on every row, so it needs no moving.
  for (PlaneCursor* walker : {triple_.shape, triple_.alpha, triple_.colour})
    if (walker && walker->descriptor->yStep != 0) set.walkers.push_back(walker);
}

namespace {

// One sample the same everywhere.
bool IsSingleConstant(const PlaneCursor* w, std::int64_t channels) {
  const PlaneDescriptor& d = *w->descriptor;
  const bool countMatches = channels == 1 ? (d.channelCount == 1 || d.channelCount == -1)
                                          : d.channelCount == channels;
  // Zero steps both ways mean one sample serves every pixel; data must be non-null because the
  // callers read through it next.
  return countMatches && d.xStep == 0 && d.yStep == 0 && w->noData == 0 && w->data;
}

}  // namespace

bool FastPixelBufferRasterPainter::MarksNothing() const {
  return (triple_.shape && triple_.shape->IsConstantZero()) ||
         (triple_.alpha && triple_.alpha->IsConstantZero());
}

void FastPixelBufferRasterPainter::CompositeOpacity(PlaneCursor* walker,
                                                    gpu::gpuElementAttributes& element,
                                                    const char* message) {
  if (!walker) return;
  if (IsSingleConstant(walker, 1)) {
    const unsigned sample = walker->data[walker->descriptor->firstOffset];
    // The division truncates: opacity 200 with sample 128 gives 25600 / 255 = 100, while sample
    // 255 leaves the opacity unchanged.
    element.opacity = static_cast<std::uint8_t>(element.opacity * sample / 255);
    return;
  }
  // Asked before giving up, so that unsupported data behind a constant-zero shape or alpha is
  // reported as marking nothing, not as unimplemented.
  if (MarksNothing()) throw gpu::GLES2NonMarkingObjectException();
  throw gpu::GLES2UnimplementedException(message);
}

void FastPixelBufferRasterPainter::CompositeClip(gpu::gpuElementAttributes& element) {
  CompositeOpacity(triple_.shape, element, "CompositeClip - Unsupported data format");
}

void FastPixelBufferRasterPainter::CompositeMask(gpu::gpuElementAttributes& element) {
  CompositeOpacity(triple_.alpha, element, "CompositeMask - Unsupported data format");
}

void FastPixelBufferRasterPainter::CompositeColor(gpu::gpuElementAttributes& element) {
  PlaneCursor* walker = triple_.colour;
  if (!walker) return;
  if (IsSingleConstant(walker, 3)) {
    const std::uint8_t* p = walker->data + walker->descriptor->firstOffset;
    // The step may be negative: with firstOffset 2 and step -1 the components come from offsets 2,
    // 1 and 0.
    const std::int64_t step = walker->descriptor->channelStep;
    element.SetColor(p[0], p[step], p[2 * step]);
    return;
  }
  if (MarksNothing()) throw gpu::GLES2NonMarkingObjectException();
  throw gpu::GLES2UnimplementedException("CompositeColor - Unsupported data format");
}

FastPixelBufferRasterPainter* MakeFastPixelBufferRasterPainter(mvk::transient_heap& heap,
                                                               MorvaneContext&,
                                                               const mvk::int_rectangle&,
                                                               const PlaneView* const views[3]) {
  return heap.create<FastPixelBufferRasterPainter>(heap, views);
}

}  // namespace morvane::imaging_model
