/*
 * Inverts and classifies affine matrices and finds the bounds of transformed rectangles.
 * InvertMatrix consults IsMatrixInvertible before it divides by the determinant. The extent form
 * builds a box for MapBoxToIntBounds, which range-checks the double bounds from TransformBoxBounds
 * before converting them to integers.
 */
#include "engine/raster/matrix_operations.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace morvane::imaging_model {

bool IsMatrixInvertible(double a, double b, double c, double d) {
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d))
    return false;
  const double det = std::fabs(a * d - b * c);
  if (det >= 1) return true;
  // With det below 1 this product cannot overflow. A determinant that is 0, or underflows to 0 as
  // for a = d = 1e-200, gives limit 0, and the strict comparisons below then fail.
  const double limit = det * DBL_MAX;
  return std::fabs(a) < limit && std::fabs(b) < limit && std::fabs(c) < limit &&
         std::fabs(d) < limit;
}

bool InvertMatrix(Matrix& out, const Matrix& m) {
  constexpr double kTiny = 0x1p-52;
  // IsMatrixInvertible alone would accept a = d = 1e-17, whose limit is about 1.8e274.
  if (std::fabs(m.a) < kTiny && std::fabs(m.b) < kTiny && std::fabs(m.c) < kTiny &&
      std::fabs(m.d) < kTiny)
    return false;
  if (!IsMatrixInvertible(m.a, m.b, m.c, m.d) || !std::isfinite(m.e) || !std::isfinite(m.f))
    return false;
  const double g = 1 / (m.a * m.d - m.b * m.c);
  // For {2, 0, 0, 4, 6, 8}, g is 1/8 and the inverse is {0.5, 0, 0, 0.25, −3, −2}.
  out = {m.d * g,
         -m.b * g,
         -m.c * g,
         m.a * g,
         m.f * (m.c * g) - m.e * (m.d * g),
         m.e * (m.b * g) - m.f * (m.a * g)};
  return true;
}

int ClassifyMatrix(const Matrix& m) {
  if (m.b == 0 && m.c == 0) {
    // A zero or NaN on the diagonal matches none of the four sign tests and drops through to the
    // final 0.
    if (m.a > 0 && m.d > 0) return 1;
    if (m.a > 0 && m.d < 0) return 2;
    if (m.a < 0 && m.d > 0) return 3;
    if (m.a < 0 && m.d < 0) return 4;
  } else if (m.a == 0 && m.d == 0) {
    if (m.b > 0 && m.c > 0) return 5;
    if (m.b > 0 && m.c < 0) return 6;
    if (m.b < 0 && m.c > 0) return 7;
    if (m.b < 0 && m.c < 0) return 8;
  }
  return 0;
}

mvk::box TransformBoxBounds(const mvk::box& b, const Matrix& m) {
  const Point corners[4] = {TransformPoint(m, {b.x0, b.y0}), TransformPoint(m, {b.x0, b.y1}),
                            TransformPoint(m, {b.x1, b.y0}), TransformPoint(m, {b.x1, b.y1})};
  mvk::box out{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const Point& p : corners) {
    // A NaN corner poisons the box rather than vanishing from it.
    if (std::isnan(p.x) || std::isnan(p.y)) {
      // std::min and std::max keep their first argument when the second is NaN, so the loop would
      // lose it; the sum is NaN if either coordinate is.
      out.x0 = out.y0 = out.x1 = out.y1 = p.x + p.y;
      return out;
    }
    out.x0 = std::min(out.x0, p.x);
    out.y0 = std::min(out.y0, p.y);
    out.x1 = std::max(out.x1, p.x);
    out.y1 = std::max(out.y1, p.y);
  }
  return out;
}

namespace {

// Whether the low and high edges of a range of doubles enclose integers of
// the 32-bit range (floor of the low edge, ceiling of the high edge).
bool FitsInt32(double low, double high) {
  // The limits differ because the edges round outwards: a high of −2147483648.5 rounds up into
  // range, while 2147483647.5 would round up to 2^31. NaN fails every comparison.
  return low >= -2147483648.0 && low < 2147483648.0 && high > -2147483649.0 &&
         high <= 2147483647.0;
}

}  // namespace

bool MapBoxToIntBounds(mvk::int_rectangle& out, const mvk::box& b, const Matrix& m) {
  const mvk::box t = TransformBoxBounds(b, m);
  if (!FitsInt32(t.x0, t.x1) || !FitsInt32(t.y0, t.y1)) return false;
  out = mvk::rectangle::enclosing_box(t);
  return true;
}

bool MapExtentToIntBounds(mvk::int_rectangle& out, const Rectangle& extent, const Matrix& m) {
  return MapBoxToIntBounds(
      out, {extent.x, extent.y, extent.x + extent.width, extent.y + extent.height}, m);
}

}  // namespace morvane::imaging_model
