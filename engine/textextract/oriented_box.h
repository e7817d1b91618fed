// Oriented boxes and running statistics: the geometry and the measures
// inferred structure groups text by. A box is measured along and across a
// writing direction, so that rotated and vertical text group like
// horizontal text; a box from a single glyph, a figure or a rectangle has
// a free orientation and may be turned by a quarter or half turn to fit a
// neighbour. Sizes, gaps and widths are compared with a running statistic
// of earlier values rather than fixed distances.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <utility>

namespace morvane::pdf::textextract {

struct OrientedBox {
  static constexpr std::uint32_t kEmpty = 1;
  static constexpr std::uint32_t kFreeOrientation = 2;

  std::uint32_t flags = kEmpty;
  // Unit vector of the writing direction.
  double directionX = 1;
  double directionY = 0;
  // Extent projected on the direction (x * dx + y * dy) and on the
  // direction turned a quarter turn anticlockwise (y * dx - x * dy).
  double alongMin = 0, alongMax = 0;
  double acrossMin = 0, acrossMax = 0;

  // The box of a page rectangle: free orientation, direction (1, 0).
  static OrientedBox FromRectangle(double x, double y, double width, double height);

  bool empty() const { return (flags & kEmpty) != 0; }
  bool freeOrientation() const { return (flags & kFreeOrientation) != 0; }
  double alongLength() const { return alongMax - alongMin; }
  double acrossLength() const { return acrossMax - acrossMin; }
};

// How a second direction relates to a first; bit masks.
enum BoxRelation : std::uint32_t {
  kSame = 1,
  kQuarterTurnLeft = 2,  // the second is the first turned anticlockwise
  kHalfTurn = 4,
  kQuarterTurnRight = 8,
  kOblique = 16,
  kIncomparable = 32,
};

// Same within about 8 degrees (dot product above 0.99); a box with a fixed
// orientation is the same or incomparable, a free one may be turned.
BoxRelation CompareDirection(const OrientedBox& a, const OrientedBox& b);
// The box described in the frame reached by turning it by the relation;
// empty for an oblique or incomparable one.
OrientedBox ExpressInFrame(const OrientedBox& box, BoxRelation relation);
// The box described in frame's direction: as it is when the directions
// agree, turned when the box has a free orientation; else empty.
OrientedBox ExpressInFrameOf(const OrientedBox& box, const OrientedBox& frame);
// Strict: the same direction. Relaxed: the free box of the two may be
// turned to the other's direction.
bool IsCompatible(const OrientedBox& a, const OrientedBox& b, bool strict);
// Both boxes in a's frame: the smallest box holding them, free only when
// both are.
OrientedBox Union(const OrientedBox& a, const OrientedBox& b);
// The union after turning the free box into the other's frame; empty when
// they cannot share one.
OrientedBox Merge(const OrientedBox& a, const OrientedBox& b);
// a grown forwards by b: empty when b reaches back before a's start by
// more than a tenth of its length. Two free boxes join across when they
// grow more that way, and the result's orientation is fixed once it grows
// forwards.
OrientedBox Join(const OrientedBox& a, const OrientedBox& b);
// a grown backwards by b, in a's direction (right-to-left text placed in
// logical order, each glyph left of the one before): empty when they
// cannot share a frame, or when two free boxes grow more across than
// along; the result's orientation is fixed once it grows.
OrientedBox JoinBackwards(const OrientedBox& a, const OrientedBox& b);
// Join, and when that fails and allowTurn is set, a join with b taken as
// free (not more than doubling a's height), which rewrites b into the
// result's frame.
OrientedBox JoinAllowingTurn(const OrientedBox& a, OrientedBox& b, bool allowTurn);
// Whether b continues a across (a line below a paragraph): the join of the
// two turned a quarter turn, turned back.
OrientedBox JoinAcross(const OrientedBox& a, const OrientedBox& b);

struct RunningStatistic {
  std::uint64_t count = 0;
  double min = std::numeric_limits<double>::max();
  double max = -std::numeric_limits<double>::max();
  double mean = 0;
  // Squared deviations from the mean, summed.
  double sumSquares = 0;

  // One sample of a weight.
  static RunningStatistic Sample(double value, std::uint64_t weight = 1) {
    return {weight, value, value, value, 0};
  }
};

// Merges other into stat (the parallel variance formula), counting in
// doubles so that no count wraps.
void AddSample(RunningStatistic& stat, const RunningStatistic& other);
// max(|mean * q / count^2|, k standard deviations): the relative term
// rules while there are few samples, the spread later. 0 without samples.
double Tolerance(const RunningStatistic& stat, double k, double q);
bool IsWithin(const RunningStatistic& stat, double value, double k, double q);
// Whether the two means, each widened by its tolerance, touch.
bool Overlaps(const RunningStatistic& s1, const RunningStatistic& s2, double k, double q);

// Widths (along) and heights (across) of boxes.
using WidthAndHeight = std::pair<RunningStatistic, RunningStatistic>;
void AddWidthAndHeight(WidthAndHeight& pair, const OrientedBox& box);

// Font sizes of one font, or of several (the identity then zero).
struct FontSizeStatistic {
  std::array<std::uintptr_t, 2> font{};
  RunningStatistic sizes;
};
void AddFontSize(FontSizeStatistic& stat, const std::array<std::uintptr_t, 2>& font,
                 std::uint64_t glyphCount, double size);
// One known font at one size, at most 12 glyphs, nearly twice the size.
bool IsDropCapCandidate(const FontSizeStatistic& stat, double size);
void MergeFontSizeStatistics(FontSizeStatistic& target, const FontSizeStatistic& source);

}  // namespace morvane::pdf::textextract
