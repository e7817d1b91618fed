/*
 * Makes raster painters whose shape, alpha and colour are uniform over a rectangle, or whose alpha
 * comes from a given mask. Each maker describes its planes as views and hands them to one common
 * helper, with null for a plane it does not supply. Floating-point colours are first reduced to
 * bytes and then take the byte route, and cases that amount to full opacity fall back to the
 * opaque painter. Samples and pixels made here are allocated on the caller's transient heap.
 */
#include "engine/colour/constant_painters.h"

#include <algorithm>
#include <cmath>

#include "engine/raster/pixel_buffer.h"

namespace morvane::pdf::render {

namespace {

using imaging_model::PlaneView;

// Pairs one byte with the context's shared rectangle and constant descriptor, so that the byte
// stands for a whole plane. The view refers to the byte instead of holding its value, so the byte
// must outlive every use of the view.
PlaneView ConstantPlaneViewOf(MorvaneContext& context, std::uint8_t* sample) {
  return {&context.origin_rectangle(), &context.constant_plane_descriptor(), sample, 0};
}

FastPixelBufferRasterPainter* ConstantPainterOfViews(mvk::transient_heap& heap,
                                                     MorvaneContext& context,
                                                     const mvk::int_rectangle& rect,
                                                     const PlaneView* shape, const PlaneView* alpha,
                                                     const PlaneView* colour) {
  // The position gives the meaning: shape, then alpha, then colour.
  const PlaneView* views[3] = {shape, alpha, colour};
  return imaging_model::MakeFastPixelBufferRasterPainter(heap, context, rect, views);
}

// floor(v × 255) of v clamped to [0, 1]; NaN gives 0.
std::uint8_t QuantisedColourSample(double v) {
  // Written as a negation because NaN fails every comparison. Tested as v <= 0 it would slip
  // through to the cast, where converting NaN is undefined. For ordinary values the floor means
  // that 0.5 gives 127 (from 127.5) and 0.999 gives 254.
  if (!(v > 0)) return 0;
  return static_cast<std::uint8_t>(std::floor(std::min(v, 1.0) * 255));
}

}  // namespace

FastPixelBufferRasterPainter* MakeOpaqueRasterPainter(mvk::transient_heap& heap,
                                                      MorvaneContext& context,
                                                      const mvk::int_rectangle& rect) {
  const PlaneView one = ConstantPlaneViewOf(context, imaging_model::OneSample());
  return ConstantPainterOfViews(heap, context, rect, &one, &one, nullptr);
}

FastPixelBufferRasterPainter* MakeClearRasterPainter(mvk::transient_heap& heap,
                                                     MorvaneContext& context,
                                                     const mvk::int_rectangle& rect) {
  // Unlike the opaque painter, this one supplies a colour plane as well, also zero.
  const PlaneView zero = ConstantPlaneViewOf(context, imaging_model::ZeroSample());
  return ConstantPainterOfViews(heap, context, rect, &zero, &zero, &zero);
}

FastPixelBufferRasterPainter* MakeConstantAlphaRasterPainter(mvk::transient_heap& heap,
                                                             MorvaneContext& context,
                                                             const mvk::int_rectangle& rect,
                                                             double alpha) {
  const std::uint8_t a = QuantisedColourSample(alpha);
  // Tested after quantising, so 0.999, which becomes 254, keeps its own sample. An alpha of 0 is
  // not turned into the clear painter: its shape stays 1, while that of the clear painter is 0.
  if (a == 255) return MakeOpaqueRasterPainter(heap, context, rect);
  // Taken from the heap because the view keeps a pointer to it, and a local would be gone on
  // return.
  auto* sample = static_cast<std::uint8_t*>(heap.allocate_bytes(1));
  *sample = a;
  const PlaneView one = ConstantPlaneViewOf(context, imaging_model::OneSample());
  const PlaneView opacity = ConstantPlaneViewOf(context, sample);
  return ConstantPainterOfViews(heap, context, rect, &one, &opacity, nullptr);
}

FastPixelBufferRasterPainter* MakeConstantColorRasterPainter(mvk::transient_heap& heap,
                                                             MorvaneContext& context,
                                                             const mvk::int_rectangle& rect,
                                                             const std::uint8_t* first,
                                                             const std::uint8_t* last) {
  // Requires last not to precede first, since a negative difference would turn into a huge count.
  const auto n = static_cast<std::uint64_t>(last - first);
  if (n == 0) return MakeOpaqueRasterPainter(heap, context, rect);
  // One pixel, constant along both axes, stored last component first; a
  // three-byte colour leaves the pixel's last byte unused.
  imaging_model::PlaneLayout layout;
  layout.channelCount = n;
  // Three components get a pixel of 4 channels and start at channel 1; one or four fill their
  // pixel and start at 0.
  layout.pixelChannels = n == 3 ? 4 : n;
  layout.firstChannel = layout.pixelChannels - n;
  layout.reversed = 1;
  layout.constantX = 1;
  layout.constantY = 1;
  auto* pixel = heap.create<imaging_model::PixelBuffer>(context, heap, rect, layout, true);
  // The descriptor supplies the start and the step, so the loop need not know the reversed order.
  // RGB 10, 20, 30 ends up as 30, 20, 10 and a spare byte. The index is cast to signed so that the
  // product stays right for a negative step.
  const imaging_model::PlaneDescriptor& d = pixel->descriptor();
  for (std::uint64_t i = 0; i < n; ++i)
    pixel->data()[d.firstOffset + static_cast<std::int64_t>(i) * d.channelStep] = first[i];
  const PlaneView one = ConstantPlaneViewOf(context, imaging_model::OneSample());
  const PlaneView colour = pixel->view();
  return ConstantPainterOfViews(heap, context, rect, &one, &one, &colour);
}

FastPixelBufferRasterPainter* MakeSolidColorRasterPainter(mvk::transient_heap& heap,
                                                          MorvaneContext& context,
                                                          const mvk::int_rectangle& rect,
                                                          const double* first, const double* last) {
  const auto n = static_cast<std::uint64_t>(last - first);
  // At least one byte is requested even for an empty colour, which then becomes the opaque painter
  // through the call below.
  std::uint8_t* bytes = heap.allocate_array<std::uint8_t>(n == 0 ? 1 : n);
  // The components 1, 0.5 and 0 become 255, 127 and 0. The callee copies them into its own pixel.
  std::transform(first, last, bytes, QuantisedColourSample);
  return MakeConstantColorRasterPainter(heap, context, rect, bytes, bytes + n);
}

FastPixelBufferRasterPainter* MakeRasterPainter(mvk::transient_heap& heap, MorvaneContext& context,
                                                const PlaneView& maskValues,
                                                const mvk::int_rectangle& rect, bool alphaIsShape,
                                                gpu::gpuCompositor* gpu) {
  // Refused before anything is built, so a soft mask works only without a compositor.
  if (gpu) throw gpu::GLES2UnimplementedException("MakeRasterPainter - Soft Mask");
  const PlaneView one = ConstantPlaneViewOf(context, imaging_model::OneSample());
  // The mask always serves as alpha. With alphaIsShape it is the shape too; otherwise the shape is
  // 1 throughout.
  return ConstantPainterOfViews(heap, context, rect, alphaIsShape ? &maskValues : &one, &maskValues,
                                nullptr);
}

}  // namespace morvane::pdf::render
