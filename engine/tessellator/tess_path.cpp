/*
 * Turns parallel arrays of op codes and points into a pooled path record that can be read back and
 * tested for being a rectangle. buildTessPath walks the input once, collecting the entries it
 * keeps in a PathCopy and growing a box beside it, then widens the box for a stroke. resetTessPath
 * copies the result into a fresh record and assigns its whole flag word, so the bounds and their
 * flags have to be set after that call.
 */
#include "engine/tessellator/tess_path.h"

#include <algorithm>
#include <vector>

namespace BTESS {

CNodePool<CTessPath>& tessPathPool() {
  static CNodePool<CTessPath> pool;
  return pool;
}

void releaseTessPath(CTessPath* path) noexcept { tessPathPool().release(path); }

// count_ and flags_ keep their values while the arrays go, so a destroyed record must not be read
// until resetTessPath has filled it again.
void CTessPath::destroy() {
  points_.reset();
  ops_.reset();
  style_.reset();
}

void CTessPath::getPath(std::uint64_t& count, const sPoint*& points, const std::uint32_t*& ops,
                        std::uint8_t* evenOdd, std::uint8_t* kind) const {
  count = count_;
  points = points_.get();
  ops = ops_.get();
  if (evenOdd) *evenOdd = (flags_ & kPathEvenOdd) ? 1 : 0;
  if (kind) *kind = (flags_ & kPathNeverRect) ? 1 : 0;
}

namespace {

bool shareAxis(const sPoint& p, const sPoint& q) { return p.x == q.x || p.y == q.y; }

// Needs a count of at least 1, as the last op is read at once. Entries that add no corner are
// peeled off the end and the length picks the test: a rectangle with its closing edge and a
// closepath goes from 6 entries to 5 to 4.
bool rectangleTest(const std::uint32_t* ops, const sPoint* pts, std::uint64_t count) {
  std::uint64_t n = count;
  if (ops[n - 1] == kClosePath && --n == 0) return false;
  if (ops[n - 1] == kLineTo && pts[n - 1] == pts[0]) --n;  // the closing edge is implied
  switch (n) {
    case 2:
      return ops[0] == kMoveTo && ops[1] == kLineTo && shareAxis(pts[0], pts[1]);
    case 3:
      return ops[0] == kMoveTo && ops[1] == kLineTo && ops[2] == kLineTo &&
             (pts[1] == pts[0] || pts[2] == pts[0]) && shareAxis(pts[1], pts[2]);
    case 4:
      // pts[1] and pts[3] must differ in both coordinates: four points on one line, say x 0, 10,
      // 4, 7 at y 0, share an axis all the way round and are turned away only by this.
      return ops[0] == kMoveTo && ops[1] == kLineTo && ops[2] == kLineTo && ops[3] == kLineTo &&
             shareAxis(pts[0], pts[1]) && shareAxis(pts[1], pts[2]) &&
             shareAxis(pts[2], pts[3]) && shareAxis(pts[3], pts[0]) && pts[1].x != pts[3].x &&
             pts[1].y != pts[3].y;
    default:
      return false;
  }
}

}  // namespace

bool CTessPath::isAxisAlignedRect() {
  if (flags_ & kPathNeverRect) return false;
  // A kept answer cannot outlive its points: new arrays enter only through resetTessPath, which
  // assigns the whole flag word.
  if (flags_ & kPathRectTested) return flags_ & kPathIsRect;
  if (count_ == 0) return false;
  if (count_ == 1) return ops_[0] == kMoveTo;
  const bool answer = rectangleTest(ops_.get(), points_.get(), count_);
  flags_ = static_cast<std::uint16_t>((flags_ & ~kPathIsRect) | kPathRectTested |
                                      (answer ? kPathIsRect : 0));
  return answer;
}

void resetTessPath(TessPathHandle& handle, std::uint64_t count, const sPoint* points,
                   const std::uint32_t* ops, int evenOdd, StrokeStyleHandle* style,
                   int kindFlags) {
  // Movetos that start nothing: all but the last of a leading run, and any
  // at the end.
  std::uint64_t first = 0;
  // Moveto, moveto, lineto, moveto gives first 1 and count 3, so two entries are stored. Input of
  // movetos alone keeps its last one.
  if (count >= 2) {
    while (count - first > 1 && ops[first + 1] == kMoveTo) ++first;
    while (count - first > 1 && ops[count - 1] == kMoveTo) --count;
  }
  const std::uint64_t n = count - first;

  // handle is assigned only at the end, after the copying, so the input arrays may belong to the
  // path it still holds.
  TessPathHandle path(tessPathPool().allocate());
  if (n > 0) {
    path->ops_.reset(new std::uint32_t[n]);
    path->points_.reset(new sPoint[n]);
    std::copy(ops + first, ops + count, path->ops_.get());
    std::copy(points + first, points + count, path->points_.get());
  }
  path->count_ = n;
  // The shift would put kind bit 7 on kPathEvenOdd, so it is masked out and bit 0 of evenOdd alone
  // decides.
  path->flags_ = static_cast<std::uint16_t>(((kindFlags << 3) & ~kPathEvenOdd) | kPathStored |
                                            ((evenOdd & 1) ? kPathEvenOdd : 0));
  // Moved after the last allocation, so a throw above leaves the caller's style in place. Without
  // a style nothing is assigned, so a reused record has to arrive with style_ already empty.
  if (style) path->style_ = std::move(*style);
  handle = std::move(path);
}

namespace {

// The walk's output: at most one entry more than the input (a leading
// lineto gets an implicit moveto).
class PathCopy {
 public:
  // 128 input entries ask for a capacity of 129 and still fit inline. ops_ and points_ may point
  // into the object itself, so an instance has to stay where it was built.
  explicit PathCopy(std::uint64_t capacity) {
    if (capacity > kInline) {
      heap_ops_.resize(capacity);
      heap_points_.resize(capacity);
      ops_ = heap_ops_.data();
      points_ = heap_points_.data();
    }
  }
  std::uint64_t size() const { return size_; }
  std::uint32_t lastOp() const { return ops_[size_ - 1]; }
  const sPoint& lastPoint() const { return points_[size_ - 1]; }
  // Unchecked: the capacity given to the constructor has to cover every push.
  void push(std::uint32_t op, const sPoint& p) {
    ops_[size_] = op;
    points_[size_] = p;
    ++size_;
  }
  void replaceFirst(const sPoint& p) { points_[0] = p; }
  const std::uint32_t* ops() const { return ops_; }
  const sPoint* points() const { return points_; }

 private:
  static constexpr std::uint64_t kInline = 129;
  std::uint32_t inline_ops_[kInline];
  sPoint inline_points_[kInline];
  std::uint32_t* ops_ = inline_ops_;
  sPoint* points_ = inline_points_;
  std::vector<std::uint32_t> heap_ops_;
  std::vector<sPoint> heap_points_;
  std::uint64_t size_ = 0;
};

// The else needs a box whose minimum is not above its maximum, which seeding it from one point
// ensures. A NaN fails both comparisons and leaves the box as it was.
void addToBounds(sBox& b, const sPoint& p) {
  if (p.x < b.minX)
    b.minX = p.x;
  else if (p.x > b.maxX)
    b.maxX = p.x;
  if (p.y < b.minY)
    b.minY = p.y;
  else if (p.y > b.maxY)
    b.maxY = p.y;
}

// How far joins and caps can reach, roughly, in units of the width.
double roughStrokeExtent(const sStrokeStyle& style, bool openSubpaths) {
  // Round joins add nothing, and the start cap counts only with open subpaths. Width 10 with miter
  // limit 4 gives 10 * 3 = 30; a butt cap alone passes the caller's limit of 16 only above width
  // 64.
  const double w = style.width;
  double extent = 0;
  if (style.join == kMiterJoin)
    extent = w * (style.miterLimit - 1);
  else if (style.join == kBevelJoin)
    extent = w * static_cast<double>(0.2929f);
  if (openSubpaths) {
    if (style.startCap == kButtCap)
      extent = std::max(extent, w * 0.25);
    else if (style.startCap == kSquareCap)
      extent = std::max(extent, w * static_cast<double>(0.414f));
  }
  return extent;
}

}  // namespace

void buildTessPath(TessPathHandle& handle, std::uint64_t count, const sPoint* points,
                   const std::uint32_t* ops, int evenOdd, StrokeStyleHandle* style,
                   int kindFlags, float) {
  if (count == 0) {
    resetTessPath(handle, 0, nullptr, nullptr, evenOdd, style, kindFlags);
    return;
  }
  PathCopy out(count + 1);
  sBox bounds{points[0].x, points[0].y, points[0].x, points[0].y};
  std::int64_t openSubpaths = 0;
  bool hasCurves = false;

  for (std::uint64_t i = 0; i < count;) {
    const sPoint& p = points[i];
    switch (ops[i]) {
      case kMoveTo:
        if (out.size() == 1 && out.lastOp() == kMoveTo) {
          out.replaceFirst(p);
          // Restarting the box keeps the replaced moveto out of the bounds; openSubpaths has
          // already counted it.
          bounds = {p.x, p.y, p.x, p.y};
        } else if (!(out.size() >= 1 && i == count - 1)) {
          out.push(kMoveTo, p);
          addToBounds(bounds, p);
          ++openSubpaths;
        }
        ++i;
        break;
      case kLineTo:
        if (out.size() == 0) {
          out.push(kMoveTo, p);
          addToBounds(bounds, p);
        }
        // A lineto straight after a moveto stays, so that a dot gets caps.
        if (out.lastOp() == kMoveTo || !(p == out.lastPoint())) {
          out.push(kLineTo, p);
          addToBounds(bounds, p);
        }
        ++i;
        break;
      case kCurveTo: {
        if (count - i < 3) {  // a curve without its three entries ends the input
          i = count;
          break;
        }
        const sPoint& c1 = points[i];
        const sPoint& c2 = points[i + 1];
        const sPoint& end = points[i + 2];
        // With both control points on the ends the curve is straight. Unlike a plain lineto, it is
        // kept even at zero length.
        if (out.size() >= 1 && c1 == out.lastPoint() && c2 == end) {
          out.push(kLineTo, end);
          addToBounds(bounds, end);
        } else {
          for (const sPoint* q : {&c1, &c2, &end}) {
            out.push(kCurveTo, *q);
            addToBounds(bounds, *q);
          }
          hasCurves = true;
        }
        i += 3;
        break;
      }
      case kClosePath:
        if (out.size() != 0 && out.lastOp() != kClosePath) {
          out.push(kClosePath, p);
          --openSubpaths;
        }
        ++i;
        break;
      default:  // unknown op codes are skipped
        ++i;
        break;
    }
  }

  const sStrokeStyle* strokeStyle = style ? style->get() : nullptr;
  // The style has to be read here, before resetTessPath moves it out of the caller's handle.
  if (strokeStyle && out.size() >= 2) {
    if (roughStrokeExtent(*strokeStyle, openSubpaths != 0) > 16) {
      computeStrokeBounds(*strokeStyle, out.ops(), out.points(), out.size(), bounds.minX,
                          bounds.minY, bounds.maxX, bounds.maxY);
    } else {
      strokeBoundsOutset(*strokeStyle, bounds, kIdentityMatrix);
      bounds.minX -= 1;
      bounds.minY -= 1;
      bounds.maxX += 1;
      bounds.maxY += 1;
    }
  }
  if (bounds.maxX == bounds.minX) bounds.maxX += kDegenerateBoundsGrowth;
  if (bounds.maxY == bounds.minY) bounds.maxY += kDegenerateBoundsGrowth;

  resetTessPath(handle, out.size(), out.points(), out.ops(), evenOdd, style, kindFlags);
  CTessPath& path = *handle;
  // Clearing kPathHasCurves first matters because the shift puts kind bit 4 on that bit; only
  // hasCurves may set it.
  path.flags_ = static_cast<std::uint16_t>((path.flags_ & ~kPathHasCurves) |
                                           (hasCurves ? kPathHasCurves : 0) | kPathNormalised |
                                           kPathBoundsValid);
  path.bounds_ = bounds;
}

}  // namespace BTESS
