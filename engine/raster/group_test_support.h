// Test support for groups and blend modes: a backdrop over a raster (the
// page, as the page drawing will present it), constant paints of any
// number of components, coverage masks of rectangles, and reading a pixel
// of a raster. Header-only; benchmarks use it too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/raster/converted_raster_painter.h"
#include "engine/raster/fast_pixel_buffer_raster_painter.h"
#include "engine/raster/raster.h"
#include "engine/raster/transparency_group.h"

namespace morvane::imaging_model::test_support {

// The planes of a raster as a backdrop, initial or not.
class PlanesBackdrop final : public TransparencyBackdrop {
 public:
  PlanesBackdrop(MorvaneContext& context, mvk::transient_heap& heap, color::ColorSpaceRef space,
                 const Raster& raster)
      : TransparencyBackdrop(context, heap, std::move(space)), raster_(&raster) {}

  RasterPainter* MakeBackdropPainter(const PaintArea& area, const color::ColorSpace& space,
                                     bool) override {
    return MakeContentPainter(area, space);
  }
  RasterPainter* MakeContentPainter(const PaintArea& area, const color::ColorSpace& space) override {
    RasterPainter* p =
        MakeFastPixelBufferRasterPainter(*heap_, *context_, area.bounds, raster_->painterViews());
    return AdaptPainterColorSpace(*heap_, *context_, *p, area, *space_, space);
  }

 private:
  const Raster* raster_;
};

// The address of channel i of pixel (x, y) of a view.
inline std::uint8_t* SampleAt(const PlaneView* v, std::int32_t x, std::int32_t y, int i = 0) {
  const PlaneDescriptor& d = *v->descriptor;
  return v->data + d.firstOffset + (x - v->origin->x0) * d.xStep + (y - v->origin->y0) * d.yStep +
         i * d.channelStep;
}

// An opaque raster of n components over the area, every pixel the colour.
inline const Raster* OpaqueRaster(mvk::transient_heap& heap, MorvaneContext& context,
                                  const mvk::int_rectangle& area,
                                  const std::vector<std::uint8_t>& colour) {
  const Raster* r = MakeRaster(heap, context, heap, area,
                               MakeRasterLayout(colour.size(), 0, 3, true, false, false));
  for (std::int32_t y = area.y0; y < area.y1; ++y)
    for (std::int32_t x = area.x0; x < area.x1; ++x) {
      *SampleAt(r->alpha(), x, y) = 255;
      for (std::size_t i = 0; i < colour.size(); ++i)
        *SampleAt(r->colour(), x, y, static_cast<int>(i)) = colour[i];
    }
  return r;
}

// A constant paint: one alpha and one premultiplied colour of n components
// everywhere.
struct ConstantPaint {
  std::uint8_t samples[9] = {};
  PlaneDescriptor alphaDescriptor{-1, 0, 0, 0, 0, 1};
  PlaneDescriptor colourDescriptor{0, 0, 1, 0, 0, 0};
  PlaneView alpha, colour;

  // colour: unpremultiplied components, premultiplied here.
  ConstantPaint(MorvaneContext& context, std::uint8_t a, const std::vector<std::uint8_t>& colour) {
    samples[0] = a;
    // Up to eight components after the alpha.
    const std::size_t n = std::min<std::size_t>(colour.size(), sizeof samples - 1);
    colourDescriptor.channelCount = static_cast<std::int64_t>(n);
    for (std::size_t i = 0; i < n; ++i)
      samples[1 + i] = static_cast<std::uint8_t>(DivideBy255(colour[i] * std::uint32_t{a}));
    this->alpha = {&context.origin_rectangle(), &alphaDescriptor, &samples[0], 0};
    this->colour = {&context.origin_rectangle(), &colourDescriptor, &samples[1], 0};
  }
  ConstantPaint(const ConstantPaint&) = delete;
  ConstantPaint& operator=(const ConstantPaint&) = delete;

  RasterPainter* Painter(mvk::transient_heap& heap, MorvaneContext& context) {
    const PlaneView* views[3] = {nullptr, &alpha, &colour};
    return MakeFastPixelBufferRasterPainter(heap, context, {}, views);
  }
};

// A coverage painter: shape 255 inside the rectangle, 0 elsewhere in the
// area.
inline RasterPainter* CoverageOf(mvk::transient_heap& heap, MorvaneContext& context,
                                 const mvk::int_rectangle& area, const mvk::int_rectangle& inside) {
  const Raster* r = MakeRaster(heap, context, heap, area, MakeRasterLayout(1, 2, 0, false, false, false));
  for (std::int32_t y = area.y0; y < area.y1; ++y)
    for (std::int32_t x = area.x0; x < area.x1; ++x)
      *SampleAt(r->shape(), x, y) =
          x >= inside.x0 && x < inside.x1 && y >= inside.y0 && y < inside.y1 ? 255 : 0;
  const PlaneView* views[3] = {r->shape(), nullptr, nullptr};
  return MakeFastPixelBufferRasterPainter(heap, context, area, views);
}

// Alpha and colour components of a pixel of a group (or any planes).
inline std::vector<int> PixelOf(const PlaneView* const views[3], std::int32_t x, std::int32_t y,
                                int n) {
  std::vector<int> out = {views[1] ? *SampleAt(views[1], x, y) : 255};
  for (int i = 0; i < n; ++i) out.push_back(*SampleAt(views[2], x, y, i));
  return out;
}

}  // namespace morvane::imaging_model::test_support
