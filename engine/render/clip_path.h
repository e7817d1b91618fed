// Clip paths: what W and W* turn a path into. A clip lasts until its save
// level ends, so the render consumer applies one by playing the rest of the
// level under it. Most clips are device-space rectangles: they narrow the
// integer scanline region and cost neither a painter nor a group. Any other
// clip path becomes a 4x super-sampled coverage painter (and the content
// under it a group of its own, composited through the coverage). A run of
// clip-only paths (W n W n ...) is gathered into one chain before the level
// plays on, so it costs one group and one composite: rectangles intersect
// the region, and on the CPU the coverages of the other paths multiply into
// one shared coverage buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/raster/path_point.h"
#include "engine/raster/raster.h"
#include "engine/raster/raster_painter.h"
#include "engine/raster/scanline_region.h"

namespace gpu {
class gpuCompositor;
class gpuRenderContext;
class gpuTexture2D;
class gpuTransparencyGroup;
}  // namespace gpu

namespace morvane::pdf::render {

// Whether the path is one axis-aligned rectangle in device space (a
// moveto and three linetos with axis-parallel sides, a closing point or a
// closing lineto allowed, leading and trailing movetos ignored) under an
// axis-aligned matrix; out is then the integer rectangle enclosing it,
// which must not be empty. Non-finite device coordinates answer false.
bool IsDeviceRectangle(const Matrix& matrix, PathIterator begin, PathIterator end,
                       mvk::int_rectangle& out);

// The pixels a device-space rectangle covers: the enclosing integer
// rectangle, a side within a millionth of a pixel of a pixel edge taken as
// on it (so that 60 pt at 150 dpi, 125.00000000000001, ends at 125).
mvk::int_rectangle EnclosingPixels(double x0, double y0, double x1, double y1);

// The clip of one clip path and the clip-only paths merged with it.
class ClipChain {
 public:
  // region: the clip region in force (the chain's starts as it); rect: the
  // device rectangle the content may paint (the current group's). inverse:
  // the matrix's inverse when known. Everything the chain makes lives on
  // heap, which must be the calling thread's.
  // With a GPU compositor each path clip stays its own painter, queued
  // with the compositor when the clip is drawn (GpuClipScope).
  ClipChain(MorvaneContext& context, mvk::transient_heap& heap,
            imaging_model::ScanlineRegion& region, const mvk::int_rectangle& rect,
            const Matrix& matrix, const Matrix* inverse, gpu::gpuCompositor* gpu = nullptr);
  ClipChain(const ClipChain&) = delete;
  ClipChain& operator=(const ClipChain&) = delete;

  // Intersects one more clip path (clip rule 0 nonzero winding, 1
  // even-odd). A path the consumer culled (not wanted) clips everything.
  void Add(PathIterator begin, PathIterator end, int clip_rule, bool wanted = true);

  imaging_model::ScanlineRegion& region() const { return *region_; }
  // The coverage of the clip paths that are not rectangles, or none.
  imaging_model::RasterPainter* painter() const { return painter_; }
  // The device pixels the clip can leave visible: the rectangle given,
  // cut by the region's and the painter's bounds.
  const mvk::int_rectangle& rect() const { return rect_; }
  // How many clip paths became coverage painters.
  int path_count() const { return path_count_; }
  // On the GPU: the painters of the path clips, in order.
  const std::vector<imaging_model::RasterPainter*>& gpu_painters() const { return gpu_painters_; }

 private:
  void Intersect(imaging_model::ScanlineRegion& region);
  void MultiplyIntoCoverage(imaging_model::RasterPainter& coverage);

  MorvaneContext& context_;
  mvk::transient_heap& heap_;
  imaging_model::ScanlineRegion* region_;
  mvk::int_rectangle rect_;
  Matrix matrix_;
  Matrix inverse_;
  bool has_inverse_;
  imaging_model::RasterPainter* painter_ = nullptr;
  // From the second path clip on: the product of the coverages so far.
  imaging_model::Raster* coverage_ = nullptr;
  int path_count_ = 0;
  gpu::gpuCompositor* gpu_;
  std::vector<imaging_model::RasterPainter*> gpu_painters_;
};

// The GPU side of a clip level: the clip paths' coverage drawn into the
// clip texture of the innermost GPU group, intersected with the clip
// already there, for as long as the scope is open; what was there before is
// put back when it closes. Drawing queued before either is drawn first.
class GpuClipScope {
 public:
  GpuClipScope(gpu::gpuRenderContext& context,
               const std::vector<imaging_model::RasterPainter*>& painters);
  ~GpuClipScope();
  GpuClipScope(const GpuClipScope&) = delete;
  GpuClipScope& operator=(const GpuClipScope&) = delete;
  // Puts the earlier clip back; the destructor does when this was not called.
  void Close();

 private:
  gpu::gpuRenderContext& context_;
  gpu::gpuTransparencyGroup* group_ = nullptr;
  std::unique_ptr<gpu::gpuTexture2D> saved_;
  bool open_ = false;
};

// The layout of a one-channel coverage raster: a shape byte a pixel.
imaging_model::RasterLayout CoverageLayout();

}  // namespace morvane::pdf::render
