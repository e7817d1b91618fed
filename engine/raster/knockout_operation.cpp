/*
 * Builds the painter that runs KOCompositeOperation over three sources. The factory hands over the
 * content, the initial backdrop and the composited element in that order, and the terminal maker
 * turns their walker triples into a pixel producer, with specialised loops for the listed walker
 * combinations.
 */
#include "engine/raster/knockout_operation.h"

namespace morvane::imaging_model {

namespace {

// Only the colour of the initial backdrop is read.
template <int XStep>
using BackdropColour = GraphicXWalker<IgnoredRasterXWalker, IgnoredRasterXWalker,
                                      SpecializedRasterXWalker<2, -1, 3, XStep>>;

// An element of opaque colour constant along the row (a fill or stroke at
// full opacity, composited as it is).
using OpaqueConstantColour =
    GraphicXWalker<OneXWalker, OneXWalker, SpecializedRasterXWalker<2, -1, 3, 0>>;

// Pixel reads only the colour of b, so ignoring the backdrop's shape and alpha loses nothing.
PixelProducer* MakeKnockoutTerminal(XWalkerCluster& cluster, const WalkerTriple* sources) {
  // Each Instance names the walkers of d, a, b and c in the order Pixel takes them. Its position
  // is the instance number the tests check, with the generic one at 0, so reordering entries
  // changes those numbers.
  return MakeTerminalPixelProducer<
      KOCompositeOperation, Instance<GenericXWalker, GenericXWalker, GenericXWalker, GenericXWalker>,
      Instance<ShapedStandardXWalker, ShapedStandardSourceXWalker, BackdropColour<4>,
               ShapedStandardSourceXWalker>,
      Instance<ShapedStandardXWalker, ShapedStandardSourceXWalker, BackdropColour<5>,
               ShapedStandardSourceXWalker>,
      Instance<ShapedStandardXWalker, ShapedStandardSourceXWalker, BackdropColour<4>,
               OpaqueConstantColour>,
      Instance<ShapedStandardXWalker, ShapedStandardSourceXWalker, BackdropColour<5>,
               OpaqueConstantColour>>(cluster, sources);
}

}  // namespace

OperationRasterPainter* MakeKOCompositeOperationRasterPainter(mvk::transient_heap& heap,
                                                             MorvaneContext& context,
                                                             const PaintArea&,
                                                             const WalkerTriple& destination,
                                                             RasterPainter& content,
                                                             RasterPainter& initialBackdrop,
                                                             RasterPainter& composited) {
  // The list order binds the painters to a, b and c; swapping the first two would negate the c_A −
  // c_B term.
  return heap.create<OperationRasterPainter>(
      context, heap, destination,
      std::initializer_list<RasterPainter*>{&content, &initialBackdrop, &composited},
      OperationProducers{&MakeKnockoutTerminal});
}

}  // namespace morvane::imaging_model
