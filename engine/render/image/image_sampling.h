// Resampling an image into device rows on the CPU. The pipe chain delivers
// the image reduced close to device resolution and in the destination's
// channels; those rows are stored once in a planar source buffer padded by
// the filter's reach, and a sampler of the colour layer's templates (our
// own traits, MyImageSamplerTraits) maps every device pixel centre back
// into it. Two painters present the sampler's rows to the compositor: as
// colour (ImageSamplerRasterPainter) or as coverage
// (ImageSamplerMaskRasterPainter). The edge painter covers the image's
// device quadrilateral with anti-aliased edges, the image's shape.
//
// Memory follows the device, not the dictionary: the source buffer holds
// at most the reduced samples that reach the clip, and a buffer beyond the
// engine heap's largest allocation is mvk::unimplemented (the image is
// skipped, as an unsupported one is).
#pragma once

#include <cstdint>

#include "engine/colour/image_sampler.h"
#include "engine/content/image_info.h"
#include "engine/content/image_pipe.h"
#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/foundation/data_io/image_stream.h"
#include "engine/raster/color_space.h"
#include "engine/raster/raster_painter.h"
#include "engine/render/image/image_decode_plan.h"

namespace morvane::pdf::render {

class PDFImageCache;

// Image painting's instance of the sampler templates.
struct MyImageSamplerTraits {
  using Signal = imaging_model::ByteSignal;
};
using ImageSampler = imaging_model::base_image_sampler<MyImageSamplerTraits>;

// What an image is sampled for: the destination group's device area, its
// colour space (its channels are the buffer's, unless the image is a mask)
// and the rendering intent of the conversion.
struct ImageSamplingTarget {
  MorvaneContext* context = nullptr;
  imaging_model::PaintArea area;
  const color::ColorSpace* space = nullptr;
  std::int32_t intent = 0;
  // Resampling with the filter (a planar buffer padded by its reach), or
  // nearest neighbour (whole pixels).
  bool filtering = true;
  // The document's image caches, where large masks keep their sampled
  // buffers between drawings; null draws without them.
  PDFImageCache* cache = nullptr;
};

struct ImageSamplerHandle {
  ImageSampler* sampler = nullptr;
  // The padded source buffer (planar, one byte a sample).
  imaging_model::SampledRasterView source;
  // The reduced samples the chain delivered, in the buffer's coordinates.
  mvk::int_rectangle samples;
  ImageDecodePlan plan;
  // Rows the chain gave before its data ended (the rest are zeros).
  std::int64_t rows_read = 0;
  bool filtering = false;
  // Only the source's first plane was filled (every channel equal); the
  // others are copied from it when a sampler must read them.
  bool single_plane = false;
};

// The channels an image is sampled in: one for masks (stencil, colour key,
// soft mask), else the destination's.
std::uint64_t ImageSamplingChannels(const ImageInfo& info, const color::ColorSpace* destination);

// The image-to-device matrix of an image drawn by ctm: sample row 0 at the
// top of the unit square.
Matrix ImageToDeviceMatrix(const ImageInfo& info, const Matrix& ctm);

// An image drawn upright or a quarter turn covers whole device pixels: its
// unit square's sides move out to the pixel edges around them (at least
// one pixel each way), so images that abut leave no seam between them and
// a rule thinner than a pixel keeps its full colour. Other matrices, and
// degenerate ones, are returned as they are.
Matrix GridFittedImageMatrix(const Matrix& ctm);

// Plans, chains, fills and pads the source buffer over first (the image's
// first pipe) and makes the sampler, on heap, for the image drawn by the
// grid-fitted ctm. False when the image gives
// nothing to paint (it paints nothing, has no colour space, or misses the
// area); the outputs are then not set. edge: when asked for, the coverage
// of the image's device quadrilateral. codec: the image's decoder, for
// native reduction; conditional: it is JPEG 2000 (reduced natively only
// for colour samples over 4 bits).
bool MakeImageSampler(mvk::transient_heap& heap, const ImageSamplingTarget& target,
                      const Matrix& ctm, const ImageInfo& info, ImagePipe& first,
                      ImageStream* codec, bool conditional, ImageSamplerHandle*& handle,
                      imaging_model::RasterPainter** edge);

// The sampler's rows as colour, full shape and opacity.
class ImageSamplerRasterPainter final : public imaging_model::RasterPainter {
 public:
  ImageSamplerRasterPainter(ImageSamplerHandle& handle, const ImageIdentity& key);

  void SetYImpl(std::int32_t y) override;
  void IncrementYImpl() override;
  std::int32_t SetXImpl(std::int32_t x, std::int32_t limit) override;

  const ImageIdentity& key() const { return key_; }

 private:
  ImageSamplerHandle& handle_;
  ImageIdentity key_;
  std::int32_t y_ = 0;
  // The nearest-neighbour sampler fills whole rows: the row it last did.
  std::int32_t sampled_row_;
  mvk::int_rectangle origin_;
  imaging_model::PlaneDescriptor descriptor_;
  imaging_model::PlaneCursor colour_;
  imaging_model::WalkerTriple triple_;
};

// The sampler's one channel as shape and opacity (a mask's coverage).
class ImageSamplerMaskRasterPainter final : public imaging_model::RasterPainter {
 public:
  explicit ImageSamplerMaskRasterPainter(ImageSamplerHandle& handle);

  void SetYImpl(std::int32_t y) override;
  void IncrementYImpl() override;
  std::int32_t SetXImpl(std::int32_t x, std::int32_t limit) override;

 private:
  ImageSamplerHandle& handle_;
  std::int32_t y_ = 0;
  std::int32_t sampled_row_;
  mvk::int_rectangle origin_;
  imaging_model::PlaneDescriptor descriptor_;
  imaging_model::PlaneCursor mask_;
  imaging_model::WalkerTriple triple_;
};

namespace image_sampling_detail {
// A row of width interleaved pixels of channels samples into planes step
// apart (plane c at out + c x step).
void SplitIntoPlanes(const std::uint8_t* row, std::int64_t width, std::int64_t channels,
                     std::uint8_t* out, std::int64_t step);
}  // namespace image_sampling_detail

// On heap, destructors registered.
ImageSamplerRasterPainter* MakeImageSamplerRasterPainter(mvk::transient_heap& heap,
                                                         ImageSamplerHandle& handle,
                                                         const ImageIdentity& key);
ImageSamplerMaskRasterPainter* MakeImageSamplerMaskRasterPainter(mvk::transient_heap& heap,
                                                                 ImageSamplerHandle& handle);

}  // namespace morvane::pdf::render
