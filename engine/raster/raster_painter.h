// The pull protocol of the software compositor. Every source of pixels is a
// RasterPainter: a blitter moves it to a row (SetYImpl, IncrementYImpl) and
// asks it for runs (SetXImpl), and the painter answers, per run, which of
// its walker triples holds the samples (its segment kind). Nothing is asked
// per pixel. Painters live on a transient heap and go with its mark.
//
// BlitWalkerSet is what a blitter steps each row: the plane walkers whose
// row pointers move, and the painters told of every row change.
#pragma once

#include <cstdint>
#include <limits>

#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/transient_vector.h"
#include "engine/gpu/gpu_element.h"
#include "engine/raster/plane.h"

namespace morvane::imaging_model {

class PlaneWalker;
class ScanlineRegion;

inline constexpr mvk::int_rectangle kUnboundedRect{std::numeric_limits<std::int32_t>::min(),
                                                   std::numeric_limits<std::int32_t>::min(),
                                                   std::numeric_limits<std::int32_t>::max(),
                                                   std::numeric_limits<std::int32_t>::max()};

// A painter's area: the device bounds of its rows, and the columns its row
// buffers span (scratch rows are that wide).
struct PaintArea {
  mvk::int_rectangle bounds;
  std::int32_t xStart = 0;
  std::int32_t xEnd = 0;
};

class RasterPainter;

class BlitWalkerSet {
 public:
  explicit BlitWalkerSet(mvk::transient_heap& heap) : walkers(&heap), painters(&heap) {}
  // The set of one blit: a walker for each destination view (those that
  // move with the rows join the walker list), the region, and the painter,
  // attached here unless it already is. The destructor detaches it.
  BlitWalkerSet(MorvaneContext& context, mvk::transient_heap& heap,
                const PlaneView* const destination[3], ScanlineRegion* region,
                RasterPainter* painter);
  ~BlitWalkerSet();
  BlitWalkerSet(const BlitWalkerSet&) = delete;
  BlitWalkerSet& operator=(const BlitWalkerSet&) = delete;

  // Moves every walker's row pointer to row y, tells every registered
  // painter, in registration order, and puts the clip region on the row.
  void SetRow(std::int32_t y);
  // The same for the next row.
  void IncrementRow();

  // Plane walkers moved every row.
  mvk::transient_vector<PlaneCursor*> walkers;
  // Painters told of every row change.
  mvk::transient_vector<PlaneWalker*> painters;
  // The destination's walkers, null where it has no plane.
  WalkerTriple destination;
  // The clip region the blitter runs through, if any.
  ScanlineRegion* clip = nullptr;
  // The painter blitted.
  RasterPainter* painter = nullptr;
  std::int32_t y = 0;
};

// Anything that produces runs of pixels, painter or blitter, is driven the
// same way.
class PlaneWalker {
 public:
  virtual ~PlaneWalker() = default;
  virtual void SetYImpl(std::int32_t y) = 0;
  virtual void IncrementYImpl() = 0;
  // The run from x: the samples are of one kind over [x, end), end <= limit.
  virtual std::int32_t SetXImpl(std::int32_t x, std::int32_t limit) = 0;

  // The set the object is attached to, or null.
  BlitWalkerSet* walkerSet = nullptr;
};

// Painter flag bits.
enum RasterPainterFlags : std::uint32_t {
  // A plain raster source: its walkers' memory can be read at any x of the
  // current row, so a consumer never asks it for runs.
  kPlainRasterSource = 1,
  // Not stepped row by row (its walkers are stepped instead).
  kNotSteppedByRow = 2,
};

// GPU element kinds.
enum GPUElementKind : int {
  kGPUText = 0,
  kGPUImage = 1,
  kGPUPath = 2,
  kGPUMask = 4,
  kGPUNone = 7,
};

class RasterPainter : public PlaneWalker {
 public:
  // GPU hooks: fold the painter's shape, opacity or colour into a GPU
  // element. By default they do nothing.
  virtual void CompositeClip(gpu::gpuElementAttributes& element) {}
  virtual void CompositeMask(gpu::gpuElementAttributes& element) {}
  virtual void CompositeColor(gpu::gpuElementAttributes& element) {}
  virtual int GetGPUElementKind() { return kGPUNone; }
  virtual bool HasPathGeometry() { return false; }
  // Unless the painter is not stepped by row, it joins the set's painters.
  virtual void AttachToBlitWalkerSet(BlitWalkerSet& set);
  virtual void DetachFromBlitWalkerSet(BlitWalkerSet& set) {}

  // Stores the triples, bounds and flags; with exactly one triple records
  // whether its shape and alpha walkers are constant one.
  void SetPlanes(std::uint64_t tripleCount, WalkerTriple* triples,
                 const mvk::int_rectangle& bounds, std::uint32_t flags);

  std::uint64_t tripleCount() const { return triple_count_; }
  WalkerTriple* triples() const { return triples_; }
  // The triple of the run last returned by SetXImpl.
  const WalkerTriple& currentTriple() const { return triples_[segmentKind]; }
  const mvk::int_rectangle& bounds() const { return bounds_; }
  std::uint32_t flags() const { return flags_; }
  bool shapeIsOne() const { return shape_is_one_; }
  bool alphaIsOne() const { return alpha_is_one_; }

  std::uint64_t segmentKind = 0;

 private:
  std::uint64_t triple_count_ = 0;
  WalkerTriple* triples_ = nullptr;
  mvk::int_rectangle bounds_ = kUnboundedRect;
  std::uint32_t flags_ = 0;
  bool shape_is_one_ = false;
  bool alpha_is_one_ = false;
};

}  // namespace morvane::imaging_model
