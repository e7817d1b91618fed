#include "engine/render/image/image_sampling.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/colour/image_sampler_impl.h"
#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/raster/path_point.h"
#include "engine/raster/super_sampling_bezier_raster_painter.h"
#include "engine/render/image/image_pipe_chain.h"
#include "engine/render/image/image_pipes.h"
#include "engine/render/image/pdf_image_cache.h"

namespace morvane::imaging_model {
template class base_image_sampler<pdf::render::MyImageSamplerTraits>;
template class nn_image_sampler<pdf::render::MyImageSamplerTraits>;
template class filtering_image_sampler<pdf::render::MyImageSamplerTraits>;
}  // namespace morvane::imaging_model

namespace morvane::pdf::render {

namespace image_sampling_detail {

using imaging_model::SampledRasterView;

// The filter image painting resamples with: the cubic family's Keys
// variant (kind 3, sub-kind 2) at the map's scale.
constexpr int kImageFilterKind = 3;
constexpr int kImageFilterSubKind = 2;

// What filling a row of the source buffer charges per byte of its row.
constexpr std::int64_t kFillChargePerByte = 20;
// What sampling one span charges, whatever its length.
constexpr std::int32_t kSpanCharge = 10000;

// The rows and columns the chain delivers for the plan: the window, reduced.
mvk::int_rectangle ReducedWindow(const ImageDecodePlan& plan) {
  const mvk::int_rectangle& w = plan.window;
  const std::int32_t s = plan.thumbnailShift;
  const std::int64_t block = std::int64_t{1} << s;
  const auto x0 = static_cast<std::int32_t>(w.x0 >> s);
  const auto y0 = static_cast<std::int32_t>(w.y0 >> s);
  return {x0, y0, static_cast<std::int32_t>(x0 + (std::int64_t{w.x1} - w.x0 + block - 1) / block),
          static_cast<std::int32_t>(y0 + (std::int64_t{w.y1} - w.y0 + block - 1) / block)};
}

// Bytes of a planar buffer of the rectangle and channels; beyond the
// engine heap's largest allocation the image is not painted.
std::uint64_t CheckedBufferBytes(const mvk::int_rectangle& r, std::uint64_t channels) {
  const auto w = static_cast<std::uint64_t>(std::int64_t{r.x1} - r.x0);
  const auto h = static_cast<std::uint64_t>(std::int64_t{r.y1} - r.y0);
  const std::uint64_t bytes =
      mvk::checked_size_multiply(mvk::checked_size_multiply(w, h), channels);
  if (bytes > mvk::kMaxAllocation) throw mvk::unimplemented();
  return bytes;
}

namespace {

// Channel by channel: the ends of rows the wide loops leave, and other
// channel counts.
void SplitPixels(const std::uint8_t* __restrict row, std::int64_t from, std::int64_t width,
                 std::int64_t channels, std::uint8_t* __restrict out, std::int64_t step) {
  for (std::int64_t c = 0; c < channels; ++c) {
    std::uint8_t* __restrict plane = out + c * step;
    const std::uint8_t* in = row + from * channels + c;
    for (std::int64_t x = from; x < width; ++x, in += channels) plane[x] = *in;
  }
}

}  // namespace

void SplitIntoPlanes(const std::uint8_t* __restrict row, std::int64_t width, std::int64_t channels,
                     std::uint8_t* __restrict out, std::int64_t step) {
  std::int64_t x = 0;
#if defined(__SSE2__)
  // A block of v vectors (32 RGB pixels in 6, 16 CMYK ones in 4): each
  // round interleaves the bytes of vector k with those of vector k + v / 2
  // into vectors 2k and 2k + 1. After as many rounds as the log2 of the
  // block's pixels (5, 4) vectors 2c and 2c + 1 (RGB) or c (CMYK) hold
  // channel c's samples in order, which a test checks against the pixel
  // loop.
  const auto load = [](const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  const auto store = [](std::uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  };
  if (channels == 3) {
    for (; x + 32 <= width; x += 32) {
      const std::uint8_t* in = row + x * 3;
      __m128i v[6];
      for (int k = 0; k < 6; ++k) v[k] = load(in + 16 * k);
      for (int round = 0; round < 5; ++round) {
        __m128i n[6];
        for (int k = 0; k < 3; ++k) {
          n[2 * k] = _mm_unpacklo_epi8(v[k], v[k + 3]);
          n[2 * k + 1] = _mm_unpackhi_epi8(v[k], v[k + 3]);
        }
        for (int k = 0; k < 6; ++k) v[k] = n[k];
      }
      for (int c = 0; c < 3; ++c) {
        store(out + c * step + x, v[2 * c]);
        store(out + c * step + x + 16, v[2 * c + 1]);
      }
    }
  } else if (channels == 4) {
    for (; x + 16 <= width; x += 16) {
      const std::uint8_t* in = row + x * 4;
      __m128i v[4];
      for (int k = 0; k < 4; ++k) v[k] = load(in + 16 * k);
      for (int round = 0; round < 4; ++round) {
        __m128i n[4];
        for (int k = 0; k < 2; ++k) {
          n[2 * k] = _mm_unpacklo_epi8(v[k], v[k + 2]);
          n[2 * k + 1] = _mm_unpackhi_epi8(v[k], v[k + 2]);
        }
        for (int k = 0; k < 4; ++k) v[k] = n[k];
      }
      for (int c = 0; c < 4; ++c) store(out + c * step + x, v[c]);
    }
  }
#endif
  SplitPixels(row, x, width, channels, out, step);
}

// Reads the chain's rows into the buffer (planar: sample k of each pixel
// into plane k). Data that end early leave zeros below the rows they gave.
// same: whether every pixel's channels were found equal (planar only).
// one: the chain's last pipe when it gives equal channels to a planar
// buffer of several: only the first plane is filled, and same is true.
std::int64_t FillSourceBuffer(ImagePipe& chain, const SampledRasterView& view,
                              const mvk::int_rectangle& samples, bool& same,
                              ColorConverterImagePipe* one = nullptr) {
  const std::int64_t width = std::int64_t{samples.x1} - samples.x0;
  const std::int64_t channels = view.channelCount();
  if (chain.GetRowBytes() < static_cast<std::uint64_t>(width * channels)) throw mvk::corrupt_data();
  TimeSliceBudget* budget = GetTimeSliceBudget();
  const auto charge = static_cast<std::int32_t>(std::min<std::int64_t>(
      view.rowStride * kFillChargePerByte, std::numeric_limits<std::int32_t>::max()));
  std::int64_t rows = 0;
  for (std::int32_t y = samples.y0; y < samples.y1; ++y) {
    ConsumeTimeSlice(budget, charge);
    std::uint8_t* out = view.PixelAt(samples.x0, y);
    const std::uint8_t* row = nullptr;
    try {
      if (one)
        row = one->NextRowOfOneChannel(out, static_cast<std::uint64_t>(width)) ? out : nullptr;
      else
        row = chain.NextRow();
    } catch (const mvk::corrupt_data&) {
      // A truncated image: what it has is painted, and the page goes on.
      if (rows == 0) throw;
    }
    // Interleaved, a row is copied as it is; planar, channel by channel.
    const std::int64_t planes = one ? 1 : view.planar ? channels : 1;
    const auto plane_bytes = static_cast<std::size_t>(view.planar ? width : width * channels);
    if (!row) {
      for (std::int64_t c = 0; c < planes; ++c)
        for (std::int32_t yy = y; yy < samples.y1; ++yy)
          std::memset(view.PixelAt(samples.x0, yy) + c * view.channelStride, 0, plane_bytes);
      break;
    }
    ++rows;
    if (one) continue;
    if (planes == 1) {
      std::memcpy(out, row, plane_bytes);
      continue;
    }
    SplitIntoPlanes(row, width, channels, out, view.channelStride);
    for (std::int64_t c = 1; c < channels && same; ++c)
      same = std::memcmp(out + c * view.channelStride, out, static_cast<std::size_t>(width)) == 0;
  }
  same = one || (same && view.planar);
  return rows;
}

// The delivered samples as full-size samples, for the image's edge: a
// reduced image whose size is no multiple of the reduction ends within its
// last reduced sample, and a codec's reduced samples need not sit on block
// centres, so the edge follows the image itself, not its reduced samples.
mvk::int_rectangle FullSizeRect(const mvk::int_rectangle& samples, const ImageDecodePlan& plan,
                                const ImageInfo& info) {
  const std::int32_t shift = plan.nativeReductionLevels + plan.thumbnailShift;
  const auto full = [shift](std::int32_t v, std::int32_t size) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{v} << shift, 0, size));
  };
  return {full(samples.x0, info.width), full(samples.y0, info.height), full(samples.x1, info.width),
          full(samples.y1, info.height)};
}

imaging_model::RasterPainter* MakeEdgePainter(mvk::transient_heap& heap, MorvaneContext& context,
                                              const imaging_model::PaintArea& area,
                                              const mvk::int_rectangle& r, const Matrix& m) {
  auto* outline = heap.create<TransientPathStack>(TransientAllocator{&heap});
  const double x0 = r.x0, y0 = r.y0, x1 = r.x1, y1 = r.y1;
  outline->Push(PathPoint{x0, y0, PathPoint::kMove});
  outline->Push(PathPoint{x0, y1, PathPoint::kLine});
  outline->Push(PathPoint{x1, y1, PathPoint::kLine});
  outline->Push(PathPoint{x1, y0, PathPoint::kLine});
  outline->Push(PathPoint{x1, y0, PathPoint::kClose});
  return heap.create<imaging_model::FillPathPainter>(context, heap, nullptr, area, outline->begin(),
                                                     outline->end(), m, nullptr, false);
}

// Masks (one channel, never colour-converted) of an image object whose
// decoding costs far more than copying their sampled buffer: a megabyte of
// packed samples or more, reduced to a buffer the cache can hold.
bool IsCachedMask(const ImageInfo& info, const ImageDecodePlan& plan, std::uint64_t bytes) {
  constexpr std::uint64_t kLeastPackedBytes = 1 << 20;
  constexpr std::uint64_t kMostBufferBytes = 16 << 20;
  const bool mask =
      info.color_key_ranges || info.image_mask || info.mask_kind == ImageInfo::kSoftMask;
  if (!mask || info.identity.object_position == 0 || bytes > kMostBufferBytes) return false;
  const std::uint64_t packed = mvk::checked_size_multiply(
      info.RowBytes(), static_cast<std::uint64_t>(std::max(plan.imageHeight, 0)));
  return packed >= kLeastPackedBytes;
}

pdf_sampled_mask_cache_traits::key_type SampledMaskKey(const ImageInfo& info,
                                                       const ImageDecodePlan& plan,
                                                       const mvk::int_rectangle& sampling,
                                                       bool filtering) {
  const ImageIdentity& id = info.identity;
  const mvk::int_rectangle& w = plan.window;
  return {id.source_kind,
          static_cast<std::int64_t>(id.object_position),
          id.object_tag,
          static_cast<std::int64_t>(id.position),
          (info.mask_kind << 2) | (info.image_mask ? 2 : 0) | (info.color_key_ranges ? 1 : 0),
          w.x0,
          w.y0,
          w.x1,
          w.y1,
          (plan.nativeReductionLevels << 8) | plan.thumbnailShift,
          sampling.x0,
          sampling.y0,
          sampling.x1,
          sampling.y1,
          filtering ? 1 : 0,
          0};
}

}  // namespace image_sampling_detail

std::uint64_t ImageSamplingChannels(const ImageInfo& info, const color::ColorSpace* destination) {
  if (info.color_key_ranges || info.image_mask || info.mask_kind == ImageInfo::kSoftMask ||
      !destination)
    return 1;
  return destination->ComponentCount();
}

Matrix ImageToDeviceMatrix(const ImageInfo& info, const Matrix& ctm) {
  return ConcatMatrices({1.0 / info.width, 0, 0, -1.0 / info.height, 0, 1}, ctm);
}

Matrix GridFittedImageMatrix(const Matrix& ctm) {
  // One device axis each from the unit square's two: x from (a, e) and y
  // from (d, f) upright, x from (c, e) and y from (b, f) a quarter turn.
  const bool upright = ctm.b == 0 && ctm.c == 0;
  if (!upright && !(ctm.a == 0 && ctm.d == 0)) return ctm;
  // A side within this of a pixel edge is on it: rounding noise in the
  // numbers widens nothing by a whole pixel.
  constexpr double kOnTheEdge = 1.0 / 1024;
  constexpr double kFar = 1 << 30;
  auto fit = [](double& extent, double& start) {
    const double low = std::min(start, start + extent), high = std::max(start, start + extent);
    // A degenerate side stays so (nothing to paint), as does one too far
    // out for whole pixels to matter.
    if (!(high > low) || !(low > -kFar) || !(high < kFar)) return;
    const double first = std::floor(low + kOnTheEdge);
    const double last = std::max(std::ceil(high - kOnTheEdge), first + 1);
    start = extent > 0 ? first : last;
    extent = extent > 0 ? last - first : first - last;
  };
  Matrix fitted = ctm;
  fit(upright ? fitted.a : fitted.c, fitted.e);
  fit(upright ? fitted.d : fitted.b, fitted.f);
  return fitted;
}

bool MakeImageSampler(mvk::transient_heap& heap, const ImageSamplingTarget& target,
                      const Matrix& drawn_by, const ImageInfo& info, ImagePipe& first,
                      ImageStream* codec, bool conditional, ImageSamplerHandle*& handle,
                      imaging_model::RasterPainter** edge) {
  using namespace image_sampling_detail;
  using Traits = MyImageSamplerTraits;
  const Matrix ctm = GridFittedImageMatrix(drawn_by);
  if (info.width <= 0 || info.height <= 0) throw mvk::corrupt_data();
  const bool mask = info.color_key_ranges || info.image_mask;
  if (!mask && (info.paints_nothing || !info.color_space)) return false;
  const auto filterReach = [](const Matrix& output) {
    return imaging_model::MakeFilterDescription(kImageFilterKind, kImageFilterSubKind,
                                                imaging_model::sampler_detail::MapScale(output), 0)
        .reach;
  };
  const ImageDecodePlan plan =
      PlanImageDecode(info, target.area.bounds, ImageToDeviceMatrix(info, ctm), codec, conditional,
                      target.filtering ? FilterReachOf(filterReach) : FilterReachOf());
  if (mvk::rectangle::is_empty(plan.window)) return false;
  const Matrix& m = plan.matrix;

  // The buffer is checked before any pipe or row is made.
  const std::uint64_t channels = ImageSamplingChannels(info, target.space);
  const imaging_model::FilterDescription filter = imaging_model::MakeFilterDescription(
      kImageFilterKind, kImageFilterSubKind, imaging_model::sampler_detail::MapScale(m), 0);
  const mvk::int_rectangle expected = ReducedWindow(plan);
  CheckedBufferBytes(imaging_model::FilterReach(expected, filter, 1), channels);

  first.SetBounds({0, 0, plan.imageWidth, plan.imageHeight});
  // A mask's rows stay in its own samples, one a pixel.
  ImagePipe* chain =
      MakeImagePipeChain(heap, first, info, plan, mask ? nullptr : target.space, target.intent);
  const mvk::int_rectangle samples = *chain->GetBounds();
  if (mvk::rectangle::is_empty(samples)) return false;
  const mvk::int_rectangle sampling =
      target.filtering ? imaging_model::FilterReach(samples, filter, 1) : samples;
  const std::uint64_t bytes = CheckedBufferBytes(sampling, channels);

  auto* h = heap.create<ImageSamplerHandle>();
  h->plan = plan;
  h->samples = samples;
  SampledRasterView& view = h->source;
  const std::int64_t w = std::int64_t{sampling.x1} - sampling.x0;
  const std::int64_t rows = std::int64_t{sampling.y1} - sampling.y0;
  view.bounds = sampling;
  view.channels = static_cast<std::int64_t>(channels);
  // Filtering reads planes; nearest-neighbour copies whole pixels.
  view.planar = target.filtering;
  view.pixelStride = target.filtering ? 1 : view.channels;
  view.rowStride = w * view.pixelStride;
  view.channelStride = target.filtering ? w * rows : 1;
  view.base = static_cast<std::uint8_t*>(heap.allocate_bytes(std::max<std::uint64_t>(bytes, 1)));
  if (target.cache && IsCachedMask(info, plan, bytes)) {
    // The buffer depends only on the mask and the key's numbers, not on
    // where the drawing puts it: a repeat copies it instead of decoding
    // millions of samples again.
    const PDFSampledMaskCache::value_ref record = target.cache->sampled_masks().get(
        SampledMaskKey(info, plan, sampling, target.filtering), [&](const auto&) {
          SampledMaskRecord fresh;
          fresh.data.assign(std::max<std::uint64_t>(bytes, 1), 0);
          SampledRasterView filled = view;
          filled.base = fresh.data.data();
          fresh.samples = samples;
          bool same = true;
          fresh.rows_read = FillSourceBuffer(*chain, filled, samples, same);
          imaging_model::ExtendRaster(filled, samples, sampling, imaging_model::kReplicateEdges,
                                      nullptr);
          return fresh;
        });
    if (record->data.size() != std::max<std::uint64_t>(bytes, 1) || record->samples != samples)
      throw mvk::corrupt_data();
    std::memcpy(view.base, record->data.data(), record->data.size());
    h->rows_read = record->rows_read;
  } else {
    // A gray image in a colour buffer: one plane filled and padded, which
    // the filtering sampler convolves for every channel.
    auto* one = dynamic_cast<ColorConverterImagePipe*>(chain);
    if (!one || !one->EqualChannels() || !view.planar || view.channels < 2) one = nullptr;
    bool same = true;
    h->rows_read = FillSourceBuffer(*chain, view, samples, same, one);
    SampledRasterView first = view;
    if (one) first.channels = 1;
    imaging_model::ExtendRaster(first, samples, sampling, imaging_model::kReplicateEdges, nullptr);
    // Edges replicated channel by channel keep equal channels equal.
    view.sameChannels = same && view.channels > 1;
    h->single_plane = one != nullptr;
  }

  imaging_model::SamplingRequest request;
  request.context = target.context;
  request.map = m;
  request.domain = samples;
  request.source = view;
  request.output = target.area;
  if (target.filtering) {
    auto* filtering = heap.create<imaging_model::filtering_image_sampler<Traits>>(
        heap, request, kImageFilterKind, kImageFilterSubKind, 0.0, true);
    if (filtering->canFilter()) {
      h->sampler = filtering;
      h->filtering = true;
    }
  }
  if (!h->sampler) {
    // Nearest neighbour reads every plane.
    if (h->single_plane)
      for (std::int64_t c = 1; c < view.channels; ++c)
        std::memcpy(view.base + c * view.channelStride, view.base,
                    static_cast<std::size_t>(view.channelStride));
    h->sampler = heap.create<imaging_model::nn_image_sampler<Traits>>(heap, request, true);
  }
  if (edge)
    *edge = MakeEdgePainter(heap, *target.context, target.area, FullSizeRect(samples, plan, info),
                            ImageToDeviceMatrix(info, ctm));
  handle = h;
  return true;
}

// ---- Painters.

namespace image_sampling_detail {

// The sampler's output row as a plane walker: yStep 0, so every row
// reads the one row the sampler last wrote; origin x0 is the row's first
// column.
void OutputRowWalker(const ImageSampler& sampler, bool single, mvk::int_rectangle& origin,
                     imaging_model::PlaneDescriptor& descriptor,
                     imaging_model::PlaneCursor& cursor) {
  const imaging_model::SamplerOutputRow row = sampler.GetOutputRow();
  origin = {row.x0, 0, row.x1, 1};
  descriptor = row.layout;
  descriptor.yStep = 0;
  if (single) {
    descriptor.channelCount = -1;
    descriptor.channelStep = 0;
  }
  cursor.origin = &origin;
  cursor.descriptor = &descriptor;
  cursor.data = row.data;
  cursor.row = row.data;
  cursor.noData = 0;
}

// Samples [x, limit) of row y. Rows and columns beyond the sampler's output
// rectangle (where the edge painter's overscan still covers a little)
// repeat its outermost ones, so that no pixel is left unwritten. The
// nearest-neighbour sampler does whole rows, once per row.
std::int32_t SampleRun(ImageSamplerHandle& handle, std::int32_t y, std::int32_t& sampled_row,
                       std::int32_t x, std::int32_t limit) {
  ConsumeTimeSlice(GetTimeSliceBudget(), kSpanCharge);
  ImageSampler& sampler = *handle.sampler;
  const mvk::int_rectangle& o = sampler.outputRectangle();
  const imaging_model::SamplerOutputRow row = sampler.GetOutputRow();
  const std::int32_t end = limit;
  x = std::max(x, row.x0);
  limit = std::min(limit, row.x1);
  if (mvk::rectangle::is_empty(o) || x >= limit) return end;
  const std::int32_t yy = std::clamp(y, o.y0, o.y1 - 1);
  const std::int32_t x0 = std::clamp(x, o.x0, o.x1 - 1);
  const std::int32_t x1 = std::clamp(limit, o.x0 + 1, o.x1);
  if (handle.filtering || sampled_row != yy) sampler.SampleSpan(yy, x0, x1);
  sampled_row = handle.filtering ? std::numeric_limits<std::int32_t>::min() : yy;
  if (x >= x0 && limit <= x1) return end;
  const std::int64_t channels = row.layout.channelCount < 0 ? 1 : row.layout.channelCount;
  for (std::int64_t c = 0; c < channels; ++c) {
    std::uint8_t* plane = row.data + row.layout.firstOffset + c * row.layout.channelStep;
    const auto at = [&](std::int32_t column) {
      return plane + (std::int64_t{column} - row.x0) * row.layout.xStep;
    };
    for (std::int32_t k = x; k < x0; ++k) std::memcpy(at(k), at(x0), 1);
    for (std::int32_t k = x1; k < limit; ++k) std::memcpy(at(k), at(x1 - 1), 1);
  }
  return end;
}

}  // namespace image_sampling_detail

ImageSamplerRasterPainter::ImageSamplerRasterPainter(ImageSamplerHandle& handle,
                                                     const ImageIdentity& key)
    : handle_(handle), key_(key), sampled_row_(std::numeric_limits<std::int32_t>::min()) {
  image_sampling_detail::OutputRowWalker(*handle.sampler, false, origin_, descriptor_, colour_);
  triple_ = {nullptr, nullptr, &colour_};
  SetPlanes(1, &triple_, handle.sampler->outputRectangle(), 0);
}

void ImageSamplerRasterPainter::SetYImpl(std::int32_t y) { y_ = y; }
void ImageSamplerRasterPainter::IncrementYImpl() { ++y_; }

std::int32_t ImageSamplerRasterPainter::SetXImpl(std::int32_t x, std::int32_t limit) {
  segmentKind = 0;
  return image_sampling_detail::SampleRun(handle_, y_, sampled_row_, x, limit);
}

ImageSamplerMaskRasterPainter::ImageSamplerMaskRasterPainter(ImageSamplerHandle& handle)
    : handle_(handle), sampled_row_(std::numeric_limits<std::int32_t>::min()) {
  image_sampling_detail::OutputRowWalker(*handle.sampler, true, origin_, descriptor_, mask_);
  triple_ = {&mask_, &mask_, nullptr};
  SetPlanes(1, &triple_, handle.sampler->outputRectangle(), 0);
}

void ImageSamplerMaskRasterPainter::SetYImpl(std::int32_t y) { y_ = y; }
void ImageSamplerMaskRasterPainter::IncrementYImpl() { ++y_; }

std::int32_t ImageSamplerMaskRasterPainter::SetXImpl(std::int32_t x, std::int32_t limit) {
  segmentKind = 0;
  return image_sampling_detail::SampleRun(handle_, y_, sampled_row_, x, limit);
}

ImageSamplerRasterPainter* MakeImageSamplerRasterPainter(mvk::transient_heap& heap,
                                                         ImageSamplerHandle& handle,
                                                         const ImageIdentity& key) {
  return heap.create<ImageSamplerRasterPainter>(handle, key);
}

ImageSamplerMaskRasterPainter* MakeImageSamplerMaskRasterPainter(mvk::transient_heap& heap,
                                                                 ImageSamplerHandle& handle) {
  return heap.create<ImageSamplerMaskRasterPainter>(handle);
}

}  // namespace morvane::pdf::render
