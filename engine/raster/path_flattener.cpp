#include "engine/raster/path_flattener.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/foundation/base/context_lock.h"
#include "engine/raster/matrix_operations.h"

namespace morvane::imaging_model {

namespace {

constexpr std::int32_t kSegmentUnits = 500;
constexpr int kMaxCurveDepth = 16;

bool Finite(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool Finite(const Matrix& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.e) && std::isfinite(m.f);
}

// Halves first, so that no sum overflows.
Point Midpoint(const Point& a, const Point& b) { return {a.x / 2 + b.x / 2, a.y / 2 + b.y / 2}; }
Point Lerp(const Point& a, const Point& b, double t) {
  return {a.x * (1 - t) + b.x * t, a.y * (1 - t) + b.y * t};
}

struct Box {
  double x0, y0, x1, y1;
};
Box BoxOf(const Point (&c)[4]) {
  Box b{c[0].x, c[0].y, c[0].x, c[0].y};
  for (const Point& p : c) {
    b.x0 = std::min(b.x0, p.x);
    b.y0 = std::min(b.y0, p.y);
    b.x1 = std::max(b.x1, p.x);
    b.y1 = std::max(b.y1, p.y);
  }
  return b;
}
bool Outside(const Box& b, const Rectangle& clip) {
  return b.x1 < clip.x || b.x0 > clip.x + clip.width || b.y1 < clip.y ||
         b.y0 > clip.y + clip.height;
}
void SplitCubic(const Point (&c)[4], Point (&left)[4], Point (&right)[4]) {
  const Point p01 = Midpoint(c[0], c[1]), p12 = Midpoint(c[1], c[2]), p23 = Midpoint(c[2], c[3]);
  const Point p012 = Midpoint(p01, p12), p123 = Midpoint(p12, p23);
  const Point mid = Midpoint(p012, p123);
  left[0] = c[0], left[1] = p01, left[2] = p012, left[3] = mid;
  right[0] = mid, right[1] = p123, right[2] = p23, right[3] = c[3];
}

std::int64_t SaturatingMultiply(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? INT64_MIN / 4 : INT64_MAX / 4;
  return r;
}

std::int32_t ClampToInt32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

FilteringBezierSamplerEdgeAdder::FilteringBezierSamplerEdgeAdder(
    mvk::transient_heap& heap, const BezierPainterDescription& description,
    OverscanBezierSampler& sampler, int samples, const mvk::int_rectangle& deviceBounds)
    : heap_(heap),
      sampler_(sampler),
      samples_(samples),
      tolerance_(description.tolerance),
      stroke_(description.stroke),
      bounds_{DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX} {
  SetClip(description, deviceBounds);
}

void FilteringBezierSamplerEdgeAdder::SetClip(const BezierPainterDescription& description,
                                              const mvk::int_rectangle& device) {
  matrix_ = description.matrix;
  device_clip_ = device;
  if (!Finite(matrix_)) {
    poisoned_ = true;
    return;
  }
  matrix_class_ = ClassifyMatrix(matrix_);
  Matrix inverse;
  bool mapped = description.inverse ? Finite(*description.inverse) : InvertMatrix(inverse, matrix_);
  if (description.inverse) inverse = *description.inverse;
  const double F = samples_;
  if (mapped) {
    // The device clip (a row taller each way for strokes) mapped back into
    // path space, as whole units and one more on every side.
    const std::int64_t extra = stroke_ ? 1 : 0;
    const double x0 = device.x0, x1 = device.x1;
    const double y0 = static_cast<double>(device.y0 - extra);
    const double y1 = static_cast<double>(device.y1 + extra);
    const Point corners[4] = {TransformPoint(inverse, {x0, y0}), TransformPoint(inverse, {x0, y1}),
                              TransformPoint(inverse, {x1, y0}), TransformPoint(inverse, {x1, y1})};
    double minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    for (const Point& c : corners) {
      minX = std::min(minX, c.x);
      maxX = std::max(maxX, c.x);
      minY = std::min(minY, c.y);
      maxY = std::max(maxY, c.y);
    }
    constexpr double kLow = -2147483648.0, kHigh = 2147483648.0;
    for (double v : {minX, maxX, minY, maxY})
      if (!(v >= kLow && v < kHigh)) mapped = false;
    if (mapped) {
      const double cx0 = std::floor(minX) - 1, cy0 = std::floor(minY) - 1;
      const double cx1 = std::ceil(maxX) + 1, cy1 = std::ceil(maxY) + 1;
      clip_ = {cx0, cy0, cx1 - cx0, cy1 - cy0};
      // Sample coordinates are taken relative to the device clip's centre,
      // which keeps them small and precise.
      centre_x_ = (std::int64_t{device.x0} + device.x1) / 2;
      centre_y_ = (std::int64_t{device.y0} + device.y1) / 2;
      path_origin_ = TransformPoint(
          inverse, {static_cast<double>(centre_x_), static_cast<double>(centre_y_)});
      sample_matrix_ = {F * matrix_.a, F * matrix_.b, F * matrix_.c, F * matrix_.d, 0, 0};
    }
  }
  if (!mapped) {
    // Unclipped: the whole plane, sample coordinates from the device origin.
    no_clip_ = true;
    clip_ = {-DBL_MAX / 2, -DBL_MAX / 2, DBL_MAX, DBL_MAX};
    centre_x_ = centre_y_ = 0;
    path_origin_ = {0, 0};
    sample_matrix_ = {F * matrix_.a, F * matrix_.b, F * matrix_.c,
                      F * matrix_.d, F * matrix_.e, F * matrix_.f};
  }
  sampler_.originX = SaturatingMultiply(-centre_x_, samples_);
  sampler_.originY = SaturatingMultiply(-centre_y_, samples_);
  // Curves wholly outside this box are replaced by their chords.
  sample_clip_ = {(static_cast<double>(device.x0) - centre_x_ - 1) * F,
                  (static_cast<double>(device.y0) - centre_y_ - 2) * F,
                  (static_cast<double>(device.x1) - device.x0 + 2) * F,
                  (static_cast<double>(device.y1) - device.y0 + 4) * F};
}

namespace {

// A coordinate a rounding error away from a sample boundary lies on it:
// the sampler marks every cell an outline touches, so a dash end or an
// edge computed as 95.00000000000001 would otherwise mark a whole column
// of samples past the boundary.
//
// Other coordinates go to a grid of 2^-30 samples. A point's sample
// coordinates depend on the device clip (they are taken from its centre)
// and on the translation (a viewer tile moves the page by its origin): the
// rounding errors of both lie far below the grid, so on it a drawing cut to
// a tile places its edges exactly where the whole drawing does.
double SnapToSampleGrid(double v) {
  const double nearest = std::nearbyint(v);
  if (std::fabs(v - nearest) <= 1e-9 * std::max(1.0, std::fabs(v))) return nearest;
  constexpr double kGrid = 1073741824.0;  // 2^30
  return std::fabs(v) < 4194304.0 ? std::nearbyint(v * kGrid) / kGrid : v;
}

}  // namespace

Point FilteringBezierSamplerEdgeAdder::ToSample(const Point& p) const {
  const Point s = TransformPoint(sample_matrix_, {p.x - path_origin_.x, p.y - path_origin_.y});
  return {SnapToSampleGrid(s.x), SnapToSampleGrid(s.y)};
}

int FilteringBezierSamplerEdgeAdder::RegionOf(const Point& p) const {
  if (no_clip_) return kInsideX | kInsideY;
  const int x = p.x < clip_.x ? kLeft : p.x > clip_.x + clip_.width ? kRight : kInsideX;
  const int y = p.y < clip_.y ? kAbove : p.y > clip_.y + clip_.height ? kBelow : kInsideY;
  return x | y;
}

void FilteringBezierSamplerEdgeAdder::AddPathPoints(PathIterator begin, PathIterator end) {
  if (poisoned_ || begin == end) return Finish();
  if (begin->kind != PathPoint::kMove && begin->kind != PathPoint::kClose) return Finish();
  for (PathIterator it = begin; it != end && !poisoned_;) {
    const PathPoint& record = *it;
    const Point p{record.x, record.y};
    switch (record.kind) {
      case PathPoint::kMove:
        if (!Finite(p)) {
          poisoned_ = true;
          break;
        }
        MoveTo(p);
        ++it;
        break;
      case PathPoint::kLine:
        if (!open_) {
          if (!has_move_) return Finish();
          Reopen();
        }
        if (!Finite(p)) {
          poisoned_ = true;
          break;
        }
        LineTo(p);
        ++it;
        break;
      case PathPoint::kCurve: {
        if (!open_) {
          if (!has_move_) return Finish();
          Reopen();
        }
        Point c[3];
        int n = 0;
        for (; n < 3 && it != end; ++n, ++it) c[n] = {it->x, it->y};
        if (n < 3) break;  // a curve cut short ends the path
        if (!Finite(c[0]) || !Finite(c[1]) || !Finite(c[2])) {
          poisoned_ = true;
          break;
        }
        CurveTo(c[0], c[1], c[2]);
        break;
      }
      case PathPoint::kClose:
        ClosePath();
        ++it;
        break;
      default:
        ++it;
        break;
    }
  }
  // The last subpath is closed implicitly.
  closing_ = true;
  ClosePath();
  closing_ = false;
  Finish();
}

void FilteringBezierSamplerEdgeAdder::MoveTo(const Point& p) {
  closing_ = true;
  ClosePath();
  closing_ = false;
  start_ = current_ = p;
  open_ = true;
  has_move_ = true;
}

void FilteringBezierSamplerEdgeAdder::Reopen() {
  current_ = start_;
  open_ = true;
}

void FilteringBezierSamplerEdgeAdder::ClosePath() {
  if (!open_) return;
  LineTo(start_);
  if (matrix_class_ == 0 && has_first_device_ && has_last_device_ &&
      !(last_device_ == first_device_))
    AddDeviceSegment(last_device_, first_device_);
  CloseChains();
  open_ = false;
  current_ = start_;
  has_first_device_ = has_last_device_ = false;
}

void FilteringBezierSamplerEdgeAdder::LineTo(const Point& p) {
  ConsumeTimeSlice(kSegmentUnits);
  const Point a = current_;
  current_ = p;
  if (a == p && !stroke_) return;
  const int ca = RegionOf(a), cb = RegionOf(p);
  if (ca == (kInsideX | kInsideY) && cb == ca) return AddPathSegment(a, p);
  // A side bit stays only when both ends are beyond that side.
  int c = ca;
  if (ca != cb) {
    const int xa = ca & 7, xb = cb & 7, ya = ca & 0x38, yb = cb & 0x38;
    c = (xa == xb && xa != kInsideX ? xa : 0) | (ya == yb && ya != kInsideY ? ya : 0);
  }
  const double left = clip_.x, right = clip_.x + clip_.width;
  const double top = clip_.y, bottom = clip_.y + clip_.height;
  if (matrix_class_ >= 1 && matrix_class_ <= 4) {
    if (c & (kAbove | kBelow)) return;  // beyond the rows: no part in any
    if (!(c & (kLeft | kRight))) return SplitAtClip(a, p, SplitKind::kX);
    // Wholly to one side: only its winding counts, kept on the clip's side.
    const double x = (c & kLeft) ? left : right;
    return AddPathSegment({x, std::clamp(a.y, top, bottom)}, {x, std::clamp(p.y, top, bottom)});
  }
  if (matrix_class_ >= 5 && matrix_class_ <= 8) {
    if (c & (kLeft | kRight)) return;
    if (!(c & (kAbove | kBelow))) return SplitAtClip(a, p, SplitKind::kY);
    const double y = (c & kAbove) ? top : bottom;
    return AddPathSegment({std::clamp(a.x, left, right), y}, {std::clamp(p.x, left, right), y});
  }
  SplitAtClip(a, p, SplitKind::kArbitrary);
}

void FilteringBezierSamplerEdgeAdder::SplitAtClip(const Point& p, const Point& q, SplitKind kind) {
  struct Cut {
    double t;
    Point at;
  };
  Cut cuts[4];
  int n = 0;
  for (const double x : {clip_.x, clip_.x + clip_.width}) {
    if ((p.x < x && q.x > x) || (p.x > x && q.x < x)) {
      const double t = (x - p.x) / (q.x - p.x);
      cuts[n++] = {t, {x, Lerp(p, q, t).y}};
    }
  }
  for (const double y : {clip_.y, clip_.y + clip_.height}) {
    if ((p.y < y && q.y > y) || (p.y > y && q.y < y)) {
      const double t = (y - p.y) / (q.y - p.y);
      cuts[n++] = {t, {Lerp(p, q, t).x, y}};
    }
  }
  // In the order they are met from p (at most four: an insertion sort).
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && cuts[j].t < cuts[j - 1].t; --j) std::swap(cuts[j], cuts[j - 1]);
  Point from = p;
  for (int i = 0; i < n; ++i) {
    AddPiece(from, cuts[i].at, RegionOf(Midpoint(from, cuts[i].at)), kind);
    from = cuts[i].at;
  }
  AddPiece(from, q, RegionOf(Midpoint(from, q)), kind);
}

void FilteringBezierSamplerEdgeAdder::AddPiece(const Point& a, const Point& b, int region,
                                               SplitKind kind) {
  const double left = clip_.x, right = clip_.x + clip_.width;
  const double top = clip_.y, bottom = clip_.y + clip_.height;
  const bool x = kind != SplitKind::kY, y = kind != SplitKind::kX;
  switch (region) {
    case kInsideX | kInsideY:
      return AddPathSegment(a, b);
    // Pieces beside the clip are projected onto its side: their winding
    // stays, their geometry goes.
    case kLeft | kInsideY:
      if (x) AddPathSegment({left, a.y}, {left, b.y});
      return;
    case kRight | kInsideY:
      if (x) AddPathSegment({right, a.y}, {right, b.y});
      return;
    case kInsideX | kAbove:
      if (y) AddPathSegment({a.x, top}, {b.x, top});
      return;
    case kInsideX | kBelow:
      if (y) AddPathSegment({a.x, bottom}, {b.x, bottom});
      return;
    default:  // corners
      return;
  }
}

void FilteringBezierSamplerEdgeAdder::AddPathSegment(const Point& p, const Point& q) {
  const Point a = ToSample(p), b = ToSample(q);
  JoinTo(a);
  AddDeviceSegment(a, b);
  if (matrix_class_ == 0) {
    last_device_ = b;
    has_last_device_ = true;
  }
}

// With a general matrix the clipper's pieces need not meet (corner pieces
// are dropped): the gap from the last device point is joined.
void FilteringBezierSamplerEdgeAdder::JoinTo(const Point& sample) {
  if (matrix_class_ != 0) return;
  if (!has_first_device_) {
    first_device_ = sample;
    has_first_device_ = true;
  } else if (has_last_device_ && !(last_device_ == sample)) {
    AddDeviceSegment(last_device_, sample);
  }
}

void FilteringBezierSamplerEdgeAdder::CurveTo(const Point& c1, const Point& c2, const Point& end) {
  ConsumeTimeSlice(kSegmentUnits);
  const Point c[4] = {current_, c1, c2, end};
  current_ = end;
  ClipCurve(c, 0);
}

void FilteringBezierSamplerEdgeAdder::ClipCurve(const Point (&c)[4], int depth) {
  const Box box = BoxOf(c);
  const bool inside = box.x0 >= clip_.x && box.x1 <= clip_.x + clip_.width &&
                      box.y0 >= clip_.y && box.y1 <= clip_.y + clip_.height;
  const auto line = [this](const Point& a, const Point& b) {
    const Point saved = current_;
    current_ = a;
    LineTo(b);
    current_ = saved;
  };
  const auto flatten = [this](const Point (&curve)[4]) {
    const Point s[4] = {ToSample(curve[0]), ToSample(curve[1]), ToSample(curve[2]),
                        ToSample(curve[3])};
    JoinTo(s[0]);
    FlattenCubic(s, 0);
  };
  if (box.x0 == box.x1 || box.y0 == box.y1 || inside) return flatten(c);
  // Wholly outside: its winding is that of its chord.
  if (Outside(box, clip_)) return line(c[0], c[3]);
  if (depth >= kMaxCurveDepth) return flatten(c);
  Point left[4], right[4];
  SplitCubic(c, left, right);
  const bool leftOut = Outside(BoxOf(left), clip_), rightOut = Outside(BoxOf(right), clip_);
  if (!leftOut && !rightOut) return flatten(c);
  if (leftOut)
    line(left[0], left[3]);
  else
    ClipCurve(left, depth + 1);
  if (rightOut)
    line(right[0], right[3]);
  else
    ClipCurve(right, depth + 1);
}

void FilteringBezierSamplerEdgeAdder::FlattenCubic(const Point (&curve)[4], int depth) {
  Point s[4] = {curve[0], curve[1], curve[2], curve[3]};
  const double t = tolerance_;
  for (;; ++depth) {
    const Point& p0 = s[0];
    const Point& p3 = s[3];
    bool flat = depth >= kMaxCurveDepth || Outside(BoxOf(s), sample_clip_);
    if (!flat) {
      const double x0 = std::min(p0.x, p3.x) - t, x1 = std::max(p0.x, p3.x) + t;
      const double y0 = std::min(p0.y, p3.y) - t, y1 = std::max(p0.y, p3.y) + t;
      bool within = true;
      for (const Point* c : {&s[1], &s[2]})
        within = within && c->x >= x0 && c->x <= x1 && c->y >= y0 && c->y <= y1;
      if (within) {
        const double m = std::max(std::fabs(p3.x - p0.x), std::fabs(p3.y - p0.y));
        flat = m <= t / 4;
        if (!flat) {
          flat = true;
          for (const Point* c : {&s[1], &s[2]}) {
            if (std::fabs((c->y - p0.y) * (p0.x - p3.x) + (c->x - p0.x) * (p3.y - p0.y)) > m * t)
              flat = false;
          }
        }
      }
    }
    if (flat) {
      AddDeviceSegment(p0, p3);
      if (matrix_class_ == 0) {
        last_device_ = p3;
        has_last_device_ = true;
      }
      return;
    }
    Point left[4], right[4];
    SplitCubic(s, left, right);
    FlattenCubic(left, depth + 1);
    for (int i = 0; i < 4; ++i) s[i] = right[i];
  }
}

void FilteringBezierSamplerEdgeAdder::AddDeviceSegment(const Point& p, const Point& q) {
  if (poisoned_) return;
  if (!Finite(p) || !Finite(q)) {
    poisoned_ = true;
    return;
  }
  if (p == q && !stroke_) return;
  bounds_ = {std::min({bounds_.x0, p.x, q.x}), std::min({bounds_.y0, p.y, q.y}),
             std::max({bounds_.x1, p.x, q.x}), std::max({bounds_.y1, p.y, q.y})};
  const double rowP = std::floor(p.y), rowQ = std::floor(q.y);
  if (last_ && last_->OneRow() && rowP == rowQ && rowP == std::floor(last_->y0)) {
    // Inside the previous edge's row: it absorbs the segment.
    last_->x0 = std::min({last_->x0, p.x, q.x});
    last_->x1 = std::max({last_->x1, p.x, q.x});
    last_->y0 = std::min({last_->y0, p.y, q.y});
    last_->y1 = std::max({last_->y1, p.y, q.y});
    return;
  }
  // Built here and copied in whole: the heap's record is written once, not
  // cleared first and then filled.
  SamplerEdge made;
  if (rowP != rowQ) {
    const Point& top = p.y < q.y ? p : q;
    const Point& bottom = p.y < q.y ? q : p;
    made.direction = p.y < q.y ? -1 : 1;
    made.x0 = top.x;
    made.y0 = top.y;
    made.x1 = bottom.x;
    made.y1 = bottom.y;
    made.dxdy = (top.x - bottom.x) / (top.y - bottom.y);
    if (made.dxdy == 0) made.x1 = made.x0;
  } else {
    made.x0 = std::min(p.x, q.x);
    made.y0 = std::min(p.y, q.y);
    made.x1 = std::max(p.x, q.x);
    made.y1 = std::max(p.y, q.y);
  }
  made.closing = closing_;
  SamplerEdge* edge = heap_.create<SamplerEdge>(made);
  sampler_.CountEdge(*edge);
  LinkEdge(edge);
}

void FilteringBezierSamplerEdgeAdder::PushHead(SamplerEdge* edge) {
  if (edge->isHead) return;
  edge->isHead = true;
  edge->next = heads_;
  heads_ = edge;
}

// Chain links point toward larger y; each chain's top goes on the head list.
void FilteringBezierSamplerEdgeAdder::LinkEdge(SamplerEdge* e) {
  if (!first_) {
    first_ = last_ = e;
    return;
  }
  SamplerEdge* l = last_;
  if (l->direction == 0) l->direction = e->direction;
  if (e->direction == 0) e->direction = l->direction;
  if (l->direction == e->direction) {
    if (e->direction > 0)
      e->chain = l;  // rising: the new edge lies above
    else if (e->direction < 0)
      l->chain = e;
    else
      PushHead(e);  // two edges within one row that did not merge
  } else if (l->direction > 0 && e->direction < 0) {
    PushHead(l);  // a local top: both chains start here
    PushHead(e);
  }
  last_ = e;
}

void FilteringBezierSamplerEdgeAdder::CloseChains() {
  SamplerEdge* f = first_;
  SamplerEdge* l = last_;
  first_ = last_ = nullptr;
  if (!f) return;
  if (f == l) return PushHead(f);
  if (l->direction > 0) {
    if (f->direction > 0)
      f->chain = l;
    else {
      PushHead(f);
      PushHead(l);
    }
  } else if (l->direction < 0 && f->direction > 0) {
    // A local bottom: both chains end here.
  } else if (f->chain == l) {
    // A loop of two edges: cut it, and start both.
    f->chain = nullptr;
    if (l->OneRow()) {
      l->direction = 1;
      f->direction = -1;
    } else {
      f->direction = 1;
    }
    PushHead(f);
    PushHead(l);
  } else {
    l->chain = f;
  }
}

void FilteringBezierSamplerEdgeAdder::Finish() {
  if (poisoned_ || !(bounds_.x0 <= bounds_.x1)) return;
  const std::int64_t extra = stroke_ ? 1 : 0;
  const std::int64_t first =
      std::max(SaturatingMultiply(device_clip_.y0 - extra - centre_y_, samples_),
               FloorToSample(bounds_.y0));
  const std::int64_t end =
      std::min(SaturatingMultiply(device_clip_.y1 + extra - centre_y_, samples_) + 1,
               FloorToSample(bounds_.y1) + 1);
  const std::int64_t count = std::max(end, first + 1) - first;
  sampler_.SetRows(first, count);
  for (SamplerEdge* head = heads_; head;) {
    SamplerEdge* next = head->next;
    sampler_.PlaceChain(head);
    head = next;
  }
  heads_ = nullptr;
}

bool FilteringBezierSamplerEdgeAdder::GetDeviceBounds(mvk::int_rectangle& deviceBounds,
                                                      SampleBounds& sampleBounds) const {
  if (poisoned_ || !(bounds_.x0 <= bounds_.x1)) {
    deviceBounds = {};
    return true;
  }
  // Every sample cell the sampler can mark, from the cell of the least
  // coordinate to that of the greatest: for a fill, a greatest coordinate
  // on a cell boundary marks nothing beyond it (one cell at least).
  const std::int64_t sx0 = FloorToSample(bounds_.x0), sy0 = FloorToSample(bounds_.y0);
  const auto past = [this](double start, double greatest) {
    return sampler_.marksTouchedCells()
               ? FloorToSample(greatest) + 1
               : std::max(CeilToSample(greatest), FloorToSample(start) + 1);
  };
  const std::int64_t sx1 = past(bounds_.x0, bounds_.x1);
  const std::int64_t sy1 = past(bounds_.y0, bounds_.y1);
  const mvk::int_rectangle marked{ClampToInt32(FloorDivide(sx0, samples_) + centre_x_),
                                  ClampToInt32(FloorDivide(sy0, samples_) + centre_y_),
                                  ClampToInt32(FloorDivide(sx1 - 1, samples_) + 1 + centre_x_),
                                  ClampToInt32(FloorDivide(sy1 - 1, samples_) + 1 + centre_y_)};
  deviceBounds = mvk::rectangle::intersect(deviceBounds, marked);
  if (mvk::rectangle::is_empty(deviceBounds)) return true;
  sampleBounds = {SaturatingMultiply(deviceBounds.x0 - centre_x_, samples_),
                  SaturatingMultiply(deviceBounds.y0 - centre_y_, samples_),
                  SaturatingMultiply(deviceBounds.x1 - centre_x_, samples_),
                  SaturatingMultiply(deviceBounds.y1 - centre_y_, samples_)};
  return false;
}

}  // namespace morvane::imaging_model
