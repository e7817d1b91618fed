/*
 * Finds real roots of polynomials up to degree four, splits and flattens Bezier curves, and builds
 * a cubic's curve-coordinate matrix. The quartic solver scales its leading coefficient to 1, takes
 * one root of a resolvent cubic, factors the quartic into two quadratics and solves those; a zero
 * leading coefficient passes the work to the next lower degree. Throughout the solvers, a sum that
 * would cancel is replaced by a quotient from a known product. Flattening halves a curve with the
 * split functions until each part is close enough to its chord.
 */
#include "engine/tessellator/polynomial_solvers.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace BTESS {

namespace {

constexpr double kSolverPi = 3.14159265358979323846;

// Zero counts as positive, so a result is never 0; solveQuadratic relies on this when b is 0.
double signOf(double v) { return v >= 0 ? 1.0 : -1.0; }

// The first power of 1/2 that vanishes against 1, square-rooted: the
// relative size below which a quartic's odd terms count as absent.
double quarticEpsilon() {
  static const double value = [] {
    double u = 1.0;
    while (1.0 + u != 1.0) u *= 0.5;
    return std::sqrt(u);
  }();
  return value;
}

// Magnitudes above this overflow when cubed in the resolvent.
double resolventLimit() {
  static const double value = [] {
    double t = 0.5;
    for (int i = 0; i < 10; ++i) t *= t;  // 2^-1024
    return 0.7 / std::sqrt(t);
  }();
  return value;
}

}  // namespace

int solveQuadratic(double roots[2], double a, double b, double c) {
  const double d = b * b - 4 * a * c;
  // Written as a negated comparison so that a NaN discriminant also gives no roots.
  if (!(d >= 0)) return 0;
  // b and the root are added with equal signs, so nothing cancels; the other root follows from the
  // product c/a as c/q. For t² − 3t + 2, d = 1 and q = 2, giving 2/1 = 2 and 2/2 = 1.
  const double q = -0.5 * (b + signOf(b) * std::sqrt(d));
  int n = 0;
  // The thresholds are absolute, so the scale of the coefficients matters. With a at or near 0
  // only c/q remains: for 2t − 6, q = -2 and the root is 3. With a and b both 0, q is 0 and
  // nothing is returned.
  if (std::fabs(a) > 1e-10) roots[n++] = q / a;
  if (std::fabs(q) > 1e-10) {
    const double r = c / q;
    if (n == 1 && r == roots[0]) return 1;
    roots[n++] = r;
  }
  return n;
}

int solveCubic(double roots[3], double a, double b, double c, double d) {
  if (a == 0) return solveQuadratic(roots, b, c, d);
  const double b1 = b / a, c1 = c / a, d1 = d / a;
  const double q = (b1 * b1 - 3 * c1) / 9;
  const double r = (2 * b1 * b1 * b1 - 9 * b1 * c1 + 27 * d1) / 54;
  const double q3 = q * q * q;
  // Three distinct real roots. The strict test makes q positive, so the division by the root of q3
  // is defined. For roots 1, 2, 3 the values are q = 1/3 and r = 0, theta is π/2, and the cosines
  // 0.866, 0 and -0.866 give 1, 2 and 3.
  if (r * r < q3) {
    const double theta = std::acos(r / std::sqrt(q3));
    const double m = -2 * std::sqrt(std::fabs(q));
    roots[0] = m * std::cos(theta / 3) - b1 / 3;
    roots[1] = m * std::cos((theta - 2 * kSolverPi) / 3) - b1 / 3;
    roots[2] = m * std::cos((theta + 2 * kSolverPi) / 3) - b1 / 3;
    return 3;
  }
  const double s = signOf(r) * std::cbrt(std::fabs(r) + std::sqrt(r * r - q3));
  // s is 0 only when q and r both vanish, the triple root; the test avoids 0/0 and leaves every
  // root at -b1/3.
  const double t = s == 0 ? 0 : q / (-s);
  roots[0] = t - s - b1 / 3;
  // Equal cube-root parts mean a repeated root. For t³ − 3t² + 4, q = r = 1, so s = 1 and t = -1:
  // the single root is -1 and the double one 1 + 1 = 2.
  if (std::fabs(-s - t) < 0x1p-48) {
    roots[1] = roots[2] = s - b1 / 3;
    return 3;
  }
  return 1;
}

double resolventCubicRoot(double p, double q, double r) {
  const double m = resolventLimit();
  // Each guard keeps only the terms that dominate when one coefficient is huge, before anything is
  // squared or cubed. Their order matters: later ones assume the earlier coefficients are within
  // the limit.
  if (std::fabs(p) > m) return -p;
  if (std::fabs(q) > m) return q > 0 ? -r / q : -std::sqrt(-q);
  if (std::fabs(r) > m) return r >= 0 ? -std::cbrt(r) : std::cbrt(-r);
  const double c = p / 3;
  if (c * c > m) return -p;
  // Shifting by c removes the squared term: with z = y + c the cubic becomes z³ + 3·t·z + s, and
  // the shift is taken off again in the return statements.
  const double s = c * (2 * c * c - q) + r;
  if (std::fabs(s) > m) return -p;
  const double t = q / 3 - c * c;
  const double disc = 4 * t * t * t + s * s;
  if (disc >= 0) {
    const double root = std::sqrt(disc);
    // The sign of the square root is chosen to add to -s, not cancel it. The cube root f is 0 only
    // if s and t are both 0, hence the test before dividing by it.
    const double sp = s <= 0 ? (root - s) / 2 : (-s - root) / 2;
    double f = std::cbrt(sp);
    if (f != 0) f = f - t / f;
    return f - c;
  }
  const double f = std::sqrt(-t);
  const double g = std::cos(std::acos(-s / (2 * f * (-t))) / 3);
  // Three real roots: the largest is returned when c is negative and the smallest otherwise, so
  // that taking off c adds magnitudes instead of cancelling. The max guards against g rounding
  // just above 1.
  if (c < 0) return 2 * f * g - c;
  return f * (-std::sqrt(3.0) * std::sqrt(std::max(1 - g * g, 0.0)) - g) - c;
}

namespace {

// Up to two roots from each factor are packed one after the other, unsorted; a root shared by both
// factors appears twice.
int quarticFromQuadratics(double roots[4], double p1, double q1, double p2, double q2) {
  int n = solveQuadratic(roots, 1, p1, q1);
  n += solveQuadratic(roots + n, 1, p2, q2);
  return n;
}

// Seeks factors t² + m·t + o and t² + h·t + l with m + h = b, m·h = c + r, o + l = -r and o·l = e.
// For roots 1 to 4 the coefficients are -10, 35, -50, 24 and r = -14, so v = 2 and l becomes -5;
// then m = -7, h = -3, o = 12 and l = 2.
int quarticFerrari(double roots[4], double b, double c, double d, double e) {
  const double r = resolventCubicRoot(c, b * d - 4 * e, d * d + (b * b - 4 * c) * e);
  const double g = b * b / 4 - c - r;
  const double t = d + b * r / 2;
  const double u = r * r / 4 - e;
  if (u < 0) return 0;
  double l = std::sqrt(u);
  double v;
  if (g < 0) {
    v = t / (-2 * l);
  } else {
    v = std::sqrt(g);
    bool regular = b <= 0 || !((r > 0 && d > 0) || (r < 0 && d < 0));
    if (regular) {
      if (b < 0)
        regular = !((d < 0 && r > 0) || d == 0 || r == 0 || (r < 0 && d > 0));
      else
        regular = !(d == 0 || b == 0 || r == 0);
    }
    if (regular) {
      if (2 * d > -b * r) l = -l;
    } else if (c < 0 && r < 0 && g > 0) {
      l = t / (-2 * v);
    } else if (e < 0 && u > 0) {
      v = t / (-2 * l);
    } else if (2 * d > -b * r) {
      l = -l;
    }
  }
  double m = b / 2 - v, h = b / 2 + v;
  // With c and r of one sign their sum is accurate, so one linear coefficient is recomputed from
  // the product m·h = c + r.
  if ((r > 0 && c > 0) || (r < 0 && c < 0)) {
    if (b > 0 && v != 0)
      m = (c + r) / h;
    else if (v != 0)
      h = (c + r) / m;
  }
  double o;
  // Both constants are 0 here, and dividing e by either would fail. Otherwise the branch whose two
  // terms have equal signs is evaluated, and the other constant comes from o·l = e.
  if (r == 0 && l == 0) {
    l = o = 0;
  } else if ((r < 0 && l > 0) || (r > 0 && l < 0)) {
    l = l - r / 2;
    o = e / l;
  } else {
    o = -r / 2 - l;
    l = e / o;
  }
  return quarticFromQuadratics(roots, m, o, h, l);
}

// Here the resolvent root is the product of the linear coefficients: p1·p2 = r, p1 + p2 = b, q1 +
// q2 = c − r and q1·q2 = e. For 5.5, 8, 0.5, -3 it is 7.5, giving a = 0.25 and w = 1.75, hence t²
// + 3t + 2 and t² + 2.5t − 1.5.
int quarticNeumark(double roots[4], double b, double c, double d, double e) {
  const double r = resolventCubicRoot(-2 * c, c * c + b * d - 4 * e, d * (d - b * c) + b * b * e);
  const double bigG = b * b - 4 * r;
  const double bigV = (c - r) * (c - r) - 4 * e;
  if (bigG < 0 || bigV < 0) return 0;
  const double cp = (c - r) / 2;
  const double k = e > 0 ? 4 * e + (c - r) * (c - r) : bigV;
  double a, w;
  // Only one of the two square roots is taken; the other half-difference follows from d by
  // division, so that a and w keep matching signs.
  if (r < 0 || bigG * k > (b * b + 4 * r) * bigV) {
    const double gp = std::sqrt(bigG);
    a = gp / 2;
    w = gp == 0 ? 0 : (b * cp - d) / gp;
  } else {
    const double vp = std::sqrt(bigV);
    w = vp / 2;
    a = vp == 0 ? 0 : (b * cp - d) / vp;
  }
  const double h0 = b / 2;
  double p1 = h0 - a, p2 = h0 + a;
  // The larger magnitude of each pair is noted before the quotients replace the cancelling member,
  // and the clamps then stop a poor quotient from exceeding it.
  const double dm = std::max(std::fabs(p2), std::fabs(p1));
  if ((h0 > 0 && a > 0) || (h0 < 0 && a < 0)) p1 = r / p2;
  double q1 = cp - w, q2 = cp + w;
  const double gm = std::max(std::fabs(q2), std::fabs(q1));
  if ((cp > 0 && w > 0) || (cp < 0 && w < 0)) q1 = e / q2;
  if ((h0 > 0 && a < 0) || (h0 < 0 && a > 0)) p2 = r / p1;
  if ((cp > 0 && w < 0) || (cp < 0 && w > 0)) q2 = e / q1;
  p1 = std::clamp(p1, -dm, dm);
  p2 = std::clamp(p2, -dm, dm);
  q1 = std::clamp(q1, -gm, gm);
  q2 = std::clamp(q2, -gm, gm);
  return quarticFromQuadratics(roots, p2, q2, p1, q1);
}

}  // namespace

int solveQuartic(double roots[4], double a, double b, double c, double d, double e) {
  if (a == 0) return solveCubic(roots, b, c, d, e);
  const double eps = quarticEpsilon();
  b /= a;
  c /= a;
  d /= a;
  e /= a;
  if (std::fabs(b) + std::fabs(d) < (std::fabs(c) + std::fabs(e)) * eps) {
    double z[2];
    // Without odd terms this is a quadratic in z = t², and each positive z gives a pair. For t⁴ −
    // 5t² + 4, z is 4 and 1, so the roots are ±2 and ±1.
    const int nz = solveQuadratic(z, 1, c, e);
    int n = 0;
    for (int i = 0; i < nz; ++i) {
      if (z[i] > 0) {
        roots[n++] = std::sqrt(z[i]);
        roots[n++] = -std::sqrt(z[i]);
      }
    }
    return n;
  }
  // The four signs form an index into the mask, where a set bit selects quarticFerrari. Signs −,
  // +, −, + give 10, whose bit is set; coefficients 5.5, 8, 0.5, -3 give 1, whose bit is clear, so
  // quarticNeumark runs.
  const unsigned pattern = (b < 0 ? 8u : 0u) | (c < 0 ? 4u : 0u) | (d < 0 ? 2u : 0u) |
                           (e < 0 ? 1u : 0u);
  if ((0xF6D9u >> pattern) & 1u) return quarticFerrari(roots, b, c, d, e);
  return quarticNeumark(roots, b, c, d, e);
}

void splitQuadAt(const sPoint q[3], double t, sPoint left[3], sPoint right[3]) {
  const sPoint p0 = q[0], p1 = q[1], p2 = q[2];
  sPoint p;
  // At the ends the input point is taken as it is, since the formula could miss p2 by a rounding
  // error at t = 1.
  if (t == 0) {
    p = p0;
  } else if (t == 1) {
    p = p2;
  } else {
    p = {p0.x + 2 * t * (p1.x - p0.x) + t * t * (p0.x - 2 * p1.x + p2.x),
         p0.y + 2 * t * (p1.y - p0.y) + t * t * (p0.y - 2 * p1.y + p2.y)};
  }
  const double s = 1 - t;
  left[0] = p0;
  left[1] = {s * p0.x + t * p1.x, s * p0.y + t * p1.y};
  left[2] = p;
  right[0] = p;
  right[1] = {s * p1.x + t * p2.x, s * p1.y + t * p2.y};
  right[2] = p2;
}

void splitCubicAt(const sPoint c[4], double t, sPoint left[4], sPoint right[4]) {
  const sPoint p0 = c[0], p1 = c[1], p2 = c[2], p3 = c[3];
  const double s = 1 - t;
  const double w0 = s * s * s, w1 = 3 * s * s * t, w2 = 3 * s * t * t, w3 = t * t * t;
  // Both pieces receive this one computed point, so they meet without a gap.
  const sPoint p = {w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x,
                    w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y};
  left[0] = p0;
  left[1] = {s * p0.x + t * p1.x, s * p0.y + t * p1.y};
  left[2] = {s * s * p0.x + 2 * t * s * p1.x + t * t * p2.x,
             s * s * p0.y + 2 * t * s * p1.y + t * t * p2.y};
  left[3] = p;
  right[0] = p;
  right[1] = {s * s * p1.x + 2 * t * s * p2.x + t * t * p3.x,
              s * s * p1.y + 2 * t * s * p2.y + t * t * p3.y};
  right[2] = {s * p2.x + t * p3.x, s * p2.y + t * p3.y};
  right[3] = p3;
}

void sortSmall(double* values, int count) {
  // Each pass carries the largest remaining value to the end; counts 0 and 1 do nothing.
  for (int pass = 0; pass + 1 < count; ++pass)
    for (int i = 0; i + 1 < count - pass; ++i)
      if (values[i + 1] < values[i]) std::swap(values[i], values[i + 1]);
}

void cubicCurveMatrix(double result[16], const sPoint c[4]) {
  const double x0 = c[0].x, y0 = c[0].y, x1 = c[1].x, y1 = c[1].y;
  const double x2 = c[2].x, y2 = c[2].y, x3 = c[3].x, y3 = c[3].y;
  const double eps = static_cast<double>(1e-6f);
  const double invSqrt3 = 0.5773502717125849;
  const double p = 3 * (y1 - y0), q = 3 * (x1 - x2) + x3 - x0, r0 = 3 * (x1 - x0),
               s = 3 * (y1 - y2) + y3 - y0;
  const double o = p * q - r0 * s;
  const double a = 3 * (x0 + x2) - 6 * x1, b = 3 * (y0 + y2) - 6 * y1;
  const double t0 = r0 * b - p * a, u0 = a * s - q * b;
  const double v = 3 * o * o - 4 * t0 * u0;
  // w multiplies the first two columns together, so k³ − l·m changes sign as a whole while its
  // zero curve stays put.
  const double w = u0 < 0 ? -1 : 1;
  double bigB = 0;
  if (v > 0 && std::fabs(u0) > eps)
    bigB = std::sqrt(v) * invSqrt3;
  else if (v < 0 && std::fabs(u0) > eps)
    bigB = std::sqrt(-v);
  double r, t, u, k;
  if (std::fabs(u0) < eps && std::fabs(o) > eps) {
    r = 3 * o;
    t = t0;
    u = 0;
    k = 1;
  } else {
    const double big = 2 * u0;
    const double n1 = std::sqrt(big * big + (o + bigB) * (o + bigB));
    const double n2 = std::sqrt(big * big + (o - bigB) * (o - bigB));
    r = big / n1;
    t = (o + bigB) / n1;
    u = big / n2;
    k = (o - bigB) / n2;
  }
  // f holds power-basis coefficients, one row per power of t. It stays zero when u0 and o both
  // vanish, as for a straight line; the NaNs that 0/0 may leave in r, t, u and k then never reach
  // the result.
  double f[4][4] = {};
  const double g = -w * (u * t + k * r), h = w * u * r;
  if (std::fabs(u0) > eps && v >= 0) {
    const double rows[4][4] = {{w * k * t, w * t * t * t, k * k * k, 1},
                               {g, -3 * w * t * t * r, -3 * k * k * u, 0},
                               {h, 3 * w * t * r * r, 3 * k * u * u, 0},
                               {0, -w * r * r * r, -u * u * u, 0}};
    std::copy(&rows[0][0], &rows[0][0] + 16, &f[0][0]);
  } else if (std::fabs(u0) > eps) {
    const double rows[4][4] = {
        {w * k * t, w * k * t * t, k * k * t, 1},
        {g, -w * (u * t * t + 2 * k * t * r), -k * k * r - 2 * u * k * t, 0},
        {h, w * (2 * u * t * r + k * r * r), u * u * t + 2 * u * k * r, 0},
        {0, -w * u * r * r, -u * u * r, 0}};
    std::copy(&rows[0][0], &rows[0][0] + 16, &f[0][0]);
  } else if (std::fabs(o) > eps) {
    const double rows[4][4] = {{t, t * t * t, 1, 1},
                               {-r, -3 * t * t * r, 0, 0},
                               {0, 3 * t * r * r, 0, 0},
                               {0, -r * r * r, 0, 0}};
    std::copy(&rows[0][0], &rows[0][0] + 16, &f[0][0]);
  }
  const double third = 0.3333333432674408, twoThirds = 0.6666666865348816;
  // Turns the power-basis rows into values at the control points: row 0 is the constant term
  // alone, and row 3 sums all four, the value at t = 1.
  const double n[4][4] = {{1, 0, 0, 0}, {1, third, 0, 0}, {1, twoThirds, third, 0}, {1, 1, 1, 1}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double sum = 0;
      for (int m = 0; m < 4; ++m) sum += n[i][m] * f[m][j];
      result[4 * i + j] = sum;
    }
}

namespace BezierHelperBase {

namespace {

bool insideWidenedBox(const sPoint& c, const sPoint& p0, const sPoint& p1, double tol) {
  return c.x > std::min(p0.x, p1.x) - tol && c.x < std::max(p0.x, p1.x) + tol &&
         c.y > std::min(p0.y, p1.y) - tol && c.y < std::max(p0.y, p1.y) + tol;
}

double chordCross(const sPoint& p0, const sPoint& p1, const sPoint& c) {
  return std::fabs((p1.x - p0.x) * (c.y - p0.y) - (p1.y - p0.y) * (c.x - p0.x));
}

}  // namespace

bool flattenQuadToLines(ISegmentSink_T<double>& sink, int depth, sPoint p0, sPoint c, sPoint p1,
                        double tolerance) {
  for (;;) {
    bool flat = depth > 15;
    if (!flat && insideWidenedBox(c, p0, p1, tolerance)) {
      // The cross product is distance times chord length, and l never exceeds that length, so
      // passing means a distance within tolerance. On a chord 100 long with tolerance 0.25, a
      // height of 0.2 gives 20 ≤ 25. The box test beforehand rejects controls that lie in line
      // with the chord but beyond its ends.
      const double l = std::max(std::fabs(p1.x - p0.x), std::fabs(p1.y - p0.y));
      flat = l <= tolerance / 4 || chordCross(p0, p1, c) <= l * tolerance;
    }
    if (flat) {
      sink.line(p0.x, p0.y, p1.x, p1.y);
      return true;
    }
    const sPoint q[3] = {p0, c, p1};
    sPoint left[3], right[3];
    splitQuadAt(q, 0.5, left, right);
    ++depth;
    // The left half is finished first, so lines reach the sink in curve order. The right half
    // reuses this frame, and the depth limit bounds the recursion.
    flattenQuadToLines(sink, depth, left[0], left[1], left[2], tolerance);
    p0 = right[0];
    c = right[1];
    p1 = right[2];
  }
}

bool flattenCubicToLines(ISegmentSink_T<double>& sink, int depth, sPoint p0, sPoint c1, sPoint c2,
                         sPoint p1, double tolerance) {
  for (;;) {
    bool flat = depth > 15;
    // Both controls must pass: one near the chord does not stop the other from pulling the curve
    // away.
    if (!flat && insideWidenedBox(c1, p0, p1, tolerance) &&
        insideWidenedBox(c2, p0, p1, tolerance)) {
      const double l = std::max(std::fabs(p1.x - p0.x), std::fabs(p1.y - p0.y));
      flat = l <= tolerance / 4 ||
             (chordCross(p0, p1, c1) <= l * tolerance && chordCross(p0, p1, c2) <= l * tolerance);
    }
    if (flat) {
      sink.line(p0.x, p0.y, p1.x, p1.y);
      return true;
    }
    const sPoint c[4] = {p0, c1, c2, p1};
    sPoint left[4], right[4];
    splitCubicAt(c, 0.5, left, right);
    ++depth;
    flattenCubicToLines(sink, depth, left[0], left[1], left[2], left[3], tolerance);
    p0 = right[0];
    c1 = right[1];
    c2 = right[2];
    p1 = right[3];
  }
}

}  // namespace BezierHelperBase

}  // namespace BTESS
