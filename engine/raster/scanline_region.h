// ScanlineRegion: the pixel-exact clip region of the software renderer, the
// device clip of a drawing narrowed by every rectangular clip path (other
// clip paths become coverage painters). It is stored row by row as x
// transitions, alternately entering and leaving the region, in a chunked
// stack on a transient heap; a rectangle keeps only its two transitions,
// which serve every row. A blitter walks it one row at a time: SetRow (or
// IncrementRow), then ClipRun from left to right, which tells where the run
// from x ends and whether it lies inside.
//
// A region is never changed after it is built except for its walking state,
// so one region can clip many drawings, but only one walk may be under way
// on it at a time.
#pragma once

#include <cstdint>

#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/stack.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/foundation/base/transient_vector.h"

namespace morvane::imaging_model {

class ScanlineRegion {
 public:
  using TransitionStack = Stack<std::int32_t, TransientAllocator>;

  // A rectangle; its arrays come from arrays. An empty rectangle is stored
  // with y1 = y0 (x1 kept), so it has no rows and no transitions.
  ScanlineRegion(MorvaneContext& context, mvk::transient_heap& arrays,
                 const mvk::int_rectangle& rect);
  ScanlineRegion(const ScanlineRegion&) = delete;
  ScanlineRegion& operator=(const ScanlineRegion&) = delete;

  // The intersection (intersect true) or union of two regions, walked row by
  // row. Both operands' walking state is used up.
  ScanlineRegion(MorvaneContext& context, mvk::transient_heap& arrays, bool intersect,
                 ScanlineRegion& r1, ScanlineRegion& r2);

  const mvk::int_rectangle& bounds() const { return bounds_; }
  bool isRectangle() const { return is_rectangle_; }
  bool isEmpty() const { return bounds_.y0 >= bounds_.y1; }

  // Walking: moves to row y (the position on the row is forgotten).
  void SetRow(std::int32_t y);
  void IncrementRow() { SetRow(row_ + 1); }
  // The end of the run from x (at most end) over which inside() holds.
  // Asking for an x left of the last one rescans the row from its start.
  std::int32_t ClipRun(std::int32_t x, std::int32_t end);
  bool inside() const { return inside_; }
  bool rowInside() const { return row_inside_; }

  // Storage, for tests and for callers that copy a region's rows.
  const TransitionStack& transitions() const { return transitions_; }
  std::size_t transitionBlockCapacity() const { return block_capacity_; }
  // For a region that is not a rectangle: entry i is the index of row
  // y0 + i's first transition, the last entry the number of transitions.
  const mvk::transient_vector<std::int64_t>& rowStarts() const { return row_starts_; }

 private:
  // Walk states of the transition position.
  enum RunState : std::int32_t { kRowJustSet = -2, kNoPosition = -1, kPositionValid = 0 };

  mvk::int_rectangle bounds_;
  bool is_rectangle_;
  bool row_inside_ = false;
  bool inside_ = false;
  std::int32_t last_x_ = 0;
  std::int32_t row_ = 0;
  mvk::transient_vector<std::int64_t> row_starts_;
  std::size_t block_capacity_;
  TransitionStack transitions_;
  // The saved position in the row's transitions and its index.
  TransitionStack::iterator position_;
  std::int64_t position_index_ = 0;
  RunState state_ = kNoPosition;
};

// A rectangular region made on heap, its arrays on arrays (callers pass the
// current thread's heap twice).
ScanlineRegion* MakeScanlineRegion(mvk::transient_heap& heap, MorvaneContext& context,
                                   mvk::transient_heap& arrays, const mvk::int_rectangle& rect);

// Operations of CombineScanlineRegions.
enum RegionOperation : int { kRegionUnion = 0, kRegionIntersection = 1 };

// A new region on heap: the intersection (operation 1) or union (0) of the
// two. It is a rectangle only for the intersection of two rectangles; its
// bounds are the intersection or union of theirs.
ScanlineRegion* CombineScanlineRegions(mvk::transient_heap& heap, MorvaneContext& context,
                                       mvk::transient_heap& arrays, int operation,
                                       ScanlineRegion& r1, ScanlineRegion& r2);

}  // namespace morvane::imaging_model
