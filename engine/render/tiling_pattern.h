// Tiling patterns (PatternType 1) as paint sources: every cell that meets
// the painted rectangle is drawn, by a render consumer of its own, into an
// isolated group over that rectangle, and the group's pixels are the
// paint. An uncoloured pattern (PaintType 2) draws its cells with every
// paint source replaced by the colour of the pattern's use.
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
