#include "engine/render/clip_path.h"

#include <algorithm>
#include <cmath>

#include "engine/gpu/compositor.h"
#include "engine/gpu/render_context.h"
#include "engine/gpu/transparency_group.h"
#include "engine/raster/blitter.h"
#include "engine/raster/fast_pixel_buffer_raster_painter.h"
#include "engine/raster/operation_raster_painter.h"
#include "engine/raster/pixel_walkers.h"
#include "engine/raster/super_sampling_bezier_raster_painter.h"

namespace morvane::pdf::render {

namespace {

bool ClipMatrixIsAxisAligned(const Matrix& m) { return (m.a == 0 && m.d == 0) || (m.b == 0 && m.c == 0); }

double SnapToPixelEdge(double v) {
  const double edge = std::nearbyint(v);
  return std::abs(v - edge) < 1e-6 ? edge : v;
}

}  // namespace

mvk::int_rectangle EnclosingPixels(double x0, double y0, double x1, double y1) {
  return mvk::rectangle::enclosing_box(
      {SnapToPixelEdge(x0), SnapToPixelEdge(y0), SnapToPixelEdge(x1), SnapToPixelEdge(y1)});
}

bool IsDeviceRectangle(const Matrix& matrix, PathIterator begin, PathIterator end,
                       mvk::int_rectangle& out) {
  if (!ClipMatrixIsAxisAligned(matrix)) return false;
  // A rectangle has at most a leading moveto run, four corners, a closing
  // lineto, a closing point and trailing movetos: look at a few points more
  // than that before giving up.
  constexpr int kMaxPoints = 16;
  PathPoint p[kMaxPoints];
  int n = 0;
  for (PathIterator it = begin; !(it == end); ++it) {
    if (n == kMaxPoints) return false;
    // Leading movetos: only the last counts.
    if (n == 1 && p[0].kind == PathPoint::kMove && it->kind == PathPoint::kMove) n = 0;
    p[n++] = *it;
  }
  while (n > 0 && p[n - 1].kind == PathPoint::kMove) {
    if (n <= 2) return false;
    --n;
  }
  if (n > 0 && p[n - 1].kind == PathPoint::kClose) --n;
  if (n == 5 && p[4].kind == PathPoint::kLine && p[4].x == p[0].x && p[4].y == p[0].y) --n;
  if (n != 4 || p[0].kind != PathPoint::kMove) return false;
  for (int i = 1; i < 4; ++i) {
    if (p[i].kind != PathPoint::kLine) return false;
  }
  for (int i = 0; i < 4; ++i) {
    const PathPoint& a = p[i];
    const PathPoint& b = p[(i + 1) % 4];
    if (a.x != b.x && a.y != b.y) return false;
  }
  if (p[1].x == p[3].x || p[1].y == p[3].y || p[0].x == p[2].x || p[0].y == p[2].y) return false;

  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (int i = 0; i < 4; ++i) {
    const Point d = TransformPoint(matrix, {p[i].x, p[i].y});
    // Overflowing matrix products never reach an integer conversion.
    if (!std::isfinite(d.x) || !std::isfinite(d.y)) return false;
    x0 = std::min(x0, d.x);
    y0 = std::min(y0, d.y);
    x1 = std::max(x1, d.x);
    y1 = std::max(y1, d.y);
  }
  out = EnclosingPixels(x0, y0, x1, y1);
  return !mvk::rectangle::is_empty(out);
}

imaging_model::RasterLayout CoverageLayout() {
  return imaging_model::MakeRasterLayout(0, 2, 0, false, false, false);
}

ClipChain::ClipChain(MorvaneContext& context, mvk::transient_heap& heap,
                     imaging_model::ScanlineRegion& region, const mvk::int_rectangle& rect,
                     const Matrix& matrix, const Matrix* inverse, gpu::gpuCompositor* gpu)
    : context_(context),
      heap_(heap),
      region_(&region),
      rect_(mvk::rectangle::intersect(rect, region.bounds())),
      matrix_(matrix),
      inverse_(inverse ? *inverse : Matrix{}),
      has_inverse_(inverse != nullptr),
      gpu_(gpu) {}

void ClipChain::Intersect(imaging_model::ScanlineRegion& region) {
  region_ = imaging_model::CombineScanlineRegions(heap_, context_, heap_,
                                                  imaging_model::kRegionIntersection, region,
                                                  *region_);
  rect_ = mvk::rectangle::intersect(rect_, region_->bounds());
}

void ClipChain::Add(PathIterator begin, PathIterator end, int clip_rule, bool wanted) {
  mvk::int_rectangle device;
  if (!wanted) {
    // Culled: nothing after it in the level can show.
    device = {rect_.x0, rect_.y0, rect_.x0, rect_.y0};
    Intersect(*imaging_model::MakeScanlineRegion(heap_, context_, heap_, device));
    return;
  }
  if (IsDeviceRectangle(matrix_, begin, end, device)) {
    Intersect(*imaging_model::MakeScanlineRegion(heap_, context_, heap_, device));
    return;
  }
  auto* coverage = heap_.create<imaging_model::FillPathPainter>(
      context_, heap_, gpu_, imaging_model::PaintArea{rect_, rect_.x0, rect_.x1}, begin, end,
      matrix_, has_inverse_ ? &inverse_ : nullptr, clip_rule == 1);
  rect_ = mvk::rectangle::intersect(rect_, coverage->bounds());
  ++path_count_;
  if (gpu_) {
    // Each path multiplies into the clip texture as it is drawn.
    gpu_painters_.push_back(coverage);
    painter_ = coverage;
    return;
  }
  if (!painter_) {
    painter_ = coverage;
    return;
  }
  MultiplyIntoCoverage(*coverage);
}

// The second path clip and every later one: the coverages so far live in a
// one-channel buffer over the chain's rectangle, and each new one
// multiplies into it, so the chain keeps one painter however long it is.
void ClipChain::MultiplyIntoCoverage(imaging_model::RasterPainter& coverage) {
  using imaging_model::Raster;
  if (!coverage_) {
    coverage_ = imaging_model::MakeRaster(heap_, context_, heap_, rect_, CoverageLayout());
    mvk::int_rectangle area = rect_;
    std::fill_n(coverage_->data(), coverage_->size(), std::uint8_t{0});
    imaging_model::BlitPainterIntoPlanes(heap_, context_, area, coverage_->painterViews(), nullptr,
                                         *painter_);
    painter_ = imaging_model::MakeFastPixelBufferRasterPainter(heap_, context_, rect_,
                                                               coverage_->painterViews());
  }
  // Outside the new rectangle the product is 0.
  const mvk::int_rectangle bounds = coverage_->bounds();
  const imaging_model::PlaneDescriptor& plane = *coverage_->shape()->descriptor;
  mvk::transient_heap::mark mark(heap_);
  Raster* next = imaging_model::MakeRaster(heap_, context_, heap_, bounds, CoverageLayout());
  std::fill_n(next->data(), next->size(), std::uint8_t{0});
  mvk::int_rectangle area = mvk::rectangle::intersect(bounds, rect_);
  imaging_model::BlitPainterIntoPlanes(heap_, context_, area, next->painterViews(), nullptr,
                                       coverage);
  const imaging_model::PlaneDescriptor& next_plane = *next->shape()->descriptor;
  for (std::int32_t y = bounds.y0; y < bounds.y1; ++y) {
    std::uint8_t* row = coverage_->data() + plane.firstOffset + (y - bounds.y0) * plane.yStep;
    const std::uint8_t* factor =
        next->data() + next_plane.firstOffset + (y - bounds.y0) * next_plane.yStep;
    for (std::int32_t x = 0; x < bounds.x1 - bounds.x0; ++x)
      row[x * plane.xStep] = imaging_model::ProductOf(row[x * plane.xStep], factor[x * next_plane.xStep]);
  }
}

GpuClipScope::GpuClipScope(gpu::gpuRenderContext& context,
                           const std::vector<imaging_model::RasterPainter*>& painters)
    : context_(context) {
  gpu::gpuCompositor* compositor = context.GetCompositor();
  gpu::gpuTransparencyStack* stack = context.GetTransparencyStack();
  group_ = stack ? stack->Top() : nullptr;
  if (!compositor || !group_ || !group_->HasRaster() || painters.empty()) return;
  // What was queued is drawn under the clip it was queued under.
  compositor->Flush();
  saved_ = group_->SaveClip(context);
  open_ = true;
  for (imaging_model::RasterPainter* painter : painters) {
    // One path at a time: the paths of one batch would add up, not
    // intersect.
    compositor->BeginClip(true);
    gpu::gpuElementAttributes clip;
    try {
      painter->CompositeClip(clip);
    } catch (const gpu::GLES2NonMarkingObjectException&) {
    }
    if (compositor->Batch().IsEmpty()) {
      // A path that marks nothing leaves nothing visible.
      group_->ClipFrameBuffer()->Bind();
      gpu::Clear(0, 0, 0, 0);
      group_->SetClipHasCoverage(true);
      group_->BindFrameBuffer();
    }
    compositor->EndClip();
  }
}

void GpuClipScope::Close() {
  if (!open_) return;
  open_ = false;
  if (gpu::gpuCompositor* compositor = context_.GetCompositor()) compositor->Flush();
  group_->RestoreClip(context_, std::move(saved_));
}

GpuClipScope::~GpuClipScope() {
  // On unwinding the page is drawn again on the CPU or abandoned: the GPU
  // state only has to be left usable.
  try {
    Close();
  } catch (...) {
  }
}

}  // namespace morvane::pdf::render
