/*
 * Builds the painter that multiplies two sources and supplies the two callbacks it works with.
 * MakeMultiplyProducer looks at one triple of the first source and chooses how its runs are
 * served: by the second source unchanged, by the zero plane, or by a computed product. For the
 * computed case MakeMultiplyTerminal offers the pixel loops, and the generic one takes the layouts
 * the others do not fit.
 */
#include "engine/colour/multiply_operation.h"

namespace morvane::imaging_model {

namespace {

// Rows of one byte a pixel holding only a shape or only an alpha plane.
using MultiplyShapeRow = UnifiedGraphicXWalker<0, 0, 1, 0, 0, 0, 0, 0, 0, 1>;
using MultiplyAlphaRow = UnifiedGraphicXWalker<0, 0, 0, 0, 0, 1, 0, 0, 0, 1>;
// One byte for the whole row, as shape or as alpha.
using MultiplyConstantShapeByte = GraphicXWalker<SpecializedRasterXWalker<0, 0, 1, 0>,
                                                 IgnoredRasterXWalker, IgnoredRasterXWalker>;
using MultiplyConstantAlphaByte =
    GraphicXWalker<OneXWalker, SpecializedRasterXWalker<0, 0, 1, 0>, IgnoredRasterXWalker>;
using MultiplyConstantAlphaFactor =
    GraphicXWalker<IgnoredRasterXWalker, SpecializedRasterXWalker<0, 0, 1, 0>,
                   IgnoredRasterXWalker>;
// One byte a pixel, as alpha (a soft mask's values).
using MultiplyMaskValues =
    GraphicXWalker<OneXWalker, SpecializedRasterXWalker<0, 0, 1, 1>, IgnoredRasterXWalker>;
using MultiplyMaskValuesScaled =
    GraphicXWalker<IgnoredRasterXWalker, SpecializedRasterXWalker<0, 0, 1, 1>,
                   IgnoredRasterXWalker>;
// A coverage byte a pixel with no alpha of its own.
using MultiplyCoverageFactor =
    GraphicXWalker<SpecializedRasterXWalker<0, 0, 1, 1>, OneXWalker, IgnoredRasterXWalker>;
using MultiplyOpaqueConstantColour =
    GraphicXWalker<IgnoredRasterXWalker, OneXWalker, SpecializedRasterXWalker<2, -1, 3, 0>>;

PixelProducer* MakeMultiplyTerminal(XWalkerCluster& cluster, const WalkerTriple* sources) {
  // The order counts: the header and the tests know each loop by its position here, 0 being the
  // generic one. Within an instance the walkers are those of the destination, the first source and
  // the second.
  return MakeTerminalPixelProducer<
      MultiplyOperation, Instance<GenericXWalker, GenericXWalker, GenericXWalker>,
      Instance<MultiplyShapeRow, MaskXWalker, MultiplyConstantShapeByte>,
      Instance<MultiplyAlphaRow, MultiplyConstantAlphaByte, MultiplyMaskValuesScaled>,
      Instance<MultiplyAlphaRow, MultiplyMaskValues, MultiplyConstantAlphaFactor>,
      Instance<StandardXWalker, MultiplyCoverageFactor, StandardSourceXWalker>,
      Instance<StandardXWalker, MultiplyCoverageFactor, MultiplyOpaqueConstantColour>,
      Instance<MultiplyShapeRow, MaskXWalker, MaskXWalker>>(cluster, sources);
}

PixelProducer* MakeMultiplyProducer(OperationRasterPainter& painter, const WalkerTriple& a) {
  const auto reads255 = [](const PlaneCursor* w) { return !w || w->IsConstantOne(); };
  if (reads255(a.shape) && reads255(a.alpha)) return painter.PassThrough(painter.source(1));
  // The shape can still be null here, when only the alpha is not full. A zero alpha under a full
  // shape gets no shortcut, because the shape must still come out as shape_2.
  if (a.shape && a.shape->IsConstantZero())
    return MakeCopyPixelProducer({a.shape, a.shape, a.shape}, painter.cluster());
  return painter.StandardProducer(a);
}

}  // namespace

OperationRasterPainter* MakeMultiplyOperationRasterPainter(
    mvk::transient_heap& heap, MorvaneContext& context, gpu::gpuCompositor* gpu,
    const mvk::int_rectangle&, std::uint32_t, const WalkerTriple& destination, RasterPainter& first,
    RasterPainter& second) {
  // The order of the sources matters: second must be source 1, the one MakeMultiplyProducer passes
  // through.
  return heap.create<OperationRasterPainter>(
      context, heap, destination, std::initializer_list<RasterPainter*>{&first, &second},
      OperationProducers{&MakeMultiplyTerminal, &MakeMultiplyProducer},
      mvk::rectangle::intersect(first.bounds(), second.bounds()), gpu == nullptr);
}

}  // namespace morvane::imaging_model
