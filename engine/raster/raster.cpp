/*
 * Works out where each stored sample of a picture lies in one buffer, allocates that buffer and
 * exposes views onto it. A layout is first reduced to samples per plane; the arrangement then
 * turns those counts into offsets, steps and an overflow-checked size. Views are tied to the
 * buffer after it has been sized, because they hold addresses inside it. Constant and shared
 * planes take no bytes: their plane pointers are aimed at another view instead. Views and pointers
 * refer to members of the raster itself, so it has to stay at one address.
 */
#include "engine/raster/raster.h"

#include <cstring>
#include <stdexcept>

#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/raster/pixel_buffer.h"

namespace morvane::imaging_model {

namespace {

// The values index the counts, descriptors, views and painter slots, and their order is also the
// order in which planes take up channels.
enum PlaneIndex { kShapePlane = 0, kAlphaPlane = 1, kColourPlane = 2 };

// Samples each plane adds to a pixel.
struct PlaneSamples {
  std::uint64_t count[3];
  std::uint64_t total() const { return count[0] + count[1] + count[2]; }
  // A plane is real when it takes bytes of its own; absent, constant and shared planes count 0.
  bool real(int plane) const { return count[plane] != 0; }
  int realPlanes() const { return real(0) + real(1) + real(2); }
};

// With three colour channels, shape kind 1, alpha kind 3 and colour present give the counts 0, 1
// and 3.
PlaneSamples SamplesOf(const RasterLayout& layout) {
  const std::uint64_t n = layout.colourChannels;
  PlaneSamples s{};
  s.count[kShapePlane] = layout.shapeKind < 2 ? 0 : layout.shapeKind == 2 ? 1 : n;
  s.count[kAlphaPlane] = layout.alphaKind < 3 ? 0 : layout.alphaKind == 3 ? 1 : n;
  s.count[kColourPlane] = layout.colourPresent ? n : 0;
  return s;
}

// Offsets and steps are signed because reversed channels step backwards, so an unsigned size has
// to fit the signed range first.
std::int64_t ToInt64(std::uint64_t v) {
  if (v > static_cast<std::uint64_t>(INT64_MAX)) mvk::throw_overflow_error();
  return static_cast<std::int64_t>(v);
}

}  // namespace

Raster::Raster(MorvaneContext& context, mvk::transient_heap& heap,
               const mvk::int_rectangle& bounds, const RasterLayout& layout, bool zeroFill)
    : bounds_(bounds), buffer_(&heap) {
  // Widened before subtracting: INT32_MIN to INT32_MAX is 2^32 - 1 columns, too many for 32 bits.
  const std::int64_t columns = layout.constantX ? 1 : std::int64_t{bounds.x1} - bounds.x0;
  const std::int64_t rows = layout.constantY ? 1 : std::int64_t{bounds.y1} - bounds.y0;
  // Tested while still signed, since -1 cast to unsigned would pass for a huge count. Zero columns
  // or rows are accepted and give a size of 0.
  if (columns < 0 || rows < 0) throw std::invalid_argument("");
  const auto ucolumns = static_cast<std::uint64_t>(columns);
  const auto urows = static_cast<std::uint64_t>(rows);

  const PlaneSamples samples = SamplesOf(layout);
  const std::int64_t s = layout.reversed ? -1 : 1;
  const std::uint64_t pixel = layout.pixelChannels;
  const std::uint64_t leading = layout.leadingChannels;
  const bool onePlane = samples.realPlanes() == 1;
  std::uint64_t size = 0;
  std::uint64_t regionStart[3] = {0, 0, 0};

  switch (layout.arrangement) {
    case kInterleaved: {
      // The planes' channels and the leading ones must fit the pixel.
      if (pixel < mvk::checked_offset_add(leading, samples.total()))
        throw std::invalid_argument("");
      const std::uint64_t rowBytes = align_row_bytes(mvk::checked_size_multiply(ucolumns, pixel));
      size = mvk::checked_size_multiply(rowBytes, urows);
      // For BGRA, pixel 4 with no leading channel starts at 3: alpha takes 3, then colour starts
      // at 2 and steps down to 0.
      std::int64_t position = layout.reversed ? ToInt64(pixel - 1 - leading) : ToInt64(leading);
      for (int plane = 0; plane < 3; ++plane) {
        if (!samples.real(plane)) continue;
        const std::uint64_t count = samples.count[plane];
        PlaneDescriptor& d = descriptors_[plane];
        // A one-sample shape or alpha is marked -1 with channel step 0, so the same sample is
        // reached for whatever channel is asked. A single colour channel keeps the count 1.
        d.channelCount = plane != kColourPlane && count == 1 ? -1 : ToInt64(count);
        d.firstOffset = position;
        d.channelStep = d.channelCount == -1 ? 0 : s;
        d.xStep = layout.constantX ? 0 : ToInt64(pixel);
        d.yStep = layout.constantY ? 0 : ToInt64(rowBytes);
        d.packed = onePlane;
        position += ToInt64(count) * s;
      }
      break;
    }
    case kPlaneRegions: {
      for (int plane = 0; plane < 3; ++plane) {
        if (!samples.real(plane)) continue;
        const std::uint64_t count = samples.count[plane];
        PlaneDescriptor& d = descriptors_[plane];
        const bool single = plane != kColourPlane && count == 1;
        std::uint64_t rowBytes;
        // A one-sample region holds one byte per column; pixelChannels and leadingChannels play no
        // part in it.
        if (single) {
          rowBytes = align_row_bytes(ucolumns);
          d = {-1, 0, 0, layout.constantX ? 0 : 1, 0, 1};
        } else {
          if (pixel < mvk::checked_offset_add(leading, count)) throw std::invalid_argument("");
          rowBytes = align_row_bytes(mvk::checked_size_multiply(ucolumns, pixel));
          d = {ToInt64(count), layout.reversed ? ToInt64(pixel - 1 - leading) : ToInt64(leading),
               s, layout.constantX ? 0 : ToInt64(pixel), 0, 1};
        }
        d.yStep = layout.constantY ? 0 : ToInt64(rowBytes);
        // Each region begins where the previous ones end: a 3 by 2 one-byte shape fills 8 bytes,
        // so colour starts at 8.
        regionStart[plane] = size;
        size = mvk::checked_offset_add(size, mvk::checked_size_multiply(rowBytes, urows));
      }
      break;
    }
    case kChannelPlanes: {
      // One region of g bytes per channel, leading channels included; a
      // pixel is one byte of its row.
      if (pixel > 1 && !layout.constantX) throw std::invalid_argument("");
      const std::uint64_t rowBytes = align_row_bytes(ucolumns);
      // Three columns by two rows give g = 8. With one alpha and three reversed colour channels,
      // alpha lies at 3 * 8 = 24, colour starts at 16 and its channel step is -8.
      const std::int64_t g = ToInt64(mvk::checked_size_multiply(rowBytes, urows));
      const std::uint64_t channels = mvk::checked_offset_add(leading, samples.total());
      size = mvk::checked_size_multiply(static_cast<std::uint64_t>(g), channels);
      std::int64_t position =
          layout.reversed ? ToInt64(channels) - 1 - ToInt64(leading) : ToInt64(leading);
      for (int plane = 0; plane < 3; ++plane) {
        if (!samples.real(plane)) continue;
        const std::uint64_t count = samples.count[plane];
        PlaneDescriptor& d = descriptors_[plane];
        const bool single = plane != kColourPlane && count == 1;
        d.channelCount = single ? -1 : ToInt64(count);
        d.firstOffset = position * g;
        d.channelStep = single ? 0 : s * g;
        d.xStep = layout.constantX ? 0 : ToInt64(pixel);
        d.yStep = layout.constantY ? 0 : ToInt64(rowBytes);
        d.packed = single || onePlane;
        position += ToInt64(count) * s;
      }
      break;
    }
    default:
      throw std::invalid_argument("");
  }
  if (size > static_cast<std::uint64_t>(INT64_MAX)) mvk::throw_overflow_error();
  // Must come before the views below, which take addresses from the buffer.
  buffer_.ensure_size(size);
  if (onePlane && layout.arrangement != kPlaneRegions)
    for (PlaneDescriptor& d : descriptors_) d.packed = 1;

  constant_one_ = {&context.origin_rectangle(), &context.constant_plane_descriptor(), OneSample(),
                   0};
  for (int plane = 0; plane < 3; ++plane) {
    if (samples.real(plane))
      views_[plane] = {&bounds_, &descriptors_[plane], buffer_.data() + regionStart[plane], 0};
  }
  const PlaneView* constantOne = &constant_one_;
  shape_ = layout.shapeKind == 0 ? nullptr
           : layout.shapeKind == 1 ? constantOne
                                   : &views_[kShapePlane];
  // Kind 2 copies the shape pointer, so alpha turns out null, constant one or stored just as the
  // shape did; shape_ has to be set first.
  alpha_ = layout.alphaKind == 0   ? nullptr
           : layout.alphaKind == 1 ? constantOne
           : layout.alphaKind == 2 ? shape_
                                   : &views_[kAlphaPlane];
  colour_ = layout.colourPresent ? &views_[kColourPlane] : nullptr;
  // Compared by address, which also leaves out an alpha that shares a constant-one shape.
  painter_views_[0] = shape_ == constantOne ? nullptr : shape_;
  painter_views_[1] = alpha_ == constantOne ? nullptr : alpha_;
  painter_views_[2] = colour_;
  if (zeroFill && size != 0) std::memset(buffer_.data(), 0, size);
}

Raster* MakeRaster(mvk::transient_heap& heap, MorvaneContext& context,
                   mvk::transient_heap& bufferHeap, const mvk::int_rectangle& bounds,
                   const RasterLayout& layout) {
  // The raster points into bufferHeap's memory, which therefore has to last as long as the raster
  // is used.
  return heap.create<Raster>(context, bufferHeap, bounds, layout, false);
}

}  // namespace morvane::imaging_model
