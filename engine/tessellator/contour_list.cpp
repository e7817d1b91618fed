/*
 * Turns path ops into line and cubic entries, then measures, cuts and writes them. The reader
 * keeps its place between nextSubpath calls. Each segment first passes cull, which may drop it or
 * bridge to it, and a cubic that stays is cut where cubicSplitParams finds a turn. An entry holds
 * control points plus a range t0 to t1, so copyRange cuts by narrowing ranges, at positions such
 * as advance finds, and subCubic works out new control points when emit writes the piece.
 */
#include "engine/tessellator/contour_list.h"

#include <algorithm>
#include <cmath>

#include "engine/tessellator/stroke_job.h"

namespace BTESS {

namespace {

// Equals 2^-48, about 3.6e-15, and serves as a relative tolerance.
constexpr double kUlps16 = 16 * 0x1p-52;
constexpr double kThirdF = 0.3333333432674408;  // 1/3 in single precision

// The tolerance scales with a, so the order of the arguments matters, and a zero a matches only a
// zero b.
bool nearlyEqual(double a, double b, double factor) {
  return std::fabs(a - b) <= factor * kUlps16 * std::fabs(a);
}
bool nearlySame(sPoint a, sPoint b, double factor) {
  return nearlyEqual(a.x, b.x, factor) && nearlyEqual(a.y, b.y, factor);
}

// Substitutes t = u + m s into the power form a + g t + kg t² + w t³. The new coefficients are
// value, o, q and w m³, and the control points follow from them by thirds. For u = 0 and v = 1 the
// given end values are returned unrounded, so outer pieces meet their neighbours exactly.
void subCubicAxis(double a, double b, double c, double d, double u, double v, double out[4]) {
  const double g = 3 * (b - a), k = 3 * (c - b), w = d - k - a;
  const double kg = k - g;
  const double value = u == 0 ? a : a + g * u + kg * u * u + w * u * u * u;
  const double m = v - u;
  const double o = m * (g + 2 * kg * u + 3 * w * u * u);
  const double q = m * m * (kg + 3 * w * u);
  out[0] = value;
  out[1] = value + o * kThirdF;
  out[2] = value + (2 * o + q) * kThirdF;
  out[3] = v == 1 ? d : value + o + q + w * m * m * m;
}

// Parameters where one axis of the cubic turns, with its end flags.
int axisSplits(double a, double b, double c, double d, std::uint32_t bit, sSplitParam out[4]) {
  int n = 0;
  const bool firstDegenerate = a == b, lastDegenerate = c == d;
  out[n++] = {0, firstDegenerate ? bit : 0u};
  // With both handles off their ends, the derivative has no root at 0 or 1 and the general solver
  // is enough.
  if (!firstDegenerate && !lastDegenerate) {
    double roots[2];
    const int k = derivativeRoots(a, b, c, d, roots);
    for (int i = 0; i < k; ++i) out[n++] = {roots[i], bit};
  } else {
    // A handle lying on its end puts one derivative root at exactly 0 or 1. The other follows by
    // division: -B/A when the known root is 0, and -B/A - 1 when it is 1. With both handles on
    // their ends this gives 1, which the range test drops.
    double A = d - 3 * (c - b) - a, B = 2 * (c - 2 * b + a);
    if (A < 0) {
      A = -A;
      B = -B;
    }
    if (A != 0) {
      const double t = firstDegenerate ? -B / A : -(A + B) / A;
      if (t > 0 && t < 1) out[n++] = {t, bit};
    }
  }
  out[n++] = {1, lastDegenerate ? bit : 0u};
  return n;
}

double speedAt(const sCubicBasis& b, double t) {
  const double dx = b.a1.x + (2 * b.a2.x + 3 * b.a3.x * t) * t;
  const double dy = b.a1.y + (2 * b.a2.y + 3 * b.a3.y * t) * t;
  return std::hypot(dx, dy);
}

}  // namespace

sCubicBasis cubicPowerBasis(const sPoint p[4]) {
  sCubicBasis b;
  b.a0 = p[0];
  b.a1 = {3 * (p[1].x - p[0].x), 3 * (p[1].y - p[0].y)};
  b.a2 = {3 * (p[0].x - 2 * p[1].x + p[2].x), 3 * (p[0].y - 2 * p[1].y + p[2].y)};
  b.a3 = {p[3].x - 3 * (p[2].x - p[1].x) - p[0].x, p[3].y - 3 * (p[2].y - p[1].y) - p[0].y};
  return b;
}

sPoint cubicPointAt(const sCubicBasis& b, double t) {
  return {b.a0.x + t * (b.a1.x + t * (b.a2.x + t * b.a3.x)),
          b.a0.y + t * (b.a1.y + t * (b.a2.y + t * b.a3.y))};
}

void subCubic(const sPoint p[4], double u, double v, sPoint out[4]) {
  double x[4], y[4];
  subCubicAxis(p[0].x, p[1].x, p[2].x, p[3].x, u, v, x);
  subCubicAxis(p[0].y, p[1].y, p[2].y, p[3].y, u, v, y);
  for (int i = 0; i < 4; ++i) out[i] = {x[i], y[i]};
}

int derivativeRoots(double a, double b, double c, double d, double roots[2]) {
  const double P = 3 * (b - a), Q = 6 * (a - 2 * b + c), R = 3 * (d - 3 * c + 3 * b - a);
  // Scaled by the largest coefficient, so that a leading term that is only rounding noise is not
  // divided by.
  const double eps = kUlps16 * std::max({std::fabs(P), std::fabs(Q), std::fabs(R)});
  if (std::fabs(R) <= eps) {
    // The derivative is linear here: values 0, 3, 3, 0 give P = 9, Q = -18, R = 0 and the root
    // 0.5.
    if (std::fabs(Q) > eps) {
      const double t = -P / Q;
      if (t > 0 && t < 1) {
        roots[0] = t;
        return 1;
      }
    }
    return 0;
  }
  const double disc = Q * Q - 4 * R * P;
  // Written as a negation so that a NaN discriminant also answers no roots.
  if (!(disc >= 0)) return 0;
  // Giving s the sign of R puts the smaller root first whichever way the parabola opens.
  const double s = std::copysign(std::sqrt(disc), R);
  const double r[2] = {(-Q - s) / (2 * R), (-Q + s) / (2 * R)};
  int n = 0;
  // Roots within about 2^-48 of an end are dropped, since they would cut off an empty piece. A
  // double root is stored twice.
  for (double t : r)
    if (t > 0x1p-48 && t < 0.9999999999999964) roots[n++] = t;
  return n;
}

// The projection's derivative is alpha t² + beta t + gamma, and the tests ask whether it changes
// sign between 0 and 1.
bool isMonotoneAlong(const sCubicBasis& b, sPoint d) {
  double alpha = 3 * (d.x * b.a3.x + d.y * b.a3.y);
  double beta = 2 * (d.x * b.a2.x + d.y * b.a2.y);
  double gamma = d.x * b.a1.x + d.y * b.a1.y;
  if (beta * beta - 4 * alpha * gamma < 0) return true;
  // The derivative at 0 is gamma and at 1 the sum. Opposite signs mean a turn in between, and a
  // zero at either end is counted as a turn too.
  if ((alpha + beta + gamma) * gamma <= 0) return false;
  if (alpha < 0) {
    alpha = -alpha;
    beta = -beta;
    gamma = -gamma;
  }
  // The end signs agree, so either both roots lie in the range or neither does. They do when their
  // product gamma / alpha and their midpoint -beta / (2 alpha) are both from 0 to 1.
  return !(gamma >= 0 && alpha >= gamma && beta <= 0 && beta >= -2 * alpha);
}

// Merges the two sorted axis lists. Six slots are enough: the shared ends 0 and 1 plus up to two
// turns for each axis.
int cubicSplitParams(const sPoint p[4], sSplitParam out[6]) {
  sSplitParam xs[4], ys[4];
  const int nx = axisSplits(p[0].x, p[1].x, p[2].x, p[3].x, 1, xs);
  const int ny = axisSplits(p[0].y, p[1].y, p[2].y, p[3].y, 2, ys);
  int i = 0, j = 0, n = 0;
  while (i < nx || j < ny) {
    sSplitParam next;
    if (j >= ny || (i < nx && xs[i].t < ys[j].t)) {
      next = xs[i++];
    } else if (i >= nx || ys[j].t < xs[i].t) {
      next = ys[j++];
    } else {
      // Equal parameters become one cut with both flags; 0 and 1 are in both lists and meet here.
      next = {xs[i].t, xs[i].flags | ys[j].flags};
      ++i;
      ++j;
    }
    out[n++] = next;
  }
  return n;
}

// A point on the border counts as inside. Each outside region is convex, which is what lets cull
// judge a segment by its control points.
int regionCode(const sBox& box, double x, double y) {
  if (x < box.minX) return y < box.minY ? 1 : y > box.maxY ? 7 : 8;
  if (x > box.maxX) return y < box.minY ? 3 : y > box.maxY ? 5 : 4;
  return y < box.minY ? 2 : y > box.maxY ? 6 : 0;
}

bool isInsideBox(const sBox* box, sPoint p, sPoint q) {
  return box && regionCode(*box, p.x, p.y) == 0 && regionCode(*box, q.x, q.y) == 0;
}

// A cubic stays within the hull of its control points, so four points inside mean the whole curve
// is inside.
bool isInsideBox(const sBox* box, const sPoint p[4]) {
  if (!box) return false;
  for (int i = 0; i < 4; ++i)
    if (regionCode(*box, p[i].x, p[i].y) != 0) return false;
  return true;
}

sPoint sContourEntry::pointAt(double t) const {
  if (!cubic()) {
    // The ends are returned exactly as stored, because cull compares end points without a
    // tolerance.
    if (t == 0) return p[0];
    if (t == 1) return p[1];
    return {p[0].x + t * (p[1].x - p[0].x), p[0].y + t * (p[1].y - p[0].y)};
  }
  if (t == 0) return p[0];
  if (t == 1) return p[3];
  return cubicPointAt(cubicPowerBasis(p), t);
}

bool sContourEntry::degenerate() const {
  if (!cubic()) return p[0] == p[1];
  return p[0] == p[1] && p[1] == p[2] && p[2] == p[3];
}

void sContourEntry::emit(CPathBuilder& builder, bool withMoveTo) const {
  if (!cubic()) {
    if (withMoveTo) {
      const sPoint s = pointAt(t0);
      builder.moveTo(s.x, s.y);
    }
    const sPoint e = pointAt(t1);
    builder.lineTo(e.x, e.y);
    return;
  }
  sPoint q[4];
  // An uncut cubic is copied, which spares its control points the rounding in subCubic.
  if (t0 == 0 && t1 == 1) {
    std::copy(p, p + 4, q);
  } else {
    subCubic(p, t0, t1, q);
  }
  if (withMoveTo) builder.moveTo(q[0].x, q[0].y);
  builder.curveTo(q[1].x, q[1].y, q[2].x, q[2].y, q[3].x, q[3].y);
}

// The cubic part walks in parameter steps of size step, which must be above zero or the loop would
// not move.
double sContourEntry::advance(double& t, double length, double step) const {
  if (length == 0) return 0;
  if (!cubic()) {
    const double d = std::hypot(p[1].x - p[0].x, p[1].y - p[0].y);
    const double room = d * (t1 - t);
    // This also catches a line of zero length, so the division by d below is not reached with d =
    // 0.
    if (length >= room) {
      t = t1;
      return length - room;
    }
    t = std::min(t + length / d, t1);
    return 0;
  }
  if (t >= t1) {
    t = t1;
    return length;
  }
  const sCubicBasis b = cubicPowerBasis(p);
  double s0 = speedAt(b, t);
  while (t < t1) {
    const double next = std::min(t + step, t1);
    const double h = next - t;
    const double s1 = speedAt(b, next);
    // Trapezoid rule: the mean of the speeds at both ends times the parameter step.
    const double piece = (s0 + s1) * 0.5 * h;
    if (piece < length) {
      length -= piece;
      t = next;
      s0 = s1;
      continue;
    }
    double dt;
    // With speeds within 1% of each other dt is taken in proportion, since the formula below would
    // divide by a difference near zero.
    if (std::fabs(s1 - s0) * 100 < s0) {
      dt = length * h / piece;
    } else {
      // Takes the speed as changing linearly from s0 to s1 and solves s0 dt + (s1 - s0) dt² / (2h)
      // = length for dt.
      const double root = std::sqrt(std::max(0.0, s0 * h * s0 * h + 2 * length * h * (s1 - s0)));
      dt = std::max(0.0, (root - s0 * h) / (s1 - s0));
    }
    t = std::min(t + dt, t1);
    return 0;
  }
  return length;
}

bool CContourList::nextSubpath(sContourReader& r, CContourList& list) {
  list.clear();
  // Room for the rest of the path at once (kept from subpath to subpath).
  list.entries_.reserve(std::min<std::uint64_t>(r.count - std::min(r.next, r.count), 1u << 12));
  while (r.next < r.count) {
    const std::uint64_t i = r.next;
    switch (r.ops[i]) {
      case kMoveTo:
        r.next = i + 1;
        // The moveto is consumed even when it ends the subpath before it, so its point must be
        // kept in the reader for the next call.
        r.start = r.current = r.points[i];
        r.haveStart = true;
        if (!list.empty()) return true;
        break;
      case kLineTo:
        r.next = i + 1;
        list.addLine(r.current, r.points[i], r.box);
        r.current = r.points[i];
        break;
      case kCurveTo:
        // A curve takes three slots; one cut short by the end of the path is dropped and ends the
        // reading.
        if (i + 2 >= r.count) {
          r.next = r.count;
          break;
        }
        r.next = i + 3;
        list.addCubic(r.current, r.points[i], r.points[i + 1], r.points[i + 2], r.box);
        r.current = r.points[i + 2];
        break;
      case kClosePath:
        r.next = i + 1;
        if (r.haveStart) {
          list.close(r.current, r.start, r.box);
          // Ops that follow a close without a moveto carry on from the start point.
          r.current = r.start;
          if (!list.empty()) return true;
        }
        break;
      default:
        // An unknown op ends the path.
        r.next = r.count;
        break;
    }
  }
  return !list.empty();
}

// True means drop the segment. A false answer may already have appended a bridge, so the caller
// must append its segment next.
bool CContourList::cull(const sPoint* p, int n, const sBox* box) {
  if (!box) return false;
  const int first = regionCode(*box, p[0].x, p[0].y);
  if (first != 0) {
    bool same = true;
    for (int i = 1; i < n && same; ++i) same = regionCode(*box, p[i].x, p[i].y) == first;
    if (same) return true;
  }
  // Segments dropped since the last entry left a gap. Flags of 0 mark the bridge as having no path
  // vertex at its ends.
  if (!entries_.empty()) {
    const sPoint end = entries_.back().endPoint();
    if (!(end == p[0])) appendLineEntry(end, p[0], 0);
  }
  return false;
}

void CContourList::appendLineEntry(sPoint p, sPoint q, std::uint32_t flags) {
  sContourEntry& e = entries_.emplace_back();
  e.p[0] = p;
  e.p[1] = q;
  e.flags = flags;
  e.pointCount = 2;
}

void CContourList::addLine(sPoint p, sPoint q, const sBox* box) {
  const sPoint pts[2] = {p, q};
  if (cull(pts, 2, box)) return;
  appendLineEntry(p, q, kEntryStartsAtVertex | kEntryEndsAtVertex);
}

void CContourList::addCubic(sPoint p0, sPoint p1, sPoint p2, sPoint p3, const sBox* box) {
  const sPoint p[4] = {p0, p1, p2, p3};
  if (cull(p, 4, box)) return;
  if (nearlySame(p0, p1, 1) && nearlySame(p2, p3, 1)) {
    appendLineEntry(p0, p3, kEntryStartsAtVertex | kEntryEndsAtVertex);
    return;
  }
  sSplitParam params[6];
  const int n = cubicSplitParams(p, params);
  // Only the ends 0 and 1 came back, so the cubic is monotone already and keeps its own control
  // points.
  if (n == 2) {
    sContourEntry& e = entries_.emplace_back();
    std::copy(p, p + 4, e.p);
    e.flags = kEntryCubic | kEntryStartsAtVertex | kEntryEndsAtVertex;
    e.pointCount = 4;
    return;
  }
  bool appended = false;
  bool haveCarry = false;
  sPoint carry;
  for (int i = 0; i + 1 < n; ++i) {
    const sSplitParam u = params[i], v = params[i + 1];
    sPoint q[4];
    subCubic(p, u.t, v.t, q);
    if (haveCarry) {
      q[0] = carry;
      haveCarry = false;
    }
    // At a turn the tangent is level on that axis. Setting the handle equal to the end removes the
    // rounding that could make the piece overshoot.
    if (u.flags & 1) q[1].x = q[0].x;
    if (u.flags & 2) q[1].y = q[0].y;
    if (v.flags & 1) q[2].x = q[3].x;
    if (v.flags & 2) q[2].y = q[3].y;
    const bool tiny =
        nearlySame(q[0], q[1], 1) && nearlySame(q[3], q[2], 1) && nearlySame(q[0], q[3], 2);
    if (tiny) {
      if (!appended) {
        // No piece is there to merge into, so the start is handed to the next piece; through
        // several tiny pieces the first start survives.
        carry = q[0];
        haveCarry = true;
      } else {
        // Merged into the piece before: it ends here now.
        sContourEntry& last = entries_.back();
        last.p[3] = q[3];
        if (v.flags & 1) last.p[2].x = q[3].x;
        if (v.flags & 2) last.p[2].y = q[3].y;
        if (v.t == 1) last.flags |= kEntryEndsAtVertex;
      }
      continue;
    }
    sContourEntry& e = entries_.emplace_back();
    std::copy(q, q + 4, e.p);
    e.flags = kEntryCubic | (u.t == 0 ? kEntryStartsAtVertex : 0u) |
              (v.t == 1 ? kEntryEndsAtVertex : 0u);
    e.pointCount = 4;
    appended = true;
  }
}

void CContourList::close(sPoint end, sPoint start, const sBox* box) {
  // When the start is outside, leading segments may have been culled and the list need not begin
  // at start. A start inside rules that out, because cull keeps a segment whose first point is
  // inside.
  if (box && regionCode(*box, start.x, start.y) != 0) {
    closed_ = false;
    addLine(end, start, box);
    return;
  }
  closed_ = true;
  if (!entries_.empty()) {
    sContourEntry& last = entries_.back();
    const sPoint e = last.endPoint();
    // Tested both ways round because the tolerance is measured from the first argument.
    if (nearlySame(e, start, 1) || nearlySame(start, e, 1)) {
      // Exactly the start, so that the outline closes.
      if (last.t1 == 1) last.p[last.pointCount - 1] = start;
      return;
    }
  }
  addLine(end, start, nullptr);
}

void CContourList::appendRange(const sContourEntry& entry, double t0, double t1) {
  sContourEntry& e = entries_.emplace_back(entry);
  e.t0 = t0;
  e.t1 = t1;
}

// Appends to destination without clearing it. The position from must not come after to.
void CContourList::copyRange(CContourList& destination, const CContourList& source,
                             sContourPosition from, sContourPosition to) {
  if (from.index == to.index) {
    destination.appendRange(source[from.index], from.t, to.t);
    return;
  }
  destination.appendRange(source[from.index], from.t, source[from.index].t1);
  for (std::uint64_t i = from.index + 1; i < to.index; ++i)
    destination.appendRange(source[i], source[i].t0, source[i].t1);
  destination.appendRange(source[to.index], source[to.index].t0, to.t);
}

void CContourList::emit(CPathBuilder& builder, bool withMoveTo) const {
  // Later entries go on from the current point, so a moveto there would break the outline.
  for (std::uint64_t i = 0; i < entries_.size(); ++i) entries_[i].emit(builder, withMoveTo && i == 0);
  if (closed_) builder.closePath();
}

double CContourList::advance(sContourPosition from, sContourPosition& out, bool& atEnd,
                             double length, double step) const {
  out = from;
  atEnd = false;
  if (entries_.empty()) {
    atEnd = true;
    return length;
  }
  for (;;) {
    length = entries_[out.index].advance(out.t, length, step);
    // A walk that ends exactly on a joint stays on the earlier entry with t at its t1.
    if (length > 0 && out.index + 1 < entries_.size()) {
      ++out.index;
      out.t = entries_[out.index].t0;
      continue;
    }
    break;
  }
  // Length must be left over for atEnd: walking 7 along lines of 4 and 3 stops on the last point
  // with atEnd false.
  atEnd = length > 0 && out.index + 1 == entries_.size() && out.t == entries_.back().t1;
  return length;
}

bool CContourList::hasCurves() const {
  for (const sContourEntry& e : entries_)
    if (e.cubic()) return true;
  return false;
}

}  // namespace BTESS
