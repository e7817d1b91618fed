#include "engine/render/tiling_pattern.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/colour/constant_painters.h"
#include "engine/colour/image_filter_bank.h"
#include "engine/colour/image_sampler.h"
#include "engine/content/content_dl.h"
#include "engine/content/content_nesting.h"
#include "engine/content/content_record.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/raster/converted_raster_painter.h"
#include "engine/raster/fast_pixel_buffer_raster_painter.h"
#include "engine/raster/matrix_operations.h"
#include "engine/raster/operation_raster_painter.h"
#include "engine/raster/scanline_region.h"
#include "engine/store/array.h"

namespace morvane::pdf::render {

using imaging_model::PaintArea;
using imaging_model::RasterPainter;

namespace tiling_pattern_detail {

// The tiling patterns being drawn on this thread, by their dictionaries.
thread_local std::vector<const void*> t_patterns_being_drawn;
// The cells the outermost pattern paint on this thread may still draw, its
// own and those of patterns inside its cells: nested patterns cannot
// multiply their cells beyond one paint's limit.
thread_local double t_cells_left = 0;

double RequiredStep(const store::Dictionary& pattern, std::string_view key) {
  const double step = pattern.GetRequired(key).GetNumber();
  if (step == 0 || !std::isfinite(step)) throw mvk::corrupt_data();
  return step;
}

// The first and last integer k with low + k·step ≤ high_end and
// high + k·step ≥ low_end: the offsets at which [low, high] meets
// [low_end, high_end].
void CellRange(double low, double high, double step, double low_end, double high_end, double& first,
               double& last) {
  first = std::ceil((low_end - high) / step);
  last = std::floor((high_end - low) / step);
}

// Every cell, rows and columns in the direction of their steps (visible
// where cells overlap), each by a consumer of its own clipped to the cell's
// BBox, into the group; map: pattern space to the group's pixels.
void DrawTilingCells(RenderConsumer& consumer, const TilingPatternInfo& info,
                     const TilingCells& cells, const Matrix& map, const mvk::int_rectangle& area,
                     content::ContentDL& list, imaging_model::TransparencyGroup& group,
                     PaintSourceOverride* server) {
  RenderConsumerSetup& outer = consumer.setup();
  MorvaneContext& context = *outer.engine;
  mvk::transient_heap& heap = color::CurrentHeap();
  const double xs = std::fabs(info.x_step), ys = std::fabs(info.y_step);
  const auto rows = static_cast<std::int64_t>(cells.r1 - cells.r0 + 1);
  const auto columns = static_cast<std::int64_t>(cells.k1 - cells.k0 + 1);
  for (std::int64_t i = 0; i < rows; ++i) {
    const double r = info.y_step > 0 ? cells.r0 + i : cells.r1 - i;
    for (std::int64_t j = 0; j < columns; ++j) {
      const double k = info.x_step > 0 ? cells.k0 + j : cells.k1 - j;
      const Matrix cell = ConcatMatrices(Matrix{1, 0, 0, 1, k * xs, r * ys}, map);
      const mvk::int_rectangle clip = mvk::rectangle::intersect(
          mvk::rectangle::enclosing_CGRect(TransformRectBounds(info.bbox, cell)), area);
      if (clip.x1 <= clip.x0 || clip.y1 <= clip.y0) continue;
      if (t_cells_left < 1) return;
      t_cells_left -= 1;
      const mvk::transient_heap::mark mark(heap);
      const content::ContentNestingScope nesting;
      imaging_model::ScanlineRegion* region =
          imaging_model::MakeScanlineRegion(heap, context, heap, clip);
      RenderConsumerSetup* setup = RenderConsumerSetup::Create(heap, context, group, region, cell,
                                                               outer.document, outer.drawing_mode);
      RenderConsumer drawer(*setup, nullptr, &list.content_record(), consumer.listener(),
                            std::nullopt, server);
      list.Play(drawer);
      if (std::exception_ptr failure = drawer.first_failure()) consumer.KeepPaintFailure(failure);
    }
  }
}

// The resampled cell raster as a paint source: each run of a row is
// resampled when asked for (the nearest-neighbour sampler does whole rows,
// once a row); the sampler's output row holds the colour channels
// last-first, then alpha, as the cell raster does.
class CellRasterPatternPainter final : public RasterPainter {
 public:
  using Sampler = imaging_model::base_image_sampler<imaging_model::PatternTilerImageSamplerTraits>;

  CellRasterPatternPainter(Sampler& sampler, std::uint64_t colours, bool filtering)
      : sampler_(sampler), filtering_(filtering) {
    const imaging_model::SamplerOutputRow row = sampler.GetOutputRow();
    origin_ = {row.x0, 0, row.x1, 1};
    const auto n = static_cast<std::int64_t>(colours);
    alpha_descriptor_ = row.layout;
    alpha_descriptor_.yStep = 0;
    alpha_descriptor_.channelCount = -1;
    alpha_descriptor_.firstOffset = row.layout.firstOffset + n * row.layout.channelStep;
    alpha_descriptor_.channelStep = 0;
    alpha_descriptor_.packed = 0;
    colour_descriptor_ = row.layout;
    colour_descriptor_.yStep = 0;
    colour_descriptor_.channelCount = n;
    colour_descriptor_.firstOffset = row.layout.firstOffset + (n - 1) * row.layout.channelStep;
    colour_descriptor_.channelStep = -row.layout.channelStep;
    colour_descriptor_.packed = 0;
    for (auto [cursor, descriptor] : {std::pair{&alpha_, &alpha_descriptor_},
                                      std::pair{&colour_, &colour_descriptor_}}) {
      cursor->origin = &origin_;
      cursor->descriptor = descriptor;
      cursor->data = row.data;
      cursor->row = row.data;
    }
    triple_ = {nullptr, &alpha_, &colour_};
    SetPlanes(1, &triple_, sampler.outputRectangle(), 0);
    segmentKind = 0;
  }

  void SetYImpl(std::int32_t y) override { y_ = y; }
  void IncrementYImpl() override { ++y_; }
  std::int32_t SetXImpl(std::int32_t x, std::int32_t limit) override {
    ConsumeTimeSlice(10000);
    if (filtering_ || sampled_row_ != y_) sampler_.SampleSpan(y_, x, limit);
    sampled_row_ = y_;
    segmentKind = 0;
    return limit;
  }

 private:
  Sampler& sampler_;
  bool filtering_;
  std::int32_t y_ = 0;
  std::int32_t sampled_row_ = INT32_MIN;
  mvk::int_rectangle origin_;
  imaging_model::PlaneDescriptor alpha_descriptor_;
  imaging_model::PlaneDescriptor colour_descriptor_;
  imaging_model::PlaneCursor alpha_;
  imaging_model::PlaneCursor colour_;
  imaging_model::WalkerTriple triple_;
};

// The scale a sampler chooses its filter by (the smaller singular value
// when both shrink, else their mean).
double SamplingScale(const Matrix& m) {
  double s1 = 0, s2 = 0;
  GetMatrixScaleFactors(m, s1, s2);
  return s1 < 1 && s2 < 1 ? std::min(s1, s2) : (s1 + s2) / 2;
}

// Draws the cell raster of the plan, continues it periodically into a
// border as wide as the filter reaches, and answers the painter that
// resamples it over the area.
RasterPainter* PaintCellRaster(RenderConsumer& consumer, const TilingPatternInfo& info,
                               const TilingCellRaster& plan, const mvk::int_rectangle& area,
                               content::ContentDL& list, const color::ColorSpaceRef& space,
                               PaintSourceOverride* server) {
  MorvaneContext& context = *consumer.setup().engine;
  mvk::transient_heap& heap = color::CurrentHeap();
  const std::uint64_t n = space->ComponentCount();
  const mvk::int_rectangle inner{0, 0, plan.width, plan.height};
  // The border the sampler's windows reach (its B-spline at the map's
  // scale, as MakeImageSampler chooses).
  const imaging_model::FilterDescription filter =
      imaging_model::MakeFilterDescription(3, 5, SamplingScale(plan.raster_to_device), 0);
  const mvk::int_rectangle outer = imaging_model::FilterReach(inner, filter, 0);
  // One plane a channel, as the filtering sampler reads it.
  imaging_model::RasterLayout layout = imaging_model::GroupRasterLayout(n, false);
  layout.arrangement = imaging_model::kChannelPlanes;
  layout.pixelChannels = 1;
  const imaging_model::Raster* raster = imaging_model::MakeRaster(heap, context, heap, outer, layout);
  std::fill_n(raster->data(), raster->size(), std::uint8_t{0});
  auto* nothing = imaging_model::IsolatedBackdrop::Create(heap, context, space);
  imaging_model::TransparencyGroup* group = imaging_model::MakeSimpleTransparencyGroup(
      heap, context, PaintArea{outer, outer.x0, outer.x1}, raster->painterViews(), space, layout,
      *nothing, true, false);
  TilingCells cells;
  cells.k0 = 1 - plan.columns;
  cells.k1 = 0;
  cells.r0 = 1 - plan.rows;
  cells.r1 = 0;
  DrawTilingCells(consumer, info, cells, plan.cell_matrix, outer, list, *group, server);

  // The sampler reads the colour channels, stored last-first, as channels
  // 0 to n − 1 and alpha, the plane after them, as channel n.
  const imaging_model::PlaneDescriptor& alpha = *raster->painterViews()[1]->descriptor;
  const imaging_model::PlaneDescriptor& colour = *raster->painterViews()[2]->descriptor;
  const auto last = static_cast<std::int64_t>(n - 1);
  imaging_model::SampledRasterView view;
  view.bounds = outer;
  view.channels = static_cast<std::int64_t>(n + 1);
  view.firstOffset = colour.firstOffset + last * colour.channelStep;
  view.channelStride = -colour.channelStep;
  view.planar = true;
  view.rowStride = colour.yStep;
  view.pixelStride = 1;
  view.base = raster->painterViews()[2]->data;
  if (alpha.firstOffset != view.firstOffset + (last + 1) * view.channelStride ||
      raster->painterViews()[1]->data != view.base)
    throw mvk::unimplemented();
  imaging_model::ExtendRaster(view, inner, outer, imaging_model::kPeriodicSteps, plan.period);
  imaging_model::SamplingRequest request;
  request.context = &context;
  request.map = plan.raster_to_device;
  request.domain = inner;
  request.source = view;
  request.output = PaintArea{area, area.x0, area.x1};
  request.period = plan.period;
  auto* sampler = imaging_model::MakeImageSampler(heap, request);
  const bool filtering =
      dynamic_cast<imaging_model::filtering_image_sampler<
          imaging_model::PatternTilerImageSamplerTraits>*>(sampler) != nullptr;
  return heap.create<CellRasterPatternPainter>(*sampler, n, filtering);
}

}  // namespace tiling_pattern_detail

using namespace tiling_pattern_detail;

double TilingCellsLeft() { return t_cells_left; }

TilingCellRaster PlanTilingCellRaster(const TilingPatternInfo& info, std::uint64_t channels) {
  TilingCellRaster plan;
  const Rectangle& b = info.bbox;
  const double xs = std::fabs(info.x_step), ys = std::fabs(info.y_step);
  // The raster holds one whole step, so that its period is its size: a
  // BBox narrower than the step leaves the rest of the raster transparent.
  const double g = xs, h = ys;
  const Matrix& m = info.matrix;
  const double t = std::hypot(m.a, m.b), u = std::hypot(m.c, m.d);
  const double det = m.a * m.d - m.b * m.c;
  if (!(b.width > 0) || !(b.height > 0) || !(g > 0) || !(h > 0) || !(t * u > 0) || det == 0 ||
      !std::isfinite(det))
    return plan;
  const double v = std::min(1.0, std::sqrt(std::fabs(det) / (t * u)));
  // Twice the device size, compared in doubles before any conversion.
  const double w = 2 * g * t * v, hh = 2 * h * u * v;
  const double width = w < 8 ? 8 : std::ceil(w), height = hh < 8 ? 8 : std::ceil(hh);
  const double most = std::ceil(12000000.0 / static_cast<double>(std::max<std::uint64_t>(channels, 1)));
  plan.columns = std::ceil(b.width / xs);
  plan.rows = std::ceil(b.height / ys);
  if (!(width < 65536) || !(height < 65536) || !(width * height <= most) ||
      !std::isfinite(plan.columns) || !std::isfinite(plan.rows))
    return plan;
  plan.width = static_cast<std::int32_t>(width);
  plan.height = static_cast<std::int32_t>(height);
  const double sx = width / g, sy = height / h;
  plan.cell_matrix = {sx, 0, 0, sy, -sx * b.x, -sy * b.y};
  Matrix inverse;
  if (!imaging_model::InvertMatrix(inverse, plan.cell_matrix)) return plan;
  plan.raster_to_device = ConcatMatrices(inverse, info.matrix);
  plan.period[0] = width;
  plan.period[1] = height;
  plan.use = true;
  return plan;
}

RasterPainter* UnderlyingPatternColorServer::MakePainter(const mvk::int_rectangle& area,
                                                         const color::ColorSpace& space) {
  return imaging_model::AdaptPainterColorSpace(color::CurrentHeap(), context_, painter_,
                                               PaintArea{area, area.x0, area.x1}, *space_, space);
}

TilingPatternInfo ReadTilingPatternInfo(const store::Dictionary& pattern,
                                        const Matrix& default_space) {
  TilingPatternInfo info;
  info.paint_type = pattern.GetRequiredInteger("PaintType");
  const std::int32_t tiling = pattern.GetRequiredInteger("TilingType");
  if (info.paint_type < 1 || info.paint_type > 2 || tiling < 1 || tiling > 3)
    throw mvk::corrupt_data();
  info.x_step = RequiredStep(pattern, "XStep");
  info.y_step = RequiredStep(pattern, "YStep");
  const store::Array box = pattern.GetArray("BBox");
  double v[4];
  for (std::size_t i = 0; i < 4; ++i) v[i] = box.GetNumber(i);
  info.bbox = {std::min(v[0], v[2]), std::min(v[1], v[3]), std::fabs(v[2] - v[0]),
               std::fabs(v[3] - v[1])};
  Matrix matrix;
  if (const std::optional<store::Array> m = pattern.GetOptionalArray("Matrix"))
    matrix = store::MatrixFromArray(*m);
  info.matrix = ConcatMatrices(matrix, default_space);
  return info;
}

TilingCells FindTilingCells(const TilingPatternInfo& info, const mvk::int_rectangle& area) {
  TilingCells cells;
  Matrix inverse;
  if (area.x1 <= area.x0 || area.y1 <= area.y0 || IsEmptyRect(info.bbox) ||
      !imaging_model::InvertMatrix(inverse, info.matrix))
    return cells;
  // The device rectangle in pattern space.
  const Rectangle device{static_cast<double>(area.x0), static_cast<double>(area.y0),
                         static_cast<double>(area.x1) - area.x0,
                         static_cast<double>(area.y1) - area.y0};
  const Rectangle r = TransformRectBounds(device, inverse);
  TilingCells found;
  const Rectangle& b = info.bbox;
  CellRange(b.x, b.x + b.width, std::fabs(info.x_step), r.x, r.x + r.width, found.k0, found.k1);
  CellRange(b.y, b.y + b.height, std::fabs(info.y_step), r.y, r.y + r.height, found.r0, found.r1);
  for (double v : {found.k0, found.k1, found.r0, found.r1})
    if (!std::isfinite(v)) return cells;
  return found;
}

RasterPainter* MakeTilingPatternRasterPainter(RenderConsumer& consumer, bool stroke,
                                              const store::Dictionary& pattern,
                                              const mvk::int_rectangle& area,
                                              const Matrix& default_space, RasterPainter*) {
  RenderConsumerSetup& outer = consumer.setup();
  MorvaneContext& context = *outer.engine;
  mvk::transient_heap& heap = color::CurrentHeap();
  const TilingPatternInfo info = ReadTilingPatternInfo(pattern, default_space);
  const RenderGState& state = consumer.render_state();
  const color::ColorSpaceRef space =
      outer.current_group->layout().colourPresent ? outer.current_group->colorSpace() : nullptr;

  // An uncoloured pattern's cells take the colour of its use.
  UnderlyingPatternColorServer* server = nullptr;
  if (info.paint_type == 2) {
    const GStateColorSpace& slot = state.GetColorSpace(stroke);
    if (!slot.space) throw mvk::corrupt_data();
    const ColorValue colour = state.GetColor(stroke);
    if (!colour.components || colour.count < slot.component_count) throw mvk::corrupt_data();
    if (slot.icc_based) consumer.SendEvent(0, 3, 0);
    // A group without colour takes only the cells' coverage.
    const color::ColorSpaceRef target = space ? space : slot.space;
    std::vector<double> converted(std::max<std::uint64_t>(target->ComponentCount(), 1));
    slot.space->MakeDoubleConverter(*target, state.rendering_intent, color::kConstantColor, false)
        ->Convert(converted.data(), sizeof(double), colour.components, sizeof(double));
    RasterPainter* solid = MakeSolidColorRasterPainter(heap, context, area, converted.data(),
                                                       converted.data() + target->ComponentCount());
    server = heap.create<UnderlyingPatternColorServer>(context, *solid, target);
  }

  // One cell raster when it is small enough and the paint has many small
  // cells, else every cell over the area.
  const TilingCells cells = FindTilingCells(info, area);
  const double pixels = (static_cast<double>(area.x1) - area.x0) * (static_cast<double>(area.y1) - area.y0);
  const TilingCellRaster plan = space && cells.count() >= kCellRasterCells &&
                                        cells.count() >= pixels / kPixelsPerCellRasterCell
                                    ? PlanTilingCellRaster(info, space->ComponentCount() + 1)
                                    : TilingCellRaster{};
  const double count = plan.use ? (cells.count() > 0 ? plan.columns * plan.rows : 0) : cells.count();
  // A pattern drawing itself, and more cells than a paint may draw, mark
  // nothing.
  const void* identity = &pattern.payload();
  if (t_patterns_being_drawn.empty()) t_cells_left = kMostTilingCells;
  if (!(count > 0) || !(count <= t_cells_left) ||
      std::find(t_patterns_being_drawn.begin(), t_patterns_being_drawn.end(), identity) !=
          t_patterns_being_drawn.end())
    return MakeClearRasterPainter(heap, context, area);
  t_patterns_being_drawn.push_back(identity);
  struct Pop {
    ~Pop() { t_patterns_being_drawn.pop_back(); }
  } pop;

  // The cells are drawn into an isolated group of their own over the area,
  // whose pixels are the paint: a blend mode inside a cell blends with the
  // cell's own content only, never with the page below, as both peers
  // draw it.
  const PaintArea paint_area{area, area.x0, area.x1};
  const content::ContentRecord* outer_record = state.content_record;
  content::ContentDL* list = content::MakeContentDLInHeap(
      heap, mvk::make_engine_unique<content::FormXObjectContentRecord>(
                outer_record ? outer_record->GetInheritedResources() : std::nullopt, pattern));
  if (plan.use) return PaintCellRaster(consumer, info, plan, area, *list, space, server);
  const color::ColorSpaceRef group_space = space ? space : outer.current_group->colorSpace();
  const imaging_model::RasterLayout layout =
      space ? imaging_model::GroupRasterLayout(space->ComponentCount(), false)
            : imaging_model::MakeRasterLayout(0, 0, 3, false, false, false);
  const imaging_model::Raster* raster =
      imaging_model::MakeRaster(heap, context, heap, area, layout);
  auto* nothing = imaging_model::IsolatedBackdrop::Create(heap, context, group_space);
  imaging_model::TransparencyGroup* group =
      imaging_model::MakeSimpleTransparencyGroup(heap, context, paint_area, raster->painterViews(),
                                                 group_space, layout, *nothing, true, false);
  DrawTilingCells(consumer, info, cells, info.matrix, area, *list, *group, server);
  return imaging_model::MakeFastPixelBufferRasterPainter(heap, context, area,
                                                         raster->painterViews());
}

}  // namespace morvane::pdf::render
