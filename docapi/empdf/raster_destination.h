// Raster destinations: what a paint pass tells the engine about the
// surface it paints into. A surface reports a pixel layout code; its
// channel format text ("RGBA", "BGRX", "L", ...) says in which byte of a
// pixel each colour and the alpha lie, and becomes the colour and alpha
// planes the page's top transparency group writes through, straight into
// the surface's memory. A format without alpha or padding gets a zeroed
// alpha plane of its own. Also here: the backdrop that lets an overlay
// composite over the pixels already in the surface, the tone table and
// ordered dither of one-byte gray surfaces, and a bounded copy.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/plane_descriptor.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/raster/plane.h"
#include "engine/raster/transparency_group.h"

namespace gpu {
class gpuRenderContext;
}

namespace empdf {

// The channel format of a pixel layout code, bytes in memory order: "L",
// "RGB", "BGR", "AL", "ARGB", "ABGR", "LA", "RGBA", "BGRA", "XRGB", "XBGR",
// "RGBX", "BGRX"; "N" for any other code.
const char* channelFormat(std::int32_t layout);

// A plane as the destination describes it.
struct PlaneDescription {
  // Colour channels, or -1 for the alpha plane.
  std::int32_t channels = 0;
  // Byte offset of the first sample (R or L; the alpha byte) in a pixel.
  std::int32_t firstOffset = 0;
  // +1 for R, G, B at increasing addresses, -1 for B, G, R; 0 for alpha.
  std::int32_t channelStep = 0;
  std::int32_t pixelBytes = 0;
  std::int64_t rowBytes = 0;
  bool padding = false;
};

// The kinds of the three planes in the engine's order (shape, alpha,
// colour): 0 none, 1 constant one, 2 the plane before, 3 the destination's.
struct PlaneLayoutRecord {
  std::int32_t colours = 0;
  std::int32_t pixelBytes = 0;
  bool reversed = false;
  // CPU: the format has neither A nor X (alpha in a plane of its own);
  // GPU: the format has no A.
  std::int32_t separateAlpha = 0;
  std::int32_t kinds[3] = {0, 3, 1};
};

class RasterDestination {
 public:
  virtual ~RasterDestination() = default;
  // shape (none), alpha and colour views, as the engine's painters take them.
  virtual const morvane::imaging_model::PlaneView* const* GetPlaneViews() const { return views_; }
  virtual PlaneLayoutRecord GetPlaneLayout() const;
  virtual std::int64_t GetRowBytes() const { return colour_.rowBytes; }
  virtual std::uint8_t* GetPixels() const { return nullptr; }
  virtual bool IsAccelerated() const { return false; }

  bool hasAlpha() const { return hasAlpha_; }
  bool hasPadding() const { return hasPadding_; }
  bool coloursAreRGB() const { return coloursAreRGB_; }
  std::int32_t layout() const { return layout_; }
  std::int32_t alphaOffset() const { return alphaOffset_; }
  const PlaneDescription& colourPlane() const { return colour_; }
  const PlaneDescription& alphaPlane() const { return alpha_; }
  bool hasAlphaPlane() const { return hasAlphaPlane_; }
  const mvk::int_rectangle& rasterRect() const { return rect_; }

 protected:
  friend void parseChannelFormat(RasterDestination& destination, std::int32_t layout,
                                 std::int64_t rowBytes, const mvk::int_rectangle& rect,
                                 std::int32_t flags);
  // The engine's views over buffer (colour) and alphaBuffer.
  void makeViews(std::uint8_t* buffer, std::uint8_t* alphaBuffer, std::int64_t alphaRowBytes,
                 std::int32_t noData);

  bool hasAlpha_ = false;
  bool hasPadding_ = false;
  bool coloursAreRGB_ = false;
  bool hasAlphaPlane_ = false;
  std::int32_t layout_ = 0;
  std::int32_t alphaOffset_ = 0;
  mvk::int_rectangle rect_;
  PlaneDescription colour_;
  PlaneDescription alpha_;
  morvane::imaging_model::PlaneDescriptor colourDescriptor_;
  morvane::imaging_model::PlaneDescriptor alphaDescriptor_;
  morvane::imaging_model::PlaneView colourView_;
  morvane::imaging_model::PlaneView alphaView_;
  const morvane::imaging_model::PlaneView* views_[3] = {nullptr, nullptr, nullptr};
};

class RasterDestinationCPU final : public RasterDestination {
 public:
  std::uint8_t* GetPixels() const override { return pixels_; }
  // The alpha plane's bytes: the pixels, or the destination's own plane.
  std::uint8_t* alphaBuffer() const { return alphaBuffer_; }

 private:
  friend RasterDestinationCPU* makeRasterDestinationCPU(mvk::transient_heap&, std::int32_t,
                                                        std::uint8_t*, std::int64_t,
                                                        const mvk::int_rectangle&);
  std::uint8_t* pixels_ = nullptr;
  std::uint8_t* alphaBuffer_ = nullptr;
};

class RasterDestinationAccelerated final : public RasterDestination {
 public:
  PlaneLayoutRecord GetPlaneLayout() const override;
  bool IsAccelerated() const override { return true; }
  gpu::gpuRenderContext* renderContext() const { return context_; }

 private:
  friend RasterDestinationAccelerated* makeRasterDestinationAccelerated(
      mvk::transient_heap&, std::int32_t, gpu::gpuRenderContext*, std::int64_t,
      const mvk::int_rectangle&);
  gpu::gpuRenderContext* context_ = nullptr;
};

// Reads the layout's channel format into the destination. flags bit 0: no
// alpha plane. std::invalid_argument with the format's fault in words.
void parseChannelFormat(RasterDestination& destination, std::int32_t layout,
                        std::int64_t rowBytes, const mvk::int_rectangle& rect,
                        std::int32_t flags);

// On the heap, destroyed with it. pixels: the first byte of the raster
// rectangle, rows rowBytes apart.
RasterDestinationCPU* makeRasterDestinationCPU(mvk::transient_heap& heap, std::int32_t layout,
                                               std::uint8_t* pixels, std::int64_t rowBytes,
                                               const mvk::int_rectangle& rect);
RasterDestinationAccelerated* makeRasterDestinationAccelerated(mvk::transient_heap& heap,
                                                               std::int32_t layout,
                                                               gpu::gpuRenderContext* context,
                                                               std::int64_t rowBytes,
                                                               const mvk::int_rectangle& rect);

// What lies behind an overlay: the destination's pixels as they stand.
class DestinationBackdrop final : public morvane::imaging_model::TransparencyBackdrop {
 public:
  DestinationBackdrop(morvane::MorvaneContext& context, mvk::transient_heap& heap,
                      morvane::color::ColorSpaceRef space, const RasterDestination& destination);
  morvane::imaging_model::RasterPainter* MakeBackdropPainter(
      const morvane::imaging_model::PaintArea& area, const morvane::color::ColorSpace& space,
      bool initial) override;
  morvane::imaging_model::RasterPainter* MakeContentPainter(
      const morvane::imaging_model::PaintArea& area,
      const morvane::color::ColorSpace& space) override;

 private:
  const RasterDestination& destination_;
};

// The backdrop of a paint: with flag bit 0 white paper (or, with paint
// option 0x10, a transparent backdrop); an overlay alone composites over
// the destination's present pixels. On the heap.
morvane::imaging_model::TransparencyBackdrop* makeDestinationBackdrop(
    mvk::transient_heap& heap, morvane::MorvaneContext& context, std::int32_t flags,
    std::int32_t paintOptions, const RasterDestination& destination,
    morvane::color::ColorSpaceRef space);

// Maps the gray bytes of a rectangle through the tone table and dithers
// them to 2 (mode 1), 4 (mode 2) or 8 (mode 3) levels with ordered
// dithering anchored at device (x, y). Mode 0 or above 3 only applies the
// table (nothing without one).
void applyToneAndDither(std::uint8_t* pixels, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height, std::int64_t rowBytes, const std::uint8_t* toneTable,
                        std::int32_t mode);

// 0 after copying sourceLength bytes; -1 for a null pointer; -2 when the
// destination is too short (nothing copied).
std::int32_t safeMemcpy(void* destination, std::size_t destinationLength, const void* source,
                        std::size_t sourceLength);

}  // namespace empdf
