// The sampler of the super-sampling scan converter. The path flattener
// hands it straight, monotone edges in sample space (F samples a device
// pixel each way, relative to the device clip's centre), grouped into
// monotone chains. The sampler keeps the edges that cross the current
// sample row sorted by their span in that row, and turns each row into
// x transitions by the fill rule with overscan: a sample cell counts as
// inside when the rule says so, or when an edge passes through it in that
// row, so that thin features never vanish. An edge lying along a cell's
// right or bottom side does not pass through it: a rectangle from device x
// 10 to 20 marks pixels 10 to 19 and nothing of pixel 20, as it does
// nothing of pixel 9. A feature of no width still marks the one cell it
// lies on.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/foundation/base/transient_vector.h"

namespace morvane::imaging_model {

// An edge in sample space; y grows in row order.
struct SamplerEdge {
  SamplerEdge* next = nullptr;   // head list, row bucket or active list
  SamplerEdge* back = nullptr;   // previous edge in the active list
  SamplerEdge* chain = nullptr;  // the next edge of its chain, further down
  double x0 = 0, y0 = 0;         // top
  double x1 = 0, y1 = 0;         // bottom
  double xmin = 0, xmax = 0;     // span within the current sample row
  double dxdy = 0;               // 0 for one-row and vertical edges
  // -1 when the segment runs toward larger y in path order, +1 toward
  // smaller y, 0 while it lies within one sample row.
  std::int8_t direction = 0;
  bool closing = false; // closes a subpath implicitly
  bool isHead = false;  // on the head list already
  bool startsHere = false;  // hairlines: starts in the sample row being built

  // floor(y0) == floor(y1): the edge stores its bounding box.
  bool OneRow() const;
};

// The x transitions of one sample row: the row is inside from the first to
// the second, from the third to the fourth, and so on; the last entry is
// INT64_MAX. A cursor and parity follow a walk along the row.
class ScanlineEdgeList {
 public:
  ScanlineEdgeList(mvk::transient_heap& heap, std::size_t capacity);

  void Clear() {
    transitions_.clear();
    spans_of = INT64_MIN;
  }
  void Push(std::int64_t x) {
    if (transitions_.size() == transitions_.capacity()) Grow();
    transitions_.push_back(x);
  }
  void PopBack() { transitions_.pop_back(); }
  std::int64_t Back() const { return transitions_.end()[-1]; }
  std::size_t Size() const { return transitions_.size(); }
  std::int64_t operator[](std::size_t i) const { return transitions_[i]; }
  void ResetWalk();

  std::size_t cursor = 0;
  std::uint16_t parity = 0;
  bool empty = true;  // no span at all in the row
  // The sampler row whose spans the list holds while later rows share them
  // (INT64_MIN for none): such a list need not be filled again.
  std::int64_t spans_of = INT64_MIN;

 private:
  void Grow();

  mvk::transient_vector<std::int64_t> transitions_;
};

ScanlineEdgeList* MakeScanlineEdgeList(mvk::transient_heap& heap, std::size_t capacity);

class BaseOverscanBezierSampler {
 public:
  BaseOverscanBezierSampler(MorvaneContext& context, mvk::transient_heap& heap, bool evenOdd);
  virtual ~BaseOverscanBezierSampler() = default;
  BaseOverscanBezierSampler(const BaseOverscanBezierSampler&) = delete;
  BaseOverscanBezierSampler& operator=(const BaseOverscanBezierSampler&) = delete;

  // Computes edge's span in row and widens it by previous's, the edge before
  // it in its chain, unless previous closes a subpath implicitly and such
  // edges mark nothing (hairlines).
  void AddSegment(SamplerEdge* edge, SamplerEdge* previous, std::int64_t row);

  // Counts an edge as the flattener makes it.
  void CountEdge(const SamplerEdge& edge);
  std::uint64_t edgeCount() const { return edge_count_; }
  // Transitions a row may need, roughly.
  std::uint64_t boundaryEstimate() const { return boundary_estimate_; }

  // The sample rows [first, first + count) the sampler can visit; the
  // buckets start empty.
  void SetRows(std::int64_t first, std::int64_t count);
  std::int64_t firstRow() const { return first_row_; }
  std::int64_t rowCount() const { return row_count_; }

  // The sample coordinates of device column 0 and row 0.
  std::int64_t originX = 0;
  std::int64_t originY = 0;
  // The sample column past the device bounds: spans stop there.
  std::int64_t sampleX1 = INT64_MAX;
  // Hairlines mark every cell an edge touches, also along its right or
  // bottom side; fills do not (see above).
  bool marksTouchedCells() const { return marks_touched_cells_; }

 protected:
  MorvaneContext& context_;
  mvk::transient_heap& heap_;
  bool even_odd_;
  std::uint64_t edge_count_ = 0;
  std::uint64_t boundary_estimate_ = 0;
  std::int64_t first_row_ = 0;
  std::int64_t row_count_ = 0;
  SamplerEdge** buckets_ = nullptr;
  // Heads the active list: a vertical edge far left whose span sorts first.
  SamplerEdge sentinel_;
  // Scratch for sorting a row's edges.
  mvk::transient_vector<SamplerEdge*> scratch_;
  std::int64_t next_row_ = INT64_MAX;
  // The row the active edges were last brought to, and the row before
  // which nothing of them changes (rows in between are passed over).
  std::int64_t state_row_ = INT64_MIN;
  std::int64_t steady_until_ = INT64_MIN;
  // The transitions built for the edges of spans_row_, kept while later
  // rows share them.
  mvk::transient_vector<std::int64_t> steady_spans_;
  std::int64_t spans_row_ = INT64_MIN + 1;
  bool marks_touched_cells_ = false;
  bool closing_edges_mark_ = true;

  // Whether edge still passes through sample row `row` (it may only touch
  // the row's top side when it ends there).
  bool EntersRow(const SamplerEdge& edge, std::int64_t row) const;
};

class OverscanBezierSampler : public BaseOverscanBezierSampler {
 public:
  using BaseOverscanBezierSampler::BaseOverscanBezierSampler;

  // Puts a chain head into the bucket of the first row it reaches (see the
  // source), or drops it when it lies beyond the rows. A bucket is sorted
  // when its row is reached, so that placing many chains in one row costs
  // no more than sorting them.
  void PlaceChain(SamplerEdge* head);
  // Brings the active edges to the sample row; rows only move forward.
  void AdvanceToRow(std::int64_t row);
  // The row's transitions by the fill rule, with overscan.
  void BuildSpans(ScanlineEdgeList& list);

 private:
  template <bool kEvenOdd>
  void BuildSpansByRule(ScanlineEdgeList& list);
  // Sorts a list linked by next by xmin, answering its new head.
  SamplerEdge* SortByXmin(SamplerEdge* list);
  // The first row after r whose active edges may differ from r's, looking
  // at most kSteadyLookAhead rows ahead.
  static constexpr std::int64_t kSteadyLookAhead = 256;
  std::int64_t SteadyUntil(std::int64_t r) const;
  // Out of line, so that the row builder stays inlined in BuildSpans.
  [[gnu::noinline]] void CopySteadySpans(ScanlineEdgeList& list) const;
  [[gnu::noinline]] void KeepSteadySpans(ScanlineEdgeList& list);
};

// Sample coordinates are clamped here before they become integers: far
// beyond any clip, and far from overflowing anything computed from them.
inline constexpr double kSampleLimit = 0x1p62;

// floor(v) as an integer, saturated well inside the 64-bit range. Every
// sampled edge takes it: truncation and a step down where it rounded up,
// which is exact below the limit, spares the library call.
inline std::int64_t FloorToSample(double v) {
  if (!(v > -kSampleLimit)) return static_cast<std::int64_t>(-kSampleLimit);
  if (!(v < kSampleLimit)) return static_cast<std::int64_t>(kSampleLimit);
  const auto truncated = static_cast<std::int64_t>(v);
  return truncated - (v < static_cast<double>(truncated) ? 1 : 0);
}
// ceil(v), saturated likewise.
inline std::int64_t CeilToSample(double v) { return -FloorToSample(-v); }
// floor(a / b) for b > 0: the pixel of a sample coordinate.
inline std::int64_t FloorDivide(std::int64_t a, std::int64_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// An edge's span in sample row r: where it enters and leaves the row, kept
// within the edge.
inline void ComputeSpan(SamplerEdge& e, std::int64_t row) {
  if (e.dxdy == 0) {
    e.xmin = std::min(e.x0, e.x1);
    e.xmax = std::max(e.x0, e.x1);
    return;
  }
  const double r = static_cast<double>(row);
  const double lo = std::min(e.x0, e.x1), hi = std::max(e.x0, e.x1);
  const double start = r < e.y0 ? e.x0 : std::clamp(e.x0 + e.dxdy * (r - e.y0), lo, hi);
  const double end = e.y1 > r + 1 ? std::clamp(e.x0 + e.dxdy * (r + 1 - e.y0), lo, hi) : e.x1;
  e.xmin = std::min(start, end);
  e.xmax = std::max(start, end);
}

inline void BaseOverscanBezierSampler::AddSegment(SamplerEdge* edge, SamplerEdge* previous,
                                                  std::int64_t row) {
  ComputeSpan(*edge, row);
  if (previous->closing && !closing_edges_mark_) return;
  edge->xmin = std::min(edge->xmin, previous->xmin);
  edge->xmax = std::max(edge->xmax, previous->xmax);
}

}  // namespace morvane::imaging_model
