/*
 * Builds clip regions and walks them by runs. A rectangle stores two transitions that serve all
 * its rows; a combination walks both operands through SetRow and ClipRun and records, row by row,
 * the x positions where the combined answer flips. ClipRun replays those flips and keeps its place
 * between calls, so going left to right does not start the row over. SetRow must come first, since
 * row_inside_ starts false.
 */
#include "engine/raster/scanline_region.h"

#include <algorithm>

#include "engine/foundation/base/checked_arithmetic.h"

namespace morvane::imaging_model {

namespace {

// An empty box has no rows: y1 = y0, x1 kept.
mvk::int_rectangle NormalisedBox(mvk::int_rectangle box) {
  // isEmpty() compares rows alone, so a box empty in x must lose its rows here.
  if (mvk::rectangle::is_empty(box)) box.y1 = box.y0;
  return box;
}

bool BothRectangles(const ScanlineRegion& r1, const ScanlineRegion& r2) {
  return r1.isRectangle() && r2.isRectangle();
}

// A combination's transitions come in blocks of four per row and one more.
std::size_t CombinationBlockCapacity(const mvk::int_rectangle& box) {
  // This sizes a chunk and is no limit: three rows give 16, and further transitions go into
  // another chunk.
  const std::uint64_t rows = static_cast<std::uint64_t>(std::int64_t{box.y1} - box.y0);
  return static_cast<std::size_t>(mvk::checked_size_multiply(4, rows + 1));
}

}  // namespace

ScanlineRegion::ScanlineRegion(MorvaneContext&, mvk::transient_heap& arrays,
                               const mvk::int_rectangle& rect)
    : bounds_(NormalisedBox(rect)),
      is_rectangle_(true),
      row_starts_(&arrays),
      block_capacity_(3),
      transitions_(TransientAllocator{&arrays}, block_capacity_, block_capacity_) {
  if (!isEmpty()) {
    transitions_.Push(bounds_.x0);
    transitions_.Push(bounds_.x1);
  }
}

// Members initialise in declaration order, so bounds_, is_rectangle_ and block_capacity_ must stay
// declared ahead of transitions_, whose chunk size depends on them.
ScanlineRegion::ScanlineRegion(MorvaneContext&, mvk::transient_heap& arrays, bool intersect,
                               ScanlineRegion& r1, ScanlineRegion& r2)
    : bounds_(NormalisedBox(intersect ? mvk::rectangle::intersect(r1.bounds(), r2.bounds())
                                      : mvk::rectangle::unite(r1.bounds(), r2.bounds()))),
      is_rectangle_(intersect && BothRectangles(r1, r2)),
      row_starts_(&arrays),
      block_capacity_(is_rectangle_ ? 3 : CombinationBlockCapacity(bounds_)),
      transitions_(TransientAllocator{&arrays}, block_capacity_, block_capacity_) {
  if (isEmpty()) return;
  if (is_rectangle_) {
    transitions_.Push(bounds_.x0);
    transitions_.Push(bounds_.x1);
    return;
  }
  row_starts_.reserve(static_cast<std::size_t>(std::int64_t{bounds_.y1} - bounds_.y0 + 1));
  for (std::int32_t y = bounds_.y0; y < bounds_.y1; ++y) {
    row_starts_.push_back(static_cast<std::int64_t>(transitions_.size()));
    r1.SetRow(y);
    r2.SetRow(y);
    bool inside = false;
    // Both answers hold up to the nearer run end, so x can jump there. The union of [0,4) and
    // [6,9) stops at 0, 4 and 6, pushing each, and pushes 9 after the loop.
    for (std::int32_t x = bounds_.x0; x < bounds_.x1;) {
      const std::int32_t e1 = r1.ClipRun(x, bounds_.x1);
      const std::int32_t e2 = r2.ClipRun(x, bounds_.x1);
      const bool combined = intersect ? r1.inside() && r2.inside() : r1.inside() || r2.inside();
      if (combined != inside) {
        transitions_.Push(x);
        inside = combined;
      }
      x = std::min(e1, e2);
    }
    if (inside) transitions_.Push(bounds_.x1);
  }
  // The closing index lets ClipRun read row_starts_[row + 1] on the last row too.
  row_starts_.push_back(static_cast<std::int64_t>(transitions_.size()));
}

void ScanlineRegion::SetRow(std::int32_t y) {
  row_ = y;
  state_ = kRowJustSet;
  row_inside_ = bounds_.y0 <= y && y < bounds_.y1;
}

std::int32_t ScanlineRegion::ClipRun(std::int32_t x, std::int32_t end) {
  // This test also keeps the row index below within row_starts_.
  if (!row_inside_) {
    inside_ = false;
    state_ = kNoPosition;
    return end;
  }
  if (x < last_x_) state_ = kNoPosition;
  last_x_ = x;
  if (x >= bounds_.x1) {
    inside_ = false;
    state_ = kNoPosition;
    return end;
  }
  if (is_rectangle_) {
    state_ = kPositionValid;
    inside_ = x >= bounds_.x0;
    return std::min(end, inside_ ? bounds_.x1 : bounds_.x0);
  }
  const std::size_t row = static_cast<std::size_t>(std::int64_t{row_} - bounds_.y0);
  if (state_ != kPositionValid) {
    inside_ = false;
    position_index_ = row_starts_[row];
    position_ = transitions_.begin() + position_index_;
  }
  const std::int64_t row_end = row_starts_[row + 1];
  // A transition equal to x counts as passed, so runs are half open. With transitions 2, 5, 8, 10,
  // ClipRun(3, 4) passes 2, turns inside, stops at 5 and returns 4; a following x of 5 resumes
  // there.
  for (; position_index_ < row_end; ++position_, ++position_index_) {
    const std::int32_t transition = *position_;
    if (x < transition) {
      state_ = kPositionValid;
      return std::min(end, transition);
    }
    inside_ = !inside_;
  }
  // A row holds an even number of transitions, so once all are passed inside_ is false again.
  state_ = kNoPosition;
  return end;
}

ScanlineRegion* MakeScanlineRegion(mvk::transient_heap& heap, MorvaneContext& context,
                                   mvk::transient_heap& arrays, const mvk::int_rectangle& rect) {
  return heap.create<ScanlineRegion>(context, arrays, rect);
}

ScanlineRegion* CombineScanlineRegions(mvk::transient_heap& heap, MorvaneContext& context,
                                       mvk::transient_heap& arrays, int operation,
                                       ScanlineRegion& r1, ScanlineRegion& r2) {
  return heap.create<ScanlineRegion>(context, arrays, operation == kRegionIntersection, r1, r2);
}

}  // namespace morvane::imaging_model
