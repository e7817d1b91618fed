/*
 * Compares, turns and joins boxes that are held as intervals along and across a reading direction,
 * and keeps the running statistics used to judge sizes and distances. A box with free orientation
 * may be turned by quarter turns to match another; a fixed one may not. Merge brings two boxes
 * into one frame and unites them, and the Join functions add rules on which way the result may
 * grow. An empty box is the answer when boxes cannot be combined, so callers test for it before
 * using the result.
 */
#include "engine/textextract/oriented_box.h"

#include <algorithm>
#include <cmath>

namespace morvane::pdf::textextract {
namespace {

// Directions within about 8 degrees count as one.
constexpr double kSameDirection = 0.99;
// The drop-cap factor as the single-precision constant it always was.
constexpr double kDropCapFactor = static_cast<double>(1.9f);
constexpr std::uint64_t kMostDropCapGlyphs = 12;

OrientedBox EmptyBox() { return OrientedBox{}; }

OrientedBox TurnLeft(const OrientedBox& box) { return ExpressInFrame(box, kQuarterTurnLeft); }

// Leaves out oblique and incomparable pairs, which have no common frame.
bool IsTurnOrSame(BoxRelation relation) {
  return relation == kSame || relation == kQuarterTurnLeft || relation == kHalfTurn ||
         relation == kQuarterTurnRight;
}

}  // namespace

// The box starts with free orientation, x running along and y across. Width and height must not be
// negative, or the minimum would lie above the maximum.
OrientedBox OrientedBox::FromRectangle(double x, double y, double width, double height) {
  OrientedBox box;
  box.flags = kFreeOrientation;
  box.alongMin = x;
  box.alongMax = x + width;
  box.acrossMin = y;
  box.acrossMax = y + height;
  return box;
}

// Tells how a must turn to point the way b does, so the order of arguments matters. A fixed a
// yields kSame or kIncomparable. For a free a at (1, 0) and b at (0, 1) the dot product is 0 and
// the cross product 1, a quarter turn left.
BoxRelation CompareDirection(const OrientedBox& a, const OrientedBox& b) {
  if (a.empty() || b.empty()) return kIncomparable;
  const double dot = a.directionX * b.directionX + a.directionY * b.directionY;
  if ((a.directionX == b.directionX && a.directionY == b.directionY) || dot > kSameDirection)
    return kSame;
  if (!a.freeOrientation()) return kIncomparable;
  if (dot < -kSameDirection) return kHalfTurn;
  const double cross = a.directionX * b.directionY - b.directionX * a.directionY;
  if (cross > kSameDirection) return kQuarterTurnLeft;
  if (cross < -kSameDirection) return kQuarterTurnRight;
  return kOblique;
}

OrientedBox ExpressInFrame(const OrientedBox& box, BoxRelation relation) {
  OrientedBox out = box;
  const double ux = box.directionX, uy = box.directionY;
  switch (relation) {
    case kSame:
      return out;
    case kQuarterTurnLeft:
      out.directionX = -uy;
      out.directionY = ux;
      out.alongMin = box.acrossMin;
      out.alongMax = box.acrossMax;
      out.acrossMin = -box.alongMax;
      out.acrossMax = -box.alongMin;
      return out;
    case kHalfTurn:
      out.directionX = -ux;
      out.directionY = -uy;
      out.alongMin = -box.alongMax;
      out.alongMax = -box.alongMin;
      out.acrossMin = -box.acrossMax;
      out.acrossMax = -box.acrossMin;
      return out;
    case kQuarterTurnRight:
      out.directionX = uy;
      out.directionY = -ux;
      out.alongMin = -box.acrossMax;
      out.alongMax = -box.acrossMin;
      out.acrossMin = box.alongMin;
      out.acrossMax = box.alongMax;
      return out;
    default:
      return EmptyBox();
  }
}

// A box that already points the frame's way is returned as it is, keeping its own slightly
// different direction if it has one.
OrientedBox ExpressInFrameOf(const OrientedBox& box, const OrientedBox& frame) {
  if (box.empty() || frame.empty()) return EmptyBox();
  const BoxRelation relation = CompareDirection(box, frame);
  if (relation == kSame) return box;
  if (!box.freeOrientation()) return EmptyBox();
  return ExpressInFrame(box, relation);
}

bool IsCompatible(const OrientedBox& a, const OrientedBox& b, bool strict) {
  if (strict) return CompareDirection(a, b) == kSame;
  // Asks from the side of a free box, since only that one can turn. If neither is free, this comes
  // down to the same direction.
  return IsTurnOrSame(a.freeOrientation() ? CompareDirection(a, b) : CompareDirection(b, a));
}

// Both boxes must already be in one frame. The result takes a's direction and stays free only if
// both were free.
OrientedBox Union(const OrientedBox& a, const OrientedBox& b) {
  OrientedBox out = a;
  out.flags = a.flags & b.flags & OrientedBox::kFreeOrientation;
  out.alongMin = std::min(a.alongMin, b.alongMin);
  out.alongMax = std::max(a.alongMax, b.alongMax);
  out.acrossMin = std::min(a.acrossMin, b.acrossMin);
  out.acrossMax = std::max(a.acrossMax, b.acrossMax);
  return out;
}

OrientedBox Merge(const OrientedBox& a, const OrientedBox& b) {
  if (!IsCompatible(a, b, false)) return EmptyBox();
  // A free b is turned to a, so a's direction is kept; otherwise a free a is turned to b. The
  // result thus takes the direction of the fixed box if there is one.
  if (b.freeOrientation()) {
    const OrientedBox turned = ExpressInFrame(b, CompareDirection(b, a));
    if (!IsCompatible(a, turned, false)) return EmptyBox();
    return Union(a, turned);
  }
  if (a.freeOrientation()) {
    const OrientedBox turned = ExpressInFrame(a, CompareDirection(a, b));
    if (!IsCompatible(turned, b, false)) return EmptyBox();
    return Union(b, turned);
  }
  return Union(a, b);
}

// Joins b as a continuation of a, so the result may grow forwards but hardly backwards. With a
// fixed a starting at 100 and a b of length 20, a joined start of 98 is accepted and 97 refused.
OrientedBox Join(const OrientedBox& a, const OrientedBox& b) {
  OrientedBox m = Merge(a, b);
  if (m.empty()) return m;
  if (!a.freeOrientation()) {
    if (m.alongMin + b.alongLength() / 10 < a.alongMin) return EmptyBox();
    return m;
  }
  // Brings a into the joined frame, so that the two extents can be compared.
  OrientedBox t = ExpressInFrame(a, CompareDirection(a, m));
  if (b.freeOrientation()) {
    if (m.alongLength() - t.alongLength() < m.acrossLength() - t.acrossLength()) {
      // The two grow more across than along: the join runs across.
      m = TurnLeft(m);
      t = TurnLeft(t);
    }
    // With both directions open there is no tolerance: growth at the start means that b lies
    // before a.
    if (m.alongMin != t.alongMin) return EmptyBox();
    // Grown forwards: the direction is known now.
    if (m.alongMax > t.alongMax) m.flags &= ~OrientedBox::kFreeOrientation;
    return m;
  }
  if (m.alongMin + b.alongLength() / 10 < t.alongMin) return EmptyBox();
  return m;
}

// The counterpart for a b that lies before a. A fixed a accepts the plain merge, while two free
// boxes must not grow more across than along, and growth at the start settles the direction.
OrientedBox JoinBackwards(const OrientedBox& a, const OrientedBox& b) {
  OrientedBox m = Merge(a, b);
  if (m.empty() || !a.freeOrientation()) return m;
  const OrientedBox t = ExpressInFrame(a, CompareDirection(a, m));
  if (b.freeOrientation()) {
    if (m.alongLength() - t.alongLength() < m.acrossLength() - t.acrossLength()) return EmptyBox();
    if (m.alongMin < t.alongMin) m.flags &= ~OrientedBox::kFreeOrientation;
  }
  return m;
}

// b is rewritten only when the join succeeds through a turn; otherwise the caller's box is
// unchanged.
OrientedBox JoinAllowingTurn(const OrientedBox& a, OrientedBox& b, bool allowTurn) {
  const OrientedBox joined = Join(a, b);
  if (!joined.empty() || !allowTurn) return joined;
  OrientedBox free = b;
  free.flags |= OrientedBox::kFreeOrientation;
  const OrientedBox turned = Join(a, free);
  if (turned.empty()) return turned;
  // Limits how far a turn may thicken the line: with a 10 across, a join of 20 passes and 21 is
  // refused.
  if (turned.acrossLength() > 2 * a.acrossLength()) return EmptyBox();
  b = ExpressInFrame(free, CompareDirection(free, turned));
  return turned;
}

// Turning both boxes left lets Join apply its rules to the across axis; the right turn brings the
// result back.
OrientedBox JoinAcross(const OrientedBox& a, const OrientedBox& b) {
  const OrientedBox joined = Join(TurnLeft(a), TurnLeft(b));
  if (joined.empty()) return joined;
  return ExpressInFrame(joined, kQuarterTurnRight);
}

// Combines two summaries without their samples. Means 2 and 4 with count 1 each give d = 2, mean 3
// and squared deviations 2 * 2 * 1 * 1 / 2 = 2. The difference d must be taken before the mean
// changes.
void AddSample(RunningStatistic& stat, const RunningStatistic& other) {
  if (other.count == 0) return;
  if (stat.count == 0) {
    stat = other;
    return;
  }
  const double s = static_cast<double>(stat.count);
  const double o = static_cast<double>(other.count);
  const double t = s + o;
  const double d = other.mean - stat.mean;
  stat.min = std::min(stat.min, other.min);
  stat.max = std::max(stat.max, other.max);
  stat.mean += d * o / t;
  stat.sumSquares += other.sumSquares + d * d * o * s / t;
  stat.count += other.count;
}

// The larger of k standard deviations and a floor that shrinks with the square of the count: mean
// 10 and q 0.4 give 4 for one sample and 1 for two. The guard avoids dividing by zero for a single
// sample.
double Tolerance(const RunningStatistic& stat, double k, double q) {
  if (stat.count == 0) return 0;
  const double c = static_cast<double>(stat.count);
  const double spread =
      stat.min != stat.max && stat.count > 1 ? std::sqrt(stat.sumSquares / (c - 1)) : 0;
  return std::max(std::fabs(stat.mean * q / (c * c)), k * spread);
}

bool IsWithin(const RunningStatistic& stat, double value, double k, double q) {
  if (stat.count == 0) return false;
  // Needed because the bounds below are exclusive and a tolerance of 0 would refuse the mean
  // itself.
  if (value == stat.mean) return true;
  const double tolerance = Tolerance(stat, k, q);
  return value > stat.mean ? value < stat.mean + tolerance : value > stat.mean - tolerance;
}

bool Overlaps(const RunningStatistic& s1, const RunningStatistic& s2, double k, double q) {
  if (s1.count == 0) return false;
  if (s1.mean == s2.mean) return true;
  const double t1 = Tolerance(s1, k, q), t2 = Tolerance(s2, k, q);
  // Ranges that just touch count as overlapping: 10 with tolerance 1 and 13 with tolerance 2 meet
  // at 11.
  if (s1.mean < s2.mean) return t1 + s1.mean >= s2.mean - t2;
  return t2 + s2.mean >= s1.mean - t1;
}

void AddWidthAndHeight(WidthAndHeight& pair, const OrientedBox& box) {
  AddSample(pair.first, RunningStatistic::Sample(box.alongLength()));
  AddSample(pair.second, RunningStatistic::Sample(box.acrossLength()));
}

namespace {

// Must run before the sizes are added, because a count of 0 marks the first font. A second font
// clears the identity, and later ones do not bring it back.
void CombineFontIdentity(FontSizeStatistic& stat, const std::array<std::uintptr_t, 2>& font) {
  if (stat.sizes.count == 0) {
    stat.font = font;
  } else if (stat.font != font) {
    stat.font = {};
  }
}

}  // namespace

void AddFontSize(FontSizeStatistic& stat, const std::array<std::uintptr_t, 2>& font,
                 std::uint64_t glyphCount, double size) {
  CombineFontIdentity(stat, font);
  AddSample(stat.sizes, RunningStatistic::Sample(size, glyphCount));
}

// Asks for few glyphs, one known font, one size, and a mean clearly above the given size: for size
// 10 a mean of 20 passes and 18 does not.
bool IsDropCapCandidate(const FontSizeStatistic& stat, double size) {
  const bool known = stat.font[0] != 0 || stat.font[1] != 0;
  return stat.sizes.count <= kMostDropCapGlyphs && stat.sizes.mean > size * kDropCapFactor &&
         known && stat.sizes.min == stat.sizes.max;
}

void MergeFontSizeStatistics(FontSizeStatistic& target, const FontSizeStatistic& source) {
  // An empty source returns early, so its font cannot clear the target's identity.
  if (source.sizes.count == 0) return;
  CombineFontIdentity(target, source.font);
  AddSample(target.sizes, source.sizes);
}

}  // namespace morvane::pdf::textextract
