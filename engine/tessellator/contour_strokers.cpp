/*
 * Turns stroked contours into outline geometry appended to a CPathBuilder. The dash stroker
 * measures its pattern along a contour, copies the inked stretches into a scratch contour and
 * hands them to the next stroker, or hands the contour on whole when dashing would not show or
 * would take too many steps. The thick stroker walks a contour forward and then backward, so the
 * two sides run in opposite directions. Its pieces, joins and caps share one state: where the
 * outline now ends and which source point that end belongs to. Joins and caps read that state and
 * move it on, so the passes have to run in the order stroke gives them.
 */
#include "engine/tessellator/contour_strokers.h"

#include <algorithm>
#include <cmath>

namespace BTESS {

namespace {

constexpr double kEps = 0x1p-52;
constexpr double kCircleFactor = 0.552284749831;

sPoint plus(sPoint a, sPoint b) { return {a.x + b.x, a.y + b.y}; }
sPoint minus(sPoint a, sPoint b) { return {a.x - b.x, a.y - b.y}; }
sPoint times(sPoint a, double k) { return {a.x * k, a.y * k}; }
double cross(sPoint a, sPoint b) { return a.x * b.y - a.y * b.x; }
double dotOf(sPoint a, sPoint b) { return a.x * b.x + a.y * b.y; }

void appendArc(CPathBuilder& builder, const sArc& arc) {
  // The count is in points, three to a curve, so an arc with no points appends nothing.
  for (int i = 0; i + 2 < arc.count; i += 3)
    builder.curveTo(arc.points[i].x, arc.points[i].y, arc.points[i + 1].x, arc.points[i + 1].y,
                    arc.points[i + 2].x, arc.points[i + 2].y);
}

// Half a circle about q from q + v to q - v, bulging toward (v.y, -v.x).
void roundCapCurves(CPathBuilder& builder, sPoint q, sPoint v) {
  const double k = kCircleFactor;
  // The columns are multiples of v and of v turned to (-v.y, v.x). With q (10, 0) and v (0, 2) the
  // two quarters end at (12, 0) and (10, -2).
  const double table[2][3][2] = {{{1, -k}, {k, -1}, {0, -1}}, {{-k, -1}, {-1, -k}, {-1, 0}}};
  for (const auto& piece : table) {
    sPoint p[3];
    for (int i = 0; i < 3; ++i) {
      const double a = piece[i][0], b = piece[i][1];
      p[i] = {q.x + v.x * a - v.y * b, q.y + v.y * a + v.x * b};
    }
    builder.curveTo(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
  }
}

// An upper bound of the contour's length: its control polygons.
double lengthBound(const CContourList& contour) {
  double total = 0;
  for (std::uint64_t i = 0; i < contour.size(); ++i) {
    const sContourEntry& e = contour[i];
    const int n = e.cubic() ? 4 : 2;
    // A cubic is no longer than its control polygon, so the dash estimate built on this errs on
    // the high side.
    for (int k = 1; k < n; ++k) total += std::hypot(e.p[k].x - e.p[k - 1].x, e.p[k].y - e.p[k - 1].y);
  }
  return total;
}

}  // namespace

void ThinContourStroker::stroke(const CContourList& contour, CPathBuilder& builder) {
  if (contour.empty()) return;
  contour.emit(builder, true);
}

ThickContourStroker::ThickContourStroker(sStrokeJob& job)
    : startCap_(job.startCap), endCap_(job.endCap), join_(job.join), miterLimit_(job.miterLimit) {
  sOffsetSettings::init(settings_, job);
  const double r = settings_.hw, t = settings_.tolerance;
  // This is r * r * cos(a) for the turn a whose chord lies t inside the arc, as cos(a / 2) = 1 - t
  // / r. With r 10 and t 0.1 it is 96.02, a turn of about 16 degrees. roundJoin compares a dot
  // product with it and so needs no trigonometry.
  flatArc_ = r * r - 4 * r * t + 2 * t * t;
}

bool ThickContourStroker::strokeLoneLine(CPathBuilder& b, sPoint A, sPoint B, double r,
                                         std::int32_t cap) {
  const sPoint d = minus(B, A);
  if (d.x == 0 && d.y == 0) {
    drawDot(b, A, r, cap);
    return true;
  }
  sPoint s;
  // Axis-parallel lines skip the division by the length, so their offset is exactly r without
  // rounding.
  if (d.y == 0) {
    s = {d.x > 0 ? r : -r, 0};
  } else if (d.x == 0) {
    s = {0, d.y > 0 ? r : -r};
  } else {
    s = times(d, r / std::hypot(d.x, d.y));
  }
  const sPoint n = {-s.y, s.x};
  switch (cap) {
    case kButtCap:
    case kSquareCap: {
      const sPoint a = cap == kSquareCap ? minus(A, s) : A;
      const sPoint e = cap == kSquareCap ? plus(B, s) : B;
      b.moveTo(a.x + n.x, a.y + n.y);
      b.lineTo(e.x + n.x, e.y + n.y);
      b.lineTo(e.x - n.x, e.y - n.y);
      b.lineTo(a.x - n.x, a.y - n.y);
      return true;
    }
    case kRoundCap:
      b.moveTo(A.x + n.x, A.y + n.y);
      b.lineTo(B.x + n.x, B.y + n.y);
      // The bulge of roundCapCurves points along s for n and against s for -n, so both caps face
      // outward.
      roundCapCurves(b, B, n);
      b.lineTo(A.x - n.x, A.y - n.y);
      roundCapCurves(b, A, times(n, -1));
      return true;
    case kTriangleCap:
      b.moveTo(A.x - s.x, A.y - s.y);
      b.lineTo(A.x + n.x, A.y + n.y);
      b.lineTo(B.x + n.x, B.y + n.y);
      b.lineTo(B.x + s.x, B.y + s.y);
      b.lineTo(B.x - n.x, B.y - n.y);
      b.lineTo(A.x - n.x, A.y - n.y);
      return true;
    default:
      return false;
  }
}

void ThickContourStroker::drawDot(CPathBuilder& b, sPoint q, double r, std::int32_t cap) {
  // Written as a negation so that a NaN radius is refused too.
  if (cap != kRoundCap || !(r > 0)) return;
  const sPoint top = {q.x, q.y + r}, bottom = {q.x, q.y - r};
  b.moveTo(top.x, top.y);
  sArc arc;
  buildArc(arc, q, top, q, bottom, r);
  appendArc(b, arc);
  buildArc(arc, q, bottom, q, top, r);
  appendArc(b, arc);
}

void ThickContourStroker::stroke(const CContourList& contour, CPathBuilder& builder) {
  if (contour.empty()) return;
  builder_ = &builder;
  const double r = settings_.hw;
  const sPoint start = contour[0].startPoint();
  // strokeLoneLine takes one cap code for both ends, so a line with differing caps goes through
  // the general passes.
  if (contour.size() == 1 && !contour[0].cubic() && startCap_ == endCap_) {
    if (strokeLoneLine(builder, contour[0].startPoint(), contour[0].endPoint(), r, startCap_)) {
      builder.closePath();
    } else {
      drawDot(builder, start, r, startCap_);
    }
    return;
  }
  count_ = 0;
  corner_ = skipped_ = false;
  if (!contour.closed()) {
    // One figure runs along the first side, round the end cap, back along the other side and round
    // the start cap. The third call draws no side: it joins the outline's end to the first piece.
    // A pass without pieces stops the chain and leaves a dot.
    const bool ok = sidePass(contour, true, StartMode::kMoveTo, false) &&
                    sidePass(contour, false, StartMode::kNone, false) &&
                    sidePass(contour, true, StartMode::kNone, true);
    if (ok) {
      builder.closePath();
    } else {
      drawDot(builder, start, r, startCap_);
    }
    return;
  }
  builder.moveTo(start.x, start.y);
  // Both sides go into one figure, linked through the start point. The link is walked out and
  // back, so it encloses next to nothing, and the opposite directions make the windings cancel
  // inside the ring. Resetting the count keeps the second side from being joined to the first.
  for (bool forward : {true, false}) {
    count_ = 0;
    corner_ = skipped_ = false;
    if (!sidePass(contour, forward, StartMode::kLineTo, false)) {
      drawDot(builder, start, r, startCap_);
      return;
    }
    sidePass(contour, forward, StartMode::kNone, true);
    builder.lineTo(start.x, start.y);
  }
  builder.closePath();
}

bool ThickContourStroker::sidePass(const CContourList& contour, bool forward, StartMode mode,
                                   bool closing) {
  bool any = false;
  const std::uint64_t n = contour.size();
  COffsetWalker walker;
  for (std::uint64_t k = 0; k < n; ++k) {
    const sContourEntry& entry = contour[forward ? k : n - 1 - k];
    if (entry.degenerate()) continue;
    // Walking backward swaps the ends of an entry, so the vertex flags swap with them.
    const std::uint32_t startFlag = forward ? kEntryStartsAtVertex : kEntryEndsAtVertex;
    const std::uint32_t endFlag = forward ? kEntryEndsAtVertex : kEntryStartsAtVertex;
    walker.init(settings_, entry, !forward);
    while (walker.step()) {
      if (walker.result() == 0) {
        skipped_ = true;
        continue;
      }
      const sOffsetPiece piece = walker.piece();
      if (!any) {
        if (mode == StartMode::kMoveTo) builder_->moveTo(piece.q0.x, piece.q0.y);
        if (mode == StartMode::kLineTo) builder_->lineTo(piece.q0.x, piece.q0.y);
      }
      any = true;
      const bool atVertex = piece.ta == 0 && (entry.flags & startFlag) != 0;
      joinTo(piece, atVertex, closing);
      // The closing pass wants just the join to the first piece, which the earlier pass has
      // already drawn.
      if (closing) return true;
      drawPiece(piece);
      ++count_;
      centre_ = piece.curveEnd;
      last_ = piece.q3;
      corner_ = piece.tb == 1 && (entry.flags & endFlag) != 0;
      skipped_ = false;
    }
  }
  if (!any) return false;
  if (!contour.closed()) cap(forward ? endCap_ : startCap_);
  return true;
}

void ThickContourStroker::joined(sPoint centre, sPoint n) {
  ++count_;
  centre_ = centre;
  last_ = n;
  corner_ = skipped_ = false;
}

void ThickContourStroker::joinTo(const sOffsetPiece& piece, bool atVertex, bool closing) {
  // Nothing has been drawn on this side yet, so there is no end to join from.
  if (count_ == 0) return;
  // After a skipped stretch the old centre is no longer where the new piece begins on the source
  // curve.
  const sPoint centre = skipped_ ? piece.curveStart : centre_;
  const sPoint n = piece.q0;
  const double dx = std::fabs(last_.x - n.x), dy = std::fabs(last_.y - n.y);
  // The allowance grows with the coordinate: at 1e15 it is about 7 units. Such a gap counts as
  // rounding and gets no real join, but a line still bridges it when it exceeds the tolerance.
  if (dx <= 32 * kEps * std::fabs(last_.x) && dy <= 32 * kEps * std::fabs(last_.y)) {
    if (dx + dy <= settings_.tolerance) return;
    builder_->lineTo(n.x, n.y);
    joined(centre, n);
    return;
  }
  const double r = settings_.hw;
  // The cross product is r * r times the sine of the turn, so a turn toward this side of more than
  // about 0.6 degrees is an inner one. A full reversal has a sine near zero and gets an outer
  // join.
  if (cross(minus(last_, centre_), minus(n, centre)) >= 0.01 * r * r) {
    innerJoin(piece, centre, closing);
    return;
  }
  // Between pieces inside a curve the join style does not apply; those gaps are rounded below.
  if (atVertex || corner_) {
    switch (join_) {
      case kBevelJoin:
        builder_->lineTo(n.x, n.y);
        joined(centre, n);
        return;
      case kMiterJoin: miterJoin(piece, centre, closing); return;
      case kRoundJoin: roundJoin(centre, n); return;
      default: return;
    }
  }
  roundJoin(centre, n);
}

void ThickContourStroker::innerJoin(const sOffsetPiece& piece, sPoint centre, bool closing) {
  CPathBuilder& b = *builder_;
  // Two straight sides can be trimmed to their crossing: with half width 5 and a corner at (50,
  // 0), sides ending at (50, 5) and starting at (45, 0) meet at (45, 5). The closing join cannot
  // do this, because the first side is already written.
  if (b.lastOp() == kLineTo && !piece.curved && !closing) {
    sPoint x;
    if (intersectSegments(x, b.pointBefore(1), b.lastPoint(), piece.q0, piece.q3, false)) {
      b.lastPoint() = x;
      return;
    }
  }
  // Without a crossing the outline goes through the source points, which keeps the detour within
  // the stroked area.
  b.lineTo(centre_.x, centre_.y);
  if (!(centre == centre_)) b.lineTo(centre.x, centre.y);
  b.lineTo(piece.q0.x, piece.q0.y);
  joined(centre, piece.q0);
}

void ThickContourStroker::miterJoin(const sOffsetPiece& piece, sPoint centre, bool closing) {
  CPathBuilder& b = *builder_;
  const sPoint n = piece.q0;
  const sPoint v = minus(last_, centre_), u = minus(n, centre);
  sPoint m;
  // Nearly parallel sides have no usable crossing, and a tip beyond the limit is cut to a bevel. A
  // right angle with half width 5 puts the tip 7.07 from the centre: limit 1 allows 5 and bevels,
  // limit 10 allows 50.
  if (std::fabs(cross(v, u)) < 0x1p-48 ||
      !intersectLines(m, last_, plus(last_, {v.y, -v.x}), n, plus(n, {-u.y, u.x})) ||
      std::hypot(m.x - centre.x, m.y - centre.y) > settings_.hw * miterLimit_) {
    b.lineTo(n.x, n.y);
    joined(centre, n);
    return;
  }
  // A vertical offset means a horizontal side, so the tip takes that side's y exactly instead of a
  // rounded crossing; the same holds for x below.
  if (centre_.x == last_.x) {
    m.y = last_.y;
  } else if (centre.x == n.x) {
    m.y = n.y;
  }
  if (centre_.y == last_.y) {
    m.x = last_.x;
  } else if (centre.y == n.y) {
    m.x = n.x;
  }
  bool extended = false;
  if (b.lastOp() == kLineTo && b.size() >= 2 && b.opBefore(1) != kClosePath) {
    const sPoint from = b.pointBefore(1), to = b.lastPoint();
    const double ddx = to.x - from.x, ddy = to.y - from.y;
    // Stands in for the segment's length without a square root: for (3, 4) it gives 5.25 instead
    // of 5. If the tip lies on the last line, that line is lengthened and no extra point is added.
    const double D = 0.75 * (std::fabs(ddx) + std::fabs(ddy));
    if (D > 1 && std::fabs((-ddy * (m.x - to.x) + ddx * (m.y - to.y)) / D) < settings_.tolerance) {
      b.lastPoint() = m;
      extended = true;
    }
  }
  if (!extended) b.lineTo(m.x, m.y);
  // A straight piece passes through n on its way from the tip, but a curve has to start there, and
  // after a closing join nothing more is drawn.
  if (piece.curved || closing) b.lineTo(n.x, n.y);
  joined(centre, n);
}

void ThickContourStroker::roundJoin(sPoint centre, sPoint n) {
  if (dotOf(minus(last_, centre_), minus(n, centre)) > flatArc_) {
    builder_->lineTo(n.x, n.y);
  } else {
    sArc arc;
    buildArc(arc, centre_, last_, centre, n, settings_.hw);
    appendArc(*builder_, arc);
    // The outline must reach n even when no arc was built, since the next piece starts there.
    if (arc.count == 0) builder_->lineTo(n.x, n.y);
  }
  joined(centre, n);
}

void ThickContourStroker::drawPiece(const sOffsetPiece& p) {
  CPathBuilder& b = *builder_;
  if (!p.curved) {
    b.lineTo(p.q3.x, p.q3.y);
    return;
  }
  sPoint x;
  if (intersectSegments(x, p.curveStart, p.q0, p.curveEnd, p.q3, false)) {
    // The offset turns inside out (curvature radius below the half width):
    // the crossing-point figure fills the same area without inverting.
    b.lineTo(x.x, x.y);
    b.lineTo(p.q3.x, p.q3.y);
    b.curveTo(p.c2.x, p.c2.y, p.c1.x, p.c1.y, p.q0.x, p.q0.y);
    b.lineTo(x.x, x.y);
    b.lineTo(p.q3.x, p.q3.y);
    return;
  }
  b.curveTo(p.c1.x, p.c1.y, p.c2.x, p.c2.y, p.q3.x, p.q3.y);
}

void ThickContourStroker::cap(std::int32_t code) {
  CPathBuilder& b = *builder_;
  const sPoint v = minus(last_, centre_);
  const sPoint p = minus(centre_, v);
  // The walking direction at the end, as long as v. With centre (10, 0) and end (10, 2) it is (2,
  // 0), and the opposite side is at (10, -2).
  const sPoint e = {v.y, -v.x};
  switch (code) {
    case kButtCap: b.lineTo(p.x, p.y); break;
    case kRoundCap: roundCapCurves(b, centre_, v); break;
    case kSquareCap:
      // A final line already runs along e, so its end is moved outward instead of adding a point.
      if (b.lastOp() == kLineTo) {
        b.lastPoint() = plus(last_, e);
        b.lineTo(p.x + e.x, p.y + e.y);
      } else {
        b.lineTo(last_.x + e.x, last_.y + e.y);
        b.lineTo(p.x + e.x, p.y + e.y);
        b.lineTo(p.x, p.y);
      }
      break;
    case kTriangleCap:
      b.lineTo(centre_.x + e.x, centre_.y + e.y);
      b.lineTo(p.x, p.y);
      break;
    default: return;
  }
  ++count_;
  last_ = p;
  corner_ = skipped_ = false;
}

DashContourStroker::DashContourStroker(const sStrokeJob& job, ContourStroker& next)
    : next_(next) {
  // Returning early leaves passThrough_ at its initial true, and stroke then hands contours on
  // undashed.
  if (!job.dashes || job.dashCount == 0) return;
  // A pattern that cannot be walked (a negative or non-finite entry, nothing
  // to walk, a non-finite phase) strokes solid.
  double sum = 0;
  for (std::uint64_t i = 0; i < job.dashCount; ++i) {
    const double d = job.dashes[i];
    if (!(d >= 0) || !std::isfinite(d)) return;
    sum += d;
  }
  if (!(sum > 0) || !std::isfinite(sum) || !std::isfinite(job.dashPhase)) return;
  // The pattern is kept by pointer, so the job's array has to outlive this object.
  dashes_ = job.dashes;
  dashCount_ = job.dashCount;
  // An odd pattern swaps dashes and gaps on its second run: [3] becomes 3 on, 3 off, with period
  // 6.
  elements_ = dashCount_ % 2 ? 2 * dashCount_ : dashCount_;
  period_ = dashCount_ % 2 ? 2 * sum : sum;
  useInput_ = job.useInput != 0;
  walkTolerance_ = job.walkStep;
  passThrough_ = false;
  const double p = 1 / maxScale(job.transform);
  if (useInput_) {
    straightGap_ = curvedGap_ = p;
    passThrough_ = gapsAtMost(p);
  } else {
    const double w = job.width;
    switch (job.startCap) {
      case kButtCap:
        straightGap_ = p;
        curvedGap_ = w / 2 <= p ? p - w : 0;
        break;
      case kTriangleCap: straightGap_ = curvedGap_ = p; break;
      case kRoundCap:
        // Round caps leave a notch at the edge of the stroke, and this is the gap at which it is p
        // deep. With w 10 and p 1 the gap is 6: the circles meet 4 from the centre line, 1 short
        // of the edge at 5.
        straightGap_ = curvedGap_ = p < w / 2 ? 2 * std::sqrt(p * (w - p)) : p + w;
        break;
      case kSquareCap:
        straightGap_ = p + w;
        curvedGap_ = 0.207 * w <= p ? w + p : 0;
        break;
      default: straightGap_ = curvedGap_ = 0; break;
    }
  }
  // Whole periods change nothing; reduce in double (a huge phase would
  // overflow an integer count of periods).
  phase_ = std::fmod(job.dashPhase, period_);
  // fmod keeps the sign of the phase: -7 with period 6 gives -1, which becomes 5.
  if (phase_ < 0) phase_ += period_;
}

bool DashContourStroker::gapsAtMost(double limit) const {
  // In an odd pattern each entry serves as a gap on one of the two runs, so all are checked;
  // otherwise just the odd indices are gaps.
  for (std::uint64_t i = dashCount_ % 2 ? 0 : 1; i < dashCount_; i += dashCount_ % 2 ? 1 : 2)
    if (dashes_[i] > limit) return false;
  return true;
}

void DashContourStroker::stroke(const CContourList& contour, CPathBuilder& builder) {
  if (contour.empty()) return;
  // The count of walked elements carries over from contour to contour, so one stroke shares a
  // single limit.
  if (passThrough_ || walked_ >= kMaxDashElements) return next_.stroke(contour, builder);
  if (contour.size() == 1 || useInput_) {
    if (gapsAtMost(contour.hasCurves() ? curvedGap_ : straightGap_))
      return next_.stroke(contour, builder);
  }
  // A contour whose length says the walk would pass the limit is solid.
  const double estimate = lengthBound(contour) / period_ * static_cast<double>(elements_);
  // The negation also sends a NaN estimate to the solid stroke.
  if (!(estimate < static_cast<double>(kMaxDashElements - walked_)))
    return next_.stroke(contour, builder);

  std::uint64_t i = 0;
  bool on = true;
  double rest = phase_;
  // With [3 2] and phase 4 the first dash is used up and 1 remains, so the walk begins in the gap
  // with 1 left. Testing rest > 0 keeps a leading dash of length zero when the phase is zero.
  for (std::uint64_t steps = 0; rest > 0 && rest >= dash(i) && steps < 2 * elements_; ++steps) {
    rest -= dash(i);
    i = (i + 1) % elements_;
    on = !on;
  }
  double length = dash(i) - rest;

  const sContourPosition end{contour.size() - 1, contour.back().t1};
  sContourPosition from{0, contour[0].t0}, to;
  bool haveFirst = false, cutAny = false;
  sContourPosition firstFrom, firstTo;
  for (;;) {
    bool atEnd = false;
    contour.advance(from, to, atEnd, length, walkTolerance_);
    if (atEnd) break;
    if (on) {
      // The first dash of a closed contour is held back, since the last one may run into it
      // through the start point.
      if (!cutAny && contour.closed()) {
        haveFirst = true;
        firstFrom = from;
        firstTo = to;
      } else {
        piece_.clear();
        CContourList::copyRange(piece_, contour, from, to);
        next_.stroke(piece_, builder);
      }
    }
    cutAny = true;
    i = (i + 1) % elements_;
    on = !on;
    length = dash(i);
    from = to;
    if (++walked_ >= kMaxDashElements) {
      // Past the limit the rest of the contour is solid.
      piece_.clear();
      CContourList::copyRange(piece_, contour, from, end);
      if (haveFirst) CContourList::copyRange(piece_, contour, firstFrom, firstTo);
      return next_.stroke(piece_, builder);
    }
  }
  piece_.clear();
  if (haveFirst) {
    // The tail goes in before the held dash so that the points run on through the start. If the
    // contour ends in a gap, the held dash goes out alone.
    if (on) CContourList::copyRange(piece_, contour, from, end);
    CContourList::copyRange(piece_, contour, firstFrom, firstTo);
    return next_.stroke(piece_, builder);
  }
  if (!on) return;
  CContourList::copyRange(piece_, contour, from, end);
  // A dash that covers the whole closed contour is closed again, so that it gets a join at the
  // start and not two caps.
  if (!cutAny && contour.closed()) piece_.close(piece_.back().endPoint(), contour[0].startPoint(), nullptr);
  next_.stroke(piece_, builder);
}

}  // namespace BTESS
