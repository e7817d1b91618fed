// The definitions of the image sampler templates (image_sampler.h), for
// the files that instantiate them with their traits.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "engine/colour/image_sampler.h"
#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/raster/matrix_operations.h"

namespace morvane::imaging_model {

namespace sampler_detail {

// Resamples a source raster into one reused output row, a span at a time. The base constructor
// inverts the map, checks the domain and lays out one heap buffer; SampleSpan then cuts its span
// with CutSpan, finds source positions with SourcePosition and turns them into pixel indices with
// Address. The nearest-neighbour sampler copies the pixel at those indices, while the filtering
// one writes sample records into the buffer and runs a convolution or average over them for each
// channel. Those records, row_part_ and the per-channel caches persist between calls, so they must
// be rebuilt or moved together when the span or row changes. Each sampled row overwrites the one
// before it, so a caller has to use a row before asking for the next.
inline bool Contains(const mvk::int_rectangle& outer, const mvk::int_rectangle& inner) {
  return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 &&
         inner.y1 <= outer.y1;
}

// Whether outer holds inner grown by g0 on the left and top and g1 on the
// right and bottom, in 64 bits (no bound wraps).
inline bool ContainsGrown(const mvk::int_rectangle& outer, const mvk::int_rectangle& inner,
                          std::int64_t g0, std::int64_t g1) {
  return inner.x0 - g0 >= outer.x0 && inner.y0 - g0 >= outer.y0 && inner.x1 + g1 <= outer.x1 &&
         inner.y1 + g1 <= outer.y1;
}

// The most the across-row caches of one sampler take.
constexpr std::uint64_t kMaxAcrossRowBytes = std::uint64_t{64} << 20;

// Adds at most 15 bytes (an address 3 past a boundary moves up 13, an aligned one stays), so
// whoever allocates must leave that much room.
inline std::uint8_t* AlignUp16(std::uint8_t* p) {
  const auto v = reinterpret_cast<std::uintptr_t>(p);
  return reinterpret_cast<std::uint8_t*>((v + 15) & ~std::uintptr_t{15});
}

// A source position on a grid of 2^-30 samples. The same device pixel's
// position, computed through another translation (the page moved by a
// tile's origin) or from another start, differs by rounding errors far
// below the grid: on it, a position on a phase or sample boundary falls on
// the same side whatever part of the page is drawn. Positions too large
// for the grid are left as they are.
inline double OnPositionGrid(double v) {
  constexpr double kGrid = 1073741824.0;  // 2^30
  // From 2^22 on, a double has no more than 30 fraction bits, so such a value is already on the
  // grid. NaN fails the comparison and passes through unchanged; Address deals with it.
  return std::fabs(v) < 4194304.0 ? std::nearbyint(v * kGrid) / kGrid : v;
}

// The scale of a map's linear part: the smaller singular value when both
// shrink, else their mean.
inline double MapScale(const Matrix& m) {
  double s1 = 0, s2 = 0;
  GetMatrixScaleFactors(m, s1, s2);
  // Factors 0.5 and 0.25 give 0.25, so the filter is wide enough for the stronger reduction; 0.5
  // and 2 do not both shrink and give 1.25.
  return s1 < 1 && s2 < 1 ? std::min(s1, s2) : (s1 + s2) / 2;
}

}  // namespace sampler_detail

template <class Traits>
base_image_sampler<Traits>::base_image_sampler(mvk::transient_heap& heap,
                                               const SamplingRequest& request, bool noMargin,
                                               bool withRecords)
    : request_(request), no_margin_(noMargin) {
  const Matrix& m = request.map;
  Matrix inverse;
  // Only the linear part is inverted. SourcePosition subtracts the translation from the device
  // position before it applies this inverse. A map that cannot be inverted has no source position
  // for a pixel and is refused here.
  if (!InvertMatrix(inverse, {m.a, m.b, m.c, m.d, 0, 0})) throw mvk::corrupt_data();
  m11_ = inverse.a;
  m12_ = inverse.b;
  m21_ = inverse.c;
  m22_ = inverse.d;
  scale_ = sampler_detail::MapScale(m);

  const mvk::int_rectangle& domain = request.domain;
  const SampledRasterView& source = request.source;
  // An empty domain is accepted wherever it lies: width_ or height_ becomes 0 and CutSpan then
  // turns every span away.
  if (!mvk::rectangle::is_empty(domain) && !sampler_detail::Contains(source.bounds, domain))
    throw mvk::corrupt_data();
  width_ = std::max<std::int64_t>(0, std::int64_t{domain.x1} - domain.x0);
  height_ = std::max<std::int64_t>(0, std::int64_t{domain.y1} - domain.y0);
  // When the mapped box has no integer bounds, the output area stands in for the footprint, so the
  // intersection below cuts nothing.
  if (!MapBoxToIntBounds(
          footprint_, {double(domain.x0), double(domain.y0), double(domain.x1), double(domain.y1)},
          m))
    footprint_ = request.output.bounds;
  // Both periods must be finite and above 0, because Address divides by them; otherwise the
  // request is sampled as a single image.
  if (request.period && request.period[0] > 0 && request.period[1] > 0 &&
      std::isfinite(request.period[0]) && std::isfinite(request.period[1])) {
    periodic_ = true;
    period_[0] = request.period[0];
    period_[1] = request.period[1];
  }
  // A repeated cell covers the whole output area, while a single image covers only its own
  // footprint.
  output_rect_ = periodic_ ? request.output.bounds
                           : mvk::rectangle::intersect(request.output.bounds, footprint_);
  // Mirroring (a negative a or d) does not count as rotated, but a quarter turn does. When this is
  // false the source row depends on y alone, which the record moving and the column caches rely
  // on.
  rotated_ = m.b != 0 || m.c != 0;
  current_row_ = output_rect_.y0 - 1;
  budget_ = GetTimeSliceBudget();
  // The address leaves out the first offset, which readers of single channels add themselves. It
  // stays null for an empty domain, and CutSpan keeps that from being read.
  if (width_ > 0 && height_ > 0) domain_address_ = source.PixelAt(domain.x0, domain.y0);

  // Row width: the columns output rows hold, a multiple of 16 pixels.
  const std::int64_t columns =
      std::max<std::int64_t>(0, std::int64_t{request.output.xEnd} - request.output.xStart);
  // The limit leaves room for the rounding up below, so the padded width still fits 32 bits. For
  // example, 17 columns become 32.
  if (columns > std::numeric_limits<std::int32_t>::max() - 15) throw std::overflow_error("");
  row_width_ = static_cast<std::int32_t>((columns + 15) & ~std::int64_t{15});
  const auto pixel = static_cast<std::uint64_t>(std::max<std::int64_t>(source.pixelStride, 1));
  plane_size_ = static_cast<std::int64_t>(
      mvk::checked_size_multiply(static_cast<std::uint64_t>(row_width_), pixel));
  // An interleaved row is one plane whose pixel stride already spans the channels: 32 pixels of
  // stride 3 take 96 bytes. A planar row of 3 channels and stride 1 takes 3 planes of 32 bytes.
  const std::uint64_t planes =
      source.planar ? static_cast<std::uint64_t>(source.channelCount()) : 1;
  const std::uint64_t outputBytes =
      mvk::checked_size_multiply(static_cast<std::uint64_t>(plane_size_), planes);
  record_bytes_ = withRecords
                      ? mvk::checked_size_multiply(static_cast<std::uint64_t>(row_width_) + 1,
                                                   sizeof(SampleRecord)) +
                            256
                      : 0;
  // The two alignments below use up to 30 of these spare bytes.
  const std::uint64_t total = mvk::checked_offset_add(
      mvk::checked_offset_add(outputBytes, record_bytes_), std::uint64_t{128 + 4096});
  buffer_ = static_cast<std::uint8_t*>(heap.allocate_bytes(total));
  records_ = sampler_detail::AlignUp16(buffer_);
  // The records come first and the output rows after them. Without records record_bytes_ is 0, and
  // the output starts at the aligned buffer itself.
  output_ = sampler_detail::AlignUp16(records_ + record_bytes_);
}

template <class Traits>
SamplerOutputRow base_image_sampler<Traits>::GetOutputRow() const {
  const SampledRasterView& source = request_.source;
  SamplerOutputRow row;
  row.x0 = request_.output.xStart;
  row.x1 = request_.output.xStart + row_width_;
  row.layout.channelCount = source.channels;
  // Planar output planes start right at output_, so the source's first offset does not apply. An
  // interleaved row keeps the source's layout within a pixel, offset included.
  row.layout.firstOffset = source.planar ? 0 : source.firstOffset;
  row.layout.channelStep = source.planar ? plane_size_ : source.channelStride;
  row.layout.xStep = source.pixelStride;
  row.layout.yStep = 0;
  row.data = output_;
  return row;
}

template <class Traits>
std::int64_t base_image_sampler<Traits>::OutputChannelStart(std::int64_t c) const {
  // Must agree with the layout GetOutputRow reports, since the samplers write through this offset
  // and the caller reads through that layout.
  const SampledRasterView& source = request_.source;
  return source.planar ? c * plane_size_ : source.firstOffset + c * source.channelStride;
}

template <class Traits>
bool base_image_sampler<Traits>::CutSpan(std::int32_t y, std::int32_t& x0, std::int32_t& x1) const {
  if (width_ <= 0 || height_ <= 0) return false;
  if (y < output_rect_.y0 || y >= output_rect_.y1) return false;
  // The end is that of the padded row, so a span may run past the requested xEnd into the padding,
  // but not past the allocated row. It is taken in 64 bits because xStart plus the width may
  // exceed 32.
  const std::int64_t rowEnd = std::int64_t{request_.output.xStart} + row_width_;
  x0 = std::max({x0, output_rect_.x0, request_.output.xStart});
  x1 = static_cast<std::int32_t>(std::min<std::int64_t>({x1, output_rect_.x1, rowEnd}));
  return x0 < x1;
}

template <class Traits>
void base_image_sampler<Traits>::SourcePosition(std::int32_t y, std::int32_t x0, double& x,
                                                double& yy) const {
  // Pixel centres lie at half positions, so pixel 0 is sampled at 0.5.
  const double u = x0 + 0.5 - request_.map.e;
  const double v = y + 0.5 - request_.map.f;
  // The position is rounded in source raster coordinates first; taking off the whole-numbered
  // domain origin then leaves its fraction as it was.
  x = sampler_detail::OnPositionGrid(u * m11_ + v * m21_) - request_.domain.x0;
  yy = sampler_detail::OnPositionGrid(u * m12_ + v * m22_) - request_.domain.y0;
}

template <class Traits>
std::int64_t base_image_sampler<Traits>::Address(double& z, std::int64_t lo, std::int64_t hi,
                                                 double period) const {
  // A position already in range is left unwrapped, so margin pixels can still be read. With lo 0,
  // hi 9 and period 10, -0.25 wraps to 9.75 and gives index 9. With period 12 it wraps to 11.75,
  // which lies in the gap between cells and is clamped to 9 below.
  if (periodic_ && !(z >= lo && z < hi + 1.0)) z -= period * std::floor(z / period);
  // Compared as doubles, so that no position out of the integer range (or
  // NaN) is ever converted.
  if (!(z >= lo)) {
    // Moving z as well keeps the callers' distance from the pixel centre within half a pixel: lo
    // gives +0.5 here, and hi + 1 gives -0.5 below.
    z = static_cast<double>(lo);
    return lo;
  }
  if (!(z < hi + 1.0)) {
    z = static_cast<double>(hi + 1);
    return hi;
  }
  return static_cast<std::int64_t>(std::floor(z));
}

template <class Traits>
nn_image_sampler<Traits>::nn_image_sampler(mvk::transient_heap& heap,
                                           const SamplingRequest& request, bool noMargin)
    : base_image_sampler<Traits>(heap, request, noMargin, false) {
  // Without a pixel of source on every side of the domain, SampleSpan must keep its indices inside
  // the domain.
  this->clamped_ = !sampler_detail::ContainsGrown(request.source.bounds, request.domain, 1, 1);
}

template <class Traits>
void nn_image_sampler<Traits>::SampleSpan(std::int32_t y, std::int32_t, std::int32_t) {
  // Starting from the output rectangle makes repeated calls for one row give the same result,
  // whatever span each asked for.
  std::int32_t x0 = this->output_rect_.x0, x1 = this->output_rect_.x1;
  if (!this->CutSpan(y, x0, x1)) return;
  const SampledRasterView& source = this->request_.source;
  const bool inside = this->clamped_ || this->no_margin_;
  // With a margin, a position up to one pixel outside the domain reads the real neighbour in the
  // source. Otherwise it repeats the domain's edge pixel.
  const std::int64_t xlo = inside ? 0 : -1, xhi = inside ? this->width_ - 1 : this->width_;
  const std::int64_t ylo = inside ? 0 : -1, yhi = inside ? this->height_ - 1 : this->height_;
  const std::int64_t ps = source.pixelStride;
  const std::int64_t channels = source.channelCount();
  std::uint8_t* out = this->output_ + (std::int64_t{x0} - this->request_.output.xStart) * ps;
  // Each pixel's position is computed, not stepped to: steps add up
  // rounding errors that depend on where the span starts.
  for (std::int32_t k = x0; k < x1; ++k, out += ps) {
    double px = 0, py = 0;
    this->SourcePosition(y, k, px, py);
    const std::int64_t X = this->Address(px, xlo, xhi, this->period_[0]);
    const std::int64_t Y = this->Address(py, ylo, yhi, this->period_[1]);
    const std::uint8_t* pixel = this->domain_address_ + X * ps + Y * source.rowStride;
    // Planar channels lie in separate planes whose spacing differs between source and output, so
    // each is copied by itself. An interleaved pixel is copied whole, with its first offset and
    // any unused bytes, which is why GetOutputRow keeps the source layout.
    if (source.planar) {
      for (std::int64_t c = 0; c < channels; ++c)
        out[c * this->plane_size_] = pixel[source.firstOffset + c * source.channelStride];
    } else {
      std::memcpy(out, pixel, static_cast<std::size_t>(ps));
    }
  }
}

template <class Traits>
filtering_image_sampler<Traits>::filtering_image_sampler(mvk::transient_heap& heap,
                                                         const SamplingRequest& request, int kind,
                                                         int subKind, double secondScale,
                                                         bool noMargin)
    : base_image_sampler<Traits>(heap, request, noMargin, true) {
  filter_ = MakeFilterDescription(kind, subKind, this->scale_, secondScale);
  // The pixels the windows reach (FilterReach, in 64 bits): by their own
  // offsets without a margin, else by a whole window on every side.
  const mvk::int_rectangle& s = filter_.reach;
  // The full width of a window: a reach of -1 to 2 gives 4.
  const std::int64_t grow = std::int64_t{s.x1} - s.x0 + 1;
  // For that reach, the test without a margin asks for 1 pixel on the left and top and 2 on the
  // right and bottom; with a margin it asks for 4 on every side.
  can_filter_ =
      noMargin ? sampler_detail::ContainsGrown(request.source.bounds, request.domain,
                                               -std::int64_t{s.x0}, s.x1)
               : sampler_detail::ContainsGrown(request.source.bounds, request.domain, grow, grow);
  this->clamped_ = !can_filter_;
  // The weights, row function and caches stay null from here, so SampleSpan has to test
  // can_filter_ before anything else.
  if (!can_filter_) return;
  weights_ = heap.create<FilterWeightTable>(heap, filter_);
  row_function_ = ChooseSamplerRowFunction(filter_);
  if (!this->rotated_ && IsConvolvingFilter(filter_)) {
    // One row of windows reaches the domain's columns and a window beyond
    // each side.
    // The transient heap hands out bytes without alignment.
    column_capacity_ = this->width_ + 2 * grow + 2;
    // The 16 extra bytes pay for the alignment that follows.
    std::uint8_t* sums = static_cast<std::uint8_t*>(heap.allocate_bytes(mvk::checked_offset_add(
        mvk::checked_size_multiply(static_cast<std::uint64_t>(column_capacity_),
                                   sizeof(std::int32_t)),
        std::uint64_t{16})));
    column_sums_ = reinterpret_cast<std::int32_t*>(sampler_detail::AlignUp16(sums));
    // A vertical enlargement reads each source row for several output
    // rows: its horizontal pass is kept for them.
    const std::int64_t channels = request.source.channelCount();
    // The bytes of one channel's cache: a row of 1024 columns with 4 taps takes 16384.
    const std::uint64_t rowBytes = mvk::checked_size_multiply(
        static_cast<std::uint64_t>(this->row_width_) * filter_.taps, sizeof(std::int32_t));
    // Upright, |d| above 1 means successive output rows move less than one source row apart, so
    // their windows overlap. If a condition fails, across_ stays null and the column sums do the
    // work.
    if (request.source.pixelStride == 1 && std::fabs(request.map.d) > 1 &&
        filter_.taps <= AcrossRowCache::kMaxTaps &&
        rowBytes * static_cast<std::uint64_t>(channels) <= sampler_detail::kMaxAcrossRowBytes) {
      across_ = heap.allocate_array<AcrossRowCache>(static_cast<std::uint64_t>(channels));
      const bool narrow = AcrossSumsFit32(*weights_);
      for (std::int64_t c = 0; c < channels; ++c) {
        // Constructing in place gives each cache its empty keys and null anchor. Every channel
        // needs its own, since the keys are addresses of that channel's samples.
        AcrossRowCache* cache = new (&across_[c]) AcrossRowCache;
        cache->rows = heap.allocate_array<std::int32_t>(rowBytes / sizeof(std::int32_t));
        cache->width = this->row_width_;
        cache->narrow = narrow;
      }
    }
  }
  // A one-tap copy does not convolve either; asking for at least 2 taps leaves only the area
  // average.
  if (!this->rotated_ && !IsConvolvingFilter(filter_) && filter_.taps >= 2 &&
      request.source.pixelStride == 1) {
    // An area average: column sums for each channel over a row of windows.
    const std::int64_t channels = request.source.channelCount();
    const std::int64_t capacity = this->width_ + 2 * grow + 2;
    const std::uint64_t bytes = mvk::checked_size_multiply(
        mvk::checked_size_multiply(static_cast<std::uint64_t>(capacity) + 8, sizeof(std::uint16_t)),
        static_cast<std::uint64_t>(channels));
    // Above the limit box_ stays null and the row function averages each block directly.
    if (bytes <= sampler_detail::kMaxAcrossRowBytes) {
      box_ = heap.allocate_array<BoxColumnSums>(static_cast<std::uint64_t>(channels));
      for (std::int64_t c = 0; c < channels; ++c) {
        BoxColumnSums* sums = new (&box_[c]) BoxColumnSums;
        // 8 entries of room for the wide sums across, never counted.
        sums->sums = heap.allocate_array<std::uint16_t>(static_cast<std::uint64_t>(capacity) + 8);
        std::fill(sums->sums, sums->sums + capacity + 8, std::uint16_t{0});
        sums->capacity = capacity;
      }
    }
  }
  // A negative phase means the position lies past the pixel's centre, so these filters start their
  // window one pixel or row further on. For other filters both shifts stay 0.
  if (filter_.shiftOnNegativePhase) {
    next_pixel_shift_ = request.source.pixelStride;
    next_row_shift_ = request.source.rowStride;
  }
  // Where the window's first pixel may stand: the windows then read only
  // the pixels the reach test found in the source.
  const std::int64_t W = this->width_, H = this->height_;
  if (noMargin) {
    range_[0] = 0, range_[1] = W - 1, range_[2] = 0, range_[3] = H - 1;
  } else {
    // With a reach of -1 to 2 and W = 10, X runs from -3 to 11. Before any phase shift, the first
    // window covers pixels -4 to -1, just left of the domain, and the last covers 10 to 13, just
    // right of it.
    range_[0] = -std::int64_t{s.x1} - 1, range_[1] = W - s.x0;
    range_[2] = -std::int64_t{s.y1} - 1, range_[3] = H - s.y0;
  }
}

template <class Traits>
std::int64_t filtering_image_sampler<Traits>::RowPart(double& yy, std::int16_t& phase) const {
  const std::int64_t Y = this->Address(yy, range_[2], range_[3], this->period_[1]);
  // The distance from the sample position to the pixel's centre, from -0.5 to 0.5. It must use yy
  // as Address left it, wrapped or clamped. With 16 phases, yy = 3.25 gives Y = 3, c = 0.25 and
  // phase 4; yy = 3.75 gives c = -0.25 and phase -4, and the row shift applies.
  const double c = static_cast<double>(Y) + 0.5 - yy;
  const std::int32_t half = weights_->phases() / 2;
  phase = static_cast<std::int16_t>(
      std::clamp(static_cast<std::int32_t>(std::floor(weights_->phases() * c)), -half, half));
  return (Y + filter_.reach.y0) * this->request_.source.rowStride + (c < 0 ? next_row_shift_ : 0);
}

template <class Traits>
void filtering_image_sampler<Traits>::Recompute(std::int32_t y, std::int32_t x0, std::int32_t x1) {
  double x = 0, yy = 0;
  this->SourcePosition(y, x0, x, yy);
  const std::int64_t ps = this->request_.source.pixelStride;
  const std::int32_t d = weights_->phases(), half = d / 2;
  auto* records = reinterpret_cast<SampleRecord*>(this->records_);
  // Upright, every sample of the row has one row part and phase.
  std::int16_t uprightPhase = 0;
  // A copy, because RowPart changes the position it is given.
  double uprightY = yy;
  const std::int64_t uprightRowPart = this->rotated_ ? 0 : RowPart(uprightY, uprightPhase);
  for (std::int32_t k = 0; k < x1 - x0; ++k) {
    double px = 0, py = 0;
    this->SourcePosition(y, x0 + k, px, py);
    const std::int64_t X = this->Address(px, range_[0], range_[1], this->period_[0]);
    const double b = static_cast<double>(X) + 0.5 - px;
    std::int16_t yPhase = uprightPhase;
    const std::int64_t rowPart = this->rotated_ ? RowPart(py, yPhase) : uprightRowPart;
    // The offset counts from the domain's first pixel and names no channel, so one set of records
    // serves all channels. With X = 5, a reach starting at -1, stride 3 and a pixel shift of 3,
    // the x part is 4 × 3 + 3 = 15.
    records[k].offset = (X + filter_.reach.x0) * ps + (b < 0 ? next_pixel_shift_ : 0) + rowPart;
    records[k].xPhase = static_cast<std::int16_t>(
        std::clamp(static_cast<std::int32_t>(std::floor(d * b)), -half, half));
    records[k].yPhase = yPhase;
    // MoveToRow measures its step from this value. Under rotation it is just the last pixel's row
    // part, but then the records are recomputed for each span and it is not used.
    row_part_ = rowPart;
  }
  // The buffer has room for one record beyond the row width, and this copy fills the slot after
  // the span's last.
  records[x1 - x0] = records[0];
}

template <class Traits>
void filtering_image_sampler<Traits>::MoveToRow(std::int32_t y, std::int32_t count) {
  double x = 0, yy = 0;
  // Only the y position matters here: in an upright map x does not depend on the row, so the
  // records keep their columns and x phases.
  this->SourcePosition(y, this->span_x0_, x, yy);
  std::int16_t phase = 0;
  const std::int64_t rowPart = RowPart(yy, phase);
  // The difference includes any change in the phase shift, so one addition corrects every record.
  // It has to be taken before row_part_ is replaced.
  const std::int64_t delta = rowPart - row_part_;
  row_part_ = rowPart;
  auto* records = reinterpret_cast<SampleRecord*>(this->records_);
  // The bound is inclusive so that the extra record after the span moves too.
  for (std::int32_t k = 0; k <= count; ++k) {
    records[k].offset += delta;
    records[k].yPhase = phase;
  }
}

template <class Traits>
void filtering_image_sampler<Traits>::SampleSpan(std::int32_t y, std::int32_t x0, std::int32_t x1) {
  if (!can_filter_ || !this->CutSpan(y, x0, x1)) return;
  // Compared after the cut, so requests that differ only outside the output area still reuse the
  // records.
  const bool sameSpan = x0 == this->span_x0_ && x1 == this->span_x1_;
  if (this->rotated_ || this->first_row_ || !sameSpan) {
    Recompute(y, x0, x1);
    for (std::int64_t c = 0; c < this->request_.source.channelCount(); ++c) {
      // The cached sums belong to the old records' columns and would be wrong for new ones. A move
      // by whole rows keeps the columns, so the branch below leaves the caches filled.
      if (across_) across_[c].Reset();
      if (box_) box_[c].Reset();
    }
    if (column_sums_)
      separable_ =
          FindSeparableSpan(reinterpret_cast<const SampleRecord*>(this->records_), x1 - x0,
                            this->request_.source.pixelStride, *weights_, column_capacity_);
  } else if (y != this->current_row_) {
    // Every record moves by the same whole rows, and the span with them.
    const std::int64_t before = reinterpret_cast<const SampleRecord*>(this->records_)[0].offset;
    MoveToRow(y, x1 - x0);
    // lo is an offset of the same kind as the records', so it moves by the same amount; the
    // columns spanned do not change and need no new search.
    separable_.lo += reinterpret_cast<const SampleRecord*>(this->records_)[0].offset - before;
  }
  this->first_row_ = false;
  this->current_row_ = y;
  this->span_x0_ = x0;
  this->span_x1_ = x1;

  const SampledRasterView& source = this->request_.source;
  const std::int64_t ps = source.pixelStride;
  const std::uint8_t* first = this->domain_address_ + source.firstOffset;
  std::uint8_t* out = this->output_ + (std::int64_t{x0} - this->request_.output.xStart) * ps;
  const auto* records = reinterpret_cast<const SampleRecord*>(this->records_);
  const std::uint8_t* firstOut = out + this->OutputChannelStart(0);
  for (std::int64_t c = 0; c < source.channelCount(); ++c) {
    const std::uint8_t* channel = first + c * source.channelStride;
    std::uint8_t* to = out + this->OutputChannelStart(c);
    // Relies on channel 0 having been written in the first pass. Stepping by the pixel stride
    // leaves the other channels of an interleaved row alone.
    if (c > 0 && source.sameChannels) {
      for (std::int64_t k = 0; k < std::int64_t{x1} - x0; ++k) to[k * ps] = firstOut[k * ps];
      continue;
    }
    // The cached paths come first and the general ones last. Either may decline a span by
    // returning false with nothing written, so the next can start on the same output.
    if (box_ && AverageThroughColumnSums(records, x1 - x0, channel, source.rowStride, filter_.taps,
                                         to, ps, box_[c]))
      continue;
    if (across_ && ConvolveThroughAcrossRows(records, x1 - x0, channel, source.rowStride, *weights_,
                                             to, ps, across_[c]))
      continue;
    // Stays false where no column sums were set up, as under rotation or for an area average; the
    // row function then handles each record by itself.
    if (separable_.ok)
      ConvolveSeparableSpan(separable_, records, x1 - x0, channel, ps, source.rowStride, *weights_,
                            to, ps, column_sums_);
    else
      row_function_(records, x1 - x0, channel, ps, source.rowStride, *weights_, to, ps);
  }
}

}  // namespace morvane::imaging_model
