// Images and image masks on the GPU: instead of sampling on the CPU, a
// GLES2 image painter builds the image's pipe chain at the resolution the
// page needs, cuts its rows into texture tiles (PDFImageTileSet) kept in
// the compositor's image tile cache, and queues one textured quad per
// visible tile; the GPU samples them. Tiles already in the cache are drawn
// without reading the image. The painters have no rows: asking them for
// pixels is a GPU refusal (the page is drawn on the CPU instead).
#pragma once

#include <cstdint>
#include <optional>

#include "engine/content/image_info.h"
#include "engine/content/image_pipe.h"
#include "engine/foundation/base/geometry.h"
#include "engine/foundation/data_io/image_stream.h"
#include "engine/gpu/compositor.h"
#include "engine/raster/raster_painter.h"

namespace gpu {
class gpuRenderContext;
class ImageTileSetCache;
}  // namespace gpu

namespace morvane::pdf::render {

class GLES2ImagePipeRasterPainter : public imaging_model::RasterPainter {
 public:
  // image_to_device: from the image's unit of samples (row 0 on top) to
  // device pixels; clip: the device rectangle drawing is limited to.
  GLES2ImagePipeRasterPainter(gpu::gpuRenderContext& gpu, const mvk::int_rectangle& clip,
                              const color::ColorSpace* destination, std::int32_t intent,
                              const ImageInfo& info, ImagePipe& pipe,
                              const Matrix& image_to_device, ImageStream* codec, bool jpx);

  void SetYImpl(std::int32_t y) override;
  void IncrementYImpl() override;
  std::int32_t SetXImpl(std::int32_t x, std::int32_t limit) override;

  // Queues the image's visible tiles with the element's attributes, under
  // the painter's kind; builds only the tiles the cache lacks. Throws
  // GLES2NonMarkingObjectException when nothing was queued.
  void CompositeImageTiles(gpu::gpuElementAttributes& element, std::int32_t kind);

  const ImageInfo& description() const { return info_; }

  // The image's own mask (a stencil Mask, an SMask or a colour key, read
  // through its pipe), drawn with it: each piece of the image lies in one
  // image tile and one mask tile, whose coverage multiplies the colour.
  void SetMask(const ImageInfo& info, ImagePipe& pipe, const Matrix& image_to_device);

 private:
  struct Mask {
    ImageInfo info;
    ImagePipe* pipe = nullptr;
    Matrix image_to_device;
  };
  void CompositeMaskedImageTiles(gpu::gpuElementAttributes& element);
  std::optional<Mask> mask_;
  gpu::gpuRenderContext& gpu_;
  mvk::int_rectangle clip_;
  const color::ColorSpace* destination_;
  std::int32_t intent_;
  ImageInfo info_;
  ImagePipe& pipe_;
  Matrix image_to_device_;
  ImageStream* codec_;
  bool jpx_;
};

// A sampled image: its colour (kind 1), drawn from CompositeColor.
class GLES2ImageRasterPainter final : public GLES2ImagePipeRasterPainter {
 public:
  using GLES2ImagePipeRasterPainter::GLES2ImagePipeRasterPainter;
  void CompositeColor(gpu::gpuElementAttributes& element) override;
  int GetGPUElementKind() override { return imaging_model::kGPUImage; }
};

// A stencil mask: the shape the fill paint is drawn through (kind 4), drawn
// from CompositeClip.
class GLES2MaskRasterPainter final : public GLES2ImagePipeRasterPainter {
 public:
  using GLES2ImagePipeRasterPainter::GLES2ImagePipeRasterPainter;
  void CompositeClip(gpu::gpuElementAttributes& element) override;
  int GetGPUElementKind() override { return imaging_model::kGPUMask; }
};

// One tile, or a piece of it, as a compositor quad: the rectangle (image
// pixels of the chain) mapped by the matrix; an axis-aligned rectangle
// thinner than a device pixel is widened to one pixel around its centre
// (orientation kept). texture: the tile's coordinates, which go to the
// colour slot for an image (kind 1) and to the coverage slot for a mask.
// sides: the rectangle's sides (gpu::QuadSide bits) that are the image's
// border; under a matrix that turns or slants the image they are
// anti-aliased, as the CPU's sampling of the image's area does.
gpu::gpuQuadElement MakeImageTileElement(gpu::gpuTexture2D* texture, const float matrix[6],
                                         const float rect[4], const gpu::TexRect& coordinates,
                                         std::int32_t kind, std::uint8_t sides = 0);

// The sides of the rectangle (image pixels) that lie on the border of a
// width × height image.
std::uint8_t ImageBorderSides(const float rect[4], std::int64_t width, std::int64_t height);

}  // namespace morvane::pdf::render
