// Colour-converted painters: a painter's colour handed to a raster of
// another colour space. ConvertedRasterPainter passes the source's shape
// and alpha through untouched and converts the colour of every run, as the
// source produces it, into a one-row buffer in the destination space; the
// source decides the runs and the segment kind. AdaptPainterColorSpace
// wraps a painter only where the spaces differ and it has colour.
//
// The converters come from the colour spaces (engine/colour implements
// them) and are made on the calling thread's transient heap: the painter's
// heap must be that heap, or one released no later.
#pragma once

#include <cstdint>

#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/transient_vector.h"
#include "engine/raster/color_space.h"
#include "engine/raster/pixel_buffer.h"
#include "engine/raster/raster_painter.h"

namespace morvane::imaging_model {

class ConvertedRasterPainter : public RasterPainter {
 public:
  // The converted buffer spans the area's columns (one row).
  ConvertedRasterPainter(MorvaneContext& context, mvk::transient_heap& heap, const PaintArea& area,
                         RasterPainter& source, const color::ColorSpace& from,
                         const color::ColorSpace& to);

  // The source receives rows itself; the buffer has one row.
  void SetYImpl(std::int32_t) override {}
  void IncrementYImpl() override {}
  // The source's run, its colour converted.
  std::int32_t SetXImpl(std::int32_t x, std::int32_t limit) override;
  void AttachToBlitWalkerSet(BlitWalkerSet& set) override;
  void DetachFromBlitWalkerSet(BlitWalkerSet& set) override;

  const PixelBuffer& buffer() const { return buffer_; }

 private:
  RasterPainter* source_;
  PixelBuffer buffer_;
  PlaneCursor converted_;
  mvk::transient_vector<WalkerTriple> triples_;
  // One per source triple; null where the triple has no colour.
  mvk::transient_vector<BufferConverter<ByteSignal>*> converters_;
};

// The painter on heap.
ConvertedRasterPainter* MakeConvertedRasterPainter(mvk::transient_heap& heap,
                                                   MorvaneContext& context, const PaintArea& area,
                                                   RasterPainter& source,
                                                   const color::ColorSpace& from,
                                                   const color::ColorSpace& to);

// The painter itself when both spaces are one (the same object, or equal),
// or when its first triple has no colour; else a converted painter on heap.
RasterPainter* AdaptPainterColorSpace(mvk::transient_heap& heap, MorvaneContext& context,
                                      RasterPainter& painter, const PaintArea& area,
                                      const color::ColorSpace& from, const color::ColorSpace& to);

}  // namespace morvane::imaging_model
