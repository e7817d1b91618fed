#include <algorithm>
#include <cmath>

#include "engine/raster/contour_strokers.h"
#include "engine/raster/line_intersection.h"
#include "engine/raster/stroke_geometry.h"
#include "engine/tessellator/round_arc_factors.h"

namespace morvane::imaging_model::stroker {

// One offset piece: the centre points at its two parameters and the offset
// curve (lines: S and E only) on the left of the centre line.
struct OffsetPiece {
  bool valid = false;
  double t0 = 0, t1 = 0;
  Point C0, C1, S, P1, P2, E;
};

namespace thick_detail {

// Offset points sampled per fitted cubic.
constexpr int kFitSamples = 6;
// A segment gives at most this many pieces; the rest of it is lost.
constexpr std::uint64_t kMaxOffsetPieces = 16383;
// Bisection gives up on a piece shorter than this (in parameter).
constexpr double kSmallestFitInterval = 0x1p-16;
constexpr double kQuarterCircle = BTESS::kRoundArcFactors[0];
// Offset fits one stroke may try. Real paths stay far below; a hostile one
// (curves whose fits keep failing, each bisected down to 2^-16) gets
// straight offsets for the rest instead of taking minutes.
constexpr std::uint64_t kMaxOffsetFits = 4000000;

// The least-squares weights of the inner control points of a cubic through
// fixed ends fitted to the samples at u_k = k / (n + 1): the rows of
// (MᵀM)⁻¹Mᵀ for rows (3u(1-u)², 3u²(1-u)). The second row is the first
// reversed.
struct FitWeights {
  double w1[kFitSamples];
  double w2[kFitSamples];
  FitWeights() {
    double m1[kFitSamples], m2[kFitSamples];
    double s11 = 0, s12 = 0, s22 = 0;
    for (int k = 0; k < kFitSamples; ++k) {
      const double u = (k + 1.0) / (kFitSamples + 1);
      m1[k] = 3 * u * (1 - u) * (1 - u);
      m2[k] = 3 * u * u * (1 - u);
      s11 += m1[k] * m1[k];
      s12 += m1[k] * m2[k];
      s22 += m2[k] * m2[k];
    }
    const double det = s11 * s22 - s12 * s12;
    for (int k = 0; k < kFitSamples; ++k) {
      w1[k] = (s22 * m1[k] - s12 * m2[k]) / det;
      w2[k] = (s11 * m2[k] - s12 * m1[k]) / det;
    }
  }
};

const FitWeights& Weights() {
  static const FitWeights weights;
  return weights;
}

// Whether a u² + b u + c has a root in [0, 1].
bool HasRootInUnit(double a, double b, double c) {
  if (b * b - 4 * a * c < 0) return false;
  if ((a + b + c) * c <= 0) return true;
  if (a < 0) a = -a, b = -b, c = -c;
  return c >= 0 && a >= c && b <= 0 && b >= -2 * a;
}

// Walks one segment in one direction, yielding offset pieces: a line in
// one piece, a cubic in fitted cubics, bisecting where a fit is not within
// the tolerance.
class OffsetIterator {
 public:
  OffsetIterator(const StrokeParams& params, bool reversed, const ContourSegment& segment,
                 std::uint64_t& fits)
      : params_(params), line_(segment.kind == ContourSegment::kLine), fits_(fits) {
    const int n = line_ ? 2 : 4;
    for (int i = 0; i < n; ++i) p_[i] = segment.points[reversed ? n - 1 - i : i];
    t_start_ = reversed ? 1 - segment.t1 : segment.t0;
    t_end_ = reversed ? 1 - segment.t0 : segment.t1;
    t_cur_ = t_start_;
    if (!line_) {
      origin_ = Midpoint(p_[0], p_[3]);
      for (Point& p : p_) p = p - origin_;
      c1_ = 3.0 * (p_[1] - p_[0]);
      c2_ = 3.0 * (p_[2] - 2.0 * p_[1] + p_[0]);
      c3_ = p_[3] - 3.0 * p_[2] + 3.0 * p_[1] - p_[0];
      const double r = params.halfWidth;
      derivative_threshold_ = r * (NormL1(c1_) + 2 * NormL1(c2_) + 3 * NormL1(c3_)) / 6 *
                              kStrokeEpsilon / params.tolerance;
    }
  }

  bool Next(OffsetPiece& piece) {
    if (++count_ > kMaxOffsetPieces) return false;
    if (t_start_ == t_end_) {
      if (count_ > 1) return false;
    } else if (!(t_cur_ < t_end_)) {
      return false;
    }
    piece = OffsetPiece{};
    piece.t0 = t_cur_;
    piece.t1 = t_end_;
    if (line_)
      LinePiece(piece);
    else
      CubicPiece(piece);
    t_cur_ = piece.t1;
    return true;
  }

 private:
  void LinePiece(OffsetPiece& piece) const {
    const Point d = p_[1] - p_[0];
    const double length = Length(d);
    if (length == 0) return;
    piece.C0 = p_[0] + piece.t0 * d;
    piece.C1 = p_[0] + piece.t1 * d;
    const Point n = (params_.halfWidth / length) * Left(d);
    piece.S = piece.C0 + n;
    piece.E = piece.C1 + n;
    piece.valid = true;
  }

  void CubicPiece(OffsetPiece& piece) const {
    if (piece.t0 == piece.t1) {
      piece.C0 = piece.C1 = Eval(piece.t0);
      Point n;
      if (!Normal(piece.t0, {0, 0}, n)) return;
      piece.S = piece.P1 = piece.P2 = piece.E = piece.C0 + n;
    } else if (params_.halfWidth == 0) {
      Point c[4];
      SubdivideCubic(p_, piece.t0, piece.t1, c);
      piece.C0 = piece.S = c[0];
      piece.P1 = c[1];
      piece.P2 = c[2];
      piece.C1 = piece.E = c[3];
    } else {
      while (!Fit(piece)) {
        if (piece.t1 - piece.t0 < kSmallestFitInterval || fits_ > kMaxOffsetFits) return;
        piece.t1 = (piece.t0 + piece.t1) / 2;
      }
    }
    for (Point* p : {&piece.C0, &piece.C1, &piece.S, &piece.P1, &piece.P2, &piece.E})
      *p = *p + origin_;
    piece.valid = true;
  }

  Point Eval(double t) const {
    if (t == 0) return p_[0];
    if (t == 1) return p_[3];
    return p_[0] + t * (c1_ + t * (c2_ + t * c3_));
  }
  Point Derivative(double t) const { return c1_ + t * (2.0 * c2_ + (3 * t) * c3_); }

  // The offset vector (length r, to the left) at t; chord is the piece's
  // centre chord, used where the derivative vanishes.
  bool Normal(double t, const Point& chord, Point& n) const {
    Point tangent = Derivative(t);
    const double threshold = derivative_threshold_;
    if (NormL1(tangent) <= threshold) {
      Point k = chord;
      if (k == Point{}) k = p_[3] - p_[0];
      if (k == Point{}) return false;
      Point g = 2.0 * c2_ + (6 * t) * c3_;
      if (NormL1(g) <= threshold) g = 6.0 * c3_;
      if (NormL1(g) <= threshold) return false;
      const double o = Dot(k, g), m = std::fabs(Cross(k, g));
      if (m > 2 * std::fabs(o)) return false;
      tangent = o >= 0 ? g : -g;
    }
    const double length = Length(tangent);
    if (!(length > 0)) return false;
    n = (params_.halfWidth / length) * Left(tangent);
    return true;
  }

  // Fits a cubic to the offset of [t0, t1]; false when it is not within the
  // tolerance.
  bool Fit(OffsetPiece& piece) const {
    ++fits_;
    const double t0 = piece.t0, t1 = piece.t1;
    const Point c0 = Eval(t0), c1 = Eval(t1), chord = c1 - c0;
    Point n0, n1;
    if (!Normal(t0, chord, n0) || !Normal(t1, chord, n1)) return false;
    piece.C0 = c0;
    piece.C1 = c1;
    const Point s = c0 + n0, e = c1 + n1;
    piece.S = s;
    piece.E = e;
    // Far outside, too short to bend, or past the stroke's budget of fits:
    // a straight offset.
    const double h = params_.tolerance + kStrokeEpsilon * (NormL1(s) + NormL1(e));
    if (params_.LineOutside(c0 + origin_, c1 + origin_) || NormL1(s - e) < h ||
        fits_ > kMaxOffsetFits) {
      piece.P1 = s;
      piece.P2 = e;
      return true;
    }
    const FitWeights& w = Weights();
    Point q[kFitSamples];
    Point p1, p2;
    for (int k = 0; k < kFitSamples; ++k) {
      const double u = (k + 1.0) / (kFitSamples + 1);
      const double t = t0 + u * (t1 - t0);
      Point n;
      if (!Normal(t, chord, n)) return false;
      q[k] = Eval(t) + n;
      const Point residual = q[k] - ((1 - u) * (1 - u) * (1 - u)) * s - (u * u * u) * e;
      p1 = p1 + w.w1[k] * residual;
      p2 = p2 + w.w2[k] * residual;
    }
    // A fitted piece that turns against either end's tangent is pulled back
    // between its ends along that tangent.
    for (const Point& n : {n0, n1}) {
      const Point dir = Left(n);
      auto turns = [&] {
        const double a0 = Dot(p1 - s, dir), a1 = Dot(p2 - p1, dir), a2 = Dot(e - p2, dir);
        return HasRootInUnit(a0 - 2 * a1 + a2, 2 * (a1 - a0), a0);
      };
      if (!turns()) continue;
      const double length = Length(dir);
      if (!(length > 0)) return false;
      const Point unit = (1 / length) * dir;
      const double ps = Dot(s, unit), pe = Dot(e, unit);
      const double lo = std::min(ps, pe), hi = std::max(ps, pe), margin = (hi - lo) / 1000;
      for (Point* p : {&p1, &p2}) {
        const double at = Dot(*p, unit);
        if (at < lo) *p = *p + (lo - at + margin) * unit;
        if (at > hi) *p = *p + (hi - at - margin) * unit;
      }
      if (turns()) return false;
    }
    for (int k = 0; k < kFitSamples; ++k) {
      const double u = (k + 1.0) / (kFitSamples + 1), v = 1 - u;
      const Point fitted =
          (v * v * v) * s + (3 * u * v * v) * p1 + (3 * u * u * v) * p2 + (u * u * u) * e;
      if (!(NormL1(q[k] - fitted) <= h)) return false;
    }
    piece.P1 = p1;
    piece.P2 = p2;
    return true;
  }

  const StrokeParams& params_;
  const bool line_;
  Point p_[4];
  Point origin_;
  Point c1_, c2_, c3_;
  double derivative_threshold_ = 0;
  double t_start_ = 0, t_end_ = 0, t_cur_ = 0;
  std::uint64_t count_ = 0;
  std::uint64_t& fits_;  // the stroke's
};

bool IsDegenerate(const ContourSegment& s) {
  if (s.kind == ContourSegment::kLine) return s.points[0] == s.points[1];
  return s.points[0] == s.points[1] && s.points[0] == s.points[2] && s.points[0] == s.points[3];
}

// Whether the point at parameter t of the pass (reversed or not) is a
// vertex of the input path.
bool IsVertexAt(const ContourSegment& s, bool reversed, double t) {
  const double own = reversed ? 1 - t : t;
  if (own == 0) return s.vertexFlags & ContourSegment::kStartVertex;
  if (own == 1) return s.vertexFlags & ContourSegment::kEndVertex;
  return false;
}

// The clockwise turn from a to b: 1 less than a quarter turn, 2 up to a
// half, 3 and 4 beyond.
int TurnClass(const Point& a, const Point& b) {
  const double d = Dot(a, b), x = Cross(a, b);
  if (d > 0 && x <= 0) return 1;
  if (d <= 0 && x < 0) return 2;
  if (d < 0 && x >= 0) return 3;
  if (x > 0 && d >= 0) return 4;
  return 1;
}

// The mid-direction, of length r, of the clockwise arc from a to b.
Point ArcMidpoint(const Point& a, const Point& b, double r) {
  Point m;
  switch (TurnClass(a, b)) {
    case 1: m = a + b; break;
    case 4: m = -(a + b); break;
    default: m = {a.y - b.y, b.x - a.x}; break;
  }
  const double length = Length(m);
  return length > 0 ? (r / length) * m : m;
}

// The handle factor of the arc from p to q round the centre (radius r),
// from the table by the cosine of its angle.
double ArcFactor(const Point& p, const Point& q, double r) {
  const double v = std::floor(Dot(p, q) / (r * r) * 128 + 0.5);
  const int i = v >= 0 ? (v <= 128 ? static_cast<int>(v) : 128) : 0;
  return BTESS::kRoundArcFactors[i];
}

}  // namespace thick_detail

using namespace thick_detail;

ContourStrokerThick::ContourStrokerThick(const StrokeParams& params)
    : params_(params),
      r_(params.halfWidth),
      round_join_threshold_(r_ * r_ - 4 * params.tolerance * r_ +
                            2 * params.tolerance * params.tolerance) {}

void ContourStrokerThick::ClearPass() {
  piece_count_ = 0;
  a_ = v_ = Point{};
  end_is_vertex_ = gap_ = false;
}

void ContourStrokerThick::StrokeContour(const Contour& contour, StrokeOutput& output) {
  contour_ = &contour;
  out_ = &output;
  const std::size_t n = contour.size();
  if (n == 0) return;
  if (n == 1 && contour.At(0).kind == ContourSegment::kLine)
    return StrokeSingleLine(contour.At(0));
  ClearPass();
  const Point start = contour.At(0).Start();
  if (contour.closed()) {
    // One subpath: the start, the left side, the start, the right side
    // backwards, the start.
    out_->MoveTo(start);
    const bool left = StrokeSide(false, Start::kLineTo, false);
    const bool leftJoined = left && StrokeSide(false, Start::kNothing, true);
    out_->LineTo(start);
    ClearPass();
    if (leftJoined) {
      if (StrokeSide(true, Start::kLineTo, false)) {
        const bool rightJoined = StrokeSide(true, Start::kNothing, true);
        out_->LineTo(start);
        if (rightJoined) return out_->ClosePath();
        return EmitDisc(start);
      }
    }
    out_->LineTo(start);
    return EmitDisc(start);
  }
  // One outline: the left side, the end cap, the right side backwards, the
  // start cap, and the join back to the left side's first piece.
  if (StrokeSide(false, Start::kMoveTo, false) && StrokeSide(true, Start::kNothing, false) &&
      StrokeSide(false, Start::kNothing, true))
    return out_->ClosePath();
  EmitDisc(start);
}

bool ContourStrokerThick::StrokeSide(bool reversed, Start start, bool joinOnly) {
  const Contour& contour = *contour_;
  const std::size_t n = contour.size();
  bool found = false;
  for (std::size_t k = 0; k < n; ++k) {
    const ContourSegment& segment = contour.At(reversed ? n - 1 - k : k);
    if (IsDegenerate(segment)) continue;
    const bool fromLine = segment.kind == ContourSegment::kLine;
    OffsetIterator pieces(params_, reversed, segment, fits_);
    OffsetPiece piece;
    while (pieces.Next(piece)) {
      if (!piece.valid) {
        gap_ = true;
        continue;
      }
      if (!found) {
        if (start == Start::kMoveTo) out_->MoveTo(piece.S);
        if (start == Start::kLineTo) out_->LineTo(piece.S);
        found = true;
      }
      const bool startsAtVertex = IsVertexAt(segment, reversed, piece.t0);
      if (joinOnly) {
        EmitJoin(piece, false, fromLine, startsAtVertex);
        return true;
      }
      EmitJoin(piece, true, fromLine, startsAtVertex);
      EmitPiece(piece, fromLine);
      ++piece_count_;
      a_ = piece.E;
      v_ = piece.C1;
      gap_ = false;
      end_is_vertex_ = IsVertexAt(segment, reversed, piece.t1);
    }
  }
  if (!found) return false;
  if (!contour.closed()) EmitEndCap();
  return true;
}

void ContourStrokerThick::EmitPiece(const OffsetPiece& piece, bool fromLine) {
  if (fromLine) return out_->LineTo(piece.E);
  Point x;
  if (IntersectLines(x.x, x.y, true, piece.C0.x, piece.C0.y, piece.S.x, piece.S.y, piece.C1.x,
                     piece.C1.y, piece.E.x, piece.E.y)) {
    // The curve bends more tightly than r on this side: the offset runs
    // inside out, drawn as a loop the non-zero rule fills once.
    out_->LineTo(x);
    out_->LineTo(piece.E);
    out_->CurveTo(piece.P2, piece.P1, piece.S);
    out_->LineTo(x);
    out_->LineTo(piece.E);
    return;
  }
  out_->CurveTo(piece.P1, piece.P2, piece.E);
}

void ContourStrokerThick::EmitJoin(const OffsetPiece& piece, bool merge, bool fromLine,
                                   bool startsAtVertex) {
  const Point b = piece.S;
  const Point v2 = gap_ ? piece.C0 : v_;
  if (piece_count_ == 0) return;
  if (std::fabs(a_.x - b.x) <= 4 * kStrokeEpsilon * std::fabs(a_.x) &&
      std::fabs(a_.y - b.y) <= 4 * kStrokeEpsilon * std::fabs(a_.y))
    return;
  if (Cross(a_ - v_, b - v2) >= 0.01 * params_.halfWidthSquared) {
    // The path turns towards this side: the inside of the corner.
    if (EmitInnerJoin(piece, v2, merge, fromLine)) return;
  } else if (startsAtVertex || end_is_vertex_) {
    switch (params_.source->lineJoin) {
      case kMiterJoin: EmitMiterJoin(b, v2, merge, fromLine); break;
      case kRoundJoin: EmitRoundJoin(b, v2); break;
      default: out_->LineTo(b); break;
    }
  } else {
    // A split point inside a curve, a bridge or a dash end: kept smooth.
    EmitRoundJoin(b, v2);
  }
  ++piece_count_;
  v_ = v2;
  a_ = b;
  end_is_vertex_ = gap_ = false;
}

bool ContourStrokerThick::EmitInnerJoin(const OffsetPiece& piece, const Point& v2, bool merge,
                                        bool fromLine) {
  StrokeOutput::Element& last = out_->current();
  const StrokeOutput::Element& before = out_->previous();
  if (merge && fromLine && last.kind == StrokeOutput::kLine &&
      (before.kind == StrokeOutput::kMove || before.kind == StrokeOutput::kLine ||
       before.kind == StrokeOutput::kCurve)) {
    const Point q = before.EndPoint(), l = last.points[0];
    Point x;
    if (IntersectLines(x.x, x.y, true, q.x, q.y, l.x, l.y, piece.S.x, piece.S.y, piece.E.x,
                       piece.E.y)) {
      // The two offset lines cross: cut both there.
      last.points[0] = x;
      return true;
    }
  }
  out_->LineTo(v_);
  if (!(v2 == v_)) out_->LineTo(v2);
  out_->LineTo(piece.S);
  return false;
}

void ContourStrokerThick::EmitMiterJoin(const Point& b, const Point& v2, bool merge,
                                        bool fromLine) {
  const Point u = a_ - v_, v = b - v2;
  Point x;
  if (std::fabs(Cross(u, v)) < kStrokeEpsilon) return out_->LineTo(b);
  const Point a1 = a_ + Right(u), b1 = b + Left(v);
  if (!IntersectLines(x.x, x.y, false, a_.x, a_.y, a1.x, a1.y, b.x, b.y, b1.x, b1.y))
    return out_->LineTo(b);
  if (Length(x - v2) > r_ * params_.source->miterLimit) return out_->LineTo(b);
  // Exact coordinates where an offset is axis-parallel.
  if (v_.x == a_.x)
    x.y = a_.y;
  else if (v2.x == b.x)
    x.y = b.y;
  if (v_.y == a_.y)
    x.x = a_.x;
  else if (v2.y == b.y)
    x.x = b.x;
  StrokeOutput::Element& last = out_->current();
  const StrokeOutput::Element& before = out_->previous();
  bool moved = false;
  if (last.kind == StrokeOutput::kLine && before.kind != StrokeOutput::kClose &&
      before.kind != StrokeOutput::kEmpty) {
    // A tip on the line of the pending edge continues that edge.
    const Point q = before.EndPoint(), l = last.points[0];
    const double s = 0.75 * NormL1(l - q);
    if (s > 1 && std::fabs(-(l.y - q.y) * (x.x - l.x) + (l.x - q.x) * (x.y - l.y)) / s <
                     params_.tolerance) {
      last.points[0] = x;
      moved = true;
    }
  }
  if (!moved) out_->LineTo(x);
  if (!(merge && fromLine)) out_->LineTo(b);
}

void ContourStrokerThick::EmitRoundJoin(const Point& b, const Point& v2) {
  if (Dot(a_ - v_, b - v2) > round_join_threshold_) return out_->LineTo(b);
  const Point c = Midpoint(v_, v2);
  const double r = r_;
  if (!(r > 0)) return;
  const Point a = a_ - c, e = b - c;
  // Clockwise from a to e in one, two or four pieces of at most a quarter
  // turn.
  Point ends[5] = {a};
  int count = 1;
  switch (TurnClass(a, e)) {
    case 1: break;
    case 2: ends[count++] = ArcMidpoint(a, e, r); break;
    default: {
      const Point m1 = ArcMidpoint(a, e, r);
      ends[count++] = ArcMidpoint(a, m1, r);
      ends[count++] = m1;
      ends[count++] = ArcMidpoint(m1, e, r);
      break;
    }
  }
  ends[count] = e;
  for (int i = 0; i < count; ++i) {
    const Point& p = ends[i];
    const Point& q = ends[i + 1];
    const Point s = i == 0 ? v_ - c : Point{};
    const Point t = i + 1 == count ? v2 - c : Point{};
    const double k = ArcFactor(p, q, r);
    out_->CurveTo(c + p + k * Right(p - s), c + q - k * Right(q - t), c + q);
  }
}

void ContourStrokerThick::EmitHalfCircle(const Point& centre, const Point& n) {
  const double k = kQuarterCircle;
  const Point t = Right(n);
  out_->CurveTo(centre + n + k * t, centre + t + k * n, centre + t);
  out_->CurveTo(centre + t - k * n, centre - n + k * t, centre - n);
}

void ContourStrokerThick::EmitEndCap() {
  const Point n = a_ - v_, opposite = v_ - n;
  switch (params_.source->lineCap) {
    case kButtCap: out_->LineTo(opposite); break;
    case kProjectingSquareCap: {
      const Point t = Right(n);
      StrokeOutput::Element& last = out_->current();
      if (last.kind == StrokeOutput::kLine) {
        last.points[0] = a_ + t;
        out_->LineTo(opposite + t);
      } else {
        out_->LineTo(a_ + t);
        out_->LineTo(opposite + t);
        out_->LineTo(opposite);
      }
      break;
    }
    case kRoundCap: EmitHalfCircle(v_, n); break;
    default: return;
  }
  ++piece_count_;
  a_ = opposite;
  end_is_vertex_ = gap_ = false;
}

void ContourStrokerThick::StrokeSingleLine(const ContourSegment& segment) {
  const Point p0 = segment.Start(), p1 = segment.End();
  // A dash piece keeps the direction of the segment it was cut from, even
  // when it has no length.
  const Point d = segment.Last() - segment.First();
  if (d.x == 0 && d.y == 0) return EmitDisc(p0);
  // A butt-capped piece of no length has no area: its outline would still
  // mark the sample cells it runs through.
  if (params_.source->lineCap == kButtCap && p0.x == p1.x && p0.y == p1.y) return;
  const double r = r_;
  Point t;
  if (d.y == 0)
    t = {std::copysign(r, d.x), 0};
  else if (d.x == 0)
    t = {0, std::copysign(r, d.y)};
  else
    t = (r / Length(d)) * d;
  const Point n = Left(t);
  switch (params_.source->lineCap) {
    case kButtCap:
      out_->MoveTo(p0 + n);
      out_->LineTo(p1 + n);
      out_->LineTo(p1 - n);
      out_->LineTo(p0 - n);
      break;
    case kRoundCap:
      out_->MoveTo(p1 + n);
      EmitHalfCircle(p1, n);
      out_->LineTo(p0 - n);
      EmitHalfCircle(p0, -n);
      break;
    case kProjectingSquareCap:
      out_->MoveTo(p0 - t + n);
      out_->LineTo(p1 + t + n);
      out_->LineTo(p1 + t - n);
      out_->LineTo(p0 - t - n);
      break;
    default: break;
  }
  out_->ClosePath();
}

void ContourStrokerThick::EmitDisc(const Point& p) {
  if (params_.source->lineCap != kRoundCap) return;
  const double r = r_, k = kQuarterCircle * r;
  out_->MoveTo(p + Point{0, r});
  out_->CurveTo(p + Point{k, r}, p + Point{r, k}, p + Point{r, 0});
  out_->CurveTo(p + Point{r, -k}, p + Point{k, -r}, p + Point{0, -r});
  out_->CurveTo(p + Point{-k, -r}, p + Point{-r, -k}, p + Point{-r, 0});
  out_->CurveTo(p + Point{-r, k}, p + Point{-k, r}, p + Point{0, r});
  out_->ClosePath();
}

void ContourStrokerThin::StrokeContour(const Contour& contour, StrokeOutput& output) {
  for (std::size_t i = 0; i < contour.size(); ++i) {
    const ContourSegment& s = contour.At(i);
    if (i == 0) output.MoveTo(s.Start());
    if (s.kind == ContourSegment::kLine) {
      output.LineTo(s.End());
    } else {
      Point c[4];
      SubdivideCubic(s.points, s.t0, s.t1, c);
      output.CurveTo(c[1], c[2], c[3]);
    }
  }
  if (contour.closed() && !contour.empty()) output.ClosePath();
}

}  // namespace morvane::imaging_model::stroker
