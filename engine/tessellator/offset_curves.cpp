/*
 * Walks one contour entry from end to end and yields its offset side as pieces, and builds round
 * arcs out of cubics. A walk starts with init, then alternates step with result and piece; step
 * moves t_ towards t1_ and leaves its outcome in piece_ and result_. For a cubic, cubicPiece
 * chooses the range and fit tries it, taking normals from normalAt, which rests on tangentAt.
 * Cubic work is done relative to centre_, and piece adds it back. buildArc is independent of the
 * walker and keeps no state.
 */
#include "engine/tessellator/offset_curves.h"

#include <algorithm>
#include <cmath>

#include "engine/tessellator/stroke_job.h"

namespace BTESS {

namespace {

constexpr double kUlps16Offset = 16 * 0x1p-52;
constexpr double kMinFitRange = 0x1p-11;
constexpr double kMinChordRange = 0x1p-15;
constexpr int kSamples = 6;

double round12(double v) { return std::round(v * 1e12) / 1e12; }

// Least-squares weights of the six interior samples at t = (i + 1)/7.
struct FitWeights {
  double start[kSamples], end[kSamples];
  // Weights for the first inner control; fit reads them backwards for the second, since the
  // samples lie symmetrically about t = 1/2.
  double inner[kSamples] = {1.057201646091,  1.173868312757,  0.702880658436,
                            -0.002880658436, -0.590534979424, -0.707201646091};
  FitWeights() {
    for (int i = 0; i < kSamples; ++i) {
      const double t = (i + 1) / 7.0;
      start[i] = round12((1 - t) * (1 - t) * (1 - t));
      end[i] = round12(t * t * t);
    }
  }
};
const FitWeights& fitWeights() {
  static const FitWeights weights;
  return weights;
}

double l1(sPoint p) { return std::fabs(p.x) + std::fabs(p.y); }
sPoint add(sPoint a, sPoint b) { return {a.x + b.x, a.y + b.y}; }
sPoint sub(sPoint a, sPoint b) { return {a.x - b.x, a.y - b.y}; }
sPoint scale(sPoint a, double k) { return {a.x * k, a.y * k}; }
double dot(sPoint a, sPoint b) { return a.x * b.x + a.y * b.y; }

// Moves control c along unit direction d back between the ends' projections.
void clampAlong(sPoint& c, sPoint d, sPoint q0, sPoint q3) {
  // With projections 0 and 10, a control at -2 moves to about 0.01, just inside the range; one
  // already between them is left alone.
  const double p0 = dot(d, q0), p3 = dot(d, q3), v = dot(d, c);
  const double lo = std::min(p0, p3), hi = std::max(p0, p3);
  const double inset = static_cast<double>(0.001f) * std::fabs(p3 - p0);
  double target;
  if (v < lo) {
    target = lo + inset;
  } else if (v > hi) {
    target = hi - inset;
  } else {
    return;
  }
  c = add(c, scale(d, target - v));
}

// The middle direction of u and v at length r, in the turning sense.
sPoint arcMiddle(sPoint u, sPoint v, double r) {
  const double d = dot(u, v), x = u.x * v.y - u.y * v.x;
  sPoint m;
  // From (1, 0) to (-1, 0) the sum of the radii is zero, so wide turns halve the turned chord
  // instead, giving (0, -1). Past three quarters of a turn the sum points the wrong way and is
  // negated.
  if ((d <= 0 && x < 0) || (d < 0 && x >= 0)) {
    m = {(u.y - v.y) / 2, (v.x - u.x) / 2};
  } else if (x > 0 && d >= 0) {
    m = {-(u.x + v.x) / 2, -(u.y + v.y) / 2};
  } else {
    m = {(u.x + v.x) / 2, (u.y + v.y) / 2};
  }
  const double len = std::hypot(m.x, m.y);
  return len > 0 ? scale(m, r / len) : m;
}

int arcQuadrant(sPoint u, sPoint v) {
  const double d = dot(u, v), x = u.x * v.y - u.y * v.x;
  // Equal radii land here, so U == V gives one piece and not a full circle.
  if (d > 0 && x <= 0) return 1;
  if (d <= 0 && x < 0) return 2;
  if (d < 0 && x >= 0) return 3;
  if (x > 0 && d >= 0) return 4;
  return 1;
}

}  // namespace

double arcFactorForCosine(double c) {
  const double index = std::floor(c * 128 + 0.5);
  // The negated test also sends NaN to the last entry. A cosine of 0.5 picks entry 64, and one
  // slightly below zero from rounding, such as -0.003, still picks entry 0.
  if (!(index >= 0) || index >= 128) return kRoundArcFactors[128];
  return kRoundArcFactors[static_cast<int>(index)];
}

void sOffsetSettings::init(sOffsetSettings& s, sStrokeJob& job) {
  s.hw = job.width / 2;
  s.hw2 = s.hw * s.hw;
  s.tolerance = job.userTolerance();
  s.samples = job.offsetSamples;
  s.minLength = 0;
  s.dashed = job.dashCount != 0;
}

void COffsetWalker::init(const sOffsetSettings& settings, const sContourEntry& entry,
                         bool reverse) {
  // Only the pointer is kept, so the settings must outlive the walk.
  settings_ = &settings;
  reverse_ = reverse;
  cubic_ = entry.cubic();
  if (reverse) {
    // Reversing mirrors the range along with the points: 0.25 to 1 becomes 0 to 0.75.
    t0_ = 1 - entry.t1;
    t1_ = 1 - entry.t0;
  } else {
    t0_ = entry.t0;
    t1_ = entry.t1;
  }
  t_ = t0_;
  steps_ = 0;
  result_ = 0;
  const int n = cubic_ ? 4 : 2;
  for (int i = 0; i < n; ++i) p_[i] = entry.p[reverse ? n - 1 - i : i];
  centre_ = {0, 0};
  derivativeBound_ = 0;
  if (cubic_) {
    // Coordinates near the origin lose less to rounding in the power basis.
    centre_ = {(p_[0].x + p_[3].x) / 2, (p_[0].y + p_[3].y) / 2};
    for (sPoint& p : p_) p = sub(p, centre_);
    basis_ = cubicPowerBasis(p_);
    // A derivative no longer than this counts as vanished in tangentAt. The bound grows with hw /
    // tolerance because the normal magnifies a direction error by the half width.
    derivativeBound_ = (l1(basis_.a1) + 2 * l1(basis_.a2) + 3 * l1(basis_.a3)) / 6 *
                       kUlps16Offset * settings.hw / settings.tolerance;
  }
}

sPoint COffsetWalker::curveAt(double t) const {
  if (!cubic_) {
    if (t == 0) return p_[0];
    if (t == 1) return p_[1];
    return add(p_[0], scale(sub(p_[1], p_[0]), t));
  }
  // The ends are returned exactly, not evaluated, so that rounding in the basis cannot shift them.
  if (t == 0) return p_[0];
  if (t == 1) return p_[3];
  return cubicPointAt(basis_, t);
}

bool COffsetWalker::tangentAt(double t, sPoint chord, sPoint& out) const {
  const double threshold = std::max(settings_->minLength, derivativeBound_);
  if (!cubic_) {
    out = sub(p_[1], p_[0]);
    return l1(out) > threshold;
  }
  const sCubicBasis& b = basis_;
  out = {b.a1.x + (2 * b.a2.x + 3 * b.a3.x * t) * t, b.a1.y + (2 * b.a2.y + 3 * b.a3.y * t) * t};
  if (l1(out) > threshold) return true;
  if (chord.x == 0 && chord.y == 0) chord = add(add(b.a1, b.a2), b.a3);
  if (chord.x == 0 && chord.y == 0) return false;
  // Where the first derivative vanishes, as at a cusp, the second gives the direction, or failing
  // that the third. Its sign is chosen to agree with the chord, and a direction whose slope
  // against the chord exceeds 2 is refused.
  sPoint v = {2 * b.a2.x + 6 * b.a3.x * t, 2 * b.a2.y + 6 * b.a3.y * t};
  if (!(l1(v) > threshold)) {
    v = scale(b.a3, 6);
    if (!(l1(v) > threshold)) return false;
  }
  const double d = dot(chord, v), c = chord.y * v.x - chord.x * v.y;
  if (std::fabs(c) > 2 * std::fabs(d)) return false;
  out = d < 0 ? scale(v, -1) : v;
  return true;
}

bool COffsetWalker::normalAt(double t, sPoint chord, sPoint& out) const {
  sPoint tangent;
  if (!tangentAt(t, chord, tangent)) return false;
  const double len = std::hypot(tangent.x, tangent.y);
  if (!(len > settings_->minLength)) return false;
  // The tangent turned a quarter and scaled to the half width: (3, 4) with hw 10 gives (-8, 6).
  out = scale({-tangent.y, tangent.x}, settings_->hw / len);
  return true;
}

bool COffsetWalker::fit(double a, double b) {
  const sPoint s0 = curveAt(a), s1 = curveAt(b);
  const sPoint chord = sub(s1, s0);
  sPoint n0, n1;
  if (!normalAt(a, chord, n0) || !normalAt(b, chord, n1)) return false;
  const sPoint q0 = add(s0, n0), q3 = add(s1, n1);
  const double h =
      settings_->tolerance + kUlps16Offset * (l1(q0) + l1(q3));
  // These fields are overwritten even when the fit then fails, so piece_ means something only
  // while result_ is 1.
  piece_.curveStart = s0;
  piece_.curveEnd = s1;
  piece_.ta = a;
  piece_.tb = b;
  piece_.curved = true;
  // Ends closer than the allowed error collapse to a piece with its handles on its ends; the
  // samples between are not looked at.
  if (l1(sub(q0, q3)) < h) {
    piece_.q0 = piece_.c1 = q0;
    piece_.c2 = piece_.q3 = q3;
    return true;
  }
  const FitWeights& w = fitWeights();
  sPoint samples[kSamples];
  sPoint c1{0, 0}, c2{0, 0};
  for (int i = 0; i < kSamples; ++i) {
    const double u = a + (i + 1) * (b - a) / 7;
    sPoint n;
    if (!normalAt(u, chord, n)) return false;
    samples[i] = add(curveAt(u), n);
    // What remains of the sample once the fixed ends' share is taken out is what the two inner
    // controls must explain.
    const sPoint r = sub(sub(samples[i], scale(q0, w.start[i])), scale(q3, w.end[i]));
    c1 = add(c1, scale(r, w.inner[i]));
    c2 = add(c2, scale(r, w.inner[kSamples - 1 - i]));
  }
  sPoint fitted[4] = {q0, c1, c2, q3};
  // Dividing by hw is possible because cubicPiece deals with a zero half width before it calls
  // fit.
  const sPoint tangents[2] = {scale({-n0.y, n0.x}, 1 / settings_->hw),
                              scale({-n1.y, n1.x}, 1 / settings_->hw)};
  for (const sPoint& d : tangents) {
    // A fit that runs backwards along an end tangent gets one repair by clamping, and is refused
    // if that does not help.
    if (!isMonotoneAlong(cubicPowerBasis(fitted), d)) {
      clampAlong(fitted[1], d, q0, q3);
      clampAlong(fitted[2], d, q0, q3);
      if (!isMonotoneAlong(cubicPowerBasis(fitted), d)) return false;
    }
  }
  const sCubicBasis fb = cubicPowerBasis(fitted);
  for (int i = 0; i < kSamples; ++i) {
    if (l1(sub(cubicPointAt(fb, (i + 1) / 7.0), samples[i])) > h) return false;
  }
  piece_.q0 = q0;
  piece_.c1 = fitted[1];
  piece_.c2 = fitted[2];
  piece_.q3 = q3;
  return true;
}

void COffsetWalker::cubicPiece() {
  const double a = t_;
  // An entry of a single parameter value gives a point piece, with all four controls at the same
  // offset point.
  if (a == t1_) {
    const sPoint s = curveAt(a);
    sPoint n;
    piece_.curveStart = piece_.curveEnd = s;
    piece_.ta = piece_.tb = a;
    piece_.curved = true;
    if (!normalAt(a, {0, 0}, n)) {
      result_ = 0;
      return;
    }
    piece_.q0 = piece_.c1 = piece_.c2 = piece_.q3 = add(s, n);
    result_ = 1;
    return;
  }
  if (settings_->hw == 0) {
    sPoint q[4];
    subCubic(p_, a, t1_, q);
    piece_ = {q[0], q[1], q[2], q[3], true, a, t1_, q[0], q[3]};
    result_ = 1;
    t_ = t1_;
    return;
  }
  if (t1_ - a >= kMinFitRange) {
    // Each piece first tries all that is left, then halves: from 0 to 1 the ends tried are 1, 1/2,
    // 1/4 and so on down to 1/2048. If even the shortest fails, just that stretch is skipped and
    // the next step resumes after it.
    double b = t1_, tried = t1_;
    while (b - a >= kMinFitRange) {
      tried = b;
      if (fit(a, b)) {
        result_ = 1;
        t_ = b;
        return;
      }
      b = (a + b) / 2;
    }
    result_ = 0;
    t_ = tried;
    return;
  }
  // A remainder too short to fit is replaced by its chord's offset when dashing, and otherwise
  // passed over.
  if (t1_ - a >= kMinChordRange && settings_->dashed) {
    const sPoint s0 = curveAt(a), s1 = curveAt(t1_);
    const sPoint d = sub(s1, s0);
    const double len = std::hypot(d.x, d.y);
    if (len > 0) {
      const sPoint n = scale({-d.y, d.x}, settings_->hw / len);
      const sPoint q0 = add(s0, n), q3 = add(s1, n);
      piece_ = {q0, q0, q3, q3, true, a, t1_, s0, s1};
      result_ = 1;
      t_ = t1_;
      return;
    }
  }
  result_ = 0;
  t_ = t1_;
}

bool COffsetWalker::step() {
  if (++steps_ >= kMaxSteps) return false;
  if (t0_ == t1_) {
    // With an empty range t_ equals t1_ from the start, so the step count is what lets exactly one
    // step through.
    if (steps_ != 1) return false;
  } else if (t_ == t1_) {
    result_ = 0;
    return false;
  }
  if (!cubic_) {
    const sPoint d = sub(p_[1], p_[0]);
    const double len = std::hypot(d.x, d.y);
    const double a = t_;
    t_ = t1_;
    // A line too short to have a direction is consumed with result 0, yet the step still returns
    // true.
    if (!(len > settings_->minLength)) {
      result_ = 0;
      return true;
    }
    const sPoint n = scale({-d.y, d.x}, settings_->hw / len);
    const sPoint s0 = curveAt(a), s1 = curveAt(t1_);
    piece_ = {add(s0, n), {}, {}, add(s1, n), false, a, t1_, s0, s1};
    result_ = 1;
    return true;
  }
  cubicPiece();
  return true;
}

sOffsetPiece COffsetWalker::piece() const {
  sOffsetPiece p = piece_;
  if (cubic_) {
    for (sPoint* q : {&p.q0, &p.c1, &p.c2, &p.q3, &p.curveStart, &p.curveEnd})
      *q = add(*q, centre_);
  }
  return p;
}

void buildArc(sArc& arc, sPoint A, sPoint U, sPoint B, sPoint V, double r) {
  const sPoint c = {(A.x + B.x) / 2, (A.y + B.y) / 2};
  arc.centre = c;
  arc.radius = r;
  arc.count = 0;
  if (!(r > 0)) return;
  const sPoint a = sub(A, c), u = sub(U, c), b = sub(B, c), v = sub(V, c);
  sPoint stops[5];
  int n = 0;
  stops[n++] = u;
  // The arc is split so that no piece turns more than a quarter, which keeps the cosines in the
  // factor table's range. Four pieces of three points fill the 12 slots; U itself is not stored.
  switch (arcQuadrant(u, v)) {
    case 2: stops[n++] = arcMiddle(u, v, r); break;
    case 3:
    case 4: {
      const sPoint m = arcMiddle(u, v, r);
      stops[n++] = arcMiddle(u, m, r);
      stops[n++] = m;
      stops[n++] = arcMiddle(m, v, r);
      break;
    }
    default: break;
  }
  stops[n++] = v;
  const double r2 = r * r;
  for (int i = 0; i + 1 < n; ++i) {
    const sPoint x = stops[i], y = stops[i + 1];
    // Only the outermost handles are set square to the radius from A or B; inner joints use the
    // arc's own centre, so neighbouring pieces share a tangent there.
    const sPoint rs = i == 0 ? a : sPoint{0, 0};
    const sPoint re = i + 2 == n ? b : sPoint{0, 0};
    const double k = arcFactorForCosine(dot(x, y) / r2);
    arc.points[arc.count++] = {x.x + k * (x.y - rs.y), x.y - k * (x.x - rs.x)};
    arc.points[arc.count++] = {y.x - k * (y.y - re.y), y.y + k * (y.x - re.x)};
    arc.points[arc.count++] = y;
  }
  for (int i = 0; i < arc.count; ++i) arc.points[i] = add(arc.points[i], c);
}

}  // namespace BTESS
