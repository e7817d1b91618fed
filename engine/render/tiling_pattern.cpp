#include "engine/render/tiling_pattern.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/colour/constant_painters.h"
#include "engine/content/content_dl.h"
#include "engine/content/content_nesting.h"
#include "engine/content/content_record.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/raster/converted_raster_painter.h"
#include "engine/raster/fast_pixel_buffer_raster_painter.h"
#include "engine/raster/gpu_element.h"
#include "engine/raster/matrix_operations.h"
#include "engine/raster/operation_raster_painter.h"
#include "engine/raster/scanline_region.h"
#include "engine/store/array.h"

namespace morvane::pdf::render {

using imaging_model::PaintArea;
using imaging_model::RasterPainter;

namespace {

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
// BBox, into the group.
void DrawTilingCells(RenderConsumer& consumer, const TilingPatternInfo& info,
                     const TilingCells& cells, const mvk::int_rectangle& area,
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
      const Matrix cell = ConcatMatrices(Matrix{1, 0, 0, 1, k * xs, r * ys}, info.matrix);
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

}  // namespace

double TilingCellsLeft() { return t_cells_left; }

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
  // No GPU back end: the page is drawn again on the CPU.
  if (consumer.gpu_context())
    throw gpu::GLES2UnimplementedException("MakeTilingPatternRasterPainter");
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

  const TilingCells cells = FindTilingCells(info, area);
  const double count = cells.count();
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
  DrawTilingCells(consumer, info, cells, area, *list, *group, server);
  return imaging_model::MakeFastPixelBufferRasterPainter(heap, context, area,
                                                         raster->painterViews());
}

}  // namespace morvane::pdf::render
