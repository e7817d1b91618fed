/*
 * Links pipes by wrapping the current last one in the next, so a row pulled from the returned pipe
 * is pulled through those before it. Two values must keep step with the links: last, and
 * samples_per_pixel, which sizes the rows of the widening and reduction pipes. When no step
 * applies, the source itself comes back.
 */
#include "engine/render/image/image_pipe_chain.h"

#include "engine/render/image/image_pipes.h"

namespace morvane::pdf::render {

ImagePipe* MakeImagePipeChain(mvk::transient_heap& heap, ImagePipe& source, const ImageInfo& info,
                              const ImageDecodePlan& plan, const color::ColorSpace* destination,
                              std::int32_t intent) {
  ImagePipe* last = &source;
  const mvk::int_rectangle& window = plan.window;
  // Only the sizes are compared, in 64 bits so that the subtraction cannot overflow.
  if (static_cast<std::int64_t>(window.x1) - window.x0 != plan.imageWidth ||
      static_cast<std::int64_t>(window.y1) - window.y0 != plan.imageHeight)
    last = MakeSubsectionImagePipe(heap, *last, info.BitsPerPixel(), window);

  std::uint64_t samples_per_pixel = info.components;
  const bool color_key = info.color_key_ranges != nullptr;
  if (color_key) {
    last = MakeColorKeyMaskImagePipe(heap, info, *last);
    // The mask keeps one sample per pixel at the old depth, so an RGB image goes on with 1, not 3.
    samples_per_pixel = 1;
  }
  if (info.bits_per_component != 8)
    last = MakeDecoderImagePipe(heap, info, samples_per_pixel, *last);
  // Below 8 bits an inverted Decode was applied by the widening tables.
  if (info.decode && !color_key && (info.bits_per_component == 8 || !info.inverted))
    last = MakeDecodeArrayImagePipe(heap, info, *last);

  const color::ColorSpace* space = info.color_space.get();
  const bool converts =
      space && destination && !color_key && info.mask_kind != ImageInfo::kSoftMask;
  bool converted = false;
  if (converts && (space->IsIndexed() || space->IsDeviceN())) {
    last = MakeColorConverterImagePipe(heap, *last, *space, *destination, intent);
    // The reduction now averages colours: for RGB, 3 samples in place of one index.
    samples_per_pixel = destination->ComponentCount();
    converted = true;
  }
  if (plan.thumbnailShift > 0) {
    last = MakeHorizThumbnailImagePipe(heap, samples_per_pixel, *last, plan.thumbnailShift);
    last = MakeVertThumbnailImagePipe(heap, samples_per_pixel, *last, plan.thumbnailShift);
  }
  if (converts && !converted)
    last = MakeColorConverterImagePipe(heap, *last, *space, *destination, intent);
  return last;
}

}  // namespace morvane::pdf::render
