// OperationRasterPainter: a compositing step as a painter. It pulls runs
// from two or three source painters, combines them pixel by pixel with a
// separable operation (Normal composite, clip, knockout, union, and the
// blend and backdrop operations built on this), and writes the result into
// a one-row scratch raster that the next consumer reads like any painter's
// output. No intermediate image is ever held.
//
// Pulling one run: the painter asks its first source (A) for the run from x
// and hands it to the producer of A's current triple; a multiplexed producer
// asks the next source for its run within that, and so on; the terminal
// producer at the bottom computes the run. The run returned ends at the
// first run end of any source and the painter's segment kind is the cluster
// entry holding it. A source that reads directly (a plain raster source) is
// never asked for runs: its first triple is read in place.
//
// The producers for every combination of the sources' triples are built
// once, at construction: an operation supplies the maker of a terminal
// producer (its table of layout instances) and, where it has short cuts for
// constant planes, the maker of the producer for a triple of A. Everything
// lives on the transient heap it was made on.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/foundation/base/morvane_context.h"
#include "engine/raster/pixel_producer.h"
#include "engine/raster/raster.h"
#include "engine/raster/raster_painter.h"

namespace morvane::imaging_model {

class OperationRasterPainter;

// How an operation's producers are made.
struct OperationProducers {
  // The terminal producer for one triple of each source, in source order.
  PixelProducer* (*terminal)(XWalkerCluster& cluster, const WalkerTriple* sources);
  // The producer for a triple of the first source; null for the standard
  // one (OperationRasterPainter::StandardProducer).
  PixelProducer* (*first)(OperationRasterPainter& painter, const WalkerTriple& a) = nullptr;
};

class OperationRasterPainter : public RasterPainter {
 public:
  // Builds the producers for destination (the scratch row's walkers) over
  // the two or three sources, in order. Unbounded unless bounds are given; flags 0 for
  // two sources and kNotSteppedByRow for three. Without producers (a GPU
  // destination) the painter has no walker triples and must not be asked
  // for runs.
  OperationRasterPainter(MorvaneContext& context, mvk::transient_heap& heap,
                         const WalkerTriple& destination,
                         std::initializer_list<RasterPainter*> sources,
                         const OperationProducers& operation,
                         const mvk::int_rectangle& bounds = kUnboundedRect,
                         bool buildProducers = true);

  // The sources receive row changes themselves.
  void SetYImpl(std::int32_t) override {}
  void IncrementYImpl() override {}
  std::int32_t SetXImpl(std::int32_t x, std::int32_t limit) override;

  // The GPU hooks go to each source in order.
  void CompositeClip(gpu::gpuElementAttributes& element) override;
  void CompositeMask(gpu::gpuElementAttributes& element) override;
  void CompositeColor(gpu::gpuElementAttributes& element) override;
  // The first kind of the sources that is not kGPUNone.
  int GetGPUElementKind() override;
  bool HasPathGeometry() override;
  // Attaches (detaches) each source not attached (still attached); the
  // painter itself is not registered.
  void AttachToBlitWalkerSet(BlitWalkerSet& set) override;
  void DetachFromBlitWalkerSet(BlitWalkerSet& set) override;

  // For an operation's maker of first-source producers: the producer for a
  // triple a of A down through the other sources (the terminal one over
  // their first triples where they read directly, else multiplexed over
  // their triples), and a producer that passes a painter through unchanged.
  PixelProducer* StandardProducer(const WalkerTriple& a);
  PixelProducer* PassThrough(RasterPainter& painter);

  RasterPainter& source(int i) const { return *sources_[i]; }
  int sourceCount() const { return source_count_; }
  XWalkerCluster& cluster() { return cluster_; }
  // The producers of A's triples, in A's triple order.
  const ProducerSet& producers() const { return producers_; }

 private:
  PixelProducer* ProducerFrom(int level, WalkerTriple* triples);

  MorvaneContext* context_;
  RasterPainter* sources_[3] = {nullptr, nullptr, nullptr};
  int source_count_ = 0;
  XWalkerCluster cluster_;
  ProducerSet producers_;
  OperationProducers operation_;
};

// The layout of scratch and group rasters: n colour channels, the kinds of
// the shape and alpha planes (as RasterLayout), interleaved in reversed
// order, so 3 colour channels with one alpha byte are blue, green, red,
// alpha, and without alpha blue, green, red and a byte of no plane.
RasterLayout MakeRasterLayout(std::uint64_t n, std::uint32_t shapeKind, std::uint32_t alphaKind,
                              bool colourPresent, bool constantX, bool constantY);

// A one-row raster of the layout over the area's columns and rows, made on
// heap, and the walkers of its planes (none where a plane is absent or
// constant one).
WalkerTriple MakeScratchRaster(mvk::transient_heap& heap, MorvaneContext& context,
                               RasterLayout layout, const PaintArea& area);

}  // namespace morvane::imaging_model
