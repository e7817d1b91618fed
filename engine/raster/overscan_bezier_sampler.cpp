#include "engine/raster/overscan_bezier_sampler.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/foundation/base/context_lock.h"

namespace morvane::imaging_model {

namespace {

// Work units charged per edge visit.
constexpr std::int32_t kEdgeUnits = 100;

// Charges the edge visits of one row at once: a row is short work, and the
// budget is a thread-local the loops need not touch per edge.
void ChargeEdgeVisits(std::uint64_t visits) {
  constexpr std::uint64_t kChunk = 1 << 20;
  for (; visits > kChunk; visits -= kChunk)
    ConsumeTimeSlice(static_cast<std::int32_t>(kChunk) * kEdgeUnits);
  if (visits) ConsumeTimeSlice(static_cast<std::int32_t>(visits) * kEdgeUnits);
}

}  // namespace

bool SamplerEdge::OneRow() const { return std::floor(y0) == std::floor(y1); }

bool BaseOverscanBezierSampler::EntersRow(const SamplerEdge& edge, std::int64_t row) const {
  const double top = static_cast<double>(row);
  return marks_touched_cells_ ? edge.y1 >= top : edge.y1 > top;
}

ScanlineEdgeList::ScanlineEdgeList(mvk::transient_heap& heap, std::size_t capacity)
    : transitions_(&heap) {
  transitions_.reserve(capacity);
}

void ScanlineEdgeList::Grow() {
  // Old blocks stay in the heap until its mark goes: growing by half keeps
  // a row of many transitions from costing the square of them.
  const std::size_t size = transitions_.size();
  transitions_.reserve(size + std::max<std::size_t>(1025, size / 2));
}

void ScanlineEdgeList::ResetWalk() {
  cursor = 0;
  parity = 0;
  empty = transitions_.size() <= 1;
}

ScanlineEdgeList* MakeScanlineEdgeList(mvk::transient_heap& heap, std::size_t capacity) {
  return heap.create<ScanlineEdgeList>(heap, capacity);
}

BaseOverscanBezierSampler::BaseOverscanBezierSampler(MorvaneContext& context,
                                                     mvk::transient_heap& heap, bool evenOdd)
    : context_(context), heap_(heap), even_odd_(evenOdd), scratch_(&heap), steady_spans_(&heap) {
  sentinel_.x0 = sentinel_.x1 = -2147483647.0;
  sentinel_.y0 = -2147483647.0;
  sentinel_.y1 = 2147483647.0;
  sentinel_.xmin = sentinel_.xmax = -DBL_MAX;
}

void BaseOverscanBezierSampler::CountEdge(const SamplerEdge& edge) {
  ++edge_count_;
  boundary_estimate_ += edge.OneRow() ? 2 : 1;
}

void BaseOverscanBezierSampler::SetRows(std::int64_t first, std::int64_t count) {
  first_row_ = first;
  row_count_ = count;
  buckets_ = heap_.allocate_array<SamplerEdge*>(static_cast<std::uint64_t>(count));
  std::memset(buckets_, 0, static_cast<std::size_t>(count) * sizeof(SamplerEdge*));
  next_row_ = first;
}

namespace {

// Follows the chain from edge while it ends inside row, merging spans;
// answers the last edge reached, whose span is the union. Bounded by the
// edge count, so that a malformed cycle cannot hang.
SamplerEdge* FollowInRow(OverscanBezierSampler& sampler, SamplerEdge* edge, std::int64_t row,
                         std::uint64_t limit) {
  const double r1 = static_cast<double>(row) + 1;
  for (std::uint64_t steps = 0; edge->y1 < r1 && edge->chain && steps < limit; ++steps) {
    sampler.AddSegment(edge->chain, edge, row);
    edge = edge->chain;
  }
  return edge;
}

}  // namespace

void OverscanBezierSampler::PlaceChain(SamplerEdge* head) {
  SamplerEdge* edge = head;
  std::int64_t row = std::max(FloorToSample(edge->y0), first_row_);
  // Down to the first edge that passes through the chain's first row: the
  // first sample row when the chain starts above it; an edge that lies
  // along its own row's top side is passed over. A chain of no height on
  // a row boundary still marks that row.
  std::uint64_t steps = 0;
  while (edge->chain && !EntersRow(*edge, row) && steps++ <= edge_count_) edge = edge->chain;
  const bool flat = edge->y1 == head->y0 && FloorToSample(edge->y1) == row;
  if (!EntersRow(*edge, row) && !flat) return;
  if (row - first_row_ >= row_count_) return;
  ComputeSpan(*edge, row);
  edge = FollowInRow(*this, edge, row, edge_count_);
  SamplerEdge*& bucket = buckets_[row - first_row_];
  edge->next = bucket;
  bucket = edge;
}

SamplerEdge* OverscanBezierSampler::SortByXmin(SamplerEdge* list) {
  if (!list || !list->next) return list;
  scratch_.clear();
  std::size_t count = 0;
  for (SamplerEdge* e = list; e; e = e->next) ++count;
  scratch_.reserve(count);
  for (SamplerEdge* e = list; e; e = e->next) scratch_.push_back(e);
  // The order of edges with equal spans does not change the row.
  std::sort(scratch_.begin(), scratch_.end(),
            [](const SamplerEdge* a, const SamplerEdge* b) { return a->xmin < b->xmin; });
  SamplerEdge* head = nullptr;
  for (std::size_t i = scratch_.size(); i > 0; --i) {
    scratch_[i - 1]->next = head;
    head = scratch_[i - 1];
  }
  return head;
}

void OverscanBezierSampler::AdvanceToRow(std::int64_t row) {
  if (row < next_row_) return;
  const std::int64_t last = std::min(row, first_row_ + row_count_ - 1);
  for (std::int64_t r = std::max(next_row_, steady_until_); r <= last; ++r) {
    // Update every active edge in place, then restore the order. `at` is
    // the last edge kept (e's back link) and `previous` its xmin, held here
    // rather than read back through the links.
    bool sorted = true;
    bool vertical = true;  // every edge kept is
    std::uint64_t visits = 0;
    SamplerEdge* at = &sentinel_;
    double previous = -DBL_MAX;
    for (SamplerEdge* e = sentinel_.next; e; ++visits) {
      SamplerEdge* const following = e->next;
      SamplerEdge* current = e;
      // Edges of the chain that end on this row's top side do not enter it.
      for (std::uint64_t steps = 0; current->chain && !EntersRow(*current, r) && steps < edge_count_;
           ++steps)
        current = current->chain;
      if (!EntersRow(*current, r)) {
        // Past its bottom with nothing after it: out of the list.
        at->next = following;
        if (following) following->back = at;
        e = following;
        continue;
      }
      ComputeSpan(*current, r);
      current = FollowInRow(*this, current, r, edge_count_);
      if (current != e) {
        current->back = at;
        current->next = following;
        at->next = current;
        if (following) following->back = current;
      }
      if (previous > current->xmin) sorted = false;
      vertical = vertical && current->dxdy == 0;
      previous = current->xmin;
      at = current;
      e = following;
    }
    ChargeEdgeVisits(visits);
    if (!sorted) {
      // Edges crossed in this row. Sorting the whole list keeps rows where
      // many edges cross (a hostile star of lines) from costing the square.
      SamplerEdge* head = SortByXmin(sentinel_.next);
      SamplerEdge* at = &sentinel_;
      for (SamplerEdge* e = head; e; e = e->next) {
        e->back = at;
        at->next = e;
        at = e;
      }
      at->next = nullptr;
    }
    // Merge the row's bucket, sorted first.
    if (r >= first_row_ && buckets_[r - first_row_]) {
      SamplerEdge* incoming = SortByXmin(buckets_[r - first_row_]);
      SamplerEdge* at = &sentinel_;
      while (incoming) {
        SamplerEdge* edge = incoming;
        incoming = incoming->next;
        while (at->next && at->next->xmin <= edge->xmin) at = at->next;
        edge->next = at->next;
        edge->back = at;
        if (at->next) at->next->back = edge;
        at->next = edge;
        at = edge;
      }
    }
    state_row_ = r;
    if (vertical && !marks_touched_cells_) {
      steady_until_ = SteadyUntil(r);
      // The rows up to there are row r again: a jump of many rows (a
      // painter starting a glyph far down a page-high clip) skips them here
      // too, not only in the next call.
      r = std::max(r, steady_until_ - 1);
    }
  }
  next_row_ = std::max(next_row_, row + 1);
}

std::int64_t OverscanBezierSampler::SteadyUntil(std::int64_t r) const {
  // Row r's edges stay as they are while each is vertical, spans only
  // itself (nothing of its chain was merged into it) and reaches the next
  // row's top, and no chain starts: then every edge of row s computes the
  // same span and stays where it is. The look-ahead is bounded: a painter
  // may ask for a few rows of a tall path (a page-high clip under one
  // glyph), and a scan of every bucket below would cost each such sampler
  // the path's height.
  std::int64_t until = std::min(first_row_ + row_count_, r + 1 + kSteadyLookAhead);
  for (const SamplerEdge* e = sentinel_.next; e && until > r + 1; e = e->next) {
    if (e->dxdy != 0 || e->xmin != std::min(e->x0, e->x1) || e->xmax != std::max(e->x0, e->x1))
      return r + 1;
    until = std::min(until, FloorToSample(e->y1));
  }
  for (std::int64_t s = r + 1; s < until; ++s)
    if (buckets_[s - first_row_]) return s;
  return std::max(until, r + 1);
}

template <bool kEvenOdd>
void OverscanBezierSampler::BuildSpansByRule(ScanlineEdgeList& list) {
  list.Clear();
  std::int32_t winding = 0;
  bool inside = false;
  // The span being built: its first cell and the greatest x of its edges.
  // It ends before the cell that x starts (a right side on a cell boundary
  // marks nothing beyond it), after one cell at least.
  std::int64_t start = 0;
  double maximum = -DBL_MAX;
  std::int64_t ceiling = CeilToSample(maximum);  // follows maximum
  const std::int64_t limit = sampleX1;
  std::uint64_t visits = 0;
  for (SamplerEdge* e = sentinel_.next; e; e = e->next) {
    ++visits;
    if (!inside) {
      const std::int64_t lo = FloorToSample(e->xmin);
      if (list.Size() != 0 && lo <= list.Back()) {
        list.PopBack();  // touches the previous span: they merge
      } else {
        list.Push(lo);
        start = lo;
      }
    }
    if (maximum < e->xmax) {
      maximum = e->xmax;
      ceiling = CeilToSample(maximum);
    }
    const std::int64_t end = std::max(ceiling, start + 1);
    if (e->direction != 0) winding += kEvenOdd ? 1 : e->direction;
    inside = kEvenOdd ? (winding & 1) != 0 : winding != 0;
    if (!inside) list.Push(end);
    if (end > limit) break;
  }
  ChargeEdgeVisits(visits);
  list.Push(INT64_MAX);
  list.ResetWalk();
}

void OverscanBezierSampler::BuildSpans(ScanlineEdgeList& list) {
  if (spans_row_ == state_row_) return CopySteadySpans(list);
  if (even_odd_)
    BuildSpansByRule<true>(list);
  else
    BuildSpansByRule<false>(list);
  if (steady_until_ > state_row_ + 1) KeepSteadySpans(list);
}

void OverscanBezierSampler::CopySteadySpans(ScanlineEdgeList& list) const {
  // The edges have not changed since the spans kept were built.
  if (list.spans_of != spans_row_) {
    list.Clear();
    for (const std::int64_t x : steady_spans_) list.Push(x);
    list.spans_of = spans_row_;
  }
  list.ResetWalk();
}

void OverscanBezierSampler::KeepSteadySpans(ScanlineEdgeList& list) {
  // The rows up to steady_until_ have these spans too.
  steady_spans_.clear();
  steady_spans_.reserve(list.Size());
  for (std::size_t i = 0; i < list.Size(); ++i) steady_spans_.push_back(list[i]);
  spans_row_ = state_row_;
  list.spans_of = spans_row_;
}

}  // namespace morvane::imaging_model
