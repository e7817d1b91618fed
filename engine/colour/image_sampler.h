// Image samplers: a source raster of 8-bit samples resampled into device
// rows through an affine map, one span of one row at a time. The nearest-
// neighbour sampler copies the source pixel under each output pixel's
// centre; the filtering sampler convolves with a separable kernel of the
// filter bank (image_filter_bank.h) chosen by the map's scale. Both can
// address the source periodically (a pattern cell repeated).
//
// The classes are templates over sampler traits, instantiated once per
// user: the pattern tiler here (PatternTilerImageSamplerTraits, in
// image_sampler.cpp) and image painting with traits of its own. Traits
// give the signal (ByteSignal: the samplers read and write bytes) and
// nothing else yet; the definitions are in image_sampler_impl.h, which
// a user's instantiation file includes.
//
// Filtering per span: every output pixel's source position gives a sample
// record {address of the window's first pixel, x phase, y phase}, computed
// once per span and, for a map without rotation or skew, only moved to the
// next row after that; the row function then convolves N × N windows with
// integer weights (2048 = 1), unrolled for 2 to 8 taps, or averages N × N
// blocks for a box that shrinks.
//
// Everything lives in a transient heap: samplers, their weight tables and
// their one buffer (sample records and output rows).
#pragma once

#include <cstdint>

#include "engine/colour/image_filter_bank.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/plane_descriptor.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/raster/plane.h"
#include "engine/raster/raster_painter.h"

namespace morvane::imaging_model {

// A raster of 8-bit samples as the samplers read it (and ExtendRaster
// writes it). Channel c of pixel (x, y) is at base + firstOffset +
// (y − bounds.y0) × rowStride + (x − bounds.x0) × pixelStride +
// c × channelStride; a planar raster has every channel in a plane of its
// own, channelStride apart.
struct SampledRasterView {
  mvk::int_rectangle bounds;
  std::int64_t channels = 1;  // -1 counts as 1
  std::int64_t firstOffset = 0;
  std::int64_t channelStride = 0;
  bool planar = false;
  std::int64_t rowStride = 0;
  std::int64_t pixelStride = 1;
  std::uint8_t* base = nullptr;
  // Every channel holds the same samples (a gray image filled into a
  // colour buffer): the filtering sampler convolves the first channel and
  // copies its output to the others.
  bool sameChannels = false;

  std::int64_t channelCount() const { return channels < 0 ? 1 : channels; }
  // The start of pixel (x, y), before the first offset.
  std::uint8_t* PixelAt(std::int32_t x, std::int32_t y) const {
    return base + (std::int64_t{y} - bounds.y0) * rowStride +
           (std::int64_t{x} - bounds.x0) * pixelStride;
  }
};

struct SamplingRequest {
  MorvaneContext* context = nullptr;
  // Image domain to device space.
  Matrix map;
  // The source pixels that make up the image, in source raster coordinates;
  // they must lie inside the source's bounds (else mvk::corrupt_data).
  mvk::int_rectangle domain;
  SampledRasterView source;
  // The device area to fill, and the columns output rows must hold.
  PaintArea output;
  // The horizontal and vertical period in source pixels, or null; a period
  // present means periodic addressing (one that is not above 0 is ignored).
  const double* period = nullptr;
};

// One output pixel of the current span: the window's first pixel, as an
// offset from the image domain's first pixel, and its phase indices.
struct SampleRecord {
  std::int64_t offset;
  std::int16_t xPhase;
  std::int16_t yPhase;
};

// Where a sampler's output row lies: its columns, the layout of its planes
// (the source's own, or a plane per channel for a planar source; yStep 0)
// and its address.
struct SamplerOutputRow {
  std::int32_t x0 = 0;
  std::int32_t x1 = 0;
  PlaneDescriptor layout;
  std::uint8_t* data = nullptr;
};

// The convolution of one channel over a span: count records, the
// domain's first sample of the channel, the source's steps, the weights,
// and the output with its pixel step.
using SamplerRowFunction = void (*)(const SampleRecord* records, std::int32_t count,
                                    const std::uint8_t* source, std::int64_t pixelStride,
                                    std::int64_t rowStride, const FilterWeightTable& weights,
                                    std::uint8_t* out, std::int64_t outStep);

// The row function of a filter: area average of N × N blocks for a box
// that shrinks, a copy for one tap, the unrolled convolution for 2 to 8
// taps, the general one above.
SamplerRowFunction ChooseSamplerRowFunction(const FilterDescription& f);

// Whether the filter's row function is an N x N convolution (2 taps and
// more, not an area average).
bool IsConvolvingFilter(const FilterDescription& f);

// The same convolution for records that share one row of windows and one
// y phase (an upright or mirrored mapping): each column's vertical sum is
// taken once into sums (capacity entries), then each record's horizontal
// sum of those; the same integers, so the same samples, in about 2N
// products a sample instead of N x N. False, having written nothing, when
// the records do not share a row and phase or need more columns than
// capacity (the caller then takes the row function).
bool ConvolveSamplerRowSeparably(const SampleRecord* records, std::int32_t count,
                                 const std::uint8_t* source, std::int64_t pixelStride,
                                 std::int64_t rowStride, const FilterWeightTable& weights,
                                 std::uint8_t* out, std::int64_t outStep, std::int32_t* sums,
                                 std::int64_t capacity);

// Source rows convolved across (the horizontal pass first), kept for the
// output rows whose windows share them: in an upright vertical enlargement
// each source row's horizontal pass then serves every output row that
// reads it, where the column sums redo a whole row's horizontal pass for
// each output row. One per channel, for up to kMaxTaps taps.
struct AcrossRowCache {
  static constexpr int kMaxTaps = 8;
  std::int32_t* rows = nullptr;  // kMaxTaps rows of `width` sums
  std::int64_t width = 0;
  // The first sample (record 0's window) of the source row each slot holds,
  // null when empty; slots are rows apart from anchor, modulo the taps.
  const std::uint8_t* keys[kMaxTaps] = {};
  const std::uint8_t* anchor = nullptr;
  // Whether every output sum fits 32 bits (AcrossSumsFit32 of the weights);
  // a narrow cache may keep its rows in another layout.
  bool narrow = false;

  void Reset() {
    for (const std::uint8_t*& k : keys) k = nullptr;
    anchor = nullptr;
  }
};

// Whether 255 times the largest sum of absolute weights of any phase,
// squared, with the rounding half, stays within 32 bits.
bool AcrossSumsFit32(const FilterWeightTable& weights);

// The convolution of ConvolveSamplerRowSeparably the other way round, for a
// pixel stride of 1: each source row of the windows is convolved across
// once into the cache, then the rows are summed down; the same integers, so
// the same samples. The records must share one y phase and, since the
// cache was last reset, have moved only by whole rows. False, having
// written nothing, for more taps than the cache holds, more records than
// its width, or a row that lies no whole number of rows from the anchor.
bool ConvolveThroughAcrossRows(const SampleRecord* records, std::int32_t count,
                               const std::uint8_t* source, std::int64_t rowStride,
                               const FilterWeightTable& weights, std::uint8_t* out,
                               std::int64_t outStep, AcrossRowCache& cache);

// The column sums of a box that shrinks (the area average), for one
// channel of an upright mapping: each column's sum over the window's n
// rows, 16 bits (n at most 257). When the windows move down or up by fewer
// rows than n, only the rows that leave and enter are subtracted and
// added, so a reduction that is strong across and mild down (windows that
// overlap from one output row to the next) reads each source row about
// twice instead of n times.
struct BoxColumnSums {
  std::uint16_t* sums = nullptr;  // capacity entries and 8 more
  std::int64_t capacity = 0;
  // The first row's sample of the leftmost window the sums were taken
  // for, null when empty, and the columns they span.
  const std::uint8_t* top = nullptr;
  std::int64_t columns = 0;

  void Reset() { top = nullptr; }
};

// The area average of AverageSamplerRow (the box's row function) through
// the column sums, for a pixel stride of 1: the same integer sums, so the
// same samples. The records must share one row of windows and, since the
// sums were last reset, have moved only by whole rows. False, having
// written nothing, for more than 257 taps, records that do not share a row
// or need more columns than the capacity.
bool AverageThroughColumnSums(const SampleRecord* records, std::int32_t count,
                              const std::uint8_t* source, std::int64_t rowStride, std::int32_t taps,
                              std::uint8_t* out, std::int64_t outStep, BoxColumnSums& cache);

// Where records that share one row of windows and one y phase read: the
// leftmost window's offset and the columns the windows span (at most
// capacity, and no more than a direct convolution would read); ok false
// when the records do not share them. widest: the largest sum of absolute
// weights of any phase; room: the capacity's columns beyond the span's.
struct SeparableSpan {
  bool ok = false;
  std::int64_t lo = 0;
  std::int64_t columns = 0;
  std::int64_t widest = 0;
  std::int64_t room = 0;
};
SeparableSpan FindSeparableSpan(const SampleRecord* records, std::int32_t count,
                                std::int64_t pixelStride, const FilterWeightTable& weights,
                                std::int64_t capacity);
// ConvolveSamplerRowSeparably's convolution over a span found for these
// records, or for records since moved by whole rows with the span's lo
// moved alike (sums of capacity entries).
void ConvolveSeparableSpan(const SeparableSpan& span, const SampleRecord* records,
                           std::int32_t count, const std::uint8_t* source, std::int64_t pixelStride,
                           std::int64_t rowStride, const FilterWeightTable& weights,
                           std::uint8_t* out, std::int64_t outStep, std::int32_t* sums);

template <class Traits>
class base_image_sampler {
 public:
  static_assert(sizeof(typename Traits::Signal::Sample) == 1, "the samplers work on bytes");

  // withRecords: room for the sample records of a filtering sampler.
  base_image_sampler(mvk::transient_heap& heap, const SamplingRequest& request, bool noMargin,
                     bool withRecords);
  virtual ~base_image_sampler() = default;
  base_image_sampler(const base_image_sampler&) = delete;
  base_image_sampler& operator=(const base_image_sampler&) = delete;

  // Fills the output row at [x0, x1) of row y (cut to the output rectangle
  // and the row's columns), every channel.
  virtual void SampleSpan(std::int32_t y, std::int32_t x0, std::int32_t x1) {}
  virtual SamplerOutputRow GetOutputRow() const;
  // The sample-record area (filtering only: one record per pixel of the
  // row width and one more, plus 256 bytes).
  virtual std::uint64_t GetSampleRecordBytes() const { return record_bytes_; }
  // The output rows' first byte.
  virtual std::uint8_t* GetOutputStart() const { return output_; }

  // The scale the filter is chosen by: the smaller singular value of the
  // map when both shrink, else their mean.
  double scale() const { return scale_; }
  const mvk::int_rectangle& footprint() const { return footprint_; }
  const mvk::int_rectangle& outputRectangle() const { return output_rect_; }
  std::int32_t rowWidth() const { return row_width_; }
  bool periodic() const { return periodic_; }
  bool clamped() const { return clamped_; }
  TimeSliceBudget* budget() const { return budget_; }

 protected:
  // The span cut to the rows and columns there is output for; false when
  // nothing is left.
  bool CutSpan(std::int32_t y, std::int32_t& x0, std::int32_t& x1) const;
  // The source position (domain coordinates) of pixel x0's centre on row y.
  void SourcePosition(std::int32_t y, std::int32_t x0, double& x, double& yy) const;
  // Brings z into [lo, hi] (index Z), wrapping first when periodic; z
  // becomes lo or hi + 1 where it was clamped.
  std::int64_t Address(double& z, std::int64_t lo, std::int64_t hi, double period) const;
  // Output offset of channel c's first sample.
  std::int64_t OutputChannelStart(std::int64_t c) const;

  SamplingRequest request_;
  double scale_ = 1;
  double m11_ = 1, m12_ = 0, m21_ = 0, m22_ = 1;
  mvk::int_rectangle footprint_;
  mvk::int_rectangle output_rect_;
  std::int32_t row_width_ = 0;
  bool rotated_ = false;
  bool first_row_ = true;
  bool periodic_ = false;
  bool clamped_ = false;
  bool no_margin_ = false;
  double period_[2] = {0, 0};
  std::int64_t width_ = 0, height_ = 0;  // of the domain
  std::uint8_t* domain_address_ = nullptr;
  std::int64_t plane_size_ = 0;  // of one output plane (planar sources)
  std::int32_t current_row_ = 0;
  std::int32_t span_x0_ = 0, span_x1_ = 0;
  TimeSliceBudget* budget_ = nullptr;
  std::uint8_t* buffer_ = nullptr;
  std::uint64_t record_bytes_ = 0;
  std::uint8_t* records_ = nullptr;
  std::uint8_t* output_ = nullptr;
};

template <class Traits>
class nn_image_sampler : public base_image_sampler<Traits> {
 public:
  nn_image_sampler(mvk::transient_heap& heap, const SamplingRequest& request, bool noMargin);
  // Fills the whole row of the output rectangle, whatever the span.
  void SampleSpan(std::int32_t y, std::int32_t x0, std::int32_t x1) override;
};

template <class Traits>
class filtering_image_sampler : public base_image_sampler<Traits> {
 public:
  filtering_image_sampler(mvk::transient_heap& heap, const SamplingRequest& request, int kind,
                          int subKind, double secondScale, bool noMargin);
  void SampleSpan(std::int32_t y, std::int32_t x0, std::int32_t x1) override;

  // False when the source does not hold every pixel the windows reach: the
  // sampler then writes nothing (MakeImageSampler takes nearest neighbour).
  bool canFilter() const { return can_filter_; }
  const FilterDescription& filter() const { return filter_; }
  const FilterWeightTable* weights() const { return weights_; }
  SamplerRowFunction rowFunction() const { return row_function_; }
  const SampleRecord* records() const {
    return reinterpret_cast<const SampleRecord*>(this->records_);
  }

 private:
  void Recompute(std::int32_t y, std::int32_t x0, std::int32_t x1);
  void MoveToRow(std::int32_t y, std::int32_t count);
  // The y part of a record (row offset with the shift) and its phase.
  std::int64_t RowPart(double& yy, std::int16_t& phase) const;

  FilterDescription filter_;
  FilterWeightTable* weights_ = nullptr;
  SamplerRowFunction row_function_ = nullptr;
  bool can_filter_ = false;
  std::int64_t next_pixel_shift_ = 0, next_row_shift_ = 0;
  std::int64_t range_[4] = {0, 0, 0, 0};  // X lo, X hi, Y lo, Y hi
  std::int64_t row_part_ = 0;
  // Column sums of the separable convolution (upright mappings), for as
  // many columns as one row of windows can reach; null when not used.
  std::int32_t* column_sums_ = nullptr;
  std::int64_t column_capacity_ = 0;
  // The current span's records as the column sums take them.
  SeparableSpan separable_;
  // Per channel, for an upright vertical enlargement with a pixel stride
  // of 1; null when not used.
  AcrossRowCache* across_ = nullptr;
  // Per channel, for an upright area average with a pixel stride of 1;
  // null when not used.
  BoxColumnSums* box_ = nullptr;
};

// The tiler's traits.
struct PatternTilerImageSamplerTraits {
  using Signal = ByteSignal;
};

// The tiler's choice: nearest neighbour for a source that is not planar;
// otherwise the B-spline of the cubic family (kind 3, sub-kind 5) at the
// map's scale, and nearest neighbour again when that cannot filter (for a
// source of any number of channels).
base_image_sampler<PatternTilerImageSamplerTraits>* MakeImageSampler(
    mvk::transient_heap& heap, const SamplingRequest& request);

enum RasterExtension : int {
  kReplicateEdges = 0,
  kPeriodicSteps = 2,
};

// Fills the pixels of outer (cut to the view) outside inner, every channel:
// kReplicateEdges repeats the inner edge pixels; kPeriodicSteps repeats the
// inner raster every steps[0] columns and steps[1] rows, fractional steps
// blending neighbouring pixels and fading across the gap between cells
// (steps not above 0 replicate edges instead). Nothing is done when inner
// is empty or equals outer.
void ExtendRaster(const SampledRasterView& view, const mvk::int_rectangle& inner,
                  const mvk::int_rectangle& outer, int kind, const double* steps);

}  // namespace morvane::imaging_model
