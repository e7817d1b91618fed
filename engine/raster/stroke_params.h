// What every stroker of one stroke shares: the graphics state's line style,
// and the parameters derived from it and the CTM once per stroke (the
// effective width, the tolerances as fractions of a device pixel, whether
// the stroke is a hairline, and the cull rectangle that lets pieces far
// outside the device clip be dropped before they are offset). All geometry
// is in user space; only the thresholds come from the CTM.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/base/geometry.h"

namespace morvane::imaging_model::stroker {

// Line cap and join values of the graphics state.
enum LineCap : std::int32_t { kButtCap = 0, kRoundCap = 1, kProjectingSquareCap = 2 };
enum LineJoin : std::int32_t { kMiterJoin = 0, kRoundJoin = 1, kBevelJoin = 2 };

// The stroke parameters of a graphics state (w, M, j, J, d and their
// ExtGState entries LW, ML, LJ, LC, D).
struct LineStyle {
  double lineWidth = 1.0;
  double miterLimit = 10.0;
  std::int32_t lineJoin = kMiterJoin;
  std::int32_t lineCap = kButtCap;
  double dashPhase = 0;
  std::vector<double> dashes;
};

// The width a stroke of nominal width w is drawn with under a CTM whose
// scale factors are smax >= smin: nearly uniform strokes (smax and smin
// within 30 %, at most 1000 device pixels wide) are narrowed by a quarter
// device pixel, which keeps thin lines from looking bolder than their
// nominal width after anti-aliasing. Never negative; the largest finite
// double when smax is 0.
double EffectiveLineWidth(double w, double smax, double smin);

// Out-codes of a point against a rectangle {x, y, width, height}: 0 inside,
// 1 to 8 for the eight outer regions (1 left above, 2 above, 3 right above,
// 4 right, 5 right below, 6 below, 7 left below, 8 left, "above" meaning
// smaller y).
int OutCode(const Rectangle& r, const Point& p);

struct StrokeParams {
  // Derives the parameters for a stroke under the CTM into the device clip.
  StrokeParams(const LineStyle& style, const Matrix& ctm, const mvk::int_rectangle& deviceClip);

  const LineStyle* source;
  double dashPhase;
  std::vector<double> dashes;
  // One device pixel in user units, along the most magnified direction.
  double pixelSize;
  // Pieces lying in one outer region of this rectangle can be dropped.
  Rectangle cull;
  // A quarter device pixel (never below 2^-48).
  double tolerance;
  // Curves are flattened to this tolerance before stroking; 0 keeps them
  // curves (wide strokes and dashed ones).
  double flattenTolerance;
  // At most 0.3 device pixel wide: drawn as a hairline.
  bool thin;
  double width;
  double halfWidth;
  double halfWidthSquared;

  // A line, or a cubic by its four control points, lies in one outer region
  // of the cull rectangle.
  bool LineOutside(const Point& p, const Point& q) const;
  bool CubicOutside(const Point* c) const;
};

}  // namespace morvane::imaging_model::stroker
