// Free functions on axis-aligned rectangles and 2x3 affine matrices, shared
// by page geometry, fonts, rendering and text: bounds of a transformed
// rectangle, union and intersection with the engine's empty-rectangle
// rules, the scale factors of a matrix, and the zoom bucket of a tile
// cache. None of them keeps state or throws.
#pragma once

#include <cstdint>

#include "engine/foundation/base/matrix.h"
#include "engine/foundation/base/rectangle.h"

namespace morvane {

// Empty when the width or the height is not above 0; a NaN width or height
// does not make a rectangle empty.
inline bool IsEmptyRect(const Rectangle& r) { return r.width <= 0 || r.height <= 0; }

// The bounding rectangle of the four corners mapped through the matrix.
Rectangle TransformRectBounds(const Rectangle& rect, const Matrix& matrix);
// The smallest rectangle holding both; an empty rectangle adds nothing
// (when the first is empty the second comes back as it is, empty or not).
Rectangle UnionRect(const Rectangle& r1, const Rectangle& r2);
// True when both are non-empty and their interiors overlap: rectangles that
// only touch do not intersect.
bool RectsIntersect(const Rectangle& r1, const Rectangle& r2);
// The overlap, its width and height clamped at 0.
Rectangle IntersectRect(const Rectangle& r1, const Rectangle& r2);
// The singular values of the matrix's 2x2 part, the larger first.
void GetMatrixScaleFactors(const Matrix& matrix, double& first, double& second);

}  // namespace morvane

namespace mvk {

// A rectangle with integer corners {x0, y0, x1, y1}.
struct int_rectangle {
  std::int32_t x0 = 0;
  std::int32_t y0 = 0;
  std::int32_t x1 = 0;
  std::int32_t y1 = 0;

  bool operator==(const int_rectangle&) const = default;
};

// The enclosing integer rectangle; {0, 0, 0, 0} for an empty one. Corners
// beyond the 32-bit range are clamped to it.
int_rectangle rectangle_round_out(const morvane::Rectangle& rect);
// The bounding rectangle of the four corners mapped through the matrix.
morvane::Rectangle transform_rectangle(const morvane::Matrix& matrix,
                                       const morvane::Rectangle& rect);

namespace pdf::pdf_detail {

// The zoom bucket of a page's tiles: the power-of-two level just below the
// linear zoom, the page's size in pixels at the scale, and the scale the
// level's tiles are drawn at.
struct tile_zoom {
  std::int32_t level = 0;
  std::int32_t pixel_width = 0;
  std::int32_t pixel_height = 0;
  double scale_x = 0;
  double scale_y = 0;

  bool operator==(const tile_zoom&) const = default;
};

tile_zoom compute_tile_zoom(double width, double height, std::int32_t base_factor, double sx,
                            double sy);
tile_zoom compute_tile_zoom_at_level(double width, double height, std::int32_t base_factor,
                                     double sx, double sy, std::int32_t level);

}  // namespace pdf::pdf_detail
}  // namespace mvk
