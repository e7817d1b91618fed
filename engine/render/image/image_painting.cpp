/*
 * Paints sampled images and stencil masks into the consumer's current transparency group, on the
 * CPU or, when the consumer has a GPU context, through it. A sampled image is opened, described
 * and given a row pipe, then an optional second pipe for its mask, and the two go together to one
 * of the two paint routines. A stencil mask instead becomes a coverage painter that the fill is
 * painted through. Pipes, samplers and painters are built on the current transient heap, so they
 * must be used before that heap is rewound. The sampled-image routines return the rectangle they
 * composited, and the entry points add it to the dirty rectangle.
 */
#include "engine/render/image/image_painting.h"

#include "engine/colour/constant_painters.h"
#include "engine/colour/multiply_operation.h"
#include "engine/colour/unmanaged_color_space.h"
#include "engine/content/gstate.h"
#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/raster/blender.h"
#include "engine/gpu/gpu_element.h"
#include "engine/raster/operation_raster_painter.h"
#include "engine/raster/scanline_region.h"
#include "engine/render/image/gles2_image_painters.h"
#include "engine/render/image/image_description.h"
#include "engine/render/image/image_sampling.h"
#include "engine/render/image/pdf_image_cache.h"

namespace morvane::pdf::render {

namespace image_painting_detail {

using imaging_model::RasterPainter;
using imaging_model::TransparencyGroup;

// Stencil masks of at most this many sample bytes go through the document's
// image-data cache.
constexpr std::uint64_t kCachedMaskBytes = 4095;

// The horizontal extent repeats the rectangle's own x0 and x1, so the paint area spans its full
// width.
imaging_model::PaintArea AreaOver(const mvk::int_rectangle& r) { return {r, r.x0, r.x1}; }

// A group without colour leaves space null. PaintImageOnCPU then composites an opaque source,
// while PaintImageOnGPU throws. The cache is assigned only when the consumer has a document.
ImageSamplingTarget TargetOf(RenderConsumer& consumer) {
  const TransparencyGroup& group = *consumer.setup().current_group;
  ImageSamplingTarget target;
  target.context = consumer.setup().engine;
  target.area = group.bounds();
  target.space = group.layout().colourPresent ? group.colorSpace().get() : nullptr;
  target.intent = consumer.render_state().rendering_intent;
  if (consumer.setup().document) target.cache = &GetPDFImageCache(*consumer.setup().document);
  return target;
}

pdfcolor::ColorSpaceCache* ColorSpaceCacheOf(RenderConsumer& consumer) {
  document::DocumentCaches* document = consumer.setup().document;
  return document ? pdfcolor::GetColorSpaceCache(*document) : nullptr;
}

// Only a bounding rectangle, which limits the work. The exact clip region still has to go to
// CompositeElement.
mvk::int_rectangle ClipBounds(RenderConsumer& consumer) {
  const RenderConsumerSetup& setup = consumer.setup();
  const mvk::int_rectangle& group = setup.current_group->bounds().bounds;
  return setup.clip_region ? mvk::rectangle::intersect(group, setup.clip_region->bounds()) : group;
}

// The opacity of a masked image: its mask times the constant alpha, and
// times the graphics state's soft mask unless the image brings its own.
RasterPainter* MaskOpacity(RenderConsumer& consumer, RasterPainter& mask, bool soft_mask) {
  const RenderGState& s = consumer.render_state();
  // With a fill alpha of 1 and no state soft mask to apply, the product would equal the mask, so
  // the mask itself is returned and no scratch raster is made.
  if (s.fill_alpha == 1 && (!soft_mask || !s.soft_mask())) return &mask;
  mvk::transient_heap& heap = CurrentStateHeap();
  MorvaneContext& context = *consumer.setup().engine;
  const mvk::int_rectangle& area = consumer.setup().current_group->bounds().bounds;
  // The consumer's alpha painter brings in the state's soft mask as well as the constant alpha. An
  // image with its own soft mask must not get the former, so it takes a plain constant: at
  // fill_alpha 0.5, a mask value of 0.8 gives 0.4.
  RasterPainter* alpha = soft_mask
                             ? consumer.MakeAlphaRasterPainter(false)
                             : MakeConstantAlphaRasterPainter(heap, context, area, s.fill_alpha);
  const imaging_model::WalkerTriple scratch = imaging_model::MakeScratchRaster(
      heap, context, imaging_model::MakeRasterLayout(0, 0, 3, false, false, false), AreaOver(area));
  return imaging_model::MakeMultiplyOperationRasterPainter(heap, context, nullptr, area, 0, scratch,
                                                           *alpha, mask);
}

// Whether the image is drawn with hard pixel edges: one sample wide or
// high and not rotated.
bool HasHardEdges(const ImageInfo& info, const Matrix& ctm) {
  // The second test admits quarter turns, where a and d are 0 and the edges still run along the
  // pixel grid. A 1 x 16 image under [0 6 -5 0 x y] qualifies; the comparisons are exact, so the
  // slightest skew does not.
  return (info.width == 1 || info.height == 1) &&
         ((ctm.b == 0 && ctm.c == 0) || (ctm.a == 0 && ctm.d == 0));
}

// The mask of a sampled image, read from its Mask or SMask image, from
// the image's own JPEG 2000 opacity channel, or (colour key) from the
// image's own samples read a second time.
ImagePipe* OpenMaskPipe(RenderConsumer& consumer, const store::Dictionary& image, ImageInfo& info,
                        bool jpx, ImageInfo& mask) {
  // info is changed as well as read: for a stencil or soft mask its mask_kind moves to mask at the
  // end. The colour-key branch returns earlier and leaves info as it was.
  mvk::transient_heap& heap = CurrentStateHeap();
  MorvaneContext& context = *consumer.setup().engine;
  const std::optional<store::Dictionary> resources = consumer.CurrentResources();
  if (info.mask_kind == ImageInfo::kColorKey) {
    ImageStream* codec = nullptr;
    // The data is opened again because the colour pipe already owns the first stream and reads its
    // rows independently.
    mvk::owned_data_block_stream data = OpenImageData(image, &codec);
    ReadImageDescription(mask, context, image, resources, heap, ColorSpaceCacheOf(consumer),
                         jpx ? codec : nullptr, jpx, info.components);
    // PDF compares key ranges with the samples before any palette lookup, so an Indexed image must
    // deliver its raw indices here. Passing info.components above asks for one low and high pair
    // per component: 3 components need 6 numbers.
    mask.indexed = false;
    return MakeStreamImagePipe(heap, GetTimeSliceBudget(), mask, std::move(data));
  }
  const std::optional<store::Dictionary> given =
      image.GetOptionalDictionary(info.mask_kind == ImageInfo::kStencilMask ? "Mask" : "SMask");
  // Without its dictionary, only a JPEG 2000 image's own opacity serves.
  if (!given && !jpx) throw mvk::corrupt_data();
  const store::Dictionary source = given ? *given : image;
  ImageStream* codec = nullptr;
  mvk::owned_data_block_stream data = OpenImageData(source, &codec);
  // Opacity channels are selected when the image's own data serves as its mask. A separate mask
  // image that is itself JPEG 2000 is left out, so its decoder keeps the channels it starts with.
  if (codec && (!given || !IsJPEG2000Image(source))) codec->SelectColorChannels(false);
  if (given) {
    ReadImageDescription(mask, context, source, resources, heap, ColorSpaceCacheOf(consumer),
                         jpx ? codec : nullptr, jpx);
    // A mask is one value per pixel, so a mask image in RGB, for example, is rejected as corrupt.
    if (mask.components != 1) throw mvk::corrupt_data();
  } else {
    // The opacity channel of the image's own data: one gray sample a
    // pixel, whatever colour space the dictionary names for the colours.
    if (!codec) throw mvk::corrupt_data();
    mask = ImageInfo();
    mask.identity = info.identity;
    mask.width = info.width;
    mask.height = info.height;
    // The depth comes from the decoder because PDF ignores BitsPerComponent for JPEG 2000 data.
    mask.bits_per_component = codec->BitsPerComponent();
    mask.components = 1;
    mask.color_space_kind = pdfcolor::kOrdinarySpace;
    mask.color_space =
        color::GetUnmanagedColorSpace(color::GetDeviceColorSpaceCache(context), color::kDeviceGray);
  }
  // mask carries the kind from here on: the paint routines read it there to decide whether the
  // state's soft mask also applies.
  mask.mask_kind = info.mask_kind;
  info.mask_kind = ImageInfo::kNoMask;
  return MakeStreamImagePipe(heap, GetTimeSliceBudget(), mask, std::move(data));
}

mvk::int_rectangle PaintSampledImage(RenderConsumer& consumer, const store::Dictionary& image) {
  mvk::transient_heap& heap = CurrentStateHeap();
  ImageStream* codec = nullptr;
  mvk::owned_data_block_stream data = OpenImageData(image, &codec);
  // Selects colour before the pipe is made. OpenMaskPipe may open the same data a second time,
  // with its own decoder set to opacity.
  if (codec) codec->SelectColorChannels(true);
  const bool jpx = codec && IsJPEG2000Image(image);
  ImageInfo info;
  ReadImageDescription(info, *consumer.setup().engine, image, consumer.CurrentResources(), heap,
                       ColorSpaceCacheOf(consumer), codec, jpx);
  int kind = 0, code = 0, value = 0;
  // A decoder warning is only reported; painting goes on.
  if (codec && codec->GetDecodeWarning(kind, code, value)) consumer.SendEvent(kind, code, value);
  // data moves into the pipe, yet codec is still handed to the paint routines below, so the pipe
  // has to stay alive until they return.
  ImagePipe* pipe = MakeStreamImagePipe(heap, GetTimeSliceBudget(), info, std::move(data));
  if (info.mask_kind == ImageInfo::kNoMask) {
    if (consumer.gpu_context())
      return PaintImageOnGPU(consumer, info, *pipe, codec, jpx, nullptr, nullptr);
    return PaintImageOnCPU(consumer, info, *pipe, codec, jpx, nullptr, nullptr);
  }
  ImageInfo mask;
  // Runs before the paint call, which must see info as OpenMaskPipe leaves it.
  ImagePipe* mask_pipe = OpenMaskPipe(consumer, image, info, jpx, mask);
  if (consumer.gpu_context())
    return PaintImageOnGPU(consumer, info, *pipe, codec, jpx, &mask, mask_pipe);
  return PaintImageOnCPU(consumer, info, *pipe, codec, jpx, &mask, mask_pipe);
}

void PaintStencilImage(RenderConsumer& consumer, const store::Dictionary& image) {
  mvk::transient_heap& heap = CurrentStateHeap();
  ImageInfo info;
  ReadImageDescription(info, *consumer.setup().engine, image, consumer.CurrentResources(), heap,
                       ColorSpaceCacheOf(consumer), nullptr, false);
  // Small masks (glyph-like, painted again and again) are decoded once and
  // kept; the reference keeps the bytes while the mask is painted.
  PDFImageDataCache::value_ref samples;
  ImagePipe* pipe = nullptr;
  // Width and height come from the file, hence the checked product. A 25 x 26 mask has rows of 4
  // bytes, so 104 bytes in all, and is cached; a 256 x 128 one has 32 x 128 = 4096 bytes, one over
  // the limit, and is streamed.
  const std::uint64_t bytes =
      mvk::checked_size_multiply(info.RowBytes(), static_cast<std::uint64_t>(info.height));
  if (bytes <= kCachedMaskBytes && consumer.setup().document) {
    samples = GetCachedImageData(GetPDFImageCache(*consumer.setup().document), image, bytes);
    pipe = MakeBufferImagePipe(heap, info, samples->data.data(),
                               static_cast<std::uint64_t>(info.height));
  } else {
    ImageStream* codec = nullptr;
    pipe = MakeStreamImagePipe(heap, GetTimeSliceBudget(), info, OpenImageData(image, &codec));
  }
  const mvk::int_rectangle area = consumer.PaintRect();
  // The mask is built over the same rectangle that the fill is painted in.
  consumer.PaintFillThrough(
      area, MakeStencilMaskRasterPainter(consumer, info, *pipe, consumer.GetCTM(), area));
}

}  // namespace image_painting_detail

using namespace image_painting_detail;

void PaintImageXObject(RenderConsumer& consumer, const store::Dictionary& image) {
  try {
    mvk::transient_heap& heap = CurrentStateHeap();
    // Bounds the life of everything this image puts on the transient heap. Being declared inside
    // the try, it is destroyed before the handler runs.
    const mvk::transient_heap::mark mark(heap);
    if (image.GetBooleanOr(store::ImageEntry::kImageMask, false, false))
      PaintStencilImage(consumer, image);
    else
      consumer.AddDirtyRect(PaintSampledImage(consumer, image));
  } catch (const mvk::unimplemented&) {
    // Only mvk::unimplemented ends here; exceptions of unrelated types pass to the caller.
    consumer.SendEvent(0, 1, 2);
  }
}

void PaintInlineImage(RenderConsumer& consumer, const content::InlineImageDLEntry& image) {
  try {
    mvk::transient_heap& heap = CurrentStateHeap();
    const mvk::transient_heap::mark mark(heap);
    // A local copy, so the display list entry keeps its own values when the mask fields are
    // cleared.
    ImageInfo info = image.ResolvedInfo();
    // An inline image carries no mask data of its own.
    info.mask_kind = ImageInfo::kNoMask;
    // PaintImageOnGPU tests this pointer: with it null, an image that has no colour space paints
    // nothing.
    info.color_key_ranges = nullptr;
    ImagePipe& pipe = *image.MakePipe(heap);
    consumer.AddDirtyRect(consumer.gpu_context()
                              ? PaintInlineImageOnGPU(consumer, info, pipe)
                              : PaintImageOnCPU(consumer, info, pipe, nullptr, false, nullptr,
                                                nullptr));
  } catch (const mvk::unimplemented&) {
    consumer.SendEvent(0, 1, 2);
  }
}

imaging_model::RasterPainter* MakeInlineImageMaskPainter(RenderConsumer& consumer,
                                                         const content::InlineImageDLEntry& image,
                                                         const Matrix& matrix,
                                                         const mvk::int_rectangle& area) {
  // No heap mark is set here, since the painter and its pipe must outlive this call. The caller
  // has to finish with them before the current transient heap is rewound.
  return MakeStencilMaskRasterPainter(consumer, image.info(), *image.MakePipe(CurrentStateHeap()),
                                      matrix, area);
}

imaging_model::RasterPainter* MakeStencilMaskRasterPainter(RenderConsumer& consumer,
                                                           const ImageInfo& info, ImagePipe& pipe,
                                                           const Matrix& ctm,
                                                           const mvk::int_rectangle& area) {
  mvk::transient_heap& heap = CurrentStateHeap();
  MorvaneContext& context = *consumer.setup().engine;
  ImageSamplingTarget target = TargetOf(consumer);
  // Sampling is limited to the part of area inside the group; if they do not meet, the bounds
  // become empty and the CPU path returns a clear painter.
  target.area.bounds = mvk::rectangle::intersect(target.area.bounds, area);
  if (gpu::gpuRenderContext* gpu = consumer.gpu_context()) {
    // The GPU samples the mask's tiles.
    return heap.create<GLES2MaskRasterPainter>(
        *gpu, target.area.bounds, nullptr, 0, info, pipe,
        ImageToDeviceMatrix(info, GridFittedImageMatrix(ctm)), nullptr, false);
  }
  ImageSamplerHandle* handle = nullptr;
  RasterPainter* edge = nullptr;
  // The order matters: edge is set only once MakeImageSampler has succeeded, so it may be
  // dereferenced only in the last test. An edge that marks nothing must stop here, as multiplying
  // it with the mask would read a row that was never set.
  if (mvk::rectangle::is_empty(target.area.bounds) ||
      !MakeImageSampler(heap, target, ctm, info, pipe, nullptr, false, handle, &edge) ||
      mvk::rectangle::is_empty(edge->bounds()))
    return MakeClearRasterPainter(heap, context, {0, 0, 0, 0});
  RasterPainter* mask = MakeImageSamplerMaskRasterPainter(heap, *handle);
  const imaging_model::WalkerTriple scratch = imaging_model::MakeScratchRaster(
      heap, context, imaging_model::MakeRasterLayout(0, 2, 0, false, false, false),
      AreaOver(target.area.bounds));
  // Coverage is edge times mask: a pixel half covered by the edge, with a mask value of 1, gets
  // 0.5.
  return imaging_model::MakeMultiplyOperationRasterPainter(
      heap, context, nullptr, target.area.bounds, 0, scratch, *edge, *mask);
}

mvk::int_rectangle PaintImageOnCPU(RenderConsumer& consumer, const ImageInfo& info, ImagePipe& pipe,
                                   ImageStream* codec, bool jpx, const ImageInfo* mask_info,
                                   ImagePipe* mask_pipe) {
  // Three painters meet in CompositeElement: source gives the colour, shape the edge, and opacity
  // the alpha together with the image's mask.
  mvk::transient_heap& heap = CurrentStateHeap();
  MorvaneContext& context = *consumer.setup().engine;
  TransparencyGroup& group = *consumer.setup().current_group;
  const RenderGState& s = consumer.render_state();
  const Matrix ctm = consumer.GetCTM();
  const ImageSamplingTarget target = TargetOf(consumer);
  const mvk::int_rectangle& group_area = target.area.bounds;

  ImageSamplerHandle* handle = nullptr;
  RasterPainter* shape = nullptr;
  // An edge that marks nothing (a quadrilateral thinner than the scan
  // converter sees) paints nothing.
  if (!MakeImageSampler(heap, target, ctm, info, pipe, codec, jpx, handle, &shape) ||
      mvk::rectangle::is_empty(shape->bounds()))
    return {};
  // Colours of a space that stands for an ICC profile were converted
  // through its alternate.
  if (info.icc_based && target.space) consumer.SendEvent(0, 3, 0);
  // A group without colour still records shape and opacity, so an opaque painter takes the place
  // of the sampled colours.
  RasterPainter* source =
      target.space
          ? static_cast<RasterPainter*>(MakeImageSamplerRasterPainter(heap, *handle, info.identity))
          : MakeOpaqueRasterPainter(heap, context, group_area);
  mvk::int_rectangle area = mvk::rectangle::intersect(ClipBounds(consumer), shape->bounds());
  imaging_model::ScanlineRegion* clip = consumer.setup().clip_region;
  // False only for an image with its own soft mask; stencil and colour-key masks combine with the
  // state's soft mask.
  const bool soft_mask = !mask_info || mask_info->mask_kind != ImageInfo::kSoftMask;
  RasterPainter* opacity = nullptr;
  if (mask_pipe) {
    ImageSamplerHandle* mask_handle = nullptr;
    // The mask is sampled through the same matrix as the image, so both fill the same square even
    // if their sample counts differ. No edge is requested because the image's shape already serves
    // both.
    if (!MakeImageSampler(heap, target, ctm, *mask_info, *mask_pipe, nullptr, false, mask_handle,
                          nullptr))
      return {};
    opacity =
        MaskOpacity(consumer, *MakeImageSamplerMaskRasterPainter(heap, *mask_handle), soft_mask);
  } else {
    opacity = consumer.MakeAlphaRasterPainter(false);
    // Reached only without a mask pipe; a masked image one sample wide or high keeps its
    // anti-aliased edge.
    if (HasHardEdges(info, ctm)) {
      // The device rectangle's own pixels, no anti-aliased edge.
      imaging_model::ScanlineRegion* region =
          imaging_model::MakeScanlineRegion(heap, context, heap, shape->bounds());
      // The new region replaces the clip passed to CompositeElement, so the old clip must be
      // intersected into it or the image would paint outside it.
      if (clip)
        region = imaging_model::CombineScanlineRegions(
            heap, context, heap, imaging_model::kRegionIntersection, *region, *clip);
      clip = region;
      // The region now does the cutting. Keeping the anti-aliased shape too would make the border
      // pixels partly transparent.
      shape = MakeOpaqueRasterPainter(heap, context, group_area);
      // The clip is already part of the region, so the group's bounds are the only other limit.
      area = mvk::rectangle::intersect(group_area, region->bounds());
    }
  }
  // Skipped for an image with its own soft mask: under a state mask that is opaque only on the
  // left half, such an image still paints its right half.
  if (soft_mask && s.soft_mask()) area = mvk::rectangle::intersect(area, s.soft_mask()->area());
  if (mvk::rectangle::is_empty(area)) return {};
  group.CompositeElement(AreaOver(area), clip, shape, opacity, *source,
                         imaging_model::MakeBlender(heap, s.blend_mode));
  return area;
}

mvk::int_rectangle PaintImageOnGPU(RenderConsumer& consumer, const ImageInfo& info, ImagePipe& pipe,
                                   ImageStream* codec, bool jpx, const ImageInfo* mask_info,
                                   ImagePipe* mask_pipe) {
  mvk::transient_heap& heap = CurrentStateHeap();
  MorvaneContext& context = *consumer.setup().engine;
  gpu::gpuRenderContext* gpu = consumer.gpu_context();
  if (!gpu) throw gpu::GLES2UnimplementedException("PaintImageOnGPU - no GPU context");
  TransparencyGroup& group = *consumer.setup().current_group;
  const RenderGState& s = consumer.render_state();
  const ImageSamplingTarget target = TargetOf(consumer);
  // Comes before the check for a colour group, so an image with nothing to paint returns quietly
  // instead of throwing.
  if (!info.image_mask && !info.color_key_ranges && (info.paints_nothing || !info.color_space))
    return {};
  if (!target.space)
    throw gpu::GLES2UnimplementedException("PaintImageOnGPU - group without colour");
  // target.space is known to be set here, so unlike the CPU path this tests the image alone.
  if (info.icc_based) consumer.SendEvent(0, 3, 0);
  // The matrix the CPU samples through, so both put the image on the same
  // pixels.
  const Matrix image_to_device =
      ImageToDeviceMatrix(info, GridFittedImageMatrix(consumer.GetCTM()));
  auto* source = heap.create<GLES2ImageRasterPainter>(*gpu, ClipBounds(consumer), target.space,
                                                      target.intent, info, pipe, image_to_device,
                                                      codec, jpx);
  if (mask_info && mask_pipe) {
    // The source painter applies the mask itself, so opacity below holds alpha alone and
    // MaskOpacity is not used. The mask gets a matrix made from its own info, since its width and
    // height can differ from the image's.
    source->SetMask(*mask_info, *mask_pipe,
                    ImageToDeviceMatrix(*mask_info, GridFittedImageMatrix(consumer.GetCTM())));
  }
  // An image with its own soft mask takes no soft mask of the state.
  const bool soft_mask = !mask_info || mask_info->mask_kind != ImageInfo::kSoftMask;
  mvk::int_rectangle area = source->bounds();
  if (soft_mask && s.soft_mask()) area = mvk::rectangle::intersect(area, s.soft_mask()->area());
  if (mvk::rectangle::is_empty(area)) return {};
  RasterPainter* opacity =
      soft_mask ? consumer.MakeAlphaRasterPainter(false)
                : MakeConstantAlphaRasterPainter(heap, context, target.area.bounds, s.fill_alpha);
  // The shape is opaque over the whole group: the source painter's bounds limit the area, and no
  // separate edge painter is built.
  group.CompositeElement(AreaOver(area), consumer.setup().clip_region,
                         MakeOpaqueRasterPainter(heap, context, target.area.bounds), opacity,
                         *source, imaging_model::MakeBlender(heap, s.blend_mode));
  return area;
}

mvk::int_rectangle PaintInlineImageOnGPU(RenderConsumer& consumer, const ImageInfo& info,
                                         ImagePipe& pipe) {
  // Stencil inline images take the mask painter's path.
  if (info.image_mask) throw mvk::corrupt_data();
  // Without a codec there is no native reduction, and without mask arguments only the state's
  // alpha and soft mask affect opacity.
  return PaintImageOnGPU(consumer, info, pipe, nullptr, false, nullptr, nullptr);
}

}  // namespace morvane::pdf::render
