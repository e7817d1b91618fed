/*
 * Cuts curves at the parameters where x or y turns and hands the pieces to a segment sink in curve
 * order. Extrema are found per axis, merged into one ascending list, and split off one after
 * another from a shrinking remainder. Cubic pieces pass through an adapter that approximates them
 * by quadratics, with the count derived from the tolerance. Pieces whose control polygon is no
 * longer than the tolerance become lines once a curve has been split. A false from the sink stops
 * the work and is returned to the caller.
 */
#include "engine/tessellator/bezier_helpers.h"

#include <algorithm>
#include <cmath>

#include "engine/tessellator/polynomial_solvers.h"

namespace BTESS::BezierHelperBase {

namespace {

// Parameters closer than this count as one cut, which avoids a sliver piece between an x and a y
// extremum that differ by rounding.
constexpr double kMergeParams = 0x1p-48;

sPoint lerpPoint(const sPoint& a, const sPoint& b, double t) {
  return {(1 - t) * a.x + t * b.x, (1 - t) * a.y + t * b.y};
}

// The cubic's polar form at (u, v, w), from the Bernstein control points.
sPoint blossom(const sPoint c[4], double u, double v, double w) {
  // Equal arguments give the curve point at that parameter. For the piece from u to v, the
  // arguments (u,u,v) and (u,v,v) give its two inner control points, so a piece is obtained
  // without splitting the cubic step by step.
  const sPoint a0 = lerpPoint(c[0], c[1], u), a1 = lerpPoint(c[1], c[2], u),
               a2 = lerpPoint(c[2], c[3], u);
  const sPoint b0 = lerpPoint(a0, a1, v), b1 = lerpPoint(a1, a2, v);
  return lerpPoint(b0, b1, w);
}

// Sum over the control-polygon legs of the larger coordinate difference.
double legMeasure(const sPoint* p, int count) {
  // For (0,0), (3,4), (3,10) the legs count 4 and 6, so the result is 10.
  double m = 0;
  for (int i = 0; i + 1 < count; ++i)
    m += std::max(std::fabs(p[i + 1].x - p[i].x), std::fabs(p[i + 1].y - p[i].y));
  return m;
}

struct SplitParam {
  double t;
  int tags;  // 1: x extremum, 2: y extremum
};

// Merges sorted x and y parameters; near-equal ones become their mean.
int mergeParams(const double* xs, int nx, const double* ys, int ny, SplitParam* out) {
  // Both inputs must be ascending, and out needs room for nx + ny entries. A merged entry carries
  // tag 3, so both coordinates are snapped at that cut.
  int n = 0, i = 0, j = 0;
  while (i < nx || j < ny) {
    if (i < nx && j < ny && std::fabs(xs[i] - ys[j]) < kMergeParams) {
      out[n++] = {(xs[i] + ys[j]) / 2, 3};
      ++i;
      ++j;
    } else if (j >= ny || (i < nx && xs[i] < ys[j])) {
      out[n++] = {xs[i++], 1};
    } else {
      out[n++] = {ys[j++], 2};
    }
  }
  return n;
}

}  // namespace

bool cubicToQuads(ISegmentSink_T<double>& sink, const double p[8], double tolerance) {
  const sPoint c[4] = {{p[0], p[1]}, {p[2], p[3]}, {p[4], p[5]}, {p[6], p[7]}};
  // The third difference of the control points is zero when the cubic is really a quadratic, and
  // the error of the approximation grows with it.
  const double m = std::max(std::fabs(c[3].x - 3 * c[2].x + 3 * c[1].x - c[0].x),
                            std::fabs(c[3].y - 3 * c[2].y + 3 * c[1].y - c[0].y));
  // With m = 1000 and a tolerance of 0.1 the cube root is about 35.2, a quarter of it 8.8, so n is
  // 8 and nine quadratics are sent. A NaN fails both comparisons below and ends as a single
  // quadratic.
  const double pieces = std::floor(0.25 * std::cbrt(4.354899883270264 * m / tolerance));
  // A huge or non-finite estimate is capped rather than converted.
  const int n = pieces >= 0 && pieces < kMaxQuadsPerCubic ? static_cast<int>(pieces)
                : pieces >= 0                             ? kMaxQuadsPerCubic - 1
                                                          : 0;
  if (n < 1) {
    // Mean of the two controls suggested by the cubic's ends, (3*c1 - c0)/2 and (3*c2 - c3)/2.
    // Coordinates 0, 2, 4, 6 give 3, the control of the quadratic 0, 3, 6.
    const double kx = 0.75 * (c[1].x + c[2].x) - 0.25 * (c[0].x + c[3].x);
    const double ky = 0.75 * (c[1].y + c[2].y) - 0.25 * (c[0].y + c[3].y);
    return sink.quad(c[0].x, c[0].y, kx, ky, c[3].x, c[3].y);
  }
  const double count = n + 1;
  sPoint start = c[0];
  for (int i = 0; i <= n; ++i) {
    const double u = i / count, v = (i + 1) / count;
    // The last piece takes the given end point itself, so rounding cannot open a gap to the next
    // segment.
    const sPoint end = i == n ? c[3] : blossom(c, v, v, v);
    const sPoint b1 = blossom(c, u, u, v), b2 = blossom(c, u, v, v);
    const double kx = 0.75 * (b1.x + b2.x) - 0.25 * (start.x + end.x);
    const double ky = 0.75 * (b1.y + b2.y) - 0.25 * (start.y + end.y);
    if (!sink.quad(start.x, start.y, kx, ky, end.x, end.y)) return false;
    start = end;
  }
  return true;
}

bool splitQuadMonotone(ISegmentSink_T<double>& sink, sPoint p0, sPoint c, sPoint p1,
                       double tolerance) {
  double xs[1], ys[1];
  int nx = 0, ny = 0;
  const double dx = p0.x + p1.x - 2 * c.x, dy = p0.y + p1.y - 2 * c.y;
  if (dx != 0) {
    // Zero of the derivative: for 0, 10, 0 the denominator is -20 and t is 0.5. Extrema at the
    // ends are dropped, since they need no cut.
    const double t = -(c.x - p0.x) / dx;
    if (t > 0 && t < 1) xs[nx++] = t;
  }
  if (dy != 0) {
    const double t = -(c.y - p0.y) / dy;
    if (t > 0 && t < 1) ys[ny++] = t;
  }
  if (nx + ny == 0) return sink.quad(p0.x, p0.y, c.x, c.y, p1.x, p1.y);
  SplitParam params[2];
  const int n = mergeParams(xs, nx, ys, ny, params);
  sPoint rest[3] = {p0, c, p1};
  double g = 0;
  for (int i = 0; i < n; ++i) {
    const double t = params[i].t;
    if (t <= 0) continue;
    if (t >= 1) break;
    const double span = 1 - g;
    sPoint left[3], right[3];
    // Maps t from the whole curve to the remainder, which starts at g: after a cut at 0.25, a cut
    // at 0.5 lies at 0.25 / 0.75, one third of the rest.
    splitQuadAt(rest, span == 0 ? 0 : (t - g) / span, left, right);
    if (tolerance >= legMeasure(left, 3)) {
      if (!sink.line(left[0].x, left[0].y, left[2].x, left[2].y)) return false;
    } else {
      // At an extremum the tangent is parallel to the other axis, so the controls next to the cut
      // share its coordinate. Setting them equal removes rounding that would make a piece turn
      // slightly back. The right control must be set before it is copied to rest.
      if (params[i].tags & 1) left[1].x = right[1].x = left[2].x;
      if (params[i].tags & 2) left[1].y = right[1].y = left[2].y;
      if (!sink.quad(left[0].x, left[0].y, left[1].x, left[1].y, left[2].x, left[2].y))
        return false;
    }
    std::copy(right, right + 3, rest);
    g = t;
    // A remainder this short is sent as one line below, and further cuts in it are skipped.
    if (tolerance >= legMeasure(rest, 3)) break;
  }
  if (tolerance >= legMeasure(rest, 3)) return sink.line(rest[0].x, rest[0].y, rest[2].x, rest[2].y);
  return sink.quad(rest[0].x, rest[0].y, rest[1].x, rest[1].y, rest[2].x, rest[2].y);
}

bool splitCubicMonotone(ISegmentSink_T<double>& target, sPoint p0, sPoint c1, sPoint c2,
                        sPoint p1, double tolerance) {
  // Takes the place of the target below, so cubic pieces arrive there as quadratics while lines
  // pass unchanged.
  sAdapterSink<2, false> sink(target, tolerance);
  double roots[2][2];
  int counts[2] = {0, 0};
  for (int axis = 0; axis < 2; ++axis) {
    const double a0 = axis == 0 ? p0.x : p0.y, a1 = axis == 0 ? c1.x : c1.y;
    const double a2 = axis == 0 ? c2.x : c2.y, a3 = axis == 0 ? p1.x : p1.y;
    double r[2];
    // Coefficients of the derivative, highest power first; its roots are the candidates for
    // extrema, at most two per axis.
    const int n = solveQuadratic(r, 3 * (a3 - 3 * a2 + 3 * a1 - a0), 6 * (a0 - 2 * a1 + a2),
                                 3 * (a1 - a0));
    for (int i = 0; i < n; ++i)
      if (r[i] > 0 && r[i] < 1) roots[axis][counts[axis]++] = r[i];
    // mergeParams needs ascending input.
    sortSmall(roots[axis], counts[axis]);
  }
  if (counts[0] + counts[1] == 0)
    return sink.cubic(p0.x, p0.y, c1.x, c1.y, c2.x, c2.y, p1.x, p1.y);
  SplitParam params[4];
  const int n = mergeParams(roots[0], counts[0], roots[1], counts[1], params);
  sPoint rest[4] = {p0, c1, c2, p1};
  double g = 0;
  for (int i = 0; i < n; ++i) {
    const double t = params[i].t;
    const double span = 1 - g;
    sPoint left[4], right[4];
    splitCubicAt(rest, span == 0 ? 0 : (t - g) / span, left, right);
    if (legMeasure(left, 4) <= tolerance) {
      if (!sink.line(left[0].x, left[0].y, left[3].x, left[3].y)) return false;
    } else {
      // Only the control next to the cut is snapped on either side; left[1] and right[2] belong to
      // the far ends.
      if (params[i].tags & 1) left[2].x = right[1].x = left[3].x;
      if (params[i].tags & 2) left[2].y = right[1].y = left[3].y;
      if (!sink.cubic(left[0].x, left[0].y, left[1].x, left[1].y, left[2].x, left[2].y,
                      left[3].x, left[3].y))
        return false;
    }
    std::copy(right, right + 4, rest);
    g = t;
    if (legMeasure(rest, 4) <= tolerance) break;
  }
  if (legMeasure(rest, 4) <= tolerance) return sink.line(rest[0].x, rest[0].y, rest[3].x, rest[3].y);
  return sink.cubic(rest[0].x, rest[0].y, rest[1].x, rest[1].y, rest[2].x, rest[2].y, rest[3].x,
                    rest[3].y);
}

}  // namespace BTESS::BezierHelperBase
