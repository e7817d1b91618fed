#include "engine/raster/knockout_operation.h"

namespace morvane::imaging_model {

namespace {

PixelProducer* MakeKnockoutTerminal(XWalkerCluster& cluster, const WalkerTriple* sources) {
  return MakeTerminalPixelProducer<
      KOCompositeOperation,
      Instance<GenericXWalker, GenericXWalker, GenericXWalker, GenericXWalker>>(cluster, sources);
}

}  // namespace

OperationRasterPainter* MakeKOCompositeOperationRasterPainter(mvk::transient_heap& heap,
                                                             MorvaneContext& context,
                                                             const PaintArea&,
                                                             const WalkerTriple& destination,
                                                             RasterPainter& content,
                                                             RasterPainter& initialBackdrop,
                                                             RasterPainter& composited) {
  return heap.create<OperationRasterPainter>(
      context, heap, destination,
      std::initializer_list<RasterPainter*>{&content, &initialBackdrop, &composited},
      OperationProducers{&MakeKnockoutTerminal});
}

}  // namespace morvane::imaging_model
