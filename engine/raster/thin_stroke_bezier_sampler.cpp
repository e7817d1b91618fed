#include "engine/raster/thin_stroke_bezier_sampler.h"

#include <algorithm>
#include <cmath>

#include "engine/foundation/base/context_lock.h"

namespace morvane::imaging_model {

namespace {

// Work units charged per edge visit, as the fill sampler does.
constexpr std::int32_t kThinEdgeUnits = 100;

// The order of edges within a row: by span, then implicit closing edges
// after the others, then edges that start in the row after those that
// continue into it.
bool ThinEdgeBefore(const SamplerEdge* a, const SamplerEdge* b) {
  if (a->xmin != b->xmin) return a->xmin < b->xmin;
  if (a->xmax != b->xmax) return a->xmax < b->xmax;
  if (a->closing != b->closing) return b->closing;
  return !a->startsHere && b->startsHere;
}

}  // namespace

ThinStrokeBezierSampler::ThinStrokeBezierSampler(MorvaneContext& context,
                                                 mvk::transient_heap& heap, bool evenOdd)
    : OverscanBezierSampler(context, heap, evenOdd), starting_(&heap), order_(&heap) {
  marks_touched_cells_ = true;
  closing_edges_mark_ = false;
}

void ThinStrokeBezierSampler::AdvanceToRow(std::int64_t row) {
  for (std::int64_t r = next_row_; r <= row; ++r) {
    for (SamplerEdge* e : starting_) e->startsHere = false;
    starting_.clear();
    if (r >= first_row_ && r - first_row_ < row_count_) {
      for (SamplerEdge* e = buckets_[r - first_row_]; e; e = e->next) {
        if (FloorToSample(e->y0) != r) continue;
        e->startsHere = true;
        if (starting_.size() == starting_.capacity()) starting_.reserve(starting_.size() * 2 + 16);
        starting_.push_back(e);
      }
    }
    OverscanBezierSampler::AdvanceToRow(r);
  }
  row_ = row;
}

void ThinStrokeBezierSampler::BuildSpans(ScanlineEdgeList& list) {
  order_.clear();
  for (SamplerEdge* e = sentinel_.next; e; e = e->next) {
    if (order_.size() == order_.capacity()) order_.reserve(order_.size() * 2 + 16);
    order_.push_back(e);
  }
  // The active list is sorted by xmin already; ties are rare, and only a
  // row that has them pays for the sort.
  if (!std::is_sorted(order_.begin(), order_.end(), ThinEdgeBefore))
    std::stable_sort(order_.begin(), order_.end(), ThinEdgeBefore);
  list.Clear();
  bool parity = true;
  std::int64_t end = INT64_MIN;
  for (SamplerEdge* e : order_) {
    ConsumeTimeSlice(kThinEdgeUnits);
    const bool first = parity;
    parity = !parity;
    if (e->closing) continue;
    std::int64_t i = FloorToSample(e->xmin);
    std::int64_t j = std::max(CeilToSample(e->xmax), i + 1);
    const bool endsHere = !e->chain && FloorToSample(e->y1) == row_;
    if (j > i + 1 && !e->startsHere && !endsHere) {
      // A piece crossing the row touches two cells at its ends where it
      // only grazes one of them: trim one.
      if (first && std::floor(e->xmax) != e->xmax)
        --j;
      else if (std::floor(e->xmin) != e->xmin)
        ++i;
    }
    end = std::max(end, j);
    // Touching or overlapping cells merge with the interval before.
    while (list.Size() != 0 && list.Back() >= i) list.PopBack();
    if (list.Size() % 2 == 0) list.Push(i);
    list.Push(end);
    if (end >= sampleX1) break;
  }
  list.Push(INT64_MAX);
  list.ResetWalk();
}

}  // namespace morvane::imaging_model
