// Exact-enough bounds of a stroked path: the box of its control points grown
// by what each join and each cap can add. Conservative for the stroker's
// output; curves are not flattened.
#include <algorithm>
#include <cmath>

#include "engine/tessellator/tess_path.h"

namespace BTESS {
namespace {

constexpr double kCollinear = -0.9999999999999991;
constexpr double kSameTolerance = 0x1p-50;
constexpr double kAxisTolerance = 0x1p-52;
// A direction walk gives up after this many points (only near-degenerate
// runs of points closer than 2^-50 get that far); the vertex is then grown by
// the longest miter instead, so that no path costs quadratic time.
constexpr int kMaxWalk = 32;

struct Direction {
  double x = 1, y = 0;
  double length = 0;  // 0: no direction
  bool gaveUp = false;
};

class StrokeBoundsJob {
 public:
  StrokeBoundsJob(const sStrokeStyle& style, const std::uint32_t* ops, const sPoint* points,
                  std::uint64_t count, sBox& box)
      : hw_(style.width * 0.5),
        join_(style.join),
        cap_(style.startCap),
        miterLimit_(style.miterLimit),
        ops_(ops),
        points_(points),
        count_(count),
        box_(box) {}

  void run() {
    widen(hw_ + 1);
    if (miterLimit_ == 1 && join_ == kMiterJoin) join_ = kBevelJoin;
    if (hw_ < 1.5 && join_ == kBevelJoin) join_ = kRoundJoin;
    const bool miter = join_ == kMiterJoin;
    // A path that does not start with a moveto (a leading curve) still has a
    // first subpath.
    if (count_ > 0 && ops_[0] != kMoveTo) openSubpath(0);
    for (std::uint64_t i = 0; i < count_; ++i) {
      switch (ops_[i]) {
        case kMoveTo:
          if (open_) addCaps();
          openSubpath(i);
          break;
        case kLineTo:
          if (i + 1 < count_ && ops_[i + 1] != kMoveTo) joinAt(i, miter);
          break;
        case kCurveTo:
          if (i + 3 < count_ && ops_[i + 3] != kMoveTo) joinAt(i + 2, miter);
          if (miter && i + 2 < count_) shortHandles(i);
          i += 2;
          break;
        case kClosePath:
          if (miter)
            joinAt(i, true);
          else
            widenAround(points_[i], hw_);
          open_ = false;
          break;
        default:
          break;
      }
    }
    if (open_) addCaps();
    widen(1);
  }

 private:
  void widen(double e) {
    box_.minX -= e;
    box_.minY -= e;
    box_.maxX += e;
    box_.maxY += e;
  }
  // NaN never enters the box.
  void addPoint(double x, double y) {
    if (x < box_.minX) box_.minX = x;
    if (x > box_.maxX) box_.maxX = x;
    if (y < box_.minY) box_.minY = y;
    if (y > box_.maxY) box_.maxY = y;
  }
  void widenAround(const sPoint& p, double r) {
    addPoint(p.x - r, p.y - r);
    addPoint(p.x + r, p.y + r);
  }

  void openSubpath(std::uint64_t start) {
    start_ = start;
    end_ = start + 1;
    while (end_ < count_ && ops_[end_] != kMoveTo) ++end_;
    open_ = true;
  }
  bool closedSubpath() const { return ops_[end_ - 1] == kClosePath; }

  // A NaN coordinate differs from everything (its walk stops at once).
  bool differs(const sPoint& p, const sPoint& q) const {
    return !(std::fabs(p.x - q.x) < kSameTolerance && std::fabs(p.y - q.y) < kSameTolerance);
  }

  Direction directionTo(std::uint64_t i, std::uint64_t last, bool cameBack) const {
    Direction d;
    if (cameBack) return d;
    const double dx = points_[last].x - points_[i].x;
    const double dy = points_[last].y - points_[i].y;
    if (std::fabs(dx) <= kAxisTolerance) {
      d.x = 0;
      d.y = dy < 0 ? -1 : 1;
      d.length = std::fabs(dy);
    } else if (std::fabs(dy) <= kAxisTolerance) {
      d.x = dx < 0 ? -1 : 1;
      d.y = 0;
      d.length = std::fabs(dx);
    } else {
      d.length = std::hypot(dx, dy);
      d.x = dx / d.length;
      d.y = dy / d.length;
    }
    return d;
  }

  // Toward the next point that differs from point i, wrapping to the
  // subpath's start after a closepath.
  Direction forward(std::uint64_t i) const {
    std::uint64_t j = i, last = i;
    for (int steps = 0;; ++steps) {
      if (steps == kMaxWalk) return gaveUp();
      ++j;
      if (j >= end_) {
        if (!closedSubpath()) break;
        j = start_;
      }
      if (j == i) return directionTo(i, i, true);
      last = j;
      if (differs(points_[j], points_[i])) break;
    }
    return directionTo(i, last, false);
  }

  // Toward the previous point that differs from point i, wrapping to the
  // subpath's closepath.
  Direction backward(std::uint64_t i) const {
    std::uint64_t j = i, last = i;
    for (int steps = 0;; ++steps) {
      if (steps == kMaxWalk) return gaveUp();
      if (j == start_) {
        if (!closedSubpath()) break;
        j = end_ - 1;
      } else {
        --j;
      }
      if (j == i) return directionTo(i, i, true);
      last = j;
      if (differs(points_[j], points_[i])) break;
    }
    return directionTo(i, last, false);
  }

  static Direction gaveUp() {
    Direction d;
    d.gaveUp = true;
    return d;
  }

  void joinAt(std::uint64_t i, bool miter) {
    if (!miter) {
      widenAround(points_[i], hw_);
      return;
    }
    const Direction f = forward(i);
    const Direction b = backward(i);
    if (f.gaveUp || b.gaveUp) {
      widenAround(points_[i], std::max(1.0, miterLimit_) * hw_);
      return;
    }
    if (f.length != 0 && b.length != 0) miterRule(points_[i], f, b);
  }

  void bevelRule(const sPoint& p, const Direction& f, const Direction& b) {
    addPoint(p.x + hw_ * f.y, p.y - hw_ * f.x);
    addPoint(p.x - hw_ * f.y, p.y + hw_ * f.x);
    addPoint(p.x + hw_ * b.y, p.y - hw_ * b.x);
    addPoint(p.x - hw_ * b.y, p.y + hw_ * b.x);
  }

  void miterRule(const sPoint& p, const Direction& f, const Direction& b) {
    double c = f.x * b.x + f.y * b.y;
    if (c < -1 || c <= kCollinear) return bevelRule(p, f, b);
    if (c > 1) c = 1;
    const double s = std::sqrt((1 - c) / 2);
    if (s * miterLimit_ < -kCollinear) return bevelRule(p, f, b);
    const double x = f.x * b.y - b.x * f.y;
    if (std::fabs(x) <= kSameTolerance) return bevelRule(p, f, b);
    const double k = std::sqrt((1 + c) / 2) * hw_ / s;
    const double sigma = x < 0 ? -1 : 1;
    const double tx = p.x + sigma * hw_ * f.y - k * f.x;
    const double ty = p.y - sigma * hw_ * f.x - k * f.y;
    addPoint(tx, ty);
    if (f.length < hw_ || b.length < hw_) addPoint(2 * p.x - tx, 2 * p.y - ty);
  }

  double spikeLength(const Direction& f, const Direction& b) const {
    double c = f.x * b.x + f.y * b.y;
    if (c < -1) return 0;
    if (c > 1) c = 1;
    if (c <= kCollinear) return 0;
    const double q = (1 - c) / 2;
    return miterLimit_ * miterLimit_ * q > 0.9 ? hw_ / std::sqrt(q) : 0;
  }

  // A very short curve handle can turn the stroke sharply right at the end
  // point: a spike the join walk does not see.
  void shortHandle(const sPoint& a, std::uint64_t controlIndex, const sPoint& control) {
    const double h = std::max(std::fabs(a.x - control.x), std::fabs(a.y - control.y));
    if (!(h > kAxisTolerance && h < static_cast<double>(0.1f))) return;
    const Direction f = forward(controlIndex);
    const Direction b = backward(controlIndex);
    if (f.gaveUp || b.gaveUp) {
      widenAround(control, miterLimit_ * hw_);
      return;
    }
    const double spike = spikeLength(f, b);
    if (spike > 0)
      widenAround(control, std::min(spike * static_cast<double>(1.3f), miterLimit_ * hw_));
  }

  void shortHandles(std::uint64_t i) {
    if (i > 0) shortHandle(points_[i - 1], i, points_[i]);
    shortHandle(points_[i + 2], i + 1, points_[i + 1]);
  }

  bool insideBy(const sPoint& p, double r) const {
    return box_.minX + r <= p.x && p.x <= box_.maxX - r && box_.minY + r <= p.y &&
           p.y <= box_.maxY - r;
  }

  void addCaps() {
    open_ = false;
    const std::uint64_t s = start_, e = end_ - 1;
    const sPoint ps = points_[s], pe = points_[e];
    bool keepStart = true, keepEnd = true;
    if (cap_ != kSquareCap) {
      keepStart = !insideBy(ps, hw_);
      keepEnd = !insideBy(pe, hw_);
    }
    if (!keepStart && !keepEnd) return;
    Direction ds, de;
    if (cap_ != kRoundCap) {
      ds = forward(s);
      de = backward(e);
    }
    if (ds.gaveUp || de.gaveUp) {
      // Any direction: a square cap's corner lies within √2 half-widths.
      if (keepStart) widenAround(ps, kSquareReach * hw_);
      if (keepEnd) widenAround(pe, kSquareReach * hw_);
      return;
    }
    if (cap_ == kRoundCap || (ds.length == 0 && de.length == 0)) {
      if (keepStart) widenAround(ps, hw_);
      if (keepEnd) widenAround(pe, hw_);
      return;
    }
    if (keepStart) capCorners(ps, ds);
    if (keepEnd) capCorners(pe, de);
  }

  void capCorners(const sPoint& p, const Direction& d) {
    sPoint q = p;
    if (cap_ == kSquareCap) q = {p.x - hw_ * d.x, p.y - hw_ * d.y};
    addPoint(q.x + hw_ * d.y, q.y - hw_ * d.x);
    addPoint(q.x - hw_ * d.y, q.y + hw_ * d.x);
  }

  // A square cap's corner lies at most √2 half-widths from the end point.
  static constexpr double kSquareReach = 1.4142135623730951;

  double hw_;
  std::int32_t join_;
  std::int32_t cap_;
  double miterLimit_;
  const std::uint32_t* ops_;
  const sPoint* points_;
  std::uint64_t count_;
  sBox& box_;
  std::uint64_t start_ = 0, end_ = 0;
  bool open_ = false;
};

}  // namespace

void computeStrokeBounds(const sStrokeStyle& style, const std::uint32_t* ops,
                         const sPoint* points, std::uint64_t count, double& minX, double& minY,
                         double& maxX, double& maxY) {
  sBox box{minX, minY, maxX, maxY};
  StrokeBoundsJob(style, ops, points, count, box).run();
  minX = box.minX;
  minY = box.minY;
  maxX = box.maxX;
  maxY = box.maxY;
}

}  // namespace BTESS
