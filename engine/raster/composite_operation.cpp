#include "engine/raster/composite_operation.h"

namespace morvane::imaging_model {

namespace {

using StandardPixels = Instance<StandardXWalker, StandardSourceXWalker, StandardSourceXWalker>;
// Alpha at byte 0, colour at bytes 1 to 3, four bytes a pixel.
using AlphaFirstSource =
    InOneBuffer<GraphicXWalker<IgnoredRasterXWalker, SpecializedRasterXWalker<0, 0, 1, 4>,
                               SpecializedRasterXWalker<1, 1, 3, 4>>>;
// Opaque colour in the standard pixel.
using OpaqueStandardSource = GraphicXWalker<IgnoredRasterXWalker, OneXWalker,
                                            SpecializedRasterXWalker<2, -1, 3, 4>>;
// Opaque colour in three planes, one byte a pixel: what the filtering
// image sampler hands over.
using OpaquePlanarSource =
    GraphicXWalker<IgnoredRasterXWalker, OneXWalker, PlanarRasterXWalker<3, 1>>;

PixelProducer* MakeCompositeTerminal(XWalkerCluster& cluster, const WalkerTriple* sources) {
  // A transparent source leaves the backdrop as it is.
  if (sources[1].alpha && sources[1].alpha->IsConstantZero())
    return MakeCopyPixelProducer(sources[0], cluster);
  return MakeTerminalPixelProducer<
      CompositeOperation, Instance<GenericXWalker, GenericXWalker, GenericXWalker>,
      StandardPixels, Instance<StandardXWalker, StandardSourceXWalker, AlphaFirstSource>,
      Instance<StandardXWalker, StandardSourceXWalker, OpaqueStandardSource>,
      Instance<StandardXWalker, StandardSourceXWalker, OpaquePlanarSource>>(cluster, sources);
}

}  // namespace

OperationRasterPainter* MakeCompositeOperationRasterPainter(mvk::transient_heap& heap,
                                                           MorvaneContext& context,
                                                           const PaintArea&,
                                                           const WalkerTriple& destination,
                                                           RasterPainter& backdrop,
                                                           RasterPainter& source) {
  return heap.create<OperationRasterPainter>(context, heap, destination,
                                             std::initializer_list<RasterPainter*>{&backdrop, &source},
                                             OperationProducers{&MakeCompositeTerminal});
}

}  // namespace morvane::imaging_model
