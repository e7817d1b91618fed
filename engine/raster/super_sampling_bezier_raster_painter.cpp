/*
 * Turns a path into rows of pixel coverage by counting finer samples, or, given a GPU compositor,
 * into a tessellator path to be queued. Construction flattens the path into the sampler and
 * settles the device bounds; when nothing can be marked, the bounds are empty and the row lists
 * stay null. SetYImpl only resets row state, and the first pixel needed from a row makes
 * PrepareRow build F transition lists, one a sample row. SetXImpl walks these lists rightwards and
 * reports runs, while FillCoverageRow sums them in one pass.
 */
#include "engine/raster/super_sampling_bezier_raster_painter.h"

#include <algorithm>
#include <cmath>

#include "engine/gpu/compositor.h"

#include "engine/raster/thin_stroke_bezier_sampler.h"

namespace morvane::imaging_model {

// The cursor keeps the addresses of the sample and of the context's rectangle and descriptor, so
// these have to outlive it.
PlaneCursor ConstantSampleWalker(MorvaneContext& context, std::uint8_t* sample) {
  return {sample, &context.origin_rectangle(), &context.constant_plane_descriptor(), sample, 0};
}

PlaneLayout CoverageRowLayout() {
  PlaneLayout layout;
  layout.firstChannel = 0;
  layout.channelCount = static_cast<std::uint64_t>(-1);
  layout.pixelChannels = 1;
  layout.reversed = 1;
  layout.constantY = 1;
  layout.singleChannel = 1;
  return layout;
}

template <int F, class Sampler>
SuperSamplingBezierRasterPainter<F, Sampler>::SuperSamplingBezierRasterPainter(
    MorvaneContext& context, mvk::transient_heap& heap, gpu::gpuCompositor* gpu,
    const PaintArea& area, PathIterator begin, PathIterator end, const Matrix& matrix,
    const Matrix* inverse, bool evenOdd, bool stroke, BTESS::StrokeStyleHandle* gpuStyle)
    : sampler_(context, heap, evenOdd),
      zero_walker_(ConstantSampleWalker(context, ZeroSample())),
      one_walker_(ConstantSampleWalker(context, OneSample())),
      gpu_(gpu),
      matrix_(matrix) {
  // Only the columns the row buffers span can be painted.
  device_bounds_ = mvk::rectangle::intersect(
      area.bounds, {area.xStart, area.bounds.y0, area.xEnd, area.bounds.y1});
  if (gpu) {
    // The tessellator draws the path; nothing is sampled here.
    if (!mvk::rectangle::is_empty(device_bounds_) && !(begin == end))
      BuildTessPathFromRange(tess_path_, begin, end, evenOdd, gpuStyle);
    // A path that was never built is passed as null here and gives empty bounds, so the reset
    // below covers that case too.
    device_bounds_ = TessPathDeviceBounds(tess_path_.get(), matrix, device_bounds_);
    if (mvk::rectangle::is_empty(device_bounds_)) {
      device_bounds_ = {};
      tess_path_.reset();
    }
    SetPlanes(0, nullptr, device_bounds_, kNotSteppedByRow);
    if (!gpuStyle) {
      // The inverse is copied because the lambda may run long after the caller's matrix is gone.
      // The iterators are captured as they are, so the path points must live until the twin is
      // made.
      const bool hasInverse = inverse != nullptr;
      const Matrix inverseCopy = inverse ? *inverse : Matrix{};
      cpu_twin_ = [&context, area, begin, end, matrix, hasInverse, inverseCopy, evenOdd,
                   stroke](mvk::transient_heap& h) -> RasterPainter* {
        // The null compositor sends the twin down the sampling branch, and it starts from the
        // uncut area rather than from the bounds found for the GPU.
        return h.create<SuperSamplingBezierRasterPainter>(context, h, nullptr, area, begin, end,
                                                          matrix, hasInverse ? &inverseCopy : nullptr,
                                                          evenOdd, stroke);
      };
    }
    return;
  }
  bool marksNothing = true;
  if (!mvk::rectangle::is_empty(device_bounds_) && !(begin == end)) {
    FilteringBezierSamplerEdgeAdder flattener(heap, {matrix, inverse, 1.0, stroke},
                                              sampler_, F, device_bounds_);
    // The points have to be added before the bounds are asked for, and the sampler's boundary
    // estimate is read only after both.
    flattener.AddPathPoints(begin, end);
    marksNothing = flattener.GetDeviceBounds(device_bounds_, sample_bounds_);
  }
  if (marksNothing) {
    device_bounds_ = {};
    // No row is ever walked, but painters built over this one read each
    // plane's descriptor up front.
    coverage_walker_ = zero_walker_;
  } else {
    sampler_.sampleX1 = sample_bounds_.x1;
    // An estimate of 40 gives a capacity of 41, and one of 5000 is held to 1024.
    const std::size_t capacity =
        static_cast<std::size_t>(std::min<std::uint64_t>(sampler_.boundaryEstimate() + 1, 1024));
    // Taken by reference so that the new lists land in lists_; CoverageAt and PrepareRow use all F
    // of them without a null test.
    for (ScanlineEdgeList*& list : lists_) list = MakeScanlineEdgeList(heap, capacity);
    // The row spans the painter's columns, which the path's bounds cut.
    coverage_ = heap.create<PixelBuffer>(
        context, heap, mvk::int_rectangle{device_bounds_.x0, 0, device_bounds_.x1, 1},
        CoverageRowLayout(), false);
    coverage_walker_ = {coverage_->data(), &coverage_->bounds(), &coverage_->descriptor(),
                        coverage_->data(), 0};
  }
  // Indexed by CoverageKind, so the order must match the enum. The entries point at this object's
  // own walkers, and a copied painter would still refer to the old ones.
  triples_[kNoCoverage] = {&zero_walker_, nullptr, nullptr};
  triples_[kFullCoverage] = {&one_walker_, nullptr, nullptr};
  triples_[kPartialCoverage] = {&coverage_walker_, nullptr, nullptr};
  SetPlanes(3, triples_, device_bounds_, 0);
}

template <int F, class Sampler>
void SuperSamplingBezierRasterPainter<F, Sampler>::SetYImpl(std::int32_t y) {
  y_ = y;
  row_prepared_ = false;
  cache_valid_ = false;
  segmentKind = kNoCoverage;
  // Within the bounds, INT32_MIN makes the first SetXImpl compute a run. Elsewhere INT32_MAX makes
  // the whole row one run without coverage, which also keeps an empty painter away from its null
  // lists.
  run_end_ = bounds().y0 <= y && y < bounds().y1 ? INT32_MIN : INT32_MAX;
}

template <int F, class Sampler>
void SuperSamplingBezierRasterPainter<F, Sampler>::PrepareRow() {
  const std::int64_t first = sampler_.firstRow();
  const std::int64_t last = first + sampler_.rowCount();
  for (int i = 0; i < F; ++i) {
    // Pixel row y owns sample rows y F to y F + F - 1 from the origin: with F = 4 and originY = 0,
    // row 3 reads 12 to 15.
    const std::int64_t row = sampler_.originY + std::int64_t{y_} * F + i;
    ScanlineEdgeList& list = *lists_[i];
    if (row >= first && row < last) {
      sampler_.AdvanceToRow(row);
      sampler_.BuildSpans(list);
    } else {
      // The lone sentinel lies beyond any sample position, so the walking loops stop at once and
      // count nothing.
      list.Clear();
      list.Push(INT64_MAX);
      list.ResetWalk();
    }
  }
  row_prepared_ = true;
}

// Counts by the length of the spans inside the pixel. Within a row x must not decrease, because
// the cursors only move forward.
template <int F, class Sampler>
std::int32_t SuperSamplingBezierRasterPainter<F, Sampler>::CoverageAt(std::int32_t x) {
  if (!row_prepared_) PrepareRow();
  const std::int64_t s = sampler_.originX + std::int64_t{x} * F;
  std::int64_t covered = 0;
  std::int64_t next = INT64_MAX;
  for (ScanlineEdgeList* list : lists_) {
    if (list->empty) continue;
    ScanlineEdgeList& l = *list;
    // Leaves the parity telling whether sample s is inside. With F = 4, s = 8 and transitions 5
    // and 10, the cursor passes 5, the parity is odd, and the loop below counts samples 8 and 9,
    // so this row adds 2.
    while (l[l.cursor] <= s) {
      l.parity ^= 1;
      ++l.cursor;
    }
    std::int64_t position = s;
    bool inside = l.parity;
    std::size_t c = l.cursor;
    for (; l[c] < s + F; ++c) {
      if (inside) covered += l[c] - position;
      position = l[c];
      inside = !inside;
    }
    if (inside) covered += s + F - position;
    // The first transition at or past the pixel's end; the smallest over the lists bounds how far
    // a uniform run may reach.
    next = std::min(next, l[c]);
  }
  next_change_ = std::min(next, sampler_.originX + std::int64_t{bounds().x1} * F);
  return static_cast<std::int32_t>(covered);
}

template <int F, class Sampler>
void SuperSamplingBezierRasterPainter<F, Sampler>::WriteAlpha(std::int32_t x, std::int32_t coverage) {
  // Only partial pixels come here, so the value fits a byte: 1 to 255 for F = 16, and 1 to 15
  // times 16, at most 240, for F = 4.
  coverage_->data()[x - coverage_->bounds().x0] =
      static_cast<std::uint8_t>(F == 16 ? coverage : coverage * 16);
}

template <int F, class Sampler>
std::int32_t SuperSamplingBezierRasterPainter<F, Sampler>::SetXImpl(std::int32_t x, std::int32_t limit) {
  // The rest of a run already found keeps its segmentKind; the limit only shortens what is
  // reported.
  if (x < run_end_) return std::min(limit, run_end_);
  const mvk::int_rectangle& b = bounds();
  if (x < b.x0) {
    segmentKind = kNoCoverage;
    run_end_ = b.x0;
    return std::min(limit, run_end_);
  }
  if (x >= b.x1) {
    segmentKind = kNoCoverage;
    run_end_ = INT32_MAX;
    return limit;
  }
  const std::int32_t coverage =
      cache_valid_ && cache_x_ == x ? cache_coverage_ : CoverageAt(x);
  cache_valid_ = false;
  if (coverage == 0 || coverage == F * F) {
    // Every pixel up to the one holding the next transition is the same.
    segmentKind = coverage ? kFullCoverage : kNoCoverage;
    // With F = 4 and originX = 0, a next transition at sample 22 ends the run at pixel 5, which is
    // then counted by itself. On a cache hit next_change_ still belongs to this pixel, as no other
    // was counted since.
    const std::int64_t end = FloorDivide(next_change_ - sampler_.originX, F);
    run_end_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(end, x + 1, b.x1));
    return std::min(limit, run_end_);
  }
  segmentKind = kPartialCoverage;
  WriteAlpha(x, coverage);
  std::int32_t column = x + 1;
  for (; column < limit && column < b.x1; ++column) {
    const std::int32_t c = CoverageAt(column);
    if (c == 0 || c == F * F) {
      // The pixel that ends a partial run has been counted already, so its result is kept for the
      // call that starts the next run there.
      cache_valid_ = true;
      cache_x_ = column;
      cache_coverage_ = c;
      break;
    }
    WriteAlpha(column, c);
  }
  run_end_ = column;
  return std::min(limit, run_end_);
}

template <int F, class Sampler>
void SuperSamplingBezierRasterPainter<F, Sampler>::FillCoverageRow(std::int32_t y, std::int32_t x0,
                                                          std::int32_t x1, std::uint8_t* out,
                                                          std::int32_t* scratch) {
  SetYImpl(y);
  const std::size_t width = static_cast<std::size_t>(std::max(0, x1 - x0));
  std::fill(out, out + width, std::uint8_t{0});
  if (width == 0 || y < bounds().y0 || y >= bounds().y1) return;
  // The lists are read by a local index and their cursors stay put, so a run walk over the same
  // row can still follow.
  PrepareRow();
  // A span [a, b) of one sample row covers min(max(b - iF, 0), F) minus
  // min(max(a - iF, 0), F) samples of pixel i: F for the pixels below a
  // position's pixel and the position's remainder in its own. partial[i]
  // takes the remainders of the positions in pixel i; whole[i] the change
  // at pixel i of the F a pixel that positions further right add (prefix
  // sums give each pixel's share). No case of the span's ends is told
  // apart, so the loop does not branch on where they fall.
  std::int32_t* partial = scratch;
  // Each half has width + 1 entries because a span ending at the right limit falls in pixel index
  // width.
  std::int32_t* whole = scratch + width + 1;
  std::fill(scratch, scratch + 2 * (width + 1), 0);
  const std::int64_t base = sampler_.originX + std::int64_t{x0} * F;
  const std::int64_t limit = base + static_cast<std::int64_t>(width) * F;
  for (ScanlineEdgeList* list : lists_) {
    if (list->empty) continue;
    const ScanlineEdgeList& l = *list;
    // Spans run from an even transition to the next (the last to the end
    // of the row when the sentinel follows it).
    for (std::size_t c = 0; l[c] < limit; c += 2) {
      const std::int64_t from = std::max(l[c], base) - base;
      const std::int64_t to = std::min(l[c + 1], limit) - base;
      if (from < to) {
        // Both lie in [0, width F] here.
        const auto a = static_cast<std::uint64_t>(from), b = static_cast<std::uint64_t>(to);
        constexpr std::uint64_t kF = F;
        // With F = 4, a span [5, 14) puts -1 in partial[1], +4 in whole[1], +2 in partial[3] and
        // -4 in whole[3]. The sums below give 0, 3, 4 and 2, which are its 9 samples.
        partial[a / kF] -= static_cast<std::int32_t>(a % kF);
        whole[a / kF] += F;
        partial[b / kF] += static_cast<std::int32_t>(b % kF);
        whole[b / kF] -= F;
      }
      // Stopping here also keeps the index from stepping past the sentinel when that closes the
      // last span.
      if (l[c + 1] >= limit) break;
    }
  }
  std::int32_t covered = 0;
  for (std::size_t i = 0; i < width; ++i) {
    covered += whole[i];
    const std::int32_t coverage = partial[i] + covered;
    // A full pixel comes to 256 for either F and is held to 255.
    out[i] = static_cast<std::uint8_t>(std::min(coverage * (F == 16 ? 1 : 16), 255));
  }
}

template <int F, class Sampler>
void SuperSamplingBezierRasterPainter<F, Sampler>::CompositeClip(
    gpu::gpuElementAttributes& element) {
  // Nothing is queued by a CPU painter, nor by a GPU painter whose path was dropped for empty
  // bounds.
  if (!gpu_ || !tess_path_) return;
  const BTESS::sTypedMatrix m =
      BTESS::makeTypedMatrix(matrix_.a, matrix_.b, matrix_.c, matrix_.d, matrix_.e, matrix_.f);
  // A rectangle stays one in device space only under an axis-keeping matrix.
  element.isAxisAlignedRect = m.type <= BTESS::kAxisSwapType && tess_path_->isAxisAlignedRect();
  gpu_->AddPathElement(m, *tess_path_, gpu::kThinLineRequest | gpu::kAntialiasRequest, element);
}

// Maps all four corners, since a turn or skew can make any of them the extreme. A box of 0 to 10
// by 0 to 20 under a = 0, b = 1, c = -1, d = 0 becomes -20 to 0 by 0 to 10, then -21 to 1 by -1 to
// 11 with the fringe.
mvk::int_rectangle TessPathDeviceBounds(const BTESS::CTessPath* path, const Matrix& matrix,
                                        const mvk::int_rectangle& area) {
  if (!path || !(path->flags() & BTESS::kPathBoundsValid) || path->count() == 0) return {};
  const BTESS::sBox& b = path->bounds();
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const double x : {b.minX, b.maxX}) {
    for (const double y : {b.minY, b.maxY}) {
      const double dx = matrix.a * x + matrix.c * y + matrix.e;
      const double dy = matrix.b * x + matrix.d * y + matrix.f;
      x0 = std::min(x0, dx);
      y0 = std::min(y0, dy);
      x1 = std::max(x1, dx);
      y1 = std::max(y1, dy);
    }
  }
  // NaN corners never replace the infinite starting values, so a box with no usable corner ends up
  // here.
  if (!(x0 <= x1) || !(y0 <= y1)) return {};
  // Hairlines and anti-aliased edges reach a pixel beyond the geometry.
  auto clamp = [](double v) {
    // Clamped before the cast, because converting a double outside the integer's range is
    // undefined.
    return static_cast<std::int32_t>(std::clamp(v, -2147483647.0, 2147483647.0));
  };
  const mvk::int_rectangle box{clamp(std::floor(x0) - 1), clamp(std::floor(y0) - 1),
                               clamp(std::ceil(x1) + 1), clamp(std::ceil(y1) + 1)};
  return mvk::rectangle::intersect(box, area);
}

// The member bodies are in this source file, so a new pairing of F and sampler needs its own line
// here to link.
template class SuperSamplingBezierRasterPainter<4>;
template class SuperSamplingBezierRasterPainter<16>;
template class SuperSamplingBezierRasterPainter<4, ThinStrokeBezierSampler>;

}  // namespace morvane::imaging_model
