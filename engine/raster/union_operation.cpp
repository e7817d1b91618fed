/*
 * Builds the painter that unites a glyph run's coverage with the mask gathered so far. The factory
 * hands the painter two callbacks: one looks at the first input's shape plane and picks a shortcut
 * where the result is known in advance, the other supplies the per-pixel loops for the rest.
 */
#include "engine/raster/union_operation.h"

namespace morvane::imaging_model {

namespace {

// One byte a pixel of shape only, in and out.
using MaskOutput = UnifiedGraphicXWalker<0, 0, 1, 0, 0, 0, 0, 0, 0, 1>;

// The order of the instances is relied on: the tests expect instance() to be 0 for the generic
// loop and 1 for the one-byte loop.
PixelProducer* MakeUnionTerminal(XWalkerCluster& cluster, const WalkerTriple* sources) {
  return MakeTerminalPixelProducer<UnionOperation,
                                   Instance<GenericXWalker, GenericXWalker, GenericXWalker>,
                                   Instance<MaskOutput, MaskXWalker, MaskXWalker>>(cluster,
                                                                                    sources);
}

PixelProducer* MakeUnionProducer(OperationRasterPainter& painter, const WalkerTriple& first) {
  PlaneCursor* coverage = first.shape;
  // Full coverage: 255 in every plane, read from the constant itself.
  if (coverage && coverage->IsConstantOne())
    return MakeCopyPixelProducer({coverage, coverage, coverage}, painter.cluster());
  // With a = 0 the formula gives back b, so the mask needs no computing. Index 1 is the second
  // input, by the order of the list the factory passes.
  if (coverage && coverage->IsConstantZero()) return painter.PassThrough(painter.source(1));
  return painter.StandardProducer(first);
}

}  // namespace

OperationRasterPainter* MakeUnionOperationRasterPainter(mvk::transient_heap& heap,
                                                       MorvaneContext& context,
                                                       gpu::gpuCompositor* gpu,
                                                       const mvk::int_rectangle&,
                                                       const WalkerTriple& destination,
                                                       RasterPainter& first,
                                                       RasterPainter& second) {
  return heap.create<OperationRasterPainter>(
      context, heap, destination, std::initializer_list<RasterPainter*>{&first, &second},
      OperationProducers{&MakeUnionTerminal, &MakeUnionProducer},
      mvk::rectangle::unite(first.bounds(), second.bounds()), gpu == nullptr);
}

}  // namespace morvane::imaging_model
