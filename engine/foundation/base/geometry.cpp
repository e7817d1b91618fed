#include "engine/foundation/base/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morvane {

Rectangle TransformRectBounds(const Rectangle& rect, const Matrix& m) {
  const double xs[4] = {rect.x, rect.x, rect.x + rect.width, rect.x + rect.width};
  const double ys[4] = {rect.y, rect.y + rect.height, rect.y, rect.y + rect.height};
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  for (int i = 0; i < 4; ++i) {
    const double x = m.a * xs[i] + m.c * ys[i] + m.e;
    const double y = m.b * xs[i] + m.d * ys[i] + m.f;
    if (i == 0) {
      min_x = max_x = x;
      min_y = max_y = y;
    } else {
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
      min_y = std::min(min_y, y);
      max_y = std::max(max_y, y);
    }
  }
  return {min_x, min_y, max_x - min_x, max_y - min_y};
}

Rectangle UnionRect(const Rectangle& r1, const Rectangle& r2) {
  if (IsEmptyRect(r1)) return r2;
  if (IsEmptyRect(r2)) return r1;
  const double x = std::min(r1.x, r2.x);
  const double y = std::min(r1.y, r2.y);
  return {x, y, std::max(r1.x + r1.width, r2.x + r2.width) - x,
          std::max(r1.y + r1.height, r2.y + r2.height) - y};
}

bool RectsIntersect(const Rectangle& r1, const Rectangle& r2) {
  if (IsEmptyRect(r1) || IsEmptyRect(r2)) return false;
  return r1.x < r2.x + r2.width && r2.x < r1.x + r1.width && r2.y < r1.y + r1.height &&
         r1.y < r2.y + r2.height;
}

Rectangle IntersectRect(const Rectangle& r1, const Rectangle& r2) {
  const double x = std::max(r1.x, r2.x);
  const double y = std::max(r1.y, r2.y);
  double width = std::min(r1.x + r1.width, r2.x + r2.width) - x;
  double height = std::min(r1.y + r1.height, r2.y + r2.height) - y;
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  return {x, y, width, height};
}

void GetMatrixScaleFactors(const Matrix& m, double& first, double& second) {
  if (m.b == 0 && m.c == 0) {
    first = std::fabs(m.a);
    second = std::fabs(m.d);
  } else {
    const double p = m.a * m.a + m.b * m.b;
    const double q = m.c * m.c + m.d * m.d;
    const double s = m.a * m.c + m.b * m.d;
    // Columns orthogonal to machine precision: their lengths are the factors.
    if (std::fabs(s) < m.a * m.c * std::numeric_limits<double>::epsilon()) {
      first = std::sqrt(p);
      second = std::sqrt(q);
    } else {
      const double r = std::sqrt(4 * s * s + (p - q) * (p - q));
      first = std::sqrt((p + q + r) / 2);
      second = p + q > r ? std::sqrt((p + q - r) / 2) : 0;
    }
  }
  if (second > first) std::swap(first, second);
}

Matrix ConcatMatrices(const Matrix& m1, const Matrix& m2) {
  return {m1.a * m2.a + m1.b * m2.c,          m1.a * m2.b + m1.b * m2.d,
          m1.c * m2.a + m1.d * m2.c,          m1.c * m2.b + m1.d * m2.d,
          m1.e * m2.a + m1.f * m2.c + m2.e,   m1.e * m2.b + m1.f * m2.d + m2.f};
}

}  // namespace morvane

namespace mvk {
namespace {

// A double as a 32-bit integer, clamped to the range (NaN gives 0): page
// sizes and zooms come from files and need not fit.
std::int32_t ClampToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value <= std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  if (value >= std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

}  // namespace

int_rectangle rectangle_round_out(const morvane::Rectangle& rect) {
  if (rect.width <= 0 || rect.height <= 0) return {};
  return rectangle::enclosing_CGRect(rect);
}

namespace rectangle {

int_rectangle intersect(const int_rectangle& a, const int_rectangle& b) {
  int_rectangle r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
                  std::min(a.y1, b.y1)};
  if (r.x1 < r.x0) r.x1 = r.x0;
  if (r.y1 < r.y0) r.y1 = r.y0;
  return r;
}

int_rectangle unite(const int_rectangle& a, const int_rectangle& b) {
  if (is_empty(a)) return b;
  if (is_empty(b)) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1),
          std::max(a.y1, b.y1)};
}

morvane::Rectangle as_CGRect(const int_rectangle& r) {
  return {static_cast<double>(r.x0), static_cast<double>(r.y0),
          static_cast<double>(r.x1) - r.x0, static_cast<double>(r.y1) - r.y0};
}

int_rectangle enclosing_box(const box& b) {
  if (std::isnan(b.x0) || std::isnan(b.y0) || std::isnan(b.x1) || std::isnan(b.y1)) return {};
  return {ClampToInt32(std::floor(b.x0)), ClampToInt32(std::floor(b.y0)),
          ClampToInt32(std::ceil(b.x1)), ClampToInt32(std::ceil(b.y1))};
}

int_rectangle enclosing_CGRect(const morvane::Rectangle& e) {
  return enclosing_box({e.x, e.y, e.x + e.width, e.y + e.height});
}

box as_box(const int_rectangle& r) {
  return {static_cast<double>(r.x0), static_cast<double>(r.y0), static_cast<double>(r.x1),
          static_cast<double>(r.y1)};
}

bool contains_or_empty(const int_rectangle& outer, const int_rectangle& inner) {
  return is_empty(inner) || (inner.x0 >= outer.x0 && inner.y0 >= outer.y0 &&
                             inner.x1 <= outer.x1 && inner.y1 <= outer.y1);
}

morvane::Rectangle empty_extent() {
  constexpr double kMax = std::numeric_limits<double>::max();
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  return {kMax, kMax, -kInfinity, -kInfinity};
}

void add_point(morvane::Rectangle& e, double x, double y) {
  // From the empty extent the first test leaves width at -infinity, and the
  // second then makes it 0.
  if (x < e.x) {
    e.width += e.x - x;
    e.x = x;
  }
  if (x > e.x + e.width) e.width = x - e.x;
  if (y < e.y) {
    e.height += e.y - y;
    e.y = y;
  }
  if (y > e.y + e.height) e.height = y - e.y;
}

}  // namespace rectangle

morvane::Rectangle transform_rectangle(const morvane::Matrix& matrix,
                                       const morvane::Rectangle& rect) {
  return morvane::TransformRectBounds(rect, matrix);
}

namespace pdf::pdf_detail {

tile_zoom compute_tile_zoom(double width, double height, std::int32_t base_factor, double sx,
                            double sy) {
  static const double kLog4 = std::log(4.0);
  // A zoom of 0, a negative or a NaN one has no logarithm: level 0.
  const double area = sx * sy;
  std::int32_t level = 0;
  if (area > 0 && std::isfinite(area)) level = ClampToInt32(std::floor(std::log(area) / kLog4));
  return compute_tile_zoom_at_level(width, height, base_factor, sx, sy, level);
}

tile_zoom compute_tile_zoom_at_level(double width, double height, std::int32_t base_factor,
                                     double sx, double sy, std::int32_t level) {
  tile_zoom zoom;
  zoom.level = level;
  zoom.pixel_width = ClampToInt32(std::ceil(sx * width));
  zoom.pixel_height = ClampToInt32(std::ceil(sy * height));
  const double k = std::ldexp(static_cast<double>(base_factor), -level);
  zoom.scale_x = sx * k;
  zoom.scale_y = sy * k;
  return zoom;
}

}  // namespace pdf::pdf_detail
}  // namespace mvk
