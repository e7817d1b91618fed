/*
 * Derives the per-stroke numbers once, in user space, so that contour code can test pieces without
 * going back to the CTM. The constructor takes the CTM's scale factors for width and tolerances,
 * and its inverse for the cull rectangle. The two outside tests then classify points against that
 * rectangle.
 */
#include "engine/raster/stroke_params.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/raster/matrix_operations.h"

namespace morvane::imaging_model::stroker {

namespace {

constexpr double kStrokeTolerance = 0.25;  // device pixels
constexpr double kSmallestTolerance = 0x1p-48;
// Strokes at least this wide (user units) keep their curves.
constexpr double kCurvesKeptWidth = 90.0;
// Miter limits above this switch culling off: the tips could reach anywhere.
constexpr double kCullMiterLimit = 20.0;

// Starting at half the range keeps x + width finite at DBL_MAX / 2, so OutCode can add them
// without overflow.
Rectangle UnboundedCullRect() { return {-DBL_MAX / 2, -DBL_MAX / 2, DBL_MAX, DBL_MAX}; }

Rectangle GrownCullRect(const LineStyle& style, const Matrix& ctm,
                        const mvk::int_rectangle& deviceClip) {
  Matrix inverse;
  if (!InvertMatrix(inverse, ctm)) return UnboundedCullRect();
  // Only miter joins reach out by the limit. Limit 4 with width 1 grows each side by 2 * 4 * 1 =
  // 8.
  const double g = style.lineJoin == kMiterJoin ? style.miterLimit : 1.0;
  if (g > kCullMiterLimit) return UnboundedCullRect();
  const Rectangle r = TransformRectBounds(mvk::rectangle::as_CGRect(deviceClip), inverse);
  // A negative width (an ExtGState may bring one) must not shrink the area.
  const double m = 2 * std::max(g, 1.0) * std::max(style.lineWidth, 0.0);
  // Each edge saturates instead of overflowing.
  double x0 = r.x - m, y0 = r.y - m;
  double x1 = r.x + r.width + m, y1 = r.y + r.height + m;
  if (x0 == -HUGE_VAL) x0 = -DBL_MAX;
  if (y0 == -HUGE_VAL) y0 = -DBL_MAX;
  if (x1 == HUGE_VAL) x1 = DBL_MAX;
  if (y1 == HUGE_VAL) y1 = DBL_MAX;
  const Rectangle grown{x0, y0, x1 - x0, y1 - y0};
  if (grown.width <= 0 || grown.height <= 0) return {};
  return grown;
}

}  // namespace

double EffectiveLineWidth(double w, double smax, double smin) {
  if (smax == 0) return DBL_MAX;
  double width = w;
  if (smax > 0 && smax - smin <= 0.3 * smin && smax * w <= 1000)
    width = std::max(smax * w - 0.25, 0.0) / smax;
  return width > 0 ? width : 0;
}

// Points on an edge count as inside, and the table is indexed by column first: right of the
// rectangle at middle height is kCodes[2][1] = 4.
int OutCode(const Rectangle& r, const Point& p) {
  const double x1 = r.x + r.width, y1 = r.y + r.height;
  const int column = p.x < r.x ? 0 : p.x > x1 ? 2 : 1;
  const int row = p.y < r.y ? 0 : p.y > y1 ? 2 : 1;
  static constexpr int kCodes[3][3] = {{1, 8, 7}, {2, 0, 6}, {3, 4, 5}};
  return kCodes[column][row];
}

// source keeps only the address, so the style must outlive any use of it; the dashes are copied.
StrokeParams::StrokeParams(const LineStyle& style, const Matrix& ctm,
                           const mvk::int_rectangle& deviceClip)
    : source(&style), dashPhase(style.dashPhase), dashes(style.dashes) {
  double smax = 0, smin = 0;
  GetMatrixScaleFactors(ctm, smax, smin);
  // A NaN width strokes as a hairline rather than spreading NaN.
  const double nominal = std::isnan(style.lineWidth) ? 0.0 : style.lineWidth;
  pixelSize = 1 / smax;
  tolerance = kStrokeTolerance / smax;
  // Negated so that a NaN tolerance also falls back to the minimum.
  if (!(tolerance >= kSmallestTolerance)) tolerance = kSmallestTolerance;
  // Tested on the nominal width, not the narrowed one: 0.5 at scale 1 narrows to 0.25 yet is not
  // thin.
  thin = smax * nominal <= 0.3;
  width = EffectiveLineWidth(nominal, smax, smin);
  halfWidth = width * 0.5;
  halfWidthSquared = halfWidth * halfWidth;
  flattenTolerance = width >= kCurvesKeptWidth || !dashes.empty() ? 0.0 : kStrokeTolerance / smax;
  cull = GrownCullRect(style, ctm, deviceClip);
}

// Both ends in one convex outer region keep the whole line there. Ends with different codes, such
// as 8 and 1, are kept even if both lie left.
bool StrokeParams::LineOutside(const Point& p, const Point& q) const {
  const int code = OutCode(cull, p);
  return code != 0 && code == OutCode(cull, q);
}

// A cubic stays within the hull of its control points, so four equal codes suffice.
bool StrokeParams::CubicOutside(const Point* c) const {
  const int code = OutCode(cull, c[0]);
  return code != 0 && code == OutCode(cull, c[1]) && code == OutCode(cull, c[2]) &&
         code == OutCode(cull, c[3]);
}

}  // namespace morvane::imaging_model::stroker
