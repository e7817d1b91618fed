/*
 * Fills a path by area coverage: the outline becomes straight edges in device space, each pixel
 * row is cut into bands in which edges do not cross, and the covered area is summed per column.
 * The sampler flattens and clips the path once, in its constructor; ComputeRow then yields one row
 * as runs of constant coverage. The painter's SetYImpl turns those into bytes and run kinds, which
 * SetXImpl steps through, so SetYImpl has to come first. Once the sampler's work budget is spent,
 * a super-sampling painter supplies the rows. With a GPU context, CompositeClip queues the path
 * with the compositor.
 */
#include "engine/render/fill_path_sampler_painter.h"

#include <algorithm>
#include <cmath>

#include "engine/foundation/base/context_lock.h"
#include "engine/gpu/compositor.h"
#include "engine/gpu/gpu_element.h"
#include "engine/gpu/render_context.h"
#include "engine/raster/stroke_painter.h"

namespace morvane::imaging_model {

namespace fill_path_sampler_detail {

// Curves are flattened until their control points lie this close (device
// pixels) to the chord's thirds; the area error stays well below a byte.
constexpr double kFlatness = 0.002;
// Halvings of one curve: enough to bring a curve spanning the whole double
// range down to pixel size.
constexpr int kMaxCurveDepth = 1100;
// Past this many edges, curves go in as their chords: the tables of one
// path stay bounded whatever its curves.
constexpr std::size_t kMaxCurveEdges = std::size_t{1} << 20;

// a + (b - a) t without an overflowing difference.
double Lerp(double a, double b, double t) { return a * (1 - t) + b * t; }

// The parameter where v goes from a to b reaches c, halving first so that
// no difference overflows.
double ParameterAt(double a, double b, double c) {
  // Divides by zero when a equals b, so callers first make sure that c lies between two different
  // values. For a = 2, b = 10, c = 4 it gives (2 - 1) / (5 - 1) = 0.25.
  return (c * 0.5 - a * 0.5) / (b * 0.5 - a * 0.5);
}

// Halves before adding, so the midpoint of two huge coordinates stays finite.
Point Mid(const Point& a, const Point& b) { return {a.x * 0.5 + b.x * 0.5, a.y * 0.5 + b.y * 0.5}; }

}  // namespace fill_path_sampler_detail

namespace fps = fill_path_sampler_detail;

// The ends return their stored x unrounded, so pieces that meet at a row or band boundary meet
// exactly. The two tests also keep a piece of zero height away from the division.
double FillPathSampler::Piece::XAt(double y) const {
  if (y <= yt) return xt;
  if (y >= yb) return xb;
  return fps::Lerp(xt, xb, (y - yt) / (yb - yt));
}

// Gathers the path into edges_ and sizes the column tables that ComputeRow adds into. An empty
// clip, an empty path or one that draws before its first move leaves edges_ empty. left_ and
// right_ lie one pixel outside the clip: edges beyond the clip are moved onto them, where they
// still count for winding but put no partial area into a visible pixel.
FillPathSampler::FillPathSampler(const mvk::int_rectangle& clip, PathIterator begin,
                                 PathIterator end, const Matrix& m, bool even_odd)
    : clip_(clip),
      even_odd_(even_odd),
      left_(static_cast<double>(clip.x0) - 1),
      right_(static_cast<double>(clip.x1) + 1) {
  if (mvk::rectangle::is_empty(clip) || begin == end) return;
  if (begin->kind != PathPoint::kMove && begin->kind != PathPoint::kClose) return;
  bool finite = true;
  auto map = [&](const PathPoint& p) {
    const Point q = TransformPoint(m, {p.x, p.y});
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) finite = false;
    return q;
  };
  Point start, current;
  bool started = false, open = false;
  for (PathIterator it = begin; !(it == end) && finite; ++it) {
    const PathPoint& p = *it;
    switch (p.kind) {
      case PathPoint::kMove:
        // A fill treats a subpath left open as closed. Without this edge the winding would not
        // return to zero across the rows of the gap.
        if (open) AddLine(current.x, current.y, start.x, start.y);
        start = current = map(p);
        started = open = true;
        break;
      case PathPoint::kClose:
        if (open) AddLine(current.x, current.y, start.x, start.y);
        current = start;
        open = false;
        break;
      default: {
        if (!started) return;  // drawing before any moveto
        // After a kClose, current is back at the subpath's start, so a line or curve that follows
        // without a move opens a new subpath from that point.
        open = true;
        if (p.kind == PathPoint::kCurve) {
          const Point c1 = map(p);
          // A curve takes three consecutive points, and a path that ends inside one loses that
          // curve. This break only leaves the switch; the check after the switch then ends the
          // loop before the iterator is moved past the end.
          if (++it == end) break;
          const Point c2 = map(*it);
          if (++it == end) break;
          const Point to = map(*it);
          if (finite) AddCurve(current, c1, c2, to);
          current = to;
        } else {
          const Point to = map(p);
          if (finite) AddLine(current.x, current.y, to.x, to.y);
          current = to;
        }
        break;
      }
    }
    if (it == end) break;
  }
  // One point that maps to infinity or NaN drops the whole path, since the edges gathered up to it
  // form an outline with a side missing.
  if (!finite) {
    edges_.clear();
    return;
  }
  if (open) AddLine(current.x, current.y, start.x, start.y);
  if (edges_.empty()) return;
  // ComputeRow takes edges in with a single forward index, which works only while they are ordered
  // by their top.
  std::sort(edges_.begin(), edges_.end(),
            [](const Edge& a, const Edge& b) { return a.yt < b.yt; });
  double x0 = right_, x1 = left_, y0 = edges_.front().yt, y1 = y0;
  for (const Edge& e : edges_) {
    x0 = std::min({x0, e.xt, e.xb});
    x1 = std::max({x1, e.xt, e.xb});
    y1 = std::max(y1, e.yb);
  }
  // Rounds outward, so x from 2.3 to 7.1 covers pixels 2 to 8. The casts rely on AddLine having
  // clamped the edges to the clip's rows and to left_ and right_; the intersection then removes
  // those two outer columns.
  const mvk::int_rectangle covered{
      static_cast<std::int32_t>(std::floor(x0)), static_cast<std::int32_t>(std::floor(y0)),
      static_cast<std::int32_t>(std::ceil(x1)), static_cast<std::int32_t>(std::ceil(y1))};
  bounds_ = mvk::rectangle::intersect(covered, clip_);
  if (mvk::rectangle::is_empty(bounds_)) bounds_ = {};
  // For a clip 10 pixels wide, right_ - left_ is 12 and there are 14 columns: an edge can fall in
  // columns 0 to 12, and column 13 takes the carry of an edge lying on right_.
  const std::size_t columns = static_cast<std::size_t>(right_ - left_) + 2;
  cells_.assign(columns, 0);
  carry_.assign(columns + 1, 0);
}

// Keeps the part of the segment within the clip's rows.
void FillPathSampler::AddLine(double x0, double y0, double x1, double y1) {
  // A horizontal segment encloses no height and so changes no winding. The others are stored top
  // to bottom, with their original sense kept in direction.
  if (y0 == y1) return;
  const int direction = y1 > y0 ? 1 : -1;
  if (direction < 0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const double top = clip_.y0, bottom = clip_.y1;
  if (y1 <= top || y0 >= bottom) return;
  double xt = x0, yt = y0, xb = x1, yb = y1;
  if (y0 < top) {
    xt = fps::Lerp(x0, x1, fps::ParameterAt(y0, y1, top));
    yt = top;
  }
  if (y1 > bottom) {
    xb = fps::Lerp(x0, x1, fps::ParameterAt(y0, y1, bottom));
    yb = bottom;
  }
  if (!(yt < yb)) return;
  // Parts left or right of the clip become vertical edges a column
  // outside it: the winding of every pixel inside stays the same.
  double splits[4] = {yt, yb, yb, yb};
  int count = 1;
  // With left_ = -1 and right_ = 11, a line from (-7, 0) to (17, 8) crosses them at y = 2 and y =
  // 6. It becomes a vertical edge at -1 for y 0 to 2, a sloped one from -1 to 11 for y 2 to 6, and
  // a vertical one at 11 for y 6 to 8.
  for (double c : {left_, right_}) {
    if ((xt < c) != (xb < c) && xt != c && xb != c) {
      const double y = fps::Lerp(yt, yb, fps::ParameterAt(xt, xb, c));
      if (y > yt && y < yb) splits[count++] = y;
    }
  }
  // The loop tests left_ first, but a line running right to left meets right_ first, so its two
  // crossings are put back in y order.
  if (count == 3 && splits[2] < splits[1]) std::swap(splits[1], splits[2]);
  splits[count] = yb;
  Piece whole{xt, yt, xb, yb, direction};
  for (int i = 0; i < count; ++i) {
    const double a = splits[i], b = splits[i + 1];
    if (!(a < b)) continue;
    edges_.push_back({std::clamp(whole.XAt(a), left_, right_), a,
                      std::clamp(whole.XAt(b), left_, right_), b, direction});
  }
}

// Halves the curve until each part is flat enough to be replaced by its chord. An explicit stack
// stands in for recursion, since the depth can reach kMaxCurveDepth; working depth first, it holds
// at most one waiting half per level.
void FillPathSampler::AddCurve(const Point& p0, const Point& p1, const Point& p2,
                               const Point& p3) {
  struct Part {
    Point p[4];
    int depth;
  };
  std::vector<Part> stack{{{p0, p1, p2, p3}, 0}};
  while (!stack.empty()) {
    const Part part = stack.back();
    stack.pop_back();
    const Point* q = part.p;
    const double minx = std::min({q[0].x, q[1].x, q[2].x, q[3].x});
    const double maxx = std::max({q[0].x, q[1].x, q[2].x, q[3].x});
    const double miny = std::min({q[0].y, q[1].y, q[2].y, q[3].y});
    const double maxy = std::max({q[0].y, q[1].y, q[2].y, q[3].y});
    // A part wholly outside the clip's rows, or wholly beside it, turns
    // no pixel inside: its chord stands for it.
    const bool outside = maxy <= clip_.y0 || miny >= clip_.y1 || maxx <= left_ || minx >= right_;
    // A cubic whose control points sit at the thirds of its chord is the chord itself: (0,0),
    // (1,0), (2,0), (3,0) gives d = 0.
    const double d = std::max({std::abs(q[1].x - (q[0].x * (2.0 / 3) + q[3].x * (1.0 / 3))),
                               std::abs(q[1].y - (q[0].y * (2.0 / 3) + q[3].y * (1.0 / 3))),
                               std::abs(q[2].x - (q[0].x * (1.0 / 3) + q[3].x * (2.0 / 3))),
                               std::abs(q[2].y - (q[0].y * (1.0 / 3) + q[3].y * (2.0 / 3)))});
    if (outside || d <= fps::kFlatness || part.depth >= fps::kMaxCurveDepth ||
        edges_.size() >= fps::kMaxCurveEdges) {
      AddLine(q[0].x, q[0].y, q[3].x, q[3].y);
      continue;
    }
    // De Casteljau's split at the middle. Both halves share the point m exactly, so the chords
    // join without a gap.
    const Point a = fps::Mid(q[0], q[1]), b = fps::Mid(q[1], q[2]), c = fps::Mid(q[2], q[3]);
    const Point ab = fps::Mid(a, b), bc = fps::Mid(b, c), m = fps::Mid(ab, bc);
    stack.push_back({{m, bc, c, q[3]}, part.depth + 1});
    stack.push_back({{q[0], a, ab, m}, part.depth + 1});
  }
}

// Adds sign times the area of each column, over a band of height h, that
// lies right of an edge going from xa to xb across the band; the columns
// wholly right of it get h through the carry.
void FillPathSampler::AddEdgeContribution(double sign, double xa, double xb, double h) {
  // Works in columns counted from left_. An upright edge at 3.25 with h = 0.5 puts 0.5 * 0.75 =
  // 0.375 into column 3 and carries 0.5 from column 4 on.
  const double lo = std::min(xa, xb) - left_, hi = std::max(xa, xb) - left_;
  const std::size_t c0 = static_cast<std::size_t>(lo), c1 = static_cast<std::size_t>(hi);
  for (std::size_t i = c0; i <= c1 + 1; ++i) touched_.push_back(i);
  if (c0 == c1) {
    cells_[c0] += sign * h * (static_cast<double>(c0) + 1 - (lo + hi) / 2);
  } else {
    // k is the height gained per column. From 1.5 to 3.5 with h = 1, k is 0.5 and columns 1, 2 and
    // 3 get 0.0625, 0.5 and 0.9375: a triangle, a trapezoid, and the full height less a triangle.
    const double k = h / (hi - lo);
    const double first = static_cast<double>(c0) + 1 - lo;
    cells_[c0] += sign * first * first * k / 2;
    for (std::size_t i = c0 + 1; i < c1; ++i)
      cells_[i] += sign * k * (static_cast<double>(i) + 0.5 - lo);
    const double last = hi - static_cast<double>(c1);
    cells_[c1] += sign * (h - k * last * last / 2);
    work_ += c1 - c0;
  }
  carry_[c1 + 1] += sign * h;
}

// Fills runs with the row's coverage from left to right, the last run ending at bounds_.x1. False
// means the work budget is spent and runs may be incomplete. As work_ is only ever added to here,
// each later call fails too.
bool FillPathSampler::ComputeRow(std::int32_t y, std::vector<CoverageRun>& runs) {
  if (work_ > kWorkBudget) return false;
  if (y < last_row_) {
    // A row above the last one: the sweep starts again from the top.
    next_edge_ = 0;
    active_.clear();
  }
  last_row_ = y;
  const std::size_t width = static_cast<std::size_t>(bounds_.x1 - bounds_.x0);
  const double top = y, bottom = static_cast<double>(y) + 1;
  while (next_edge_ < edges_.size() && edges_[next_edge_].yt < bottom)
    active_.push_back(next_edge_++);
  pieces_.clear();
  for (std::size_t i = 0; i < active_.size();) {
    const Edge& e = edges_[active_[i]];
    if (e.yb <= top) {
      // The last index takes the place of the finished edge, and i stays put so that this index is
      // examined next. The order of active_ does not matter, since the pieces are sorted later.
      active_[i] = active_.back();
      active_.pop_back();
      continue;
    }
    const Piece whole{e.xt, e.yt, e.xb, e.yb, e.direction};
    const double a = std::max(e.yt, top), b = std::min(e.yb, bottom);
    if (a < b) pieces_.push_back({whole.XAt(a), a, whole.XAt(b), b, e.direction});
    ++i;
  }
  work_ += active_.size();
  runs.clear();
  if (pieces_.empty()) {
    runs.push_back({bounds_.x1, 0});
    return true;
  }

  // Bands end where pieces start or end and where two of them cross.
  stops_.clear();
  order_.clear();
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    stops_.push_back(pieces_[i].yt);
    stops_.push_back(pieces_[i].yb);
    order_.push_back({std::min(pieces_[i].xt, pieces_[i].xb), i});
  }
  // Sorted by left end, so the inner loop can stop at the first piece that starts to the right of
  // p's right end.
  std::sort(order_.begin(), order_.end());
  for (std::size_t i = 0; i < order_.size(); ++i) {
    const Piece& p = pieces_[order_[i].second];
    const double p_right = std::max(p.xt, p.xb);
    for (std::size_t j = i + 1; j < order_.size() && order_[j].first <= p_right; ++j) {
      if (++work_ > kWorkBudget) return false;
      const Piece& q = pieces_[order_[j].second];
      const double a = std::max(p.yt, q.yt), b = std::min(p.yb, q.yb);
      if (!(a < b)) continue;
      const double d0 = p.XAt(a) - q.XAt(a), d1 = p.XAt(b) - q.XAt(b);
      // The horizontal gap between two straight pieces changes linearly, so it is zero at the
      // fraction d0 / (d0 - d1) of their shared height: gaps of -1 and 3 cross a quarter of the
      // way down.
      if ((d0 < 0 && d1 > 0) || (d0 > 0 && d1 < 0)) stops_.push_back(a + (b - a) * d0 / (d0 - d1));
    }
  }
  std::sort(stops_.begin(), stops_.end());
  stops_.erase(std::unique(stops_.begin(), stops_.end()), stops_.end());

  touched_.clear();
  for (std::size_t s = 0; s + 1 < stops_.size(); ++s) {
    const double ya = stops_[s], yb = stops_[s + 1], h = yb - ya;
    if (!(h > 0)) continue;
    // No piece starts, ends or crosses another inside a band, so the order found at its middle
    // holds for its full height.
    const double middle = ya + h / 2;
    order_.clear();
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
      if (pieces_[i].yt < middle && middle < pieces_[i].yb)
        order_.push_back({pieces_[i].XAt(middle), i});
    }
    work_ += order_.size();
    // Giving up here leaves sums in cells_ and carry_, but no later row reads them, because the
    // first check of this method now fails.
    if (work_ > kWorkBudget) return false;
    std::sort(order_.begin(), order_.end());
    int winding = 0;
    bool inside = false;
    const Piece* left = nullptr;
    for (const auto& [x, i] : order_) {
      const Piece& p = pieces_[i];
      winding += p.direction;
      const bool now = even_odd_ ? (winding & 1) != 0 : winding != 0;
      if (!inside && now) {
        left = &p;
      } else if (inside && !now) {
        // A span is the area right of its left edge less the area right of its right edge. For a
        // full-height span from 2.25 to 5.5, counted in columns, column 2 gets 0.75, columns 3 and
        // 4 get 1, and column 5 gets 1 - 0.5 = 0.5.
        AddEdgeContribution(1, left->XAt(ya), left->XAt(yb), h);
        AddEdgeContribution(-1, p.XAt(ya), p.XAt(yb), h);
      }
      inside = now;
    }
  }
  // Only the columns edges passed through hold areas of their own; between
  // them the carried full heights are constant, one run each.
  std::sort(touched_.begin(), touched_.end());
  touched_.erase(std::unique(touched_.begin(), touched_.end()), touched_.end());
  // Column 0 is the one left of the clip, hence the added 1. Touched columns before first give
  // only their carry, which holds the winding of edges left of the bounds.
  const std::size_t first = static_cast<std::size_t>(bounds_.x0 - clip_.x0 + 1);
  const std::size_t last = first + width;
  double carried = 0;
  std::size_t at = first;
  for (const std::size_t t : touched_) {
    if (t < first) {
      carried += carry_[t];
    } else if (t < last) {
      if (t > at)
        runs.push_back(
            {bounds_.x0 + static_cast<std::int32_t>(t - first), std::clamp(carried, 0.0, 1.0)});
      carried += carry_[t];
      runs.push_back({bounds_.x0 + static_cast<std::int32_t>(t - first) + 1,
                      std::clamp(cells_[t] + carried, 0.0, 1.0)});
      at = t + 1;
    }
    // Clearing just the touched columns leaves both tables all zero for the next row without a
    // pass over the full width.
    cells_[t] = carry_[t] = 0;
  }
  if (at < last) runs.push_back({bounds_.x1, std::clamp(carried, 0.0, 1.0)});
  ConsumeTimeSlice(static_cast<std::int32_t>(std::min<std::size_t>(
      1000 * stops_.size() + 200 * pieces_.size(), 1'000'000)));
  return true;
}

// Keeps the iterators begin and end, which a later SetYImpl may read again for the fallback, so
// the path's points have to outlive the painter.
BezierRasterPainter<FillPathSamplerTraits<ByteSignal>>::BezierRasterPainter(
    MorvaneContext& context, mvk::transient_heap& heap, gpu::gpuRenderContext* gpu,
    const mvk::int_rectangle& clip, PathIterator begin, PathIterator end, const Matrix& matrix,
    bool even_odd)
    : context_(context),
      heap_(heap),
      sampler_(clip, begin, end, matrix, even_odd),
      begin_(begin),
      end_(end),
      matrix_(matrix),
      even_odd_(even_odd),
      gpu_(gpu),
      zero_walker_(ConstantSampleWalker(context, ZeroSample())),
      one_walker_(ConstantSampleWalker(context, OneSample())) {
  const mvk::int_rectangle& b = sampler_.bounds();
  if (!mvk::rectangle::is_empty(b)) {
    // One row high whatever the path's height: each SetYImpl overwrites it, so its bytes hold only
    // for the current row.
    coverage_ = heap.create<PixelBuffer>(context, heap, mvk::int_rectangle{b.x0, 0, b.x1, 1},
                                         CoverageRowLayout(), false);
    coverage_walker_ = {coverage_->data(), &coverage_->bounds(), &coverage_->descriptor(),
                        coverage_->data(), 0};
  } else {
    // No row is ever walked, but painters built over this one read each
    // plane's descriptor up front.
    coverage_walker_ = zero_walker_;
  }
  // Indexed by the same kinds that SetXImpl stores in segmentKind.
  triples_[kNoCoverage] = {&zero_walker_, nullptr, nullptr};
  triples_[kFullCoverage] = {&one_walker_, nullptr, nullptr};
  triples_[kPartialCoverage] = {&coverage_walker_, nullptr, nullptr};
  if (gpu) {
    // The compositor tessellates the path in user space with the matrix.
    BuildTessPathFromRange(tess_path_, begin, end, even_odd);
    SetPlanes(3, triples_, kUnboundedRect, 0);
  } else {
    SetPlanes(3, triples_, b, 0);
  }
}

void BezierRasterPainter<FillPathSamplerTraits<ByteSignal>>::CompositeClip(
    gpu::gpuElementAttributes& element) {
  // A CPU painter queues nothing (the group draws it on the CPU).
  gpu::gpuCompositor* compositor = gpu_ ? gpu_->GetCompositor() : nullptr;
  if (!compositor || !tess_path_) return;
  const BTESS::sTypedMatrix m =
      BTESS::makeTypedMatrix(matrix_.a, matrix_.b, matrix_.c, matrix_.d, matrix_.e, matrix_.f);
  // The element counts as an upright rectangle only if the path is one and the matrix keeps it so;
  // a square turned by 45 degrees does not.
  element.isAxisAlignedRect = m.type <= BTESS::kAxisSwapType && tess_path_->isAxisAlignedRect();
  compositor->AddPathElement(m, *tess_path_, gpu::kThinLineRequest | gpu::kAntialiasRequest,
                             element);
}

void BezierRasterPainter<FillPathSamplerTraits<ByteSignal>>::SetYImpl(std::int32_t y) {
  y_ = y;
  run_ = 0;
  runs_.clear();
  segmentKind = kNoCoverage;
  const mvk::int_rectangle& b = sampler_.bounds();
  active_row_ = coverage_ && b.y0 <= y && y < b.y1;
  if (!active_row_) return;
  std::uint8_t* bytes = coverage_->data();
  const std::size_t width = static_cast<std::size_t>(b.x1 - b.x0);
  // Neighbours of one kind merge even if their partial bytes differ, since those bytes are read
  // from the row buffer and not from the run.
  auto add = [&](std::int32_t end, std::uint64_t kind) {
    if (!runs_.empty() && runs_.back().kind == kind)
      runs_.back().end = end;
    else
      runs_.push_back({end, kind});
  };
  if (!fallback_ && sampler_.ComputeRow(y, values_)) {
    std::int32_t x = b.x0;
    for (const FillPathSampler::CoverageRun& run : values_) {
      // The small addend lifts a sum that rounding left just under 1 to 255, so the pixel counts
      // as full. A value of 0.5 gives 127.
      const std::uint8_t byte = static_cast<std::uint8_t>(std::floor(255 * run.value + 1e-7));
      const std::uint64_t kind =
          byte == 0 ? kNoCoverage : byte == 255 ? kFullCoverage : kPartialCoverage;
      if (kind == kPartialCoverage) std::fill(bytes + (x - b.x0), bytes + (run.end - b.x0), byte);
      add(run.end, kind);
      x = run.end;
    }
    return;
  }
  // The scan converter only walks down: a row above its last one takes a
  // fresh one.
  if (!fallback_ || y < fallback_row_) {
    fallback_ = heap_.create<FillPathPainter>(context_, heap_, nullptr, PaintArea{b, b.x0, b.x1},
                                              begin_, end_, matrix_, nullptr, even_odd_);
    fallback_scratch_.resize(2 * (width + 1));
  }
  fallback_row_ = y;
  fallback_->FillCoverageRow(y, b.x0, b.x1, bytes, fallback_scratch_.data());
  for (std::size_t i = 0; i < width; ++i)
    add(b.x0 + static_cast<std::int32_t>(i) + 1,
        bytes[i] == 0 ? kNoCoverage : bytes[i] == 255 ? kFullCoverage : kPartialCoverage);
}

std::int32_t BezierRasterPainter<FillPathSamplerTraits<ByteSignal>>::SetXImpl(
    std::int32_t x, std::int32_t limit) {
  const mvk::int_rectangle& b = sampler_.bounds();
  segmentKind = kNoCoverage;
  if (!active_row_ || x >= b.x1) return limit;
  if (x < b.x0) return std::min(limit, b.x0);
  // run_ remembers the last position for calls that move right; a step back to an earlier run
  // restarts the search. The search ends because the row's last run reaches b.x1, which x is
  // below.
  if (run_ >= runs_.size() || (run_ > 0 && x < runs_[run_ - 1].end)) run_ = 0;
  while (runs_[run_].end <= x) ++run_;
  segmentKind = runs_[run_].kind;
  return std::min(limit, runs_[run_].end);
}

}  // namespace morvane::imaging_model

namespace morvane::pdf::render {

ExactFillPathPainter* MakeExactFillPathPainter(mvk::transient_heap& heap, MorvaneContext& context,
                                               gpu::gpuRenderContext* gpu,
                                               const mvk::int_rectangle& clip, PathIterator begin,
                                               PathIterator end, const Matrix& matrix,
                                               bool even_odd) {
  return heap.create<ExactFillPathPainter>(context, heap, gpu, clip, begin, end, matrix,
                                           even_odd);
}

}  // namespace morvane::pdf::render
