// Free functions on axis-aligned rectangles, points and 2x3 affine matrices,
// shared by page geometry, fonts, rendering and text: bounds of a
// transformed rectangle, union and intersection with the engine's
// empty-rectangle rules, matrix products, the scale factors of a matrix, the
// integer rectangles of the rasteriser with their conversions, and the zoom
// bucket of a tile cache. None of them keeps state or throws.
#pragma once

#include <cstdint>

#include "engine/foundation/base/matrix.h"
#include "engine/foundation/base/rectangle.h"

namespace morvane {

struct Point {
  double x = 0;
  double y = 0;

  bool operator==(const Point&) const = default;
};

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

// The product that applies first, then second (a point p maps to
// second(first(p))).
Matrix ConcatMatrices(const Matrix& first, const Matrix& second);
// The point mapped through the matrix.
inline Point TransformPoint(const Matrix& m, Point p) {
  return {m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f};
}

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

// A rectangle by its corners in double precision {x0, y0, x1, y1}.
struct box {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;

  bool operator==(const box&) const = default;
};

// The rasteriser's rectangle operations. An integer rectangle's x1 and y1
// are exclusive; it is empty when x0 >= x1 or y0 >= y1. Converting doubles
// to integers saturates at the 32-bit range and never lets a NaN through.
namespace rectangle {

inline bool is_empty(const int_rectangle& r) { return r.x0 >= r.x1 || r.y0 >= r.y1; }
// The overlap; an empty result stays well-formed (x1 raised to x0 and y1 to
// y0 when smaller).
int_rectangle intersect(const int_rectangle& a, const int_rectangle& b);
// The bounding rectangle of both; an empty one adds nothing (when a is
// empty, b comes back unchanged, empty or not).
int_rectangle unite(const int_rectangle& a, const int_rectangle& b);
// {x0, y0, x1 - x0, y1 - y0} in doubles.
morvane::Rectangle as_CGRect(const int_rectangle& r);
// {floor x, floor y, ceil(x + width), ceil(y + height)}, each saturated to
// the 32-bit range; {0, 0, 0, 0} when any of them is NaN.
int_rectangle enclosing_CGRect(const morvane::Rectangle& extent);
// {floor x0, floor y0, ceil x1, ceil y1}, saturated; {0, 0, 0, 0} for NaN.
int_rectangle enclosing_box(const box& b);
box as_box(const int_rectangle& r);
// True when inner is empty or lies within outer.
bool contains_or_empty(const int_rectangle& outer, const int_rectangle& inner);
// The extent that add_point grows from: the first point makes it a zero-size
// extent at that point.
morvane::Rectangle empty_extent();
// Grows the extent to hold the point.
void add_point(morvane::Rectangle& extent, double x, double y);

}  // namespace rectangle

// The enclosing integer rectangle (rectangle::enclosing_CGRect); {0, 0, 0, 0}
// for an empty one.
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
