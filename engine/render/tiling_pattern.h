// Tiling patterns (PatternType 1) as paint sources, drawn in isolation
// (a blend mode inside a cell blends with the pattern's own content only).
// Two ways:
// - cell raster: one period of the pattern (the cell, with the parts of
//   neighbouring cells that overlap it) is drawn once at twice its device
//   resolution into a small raster, whose border is filled by periodic
//   continuation, and a filtering image sampler resamples it into device
//   space with wrap-around addressing: a fine pattern over a large area
//   costs one cell and a resampling. The resampling smooths (a B-spline
//   about two device pixels wide), so it serves paints of many cells,
//   where a cell's edges are a few pixels apart anyway;
// - direct: every cell that meets the painted rectangle is drawn, by a
//   render consumer of its own, into an isolated group over that
//   rectangle, whose pixels are the paint, sharp. Used for paints of fewer
//   than kCellRasterCells cells, when the cell raster would be too large,
//   and when the group painted into has no colour.
// An uncoloured pattern (PaintType 2) draws its cells with every paint
// source replaced by the colour of the pattern's use.
//
// Hostile patterns end in bounded work: the cells of one paint are counted
// (in doubles) before any is drawn and more than a million mark nothing,
// the patterns inside its cells sharing that million with it; a
// pattern already being drawn further up on the thread (through its own
// content, forms, glyphs or soft masks) marks nothing where it recurs; each
// cell counts toward the content nesting cap.
#pragma once

#include <cstdint>

#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/matrix.h"
#include "engine/raster/raster_painter.h"
#include "engine/render/render_consumer.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::render {

// The paint source of an uncoloured pattern's cells: one colour, already in
// the destination's space, adapted to the space of the group painted into.
class UnderlyingPatternColorServer final : public PaintSourceOverride {
 public:
  UnderlyingPatternColorServer(MorvaneContext& context, imaging_model::RasterPainter& painter,
                               color::ColorSpaceRef space)
      : context_(context), painter_(painter), space_(std::move(space)) {}
  imaging_model::RasterPainter* MakePainter(const mvk::int_rectangle& area,
                                            const color::ColorSpace& space) override;

 private:
  MorvaneContext& context_;
  imaging_model::RasterPainter& painter_;
  color::ColorSpaceRef space_;
};

// The pattern's entries: PaintType, the steps, the normalised BBox, and
// pattern space to device space (Matrix, then the default space).
struct TilingPatternInfo {
  std::int32_t paint_type = 1;
  double x_step = 0, y_step = 0;
  Rectangle bbox;
  Matrix matrix;
};
// mvk::corrupt_data for a missing or mistyped entry, PaintType outside 1
// and 2, TilingType outside 1 to 3, a step of 0 or not finite.
TilingPatternInfo ReadTilingPatternInfo(const store::Dictionary& pattern,
                                        const Matrix& default_space);

// The cells (k, r), offsets (k·|XStep|, r·|YStep|) in pattern space, whose
// BBox meets the device rectangle: columns k0 to k1 and rows r0 to r1,
// inclusive; count their number (in doubles), 0 when none. Not finite
// geometry gives no cells.
struct TilingCells {
  double k0 = 0, k1 = -1, r0 = 0, r1 = -1;
  double count() const { return k1 < k0 || r1 < r0 ? 0 : (k1 - k0 + 1) * (r1 - r0 + 1); }
};
TilingCells FindTilingCells(const TilingPatternInfo& info, const mvk::int_rectangle& area);

// The cell raster of a pattern, or why there is none. The raster holds
// one step from BBox's corner at twice its device size (skew shrinks it),
// at least 8 pixels a side: the cells that overlap it are drawn into it,
// and where BBox is narrower than the step the rest stays transparent.
struct TilingCellRaster {
  bool use = false;  // below 65,536 pixels a side and 12,000,000 samples
  std::int32_t width = 0, height = 0;
  // Pattern space to raster pixels, and raster pixels to device space.
  Matrix cell_matrix;
  Matrix raster_to_device;
  // The period in raster pixels: the raster's size.
  double period[2] = {0, 0};
  // The cells drawn into the raster (those overlapping the cell area):
  // columns 1 − columns to 0, rows 1 − rows to 0.
  double columns = 0, rows = 0;
};
// channels: samples a pixel (colour and alpha).
TilingCellRaster PlanTilingCellRaster(const TilingPatternInfo& info, std::uint64_t channels);

// Paints of at least this many cells go through the cell raster.
inline constexpr double kCellRasterCells = 64;

// At most this many cells are drawn for one paint.
inline constexpr double kMostTilingCells = 1e6;
// The cells the last outermost pattern paint on this thread could still
// have drawn.
double TilingCellsLeft();

// The paint source of the pattern over the device rectangle.
imaging_model::RasterPainter* MakeTilingPatternRasterPainter(RenderConsumer& consumer, bool stroke,
                                                             const store::Dictionary& pattern,
                                                             const mvk::int_rectangle& area,
                                                             const Matrix& default_space,
                                                             imaging_model::RasterPainter* shape);

}  // namespace morvane::pdf::render
