/*
 * Wraps a source painter so that its colour reaches a raster of another colour space. The
 * constructor builds a one-row buffer in the destination space and one converter per coloured
 * source triple, all writing through the single cursor converted_. SetXImpl lets the source choose
 * the run, then converts just that run, so the buffer holds valid colour only for the latest one.
 * Attaching and detaching are passed on to the source, whose own cursors feed the converters.
 */
#include "engine/raster/converted_raster_painter.h"

namespace morvane::imaging_model {

namespace {

// The destination space's components in one row: three are stored blue,
// green, red and a byte of no plane (the compositor's standard colour),
// others last component first.
PlaneLayout ConvertedColourLayout(std::uint64_t n) {
  PlaneLayout layout;
  // The components lie in reverse, so the first is at offset pixelChannels - 1 - firstChannel: 2
  // for three components, 3 for four and 0 for one.
  layout.firstChannel = n == 3 ? 1 : 0;
  layout.channelCount = n;
  layout.pixelChannels = n == 3 ? 4 : n;
  layout.reversed = 1;
  // One row of memory serves every row of the area, and each new row overwrites the last.
  layout.constantY = 1;
  return layout;
}

}  // namespace

ConvertedRasterPainter::ConvertedRasterPainter(MorvaneContext& context, mvk::transient_heap& heap,
                                               const PaintArea& area, RasterPainter& source,
                                               const color::ColorSpace& from,
                                               const color::ColorSpace& to)
    : source_(&source),
      buffer_(context, heap, {area.xStart, area.bounds.y0, area.xEnd, area.bounds.y1},
              ConvertedColourLayout(to.ComponentCount()), false),
      triples_(&heap),
      converters_(&heap) {
  color::ByteColorConverter* converter =
      from.MakeByteConverter(to, color::kRelativeColorimetric, color::kCompositedPainter, false);
  const PlaneView view = buffer_.view();
  // Filled in before the loop, which gives its address to the converters and triples; the painter
  // must therefore stay where it was built.
  converted_ = {view.data, view.origin, view.descriptor, view.data, 0};
  const auto count = static_cast<std::size_t>(source.tripleCount());
  triples_.reserve(count);
  converters_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // converters_ and triples_ keep the source's order, so the source's segmentKind indexes both.
    const WalkerTriple& t = source.triples()[i];
    converters_.push_back(t.colour ? converter->MakeBufferConverter(t.colour, &converted_) : nullptr);
    triples_.push_back({t.shape, t.alpha, t.colour ? &converted_ : nullptr});
  }
  SetPlanes(triples_.size(), triples_.begin(), source.bounds(), kNotSteppedByRow);
}

std::int32_t ConvertedRasterPainter::SetXImpl(std::int32_t x, std::int32_t limit) {
  const std::int32_t end = source_->SetXImpl(x, limit);
  segmentKind = source_->segmentKind;
  // Null for a triple without colour: the run still counts, with nothing to convert.
  if (BufferConverter<ByteSignal>* converter = converters_[static_cast<std::size_t>(segmentKind)])
    converter->ConvertSpan(x, end);
  return end;
}

void ConvertedRasterPainter::AttachToBlitWalkerSet(BlitWalkerSet& set) {
  // A source that already has a walker set is left as it is.
  if (source_->walkerSet) return;
  source_->walkerSet = &set;
  source_->AttachToBlitWalkerSet(set);
}

void ConvertedRasterPainter::DetachFromBlitWalkerSet(BlitWalkerSet& set) {
  if (!source_->walkerSet) return;
  source_->DetachFromBlitWalkerSet(set);
  source_->walkerSet = nullptr;
}

ConvertedRasterPainter* MakeConvertedRasterPainter(mvk::transient_heap& heap,
                                                   MorvaneContext& context, const PaintArea& area,
                                                   RasterPainter& source,
                                                   const color::ColorSpace& from,
                                                   const color::ColorSpace& to) {
  return heap.create<ConvertedRasterPainter>(context, heap, area, source, from, to);
}

RasterPainter* AdaptPainterColorSpace(mvk::transient_heap& heap, MorvaneContext& context,
                                      RasterPainter& painter, const PaintArea& area,
                                      const color::ColorSpace& from, const color::ColorSpace& to) {
  if (&from == &to || from.Equals(to)) return &painter;
  // The count is tested first, since an empty painter has no first triple to read.
  if (painter.tripleCount() == 0 || !painter.triples()[0].colour) return &painter;
  return MakeConvertedRasterPainter(heap, context, area, painter, from, to);
}

}  // namespace morvane::imaging_model
