/*
 * Prepares stroke jobs, collects outline entries in a growing builder and does the numeric tests
 * around them. A job only borrows its path and dash arrays, so they must outlive it; the scaled
 * copy swaps in its own points and dashes but keeps the source's ops. Each drawing call of the
 * builder goes through reserve, which settles validity and room before append writes without a
 * check.
 */
#include "engine/tessellator/stroke_job.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace BTESS {

namespace {

// Heap room reserved up front for a size hint; more grows on demand.
constexpr std::uint64_t kMaxReservedEntries = 1u << 12;

// Cross product whose sign tells the side of the line a to b that x lies on, zero being on it. For
// a (0,0), b (10,0) and x (3,5) it is 50.
double sideOf(sPoint a, sPoint b, sPoint x) {
  return (b.x - a.x) * (x.y - a.y) - (b.y - a.y) * (x.x - a.x);
}

bool crossing(sPoint& out, sPoint p1, sPoint p2, sPoint q1, sPoint q2, bool segments,
              bool touch) {
  if (q1 == p1 && q2 == p2) return false;
  if (segments) {
    // Q's ends must lie on opposite sides of line P; the negated comparisons also turn down NaN.
    const double s1 = sideOf(p1, p2, q1), s2 = sideOf(p1, p2, q2);
    if (!(s1 * s2 < 0) && !(touch && s1 == 0 && s2 > 0)) return false;
  }
  const double r1 = sideOf(q1, q2, p1), r2 = sideOf(q1, q2, p2);
  if (!(r1 != r2)) return false;
  if (segments && !(r1 * r2 < 0)) return false;
  // P from (0,0) to (10,0) and Q from (2,-1) to (2,3) give r1 = 8 and r2 = -32, so t = 0.2 and the
  // crossing is (2,0).
  const double t = r1 / (r1 - r2);
  out = {p1.x + t * (p2.x - p1.x), p1.y + t * (p2.y - p1.y)};
  return true;
}

}  // namespace

void sStrokeJob::init(sStrokeJob& job, std::uint64_t count, const sPoint* points,
                      const std::uint32_t* ops, std::int32_t startCap, std::int32_t join,
                      std::uint64_t dashCount, const double* dashes, double width,
                      double miterLimit, double dashPhase, const sTypedMatrix& transform,
                      std::uint8_t useInput, const sBox* clip, std::int32_t endCap) {
  job = sStrokeJob{};
  job.count = count;
  job.points = points;
  job.ops = ops;
  job.width = width;
  job.startCap = startCap;
  job.endCap = endCap == kSameAsStartCap ? startCap : endCap;
  job.join = join;
  job.miterLimit = miterLimit;
  job.dashPhase = dashPhase;
  job.dashCount = dashes ? dashCount : 0;
  job.dashes = job.dashCount ? dashes : nullptr;
  job.transform = transform;
  job.useInput = useInput;
  job.widthCopy = width;
  if (clip && job.dashCount == 0) {
    const double reach = join == kMiterJoin ? miterLimit : 1.0;
    if (!(join == kMiterJoin && miterLimit > 20)) {
      const double grow = 2 * std::max(reach, 1.0) * width;
      job.clipBox = {clip->minX - grow, clip->minY - grow, clip->maxX + grow, clip->maxY + grow};
      job.hasClipBox = true;
    }
  }
}

double sStrokeJob::userTolerance() {
  if (userTol != 0) return userTol;
  // A NaN scale leaves the floor.
  const double t = deviceTolerance / maxScale(transform);
  // The floor also keeps the cached value from being 0, which stands for not computed.
  userTol = t >= 0x1p-44 ? t : 0x1p-44;
  return userTol;
}

sScaledStrokeJob::sScaledStrokeJob(const sStrokeJob& source, double x) : job(source) {
  points.resize(source.count);
  for (std::uint64_t i = 0; i < source.count; ++i)
    points[i] = {source.points[i].x / x, source.points[i].y / x};
  job.points = points.data();
  if (source.dashCount) {
    dashes.resize(source.dashCount);
    for (std::uint64_t i = 0; i < source.dashCount; ++i) dashes[i] = source.dashes[i] / x;
    job.dashes = dashes.data();
  }
  job.width /= x;
  job.dashPhase /= x;
  job.clipBox = {job.clipBox.minX / x, job.clipBox.minY / x, job.clipBox.maxX / x,
                 job.clipBox.maxY / x};
  // An uncomputed tolerance stays 0 and is then derived from the scaled transform.
  job.userTol /= x;
  job.widthCopy /= x;
  sTypedMatrix& m = job.transform;
  m = makeTypedMatrix(m.a * x, m.b * x, m.c * x, m.d * x, m.tx * x, m.ty * x);
  job.useInput = 0;
}

CPathBuilder::CPathBuilder(std::uint64_t sizeHint) {
  if (sizeHint > kInlineCapacity) {
    const std::uint64_t n = std::min(sizeHint, kMaxReservedEntries);
    heapPoints_.resize(n);
    heapOps_.resize(n);
    points_ = heapPoints_.data();
    ops_ = heapOps_.data();
    capacity_ = n;
  }
}

bool CPathBuilder::reserve(std::uint64_t k, bool isMoveTo) {
  if (!valid_) return false;
  if (!isMoveTo && count_ == 0) {
    valid_ = false;
    return false;
  }
  // The test is strict, so one slot stays spare: a 64th entry already moves the inline path to a
  // heap of 128. Growth moves the storage, so pointers and references taken earlier go stale.
  if (count_ + k < capacity_) return true;
  const std::uint64_t needed = count_ + k;
  if (needed > kMaxOutlineEntries) throw std::bad_alloc();
  // The extra entry lets an outline of exactly kMaxOutlineEntries pass the strict test above.
  const std::uint64_t room = std::min(2 * needed, kMaxOutlineEntries + 1);
  const bool wasInline = points_ == inlinePoints_;
  heapPoints_.resize(room);
  heapOps_.resize(room);
  if (wasInline) {
    std::copy(inlinePoints_, inlinePoints_ + count_, heapPoints_.begin());
    std::copy(inlineOps_, inlineOps_ + count_, heapOps_.begin());
  }
  points_ = heapPoints_.data();
  ops_ = heapOps_.data();
  capacity_ = room;
  return true;
}

void CPathBuilder::moveTo(double x, double y) {
  if (!reserve(1, true)) return;
  lastMoveTo_ = static_cast<std::int64_t>(count_);
  append(x, y, kMoveTo);
}

void CPathBuilder::lineTo(double x, double y) {
  if (!reserve(1, false)) return;
  append(x, y, kLineTo);
}

void CPathBuilder::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  // Room for all three entries is taken at once, so a curve is never left half written.
  if (!reserve(3, false)) return;
  append(x1, y1, kCurveTo);
  append(x2, y2, kCurveTo);
  append(x3, y3, kCurveTo);
}

void CPathBuilder::closePath() {
  // An empty builder stays valid here, unlike with lineTo, and a second closepath in a row is
  // dropped.
  if (count_ == 0 || ops_[count_ - 1] == kClosePath || lastMoveTo_ < 0) return;
  if (!reserve(1, false)) return;
  const sPoint start = points_[lastMoveTo_];
  append(start.x, start.y, kClosePath);
}

void CPathBuilder::appendScaled(std::uint64_t count, const sPoint* points,
                                const std::uint32_t* ops, double factor) {
  for (std::uint64_t i = 0; i < count; ++i) {
    const sPoint& p = points[i];
    switch (ops[i]) {
      case kMoveTo: moveTo(p.x * factor, p.y * factor); break;
      case kLineTo: lineTo(p.x * factor, p.y * factor); break;
      case kCurveTo:
        if (i + 2 >= count) return;
        curveTo(p.x * factor, p.y * factor, points[i + 1].x * factor, points[i + 1].y * factor,
                points[i + 2].x * factor, points[i + 2].y * factor);
        i += 2;
        break;
      // The input's own closepath point is ignored; closePath repeats the builder's last moveto.
      case kClosePath: closePath(); break;
      default: return;
    }
  }
}

bool isThinStroke(int /*mode*/, bool flag, const sTypedMatrix& transform, double width) {
  const double w = maxScale(transform) * width;
  return flag ? w < 1.185 : w < 0.5;
}

double adjustStrokeWidth(bool flag, const sTypedMatrix& transform, int /*floorMode*/,
                         double width, double minimumDeviceWidth) {
  double larger, smaller;
  matrixScales(transform, larger, smaller);
  // A singular transform has no device width to round: the width stays.
  if (!(smaller > 0)) return width;
  double w = width;
  if (flag && larger - smaller <= 0.01 * smaller && larger * w <= 1000 && larger > 0) {
    // At scale 2 a width of 3.3 is 6.6 device units, which rounds to 7, less one is 6, and comes
    // back as 3. The minimum catches thin strokes: 0.6 device units would end at 0.
    const double d = std::max(std::floor(larger * w + 0.5) - 1, minimumDeviceWidth);
    w = d / larger;
  }
  return std::max(w, 0.0);
}

// With touch the pairs are not interchangeable: only Q1 may lie on the other line, while P must
// still cross strictly.
bool intersectSegments(sPoint& out, sPoint p1, sPoint p2, sPoint q1, sPoint q2, bool touch) {
  return crossing(out, p1, p2, q1, q2, true, touch);
}

// The point may lie beyond the ends of either pair; out is untouched on failure.
bool intersectLines(sPoint& out, sPoint p1, sPoint p2, sPoint q1, sPoint q2) {
  return crossing(out, p1, p2, q1, q2, false, false);
}

}  // namespace BTESS
