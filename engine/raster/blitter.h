// Blitters: every write of pixels into a raster ends here. A painter chain
// is pulled run by run and each run is copied into the destination planes
// by a segment blitter chosen once, at set-up, for each pair (destination
// layout, one of the painter's walker triples). No compositing happens
// here, only copies: fixed loops for the layouts the engine meets most (the
// device's 4-byte blue, green, red, alpha pixels and one-byte masks) and a
// generic loop for everything else. The fixed loops move whole pixels: a
// constant is laid with wide stores (a page's paper, a solid fill), a run
// in the destination's own layout is one block copy. A run whose source
// already is the destination's memory (an operation that wrote in place)
// costs nothing.
//
// A non-rectangular clip region is walked run by run and runs outside it
// are skipped without asking the painter; a rectangular one only narrows
// the paint area.
#pragma once

#include <cstdint>

#include "engine/foundation/base/morvane_context.h"
#include "engine/raster/pixel_walkers.h"
#include "engine/raster/raster_painter.h"
#include "engine/raster/scanline_region.h"

namespace morvane::imaging_model {

// The generic copy's row number, after every fixed row.
inline constexpr int kGenericBlitterRow = 17;

class SegmentBlitter {
 public:
  virtual ~SegmentBlitter() = default;
  // Copies columns [x0, x1) of the current row.
  virtual void Blit(std::int32_t x0, std::int32_t x1) = 0;
  // The row of the blitter table it is (1 to 13; kGenericBlitterRow the
  // generic copy; 0 the no-op), for tests that a layout keeps its fast path.
  virtual int row() const = 0;
};

// The source is the destination's own memory: nothing to copy.
class NoOpSegmentBlitter : public SegmentBlitter {
 public:
  void Blit(std::int32_t, std::int32_t) override {}
  int row() const override { return 0; }
};

// Pulls the painter run by run through the walker set's region and copies
// each run with the segment blitter of the painter's current triple.
class Blitter : public PlaneWalker {
 public:
  Blitter(mvk::transient_heap& heap, MorvaneContext& context, BlitWalkerSet& set,
          RasterPainter& painter);

  void SetYImpl(std::int32_t y) override { walkerSet->SetRow(y); }
  void IncrementYImpl() override { walkerSet->IncrementRow(); }
  // Blits the run from x, at most to limit, and answers its end.
  std::int32_t SetXImpl(std::int32_t x, std::int32_t limit) override;

  // One per walker triple of the painter, in triple order.
  const mvk::transient_vector<SegmentBlitter*>& segments() const { return segments_; }

 private:
  RasterPainter* painter_;
  mvk::transient_vector<SegmentBlitter*> segments_;
};

// Whether the triple's shape walker is one byte a pixel at offset 0 (the
// other walkers are not looked at), and, for the single-plane test, it has
// no alpha and no colour walker.
bool HasUnitStridePlane(const WalkerTriple& triple);
bool HasUnitStrideSinglePlane(const WalkerTriple& triple);

// The segment blitter from source into destination, made on heap: the no-op
// when every destination plane's data is the source's, else the first row
// of the table whose layouts match, else the generic copy.
SegmentBlitter* MakeSegmentBlitter(mvk::transient_heap& heap, MorvaneContext& context,
                                   const WalkerTriple& destination, const WalkerTriple& source);

BlitWalkerSet* MakeBlitWalkerSet(mvk::transient_heap& heap, MorvaneContext& context,
                                 const PlaneView* const destination[3], ScanlineRegion* region,
                                 RasterPainter& painter);
// The area is not used: the blitter is asked for runs inside it.
Blitter* MakeBlitter(mvk::transient_heap& heap, MorvaneContext& context,
                     const mvk::int_rectangle& area, BlitWalkerSet& set, RasterPainter& painter);

// Writes the painter into the destination planes (shape, alpha, colour, any
// may be null) over the area, through the region when one is given. A
// rectangular region narrows the area (which is updated) and is dropped.
// Everything made for the blit goes with a mark on heap, the painter is
// detached on the way out, also on failure.
void BlitPainterIntoPlanes(mvk::transient_heap& heap, MorvaneContext& context,
                           mvk::int_rectangle& area, const PlaneView* const destination[3],
                           ScanlineRegion* region, RasterPainter& painter);
// The same without the mark: what the blit makes, and what the painter's
// sources make on heap as they are walked, stays to the caller's mark, so
// that painters walked by several blits in turn keep their row state. The
// painter is detached on the way out all the same.
void BlitPainterIntoPlanesKeepingHeap(mvk::transient_heap& heap, MorvaneContext& context,
                                      mvk::int_rectangle& area,
                                      const PlaneView* const destination[3],
                                      ScanlineRegion* region, RasterPainter& painter);

}  // namespace morvane::imaging_model
