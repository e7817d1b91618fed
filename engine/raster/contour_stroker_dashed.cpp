#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/raster/contour_strokers.h"
#include "engine/raster/stroke_geometry.h"

namespace morvane::imaging_model::stroker {

namespace dash_detail {

// One stroke walks at most this many dash elements; the rest is solid, so
// a tiny period on a long path never hangs nor grows the outline without
// limit.
constexpr std::uint64_t kMaxDashElements = 100000;
// Arc length along cubics is integrated in parameter steps of this size.
constexpr double kArcLengthStep = 1.0 / 16;
// Relative to a line's length, the distance lost to rounding its parameter.
constexpr double kArcLengthRounding = 0x1p-48;

// A position on a contour: a segment and a parameter within it.
struct Cursor {
  std::size_t index = 0;
  double t = 0;
};

double SaturatingSum(double a, double b) {
  const double s = a + b;
  return s > DBL_MAX ? DBL_MAX : s;
}

double CubicSpeed(const Point* c, double t) {
  const double u = 1 - t;
  const Point d = (3 * u * u) * (c[1] - c[0]) + (6 * u * t) * (c[2] - c[1]) +
                  (3 * t * t) * (c[3] - c[2]);
  return Length(d);
}

// Moves t forward along the segment by up to d of arc length; answers the
// new t and sets d to what is left (0 when the target was reached). Never
// moves backwards.
double AdvanceInSegment(const ContourSegment& s, double t, double& d) {
  if (!(d > 0)) {
    d = 0;
    return t;
  }
  if (s.kind == ContourSegment::kLine) {
    const double length = Length(s.points[1] - s.points[0]);
    const double rest = length * (s.t1 - t);
    if (d >= rest) {
      // What rounding of t left over is no distance: a pattern that ends
      // exactly at the end of a line ends there.
      d = d - rest <= length * kArcLengthRounding ? 0 : d - rest;
      return s.t1;
    }
    const double next = std::min(t + d / length, s.t1);
    d = 0;
    return next;
  }
  // The trapezoid rule on the speed, solving inside the last step as if
  // the speed changed linearly across it.
  double v = CubicSpeed(s.points, t);
  while (t < s.t1) {
    const double step = std::min(kArcLengthStep, s.t1 - t);
    const double end = s.t1 - t <= kArcLengthStep ? s.t1 : t + step;
    const double w = CubicSpeed(s.points, end);
    const double length = step * (v + w) / 2;
    if (length >= d) {
      const double m = (v + w) / 2, q = (w - v) / (v + w);
      double inner = std::fabs(q) < 0.01
                         ? d / m
                         : step * (q - 1 + std::sqrt((1 - q) * (1 - q) + 4 * q * d / (m * step))) /
                               (2 * q);
      if (!(inner >= 0)) inner = 0;
      if (inner > step) inner = step;
      d = 0;
      return std::min(t + inner, s.t1);
    }
    d -= length;
    t = end;
    v = w;
  }
  return s.t1;
}

// Moves the cursor forward by distance along the contour; answers whether
// it ran past the end (the distance was not used up on the last segment).
bool Advance(const Contour& k, Cursor& cursor, double distance) {
  double d = distance;
  for (;;) {
    const ContourSegment& s = k.At(cursor.index);
    cursor.t = AdvanceInSegment(s, cursor.t, d);
    if (d <= 0 || cursor.index + 1 >= k.size()) break;
    ++cursor.index;
    cursor.t = k.At(cursor.index).t0;
  }
  return d > 0 && cursor.index + 1 == k.size() && cursor.t == k.Last().t1;
}

ContourSegment Restricted(const ContourSegment& s, double t0, double t1) {
  ContourSegment piece = s;
  piece.t0 = t0;
  piece.t1 = t1;
  return piece;
}

// Appends the part of k between the cursors to d.
void CopyRange(Contour& d, const Contour& k, const Cursor& from, const Cursor& to) {
  if (from.index == to.index) return d.Append(Restricted(k.At(from.index), from.t, to.t));
  d.Append(Restricted(k.At(from.index), from.t, k.At(from.index).t1));
  for (std::size_t i = from.index + 1; i < to.index; ++i) d.Append(k.At(i));
  d.Append(Restricted(k.At(to.index), k.At(to.index).t0, to.t));
}

// Whether the part of segment s between t0 and t1 lies in one outer region
// of the cull rectangle.
bool PieceOutside(const StrokeParams& params, const ContourSegment& s, double t0, double t1) {
  if (s.kind == ContourSegment::kLine) return params.LineOutside(s.PointAt(t0), s.PointAt(t1));
  if (params.CubicOutside(s.points)) return true;
  Point c[4];
  SubdivideCubic(s.points, t0, t1, c);
  return params.CubicOutside(c);
}

// An upper bound of the contour's length: lines exactly, cubics by their
// control polygons.
double LengthBound(const Contour& k) {
  double total = 0;
  for (std::size_t i = 0; i < k.size(); ++i) {
    const ContourSegment& s = k.At(i);
    const int n = s.kind == ContourSegment::kLine ? 2 : 4;
    double length = 0;
    for (int j = 1; j < n; ++j) length += Length(s.points[j] - s.points[j - 1]);
    total += length * (s.t1 - s.t0);
  }
  return total;
}

}  // namespace dash_detail

using namespace dash_detail;

ContourStrokerDashed::ContourStrokerDashed(mvk::transient_heap& heap, const StrokeParams& params,
                                           ContourStrokerBase& inner)
    : heap_(heap), params_(params), inner_(inner) {
  const std::vector<double>& dash = params.dashes;
  const std::size_t n = dash.size();
  const double p = params.pixelSize, w = params.width;
  bool negative = false, finite = std::isfinite(params.dashPhase);
  double sum = 0;
  for (double e : dash) {
    negative = negative || e < 0;
    finite = finite && std::isfinite(e);
    sum = SaturatingSum(sum, e);
  }
  period_ = n % 2 ? SaturatingSum(sum, sum) : sum;
  // The gaps: every entry of an odd pattern (it repeats with on and off
  // swapped), the odd positions of an even one.
  for (std::size_t i = n % 2 ? 0 : 1; i < n; i += n % 2 ? 1 : 2)
    largest_gap_ = std::max(largest_gap_, dash[i]);
  // Negative or non-finite entries, thin or thick, draw the stroke solid.
  if (n == 0 || negative || !finite) {
    solid_ = true;
    return;
  }
  if (params.thin) {
    line_gap_threshold_ = curve_gap_threshold_ = p;
    solid_ = period_ <= 0 || largest_gap_ <= p;
  } else {
    if (period_ <= params.dashPhase * 0x1p-52) {
      solid_ = true;
      return;
    }
    switch (params.source->lineCap) {
      case kButtCap:
        line_gap_threshold_ = p;
        curve_gap_threshold_ = w * 0.5 <= p ? p - w : 0;
        break;
      case kRoundCap:
        line_gap_threshold_ = curve_gap_threshold_ = p < w / 2 ? 2 * std::sqrt(p * (w - p)) : w + p;
        break;
      case kProjectingSquareCap:
        line_gap_threshold_ = w + p;
        curve_gap_threshold_ = w * 0.207 <= p ? w + p : 0;
        break;
      default: line_gap_threshold_ = curve_gap_threshold_ = p; break;
    }
  }
  // After the tests above, which keep the phase as given: whole periods of
  // phase change nothing, and consuming them one element at a time could
  // take forever.
  phase_ = params.dashPhase > 0 ? std::fmod(params.dashPhase, period_) : params.dashPhase;
}

void ContourStrokerDashed::StrokeContour(const Contour& k, StrokeOutput& output) {
  if (k.empty()) return;
  if (solid_ || walked_ >= kMaxDashElements) return inner_.StrokeContour(k, output);
  const std::vector<double>& dash = params_.dashes;
  const std::size_t n = dash.size();
  if (k.size() == 1 || params_.thin) {
    const double threshold = k.hasCurves() ? curve_gap_threshold_ : line_gap_threshold_;
    if (largest_gap_ <= threshold) return inner_.StrokeContour(k, output);
  }
  // A contour whose length says the walk would pass the limit is solid.
  const double elementsPerPeriod = static_cast<double>(n % 2 ? 2 * n : n);
  const double estimate = LengthBound(k) / period_ * elementsPerPeriod;
  if (!(estimate < static_cast<double>(kMaxDashElements - walked_)))
    return inner_.StrokeContour(k, output);

  // The phase: a negative one lengthens the first dash.
  std::size_t i = 0;
  bool on = true;
  double rest = phase_;
  for (std::size_t steps = 0; rest > 0 && rest >= dash[i] && steps <= 2 * n; ++steps) {
    rest -= dash[i];
    i = (i + 1) % n;
    on = !on;
  }
  double length = dash[i] - rest;

  // A dash of no length with butt caps has no area: it marks nothing,
  // wherever it falls (a curve's offset outline around one point is not
  // exactly flat, and would leave faint ink).
  const bool butt = !params_.thin && params_.source->lineCap == kButtCap;
  Contour& piece = *heap_.create<Contour>(heap_, params_, false);
  Cursor cur{0, k.At(0).t0}, next;
  bool haveFirst = false, havePeriodStart = false;
  Cursor firstFrom, firstTo, periodStart;
  std::uint64_t count = 0;
  for (;;) {
    next = cur;
    if (Advance(k, next, length)) break;
    if (on && !(length == 0 && butt)) {
      if (count == 0 && k.closed()) {
        // The closed contour's first dash joins its last one.
        haveFirst = true;
        firstFrom = cur;
        firstTo = next;
      } else if (!(cur.index == next.index &&
                   PieceOutside(params_, k.At(cur.index), cur.t, next.t))) {
        CopyRange(piece, k, cur, next);
        inner_.StrokeContour(piece, output);
        piece.Reset();
      }
    }
    i = (i + 1) % n;
    length = dash[i];
    cur = next;
    if (i == 0) {
      if (havePeriodStart && periodStart.index == cur.index &&
          cur.t < periodStart.t + kStrokeEpsilon) {
        // A period that makes no progress here: the rest is solid.
        return inner_.StrokeContour(k, output);
      }
      havePeriodStart = true;
      periodStart = cur;
    }
    on = !on;
    ++count;
    if (++walked_ >= kMaxDashElements) {
      // Past the limit: the rest of the contour (and the first dash kept
      // for the end) is stroked solid.
      next = {k.size() - 1, k.Last().t1};
      CopyRange(piece, k, cur, next);
      if (haveFirst) CopyRange(piece, k, firstFrom, firstTo);
      return inner_.StrokeContour(piece, output);
    }
  }
  if (haveFirst) {
    if (on) CopyRange(piece, k, cur, next);
    CopyRange(piece, k, firstFrom, firstTo);
    return inner_.StrokeContour(piece, output);
  }
  if (!on || (butt && cur.index == next.index && cur.t == next.t)) return;
  CopyRange(piece, k, cur, next);
  // The first dash covered the whole closed contour.
  if (count == 0 && k.closed()) piece.Close(piece.Last().End(), piece.At(0).Start());
  inner_.StrokeContour(piece, output);
}

}  // namespace morvane::imaging_model::stroker
