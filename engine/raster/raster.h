// Raster: up to three planes (shape, alpha, colour) in one buffer from a
// transient heap, laid out interleaved, as one region per plane, or as one
// region per channel. The compositor's groups, scratch rows and masks are
// rasters; the engine's device pixels are reversed RGBA/RGBX, that is BGRA
// and BGRX bytes.
#pragma once

#include <cstdint>

#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/plane_descriptor.h"
#include "engine/foundation/base/transient_vector.h"
#include "engine/raster/plane.h"

namespace morvane::imaging_model {

enum RasterArrangement : std::int32_t {
  kInterleaved = 0,
  kPlaneRegions = 1,
  kChannelPlanes = 2,
};

// Shape kinds: 0 none, 1 constant one, 2 one channel, 3 or more one sample
// per colour channel. Alpha kinds: 0 none, 1 constant one, 2 shares the
// shape plane, 3 one channel, 4 or more one sample per colour channel.
struct RasterLayout {
  // Channels of the pixel that belong to no plane, counted before the
  // planes' channels (the X of a BGRX pixel).
  std::uint64_t leadingChannels = 0;
  std::uint64_t colourChannels = 0;
  // Samples per pixel (interleaved), or the x step (channel planes).
  std::uint64_t pixelChannels = 0;
  std::uint8_t reversed = 0;  // channels stored last-first
  std::uint8_t flags[3] = {0, 0, 0};  // carried along, not read here
  std::int32_t arrangement = kInterleaved;
  std::uint8_t constantX = 0;  // one column whatever the bounds
  std::uint8_t constantY = 0;  // one row whatever the bounds (line buffers)
  std::uint32_t shapeKind = 0;
  std::uint32_t alphaKind = 0;
  std::int32_t colourPresent = 0;
};

class Raster {
 public:
  // Lays the planes out over the bounds and allocates the buffer from the
  // heap, zeroed on request. std::invalid_argument for a negative width or
  // height or a pixel too small for its planes; std::out_of_range or
  // std::overflow_error when sizes overflow.
  Raster(MorvaneContext& context, mvk::transient_heap& heap, const mvk::int_rectangle& bounds,
         const RasterLayout& layout, bool zeroFill);
  Raster(const Raster&) = delete;
  Raster& operator=(const Raster&) = delete;

  // The planes, null where absent; a constant-one plane is the embedded
  // constant view.
  const PlaneView* shape() const { return shape_; }
  const PlaneView* alpha() const { return alpha_; }
  const PlaneView* colour() const { return colour_; }
  // What painters are handed: a constant-one plane is null there, and an
  // alpha plane that shares the shape plane repeats it.
  const PlaneView* const* painterViews() const { return painter_views_; }

  const mvk::int_rectangle& bounds() const { return bounds_; }
  std::uint8_t* data() const { return buffer_.data(); }
  std::uint64_t size() const { return buffer_.size(); }

 private:
  // First, so that the raster's address is its planes' origin.
  mvk::int_rectangle bounds_;
  mvk::transient_buffer buffer_;
  const PlaneView* shape_ = nullptr;
  const PlaneView* alpha_ = nullptr;
  const PlaneView* colour_ = nullptr;
  const PlaneView* painter_views_[3] = {nullptr, nullptr, nullptr};
  PlaneView constant_one_;
  PlaneView views_[3];
  PlaneDescriptor descriptors_[3];
};

// A raster made on heap, its buffer on bufferHeap, not zeroed.
Raster* MakeRaster(mvk::transient_heap& heap, MorvaneContext& context,
                   mvk::transient_heap& bufferHeap, const mvk::int_rectangle& bounds,
                   const RasterLayout& layout);

}  // namespace morvane::imaging_model
