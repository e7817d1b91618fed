/*
 * Walks a path op by op, maps its points to device space and lays triangles between successive
 * cross-sections of the line. A segment emits the section at its start, not its end, because a
 * corner's shape depends on the direction that leaves it; finish supplies the last section of an
 * open subpath. current_, dir_ and previous_ carry the state from one segment to the next, and
 * started_ tells whether the subpath has a section yet. run sets widths and flags first, since the
 * other methods read them.
 */
#include "engine/tessellator/hairline_stroker.h"

#include <algorithm>
#include <cmath>

#include "engine/tessellator/curve_flattening.h"
#include "engine/tessellator/tessellator.h"
#include "platform/screen_size.h"

namespace BTESS {

namespace {

constexpr double kMinimumWidth = 0.00009999999747378752;  // 0.0001 in single precision
constexpr double kDegenerate = 0.0001;
// Coordinates at or beyond this cannot be held in 16.16 fixed point in 64
// bits with room to spare: such points are never "in the same pixel".
constexpr double kFixedLimit = 0x1p46;

}  // namespace

sPoint CHairlineStroker::map(const sTypedMatrix& m, sPoint p) const {
  transformPoint(m, p.x, p.y);
  return snapping_ ? snap(p) : p;
}

sPoint CHairlineStroker::snap(sPoint p) const {
  // A third of the way into the pixel across the screen's long axis, half
  // way along the other.
  const bool portrait = screenHeight_ > screenWidth_;
  // On a landscape or square screen (10.2, 20.7) becomes (10.5, 20.667); in portrait it becomes
  // (10.667, 20.5).
  const double ox = portrait ? 0.5 * 1.3333333333333333 : 0.5;
  const double oy = portrait ? 0.5 : 0.5 / 0.75;
  return {std::floor(p.x / tolerance_) * tolerance_ + ox, std::floor(p.y / tolerance_) * tolerance_ + oy};
}

bool CHairlineStroker::samePixel(sPoint a, sPoint b) const {
  // The negated comparison makes NaN answer false too. Below the limit v * 65536 stays under 2^62,
  // which fits 64 bits.
  for (double v : {a.x, a.y, b.x, b.y})
    if (!(std::fabs(v) < kFixedLimit)) return false;
  // 16.16 fixed point in 64 bits: device coordinates past 32,767 overflow
  // 32-bit values.
  const auto fixed = [](double v) { return static_cast<std::int64_t>(std::llround(v * 65536.0)); };
  const std::int64_t ax = fixed(a.x), ay = fixed(a.y), bx = fixed(b.x), by = fixed(b.y);
  // The shift floors to the pixel number: 10.3 becomes 675021, which is pixel 10 with fraction
  // 19661.
  if ((ax >> 16) != (bx >> 16) || (ay >> 16) != (by >> 16)) return false;
  // A point exactly on a pixel edge has a zero fraction and never matches, so its piece is kept.
  return (ax & 0xFFFF) && (ay & 0xFFFF) && (bx & 0xFFFF) && (by & 0xFFFF);
}

void CHairlineStroker::triangle(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  context_.addIndex(a);
  context_.addIndex(b);
  context_.addIndex(c);
}

CHairlineStroker::Section CHairlineStroker::emit(sPoint l, sPoint r, sPoint m) {
  Section s;
  s.left = context_.addVertex(l.x, l.y);
  if (attributes_) context_.addAttribute(-w_);
  s.right = context_.addVertex(r.x, r.y);
  if (attributes_) context_.addAttribute(-w_);
  s.middle = s.right;
  if (attributes_) {
    s.middle = context_.addVertex(m.x, m.y);
    context_.addAttribute(w_);
  }
  return s;
}

std::uint64_t CHairlineStroker::emitExtra(sPoint e) {
  const std::uint64_t i = context_.addVertex(e.x, e.y);
  if (attributes_) context_.addAttribute(0);
  return i;
}

void CHairlineStroker::joinPlain(const Section& n) {
  const Section& p = previous_;
  if (attributes_) {
    // Each half of the strip gets its own two triangles, so the attribute runs from -w_ at the
    // sides to w_ along the centre.
    triangle(p.left, p.middle, n.middle);
    triangle(p.middle, p.right, n.middle);
    triangle(p.left, n.middle, n.left);
    triangle(p.right, n.right, n.middle);
  } else {
    triangle(p.left, p.right, n.right);
    triangle(p.left, n.right, n.left);
  }
  // p refers to previous_, so the overwrite has to come after the triangles.
  previous_ = n;
}

// Emits the section at current_, joined to the one before, and makes q the next start. Nothing is
// drawn towards q until another segment or finish emits a section there.
void CHairlineStroker::segment(sPoint q) {
  const sPoint p = current_;
  const double dx = q.x - p.x, dy = q.y - p.y;
  const double d = std::hypot(dx, dy);
  const bool degenerate = !(d > kDegenerate);
  const sPoint u = degenerate ? sPoint{1, 0} : sPoint{dx / d, dy / d};
  const sPoint l1 = {p.x - h_ * u.y, p.y + h_ * u.x};
  const sPoint r1 = {2 * p.x - l1.x, 2 * p.y - l1.y};
  if (!started_) {
    startDir_ = dir_ = u;
    first_ = previous_ = emit(l1, r1, p);
  } else {
    const sPoint pd = dir_;
    const double c = u.x * pd.y - u.y * pd.x;
    if (degenerate || previousDegenerate_ || std::fabs(c) < 0.001) {
      joinPlain(emit(l1, r1, p));
    } else {
      // Signed distance along u from l1 to where the old and new left edges cross. With h_ = 2 and
      // a turn from (1, 0) to (0, 1) at (30, 10), l1 is (28, 10), c is -1 and v is 2.
      const double v = (pd.x * (l1.y - lastLeft_.y) - pd.y * (l1.x - lastLeft_.x)) / c;
      const double limit = 1.5 * tolerance_;
      if (std::fabs(v) < limit) {
        const sPoint l2 = {l1.x + v * u.x, l1.y + v * u.y};
        joinPlain(emit(l2, {2 * p.x - l2.x, 2 * p.y - l2.y}, p));
      } else if (v >= limit) {
        // Left is the inner side. The clamp keeps the inner corner within h_ of the segment's end
        // when the segment is short. In the example l2 is (28, 12), and e (30, 8) and r1 (32, 10)
        // bevel the outer side.
        const double k = std::min(v, d + h_);
        const sPoint l2 = {l1.x + k * u.x, l1.y + k * u.y};
        const std::uint64_t e = emitExtra({p.x + h_ * pd.y, p.y - h_ * pd.x});
        const Section n = emit(l2, r1, p);
        const Section& o = previous_;
        if (attributes_) {
          triangle(o.left, o.middle, n.middle);
          triangle(o.middle, o.right, n.middle);
          triangle(o.left, n.middle, n.left);
          triangle(o.right, e, n.middle);
          triangle(e, n.right, n.middle);
        } else {
          triangle(o.left, o.right, e);
          triangle(o.left, e, n.left);
          triangle(e, n.right, n.left);
        }
        previous_ = n;
      } else {
        // The mirror case: right is the inner side and k is negative, so subtracting k * u moves
        // r1 forward.
        const double k = std::max(v, -(d + h_));
        const sPoint r2 = {r1.x - k * u.x, r1.y - k * u.y};
        const std::uint64_t e = emitExtra({p.x - h_ * pd.y, p.y + h_ * pd.x});
        const Section n = emit(l1, r2, p);
        const Section& o = previous_;
        if (attributes_) {
          triangle(o.left, o.middle, n.middle);
          triangle(o.middle, o.right, n.middle);
          triangle(o.left, n.middle, e);
          triangle(o.right, n.right, n.middle);
          triangle(n.left, e, n.middle);
        } else {
          triangle(o.left, o.right, n.right);
          triangle(o.left, n.right, e);
          triangle(e, n.left, n.right);
        }
        previous_ = n;
      }
    }
  }
  dir_ = u;
  lastLeft_ = l1;
  lastRight_ = r1;
  current_ = q;
  started_ = true;
  previousDegenerate_ = degenerate;
}

void CHairlineStroker::lineTo(sPoint q, bool capped) {
  // A repeated point adds nothing, except that a capped subpath with no section yet must still
  // draw its dot.
  if (q == current_ && !(capped && !started_)) return;
  segment(q);
}

void CHairlineStroker::finish() {
  const sPoint p = current_, u = dir_;
  sPoint l = {p.x - h_ * u.y, p.y + h_ * u.x};
  sPoint r = {2 * p.x - l.x, 2 * p.y - l.y};
  sPoint m = p;
  // The first section is already in the store, so its vertices are moved back in place, while the
  // last is shifted before it is emitted.
  if (capFlag_) {
    const sPoint back = {-h_ * startDir_.x, -h_ * startDir_.y};
    const std::uint64_t firsts[3] = {first_.left, first_.right, first_.middle};
    // Without attributes middle is the same vertex as right and would be moved twice.
    for (int i = 0; i < (attributes_ ? 3 : 2); ++i) {
      double x, y;
      context_.getVertexPosition(firsts[i], x, y);
      context_.setVertexPosition(firsts[i], x + back.x, y + back.y);
    }
    const sPoint ahead = {h_ * u.x, h_ * u.y};
    for (sPoint* q : {&l, &r, &m}) *q = {q->x + ahead.x, q->y + ahead.y};
  }
  joinPlain(emit(l, r, m));
  started_ = false;
  previousDegenerate_ = false;
}

void CHairlineStroker::run(const sTypedMatrix& matrix, std::uint64_t count, const sPoint* points,
                           const std::uint32_t* ops, std::int32_t startCap,
                           const sTessRequest& request, double deviceWidth) {
  const platform::ScreenSize screen = platform::mainScreenSize();
  screenWidth_ = screen.width;
  screenHeight_ = screen.height;
  // Keeps -w_ and w_ apart even at zero width.
  w_ = std::max(deviceWidth, kMinimumWidth);
  tolerance_ = 1.0;
  attributes_ = request.thinLineAttributes != 0;
  if (attributes_ && (request.itemFlags & kItemEdgeAntialiasing) && deviceWidth > 0) {
    // Coverage by area: the line stays where it is, and its ramp (peak
    // intensity(w) in the middle, none at the sides) reaches far enough
    // that the line's whole ink w is laid down; a one-unit line gets the
    // one-unit ramp a box filter gives it.
    snapping_ = false;
    // For w_ = 0.8 the intensity is 0.87 and h_ about 0.92, so the ramp's area, intensity times
    // h_, is 0.8. At w_ = 0.2 the quotient is only 0.42 and the lower bound applies.
    const double intensity = std::min(0.35 + 0.65 * w_, 0.4 + 0.6 * w_);
    h_ = std::max(w_ / intensity, 0.7071067811865476);
  } else {
    snapping_ = (request.itemFlags & kItemAxisAligned) != 0;
    h_ = std::max(deviceWidth / 2, snapping_ ? 0.4 : 0.7071067811865476);
  }
  // Round and square caps both become the same square extension.
  capFlag_ = startCap != kButtCap;
  started_ = previousDegenerate_ = false;
  current_ = start_ = {0, 0};
  // The point after the subpath's start, for the join a closepath makes.
  sPoint follow{0, 0};
  bool haveFollow = false;
  for (std::uint64_t i = 0; i < count; ++i) {
    switch (ops[i]) {
      case kMoveTo:
        if (started_) finish();
        started_ = previousDegenerate_ = false;
        current_ = start_ = map(matrix, points[i]);
        haveFollow = false;
        break;
      case kLineTo: {
        const sPoint q = map(matrix, points[i]);
        if (!haveFollow) {
          follow = q;
          haveFollow = true;
        }
        lineTo(q, capFlag_);
        break;
      }
      case kCurveTo: {
        // A curve takes entries i to i + 2. With i = 4 and count = 6 the third is absent, so the
        // walk ends; a started subpath is still finished below.
        if (i + 2 >= count) {
          i = count;
          break;
        }
        sPoint c[3];
        for (int k = 0; k < 3; ++k) {
          c[k] = points[i + k];
          transformPoint(matrix, c[k].x, c[k].y);
        }
        if (!haveFollow) {
          follow = snapping_ ? snap(c[1]) : c[1];
          haveFollow = true;
        }
        struct Walk {
          CHairlineStroker* self;
        } walk{this};
        flattenCubic(
            [](void* data, double x, double y) {
              CHairlineStroker& s = *static_cast<Walk*>(data)->self;
              sPoint q{x, y};
              if (s.snapping_) q = s.snap(q);
              // current_ moves only when a piece is drawn, so tiny steps add up from the last
              // drawn point until they leave its pixel.
              if (s.samePixel(q, s.current_) && !(s.capFlag_ && !s.started_)) return;
              s.segment(q);
            },
            &walk, 0, current_, c[0], c[1], c[2], tolerance_);
        i += 2;
        break;
      }
      case kClosePath:
        if (started_) {
          if (!(current_ == start_)) segment(start_);
          // Emits the section at start_ with its join. follow only supplies the direction:
          // clearing started_ keeps finish from emitting a section there or extending the ends.
          if (haveFollow) segment(follow);
          started_ = previousDegenerate_ = false;
        }
        current_ = start_;
        haveFollow = false;
        break;
      default:
        i = count;
        break;
    }
  }
  if (started_) finish();
}

}  // namespace BTESS
