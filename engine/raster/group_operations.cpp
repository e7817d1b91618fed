/*
 * Builds the painters that combine transparency groups, masks and elements pixel by pixel, and the
 * painter that shows one painter inside a rectangle of another. Each Make function for an
 * operation passes its sources, in a fixed order, to MakeGroupOperation together with a terminal
 * function. That terminal lists the walker combinations the operation is compiled for: a generic
 * one, and others for common pixel layouts. The Run overloads at the top are the hand-written row
 * loops for standard pixels. TransparencyResultRasterPainter computes no pixels itself; it only
 * directs each run to its inner or outer painter.
 */
#include "engine/raster/group_operations.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace morvane::imaging_model {

void ETGCompositeOperation::Run(std::int32_t n, const BoundStandard& d,
                                const BoundStandardSource& a, const BoundStandardSource& b) {
  // Each pixel starts three bytes before its alpha.
  std::uint8_t* out = d.alpha.p - 3;
  // The backdrop a contributes only its alpha; the colour comes entirely from the element b.
  const std::uint8_t* pa = a.alpha.p - 3;
  const std::uint8_t* pb = b.alpha.p - 3;
  if constexpr (std::endian::native == std::endian::little) {
    // A pixel as one word, alpha its high byte: the compiler widens this
    // loop, which it does not do for four byte stores.
    for (std::int32_t i = 0; i < n; ++i) {
      // Copied with memcpy because a pixel address need not be aligned for a 32-bit read.
      std::uint32_t wa, wb;
      std::memcpy(&wa, pa + 4 * i, 4);
      std::memcpy(&wb, pb + 4 * i, 4);
      const std::uint32_t alpha = UnionOf(wa >> 24, wb >> 24);
      // With wb = 0x80332211 the colour bits 0x332211 are kept, and the top byte 0x80 gives way to
      // the union of both alphas.
      const std::uint32_t w = (wb & 0x00ffffffu) | (alpha << 24);
      std::memcpy(out + 4 * i, &w, 4);
    }
  } else {
    // In other byte orders alpha is not the word's high byte, so the pixel is written byte by
    // byte.
    for (std::int32_t i = 0; i < n; ++i, out += 4, pa += 4, pb += 4) {
      const std::uint8_t alpha = UnionOf(pa[3], pb[3]);
      out[0] = pb[0];
      out[1] = pb[1];
      out[2] = pb[2];
      out[3] = alpha;
    }
  }
}

void ETGCompositeOperation::Run(std::int32_t n, const BoundStandard& d,
                                const BoundStandardSource& a, const BoundShapedSource& b) {
  // The element's pixel is five bytes, its first four the standard pixel's:
  // its colour bytes taken as one word, its alpha byte replaced.
  std::uint8_t* out = d.alpha.p - 3;
  // Both pointers step back from alpha to the pixel's first byte; the element's fifth byte is
  // never read.
  const std::uint8_t* pa = a.alpha.p - 3;
  const std::uint8_t* pb = b.alpha.p - 3;
  // Built from bytes so that the masks suit either byte order: on a little-endian machine keep is
  // 0x00ffffff and alphaUnit 0x01000000, on a big-endian one 0xffffff00 and 1.
  const std::uint8_t keepBytes[4] = {255, 255, 255, 0}, alphaByte[4] = {0, 0, 0, 1};
  std::uint32_t keep, alphaUnit;
  std::memcpy(&keep, keepBytes, 4);
  std::memcpy(&alphaUnit, alphaByte, 4);
  // The element advances five bytes a pixel, the destination and backdrop four.
  for (std::int32_t i = 0; i < n; ++i, out += 4, pa += 4, pb += 5) {
    std::uint32_t w;
    std::memcpy(&w, pb, 4);
    // Multiplying by alphaUnit moves the union into the alpha byte that keep has just cleared. It
    // must fit in 8 bits, or it would spill out of that byte.
    w = (w & keep) | UnionOf(pa[3], pb[3]) * alphaUnit;
    std::memcpy(out, &w, 4);
  }
}

void MaskOperation::Run(std::int32_t n, const BoundStandard& d, const MaskAlphaRow& a,
                        const BoundStandardSource& b, const BoundStandardSource& c) {
  // The last argument is the mask's step: 1 reads a new mask byte for each pixel. b is the source
  // for mask zero and c the one for mask one.
  MixPixels<4>(n, d.alpha.p - 3, b.alpha.p - 3, c.alpha.p - 3, a.alpha.p, 1);
}

void MaskOperation::Run(std::int32_t n, const BoundStandard& d, const MaskAlphaConstant& a,
                        const BoundStandardSource& b, const BoundStandardSource& c) {
  // Step 0 rereads the same mask byte, so the whole row is mixed in one proportion.
  MixPixels<4>(n, d.alpha.p - 3, b.alpha.p - 3, c.alpha.p - 3, a.alpha.p, 0);
}

namespace {

using StandardPair = Instance<StandardXWalker, StandardSourceXWalker, StandardSourceXWalker>;
// A backdrop of colour only: alpha the constant-zero plane, colour in the
// standard pixel, or constant along the row.
using ColourOnlySource = GraphicXWalker<IgnoredRasterXWalker, ZeroXWalker,
                                        SpecializedRasterXWalker<2, -1, 3, 4>>;
using ConstantColourOnlySource = GraphicXWalker<IgnoredRasterXWalker, ZeroXWalker,
                                                SpecializedRasterXWalker<2, -1, 3, 0>>;
using GenericPair = Instance<GenericXWalker, GenericXWalker, GenericXWalker>;

// Sources are the backdrop, then the group. The colour-only backdrops have the constant-zero plane
// as alpha, and take their colour either per pixel or from one sample for the row.
PixelProducer* MakeNonisolatedTerminal(XWalkerCluster& cluster, const WalkerTriple* sources) {
  return MakeTerminalPixelProducer<
      NonisolatedBackdropOperation, GenericPair,
      Instance<StandardXWalker, ColourOnlySource, StandardSourceXWalker>,
      Instance<StandardXWalker, ConstantColourOnlySource, StandardSourceXWalker>, StandardPair>(
      cluster, sources);
}

// A group's own colour taken out and put back over a colour-only backdrop
// (a blended group's initial backdrop), per pixel or constant along the row.
using ColourOnlyPair = Instance<StandardXWalker, ColourOnlySource, StandardSourceXWalker>;
using ConstantColourOnlyPair =
    Instance<StandardXWalker, ConstantColourOnlySource, StandardSourceXWalker>;

// Sources are the backdrop, then the result. The instance list is the same as for restoring, so a
// layout that is specialised for one of the two should be considered for the other.
PixelProducer* MakeRemoveTerminal(XWalkerCluster& cluster, const WalkerTriple* sources) {
  return MakeTerminalPixelProducer<RemoveBackdropOperation, GenericPair, StandardPair,
                                   ColourOnlyPair, ConstantColourOnlyPair>(cluster, sources);
}

PixelProducer* MakeRestoreTerminal(XWalkerCluster& cluster, const WalkerTriple* sources) {
  return MakeTerminalPixelProducer<RestoreBackdropOperation, GenericPair, StandardPair,
                                   ColourOnlyPair, ConstantColourOnlyPair>(cluster, sources);
}

// The two specialised instances correspond to the two Run overloads above: a four-byte element,
// and a five-byte one that carries a shape. Both write standard pixels.
PixelProducer* MakeETGTerminal(XWalkerCluster& cluster, const WalkerTriple* sources) {
  return MakeTerminalPixelProducer<
      ETGCompositeOperation, GenericPair, StandardPair,
      Instance<StandardXWalker, StandardSourceXWalker, ShapedStandardSourceXWalker>>(cluster,
                                                                                     sources);
}

// The mask's shape is not read: a standard destination has none. (A
// soft mask often hands its one plane over as both shape and alpha.)
template <int XStep>
using AlphaMask = GraphicXWalker<IgnoredRasterXWalker, SpecializedRasterXWalker<0, 0, 1, XStep>,
                                 IgnoredRasterXWalker>;

// Into a shaped destination the mask's shape is read, and is the constant
// one (an opacity mask has no shape of its own).
template <int XStep>
using ShapelessAlphaMask =
    GraphicXWalker<OneXWalker, SpecializedRasterXWalker<0, 0, 1, XStep>, IgnoredRasterXWalker>;
// What is shown where the mask is zero: nothing, over standard pixels; and
// where it is one: an opaque colour constant along the row (a stroke's or
// fill's colour under a constant opacity).
using TransparentStandardSource =
    GraphicXWalker<ZeroXWalker, ZeroXWalker, SpecializedRasterXWalker<2, -1, 3, 4>>;
using OpaqueConstantColour =
    GraphicXWalker<OneXWalker, OneXWalker, SpecializedRasterXWalker<2, -1, 3, 0>>;
// XStep is 1 for a mask with a byte per pixel and 0 for one constant along the row. The
// destination has a shape here, so every source names a shape walker that can be read: one for the
// mask and the colour, zero for the transparent side.
template <int XStep>
using ShapedMaskRow = Instance<ShapedStandardXWalker, ShapelessAlphaMask<XStep>,
                               TransparentStandardSource, OpaqueConstantColour>;

// Each instance names the destination, the mask, the source at zero and the source at one, in that
// order. The layouts come in pairs, AlphaMask or ShapedMaskRow with step 1 and with step 0, so a
// new layout normally needs both.
PixelProducer* MakeMaskTerminal(XWalkerCluster& cluster, const WalkerTriple* sources) {
  return MakeTerminalPixelProducer<
      MaskOperation, Instance<GenericXWalker, GenericXWalker, GenericXWalker, GenericXWalker>,
      Instance<StandardXWalker, AlphaMask<1>, StandardSourceXWalker, StandardSourceXWalker>,
      Instance<StandardXWalker, AlphaMask<0>, StandardSourceXWalker, StandardSourceXWalker>,
      ShapedMaskRow<1>, ShapedMaskRow<0>,
      Instance<StandardXWalker, AlphaMask<1>, StandardSourceXWalker, OpaqueConstantColour>,
      Instance<StandardXWalker, AlphaMask<0>, StandardSourceXWalker, OpaqueConstantColour>>(
      cluster, sources);
}

// The order of sources must match the order of walkers after the destination in the terminal's
// instances. All of them are plain RasterPainter pointers, so the compiler accepts a swapped pair
// and the operation then works on the wrong operands.
OperationRasterPainter* MakeGroupOperation(mvk::transient_heap& heap, MorvaneContext& context,
                                      const WalkerTriple& destination,
                                      std::initializer_list<RasterPainter*> sources,
                                      PixelProducer* (*terminal)(XWalkerCluster&,
                                                                 const WalkerTriple*)) {
  return heap.create<OperationRasterPainter>(context, heap, destination, sources,
                                             OperationProducers{terminal});
}

}  // namespace

OperationRasterPainter* MakeNonisolatedBackdropOperationRasterPainter(
    mvk::transient_heap& heap, MorvaneContext& context, const PaintArea&,
    const WalkerTriple& destination, RasterPainter& backdrop, RasterPainter& group) {
  // The backdrop goes first because the colour-only walkers stand in the first source position of
  // the terminal.
  return MakeGroupOperation(heap, context, destination, {&backdrop, &group}, &MakeNonisolatedTerminal);
}

OperationRasterPainter* MakeRemoveBackdropOperationRasterPainter(
    mvk::transient_heap& heap, MorvaneContext& context, const PaintArea&,
    const WalkerTriple& destination, RasterPainter& backdrop, RasterPainter& result) {
  return MakeGroupOperation(heap, context, destination, {&backdrop, &result}, &MakeRemoveTerminal);
}

OperationRasterPainter* MakeRestoreBackdropOperationRasterPainter(
    mvk::transient_heap& heap, MorvaneContext& context, const PaintArea&,
    const WalkerTriple& destination, RasterPainter& backdrop, RasterPainter& result) {
  return MakeGroupOperation(heap, context, destination, {&backdrop, &result}, &MakeRestoreTerminal);
}

OperationRasterPainter* MakeETGCompositeOperationRasterPainter(
    mvk::transient_heap& heap, MorvaneContext& context, const PaintArea&,
    const WalkerTriple& destination, RasterPainter& backdrop, RasterPainter& element) {
  // The element must come second: the Run overloads take the colour from their second source and
  // only alpha from the first.
  return MakeGroupOperation(heap, context, destination, {&backdrop, &element}, &MakeETGTerminal);
}

OperationRasterPainter* MakeMaskOperationRasterPainter(mvk::transient_heap& heap,
                                                      MorvaneContext& context, const PaintArea&,
                                                      const WalkerTriple& destination,
                                                      RasterPainter& mask, RasterPainter& atZero,
                                                      RasterPainter& atOne) {
  // Exchanging atZero and atOne would invert the mask.
  return MakeGroupOperation(heap, context, destination, {&mask, &atZero, &atOne}, &MakeMaskTerminal);
}

TransparencyResultRasterPainter::TransparencyResultRasterPainter(mvk::transient_heap& heap,
                                                                 RasterPainter& outer,
                                                                 RasterPainter& inner,
                                                                 const mvk::int_rectangle& rectangle)
    : triples_(&heap), outer_(&outer), inner_(&inner), rectangle_(rectangle) {
  triples_.reserve(static_cast<std::size_t>(inner.tripleCount() + outer.tripleCount()));
  // The inner triples come first, which fixes the numbering SetXImpl uses: with two inner triples
  // and one outer, the inner kinds are 0 and 1 and outer kind 0 becomes 2.
  for (std::uint64_t i = 0; i < inner.tripleCount(); ++i) triples_.push_back(inner.triples()[i]);
  for (std::uint64_t i = 0; i < outer.tripleCount(); ++i) triples_.push_back(outer.triples()[i]);
  SetPlanes(triples_.size(), triples_.begin(), outer.bounds(), 0);
}

// Splits a row at the rectangle's edges. With columns 10 to 20, x = 5 and limit 40, the outer
// painter is asked for 5 to 10, the inner one for 10 to 20 and the outer again for 20 to 40;
// either may end its run sooner.
std::int32_t TransparencyResultRasterPainter::SetXImpl(std::int32_t x, std::int32_t limit) {
  const mvk::int_rectangle& r = rectangle_;
  // The lower edges are inclusive and the upper ones exclusive; a row outside the rectangle
  // belongs wholly to the outer painter.
  const bool onRows = r.y0 <= y_ && y_ < r.y1;
  if (onRows && r.x0 <= x && x < r.x1) {
    // Stops the inner run at the right edge, where the outer painter takes over again.
    const std::int32_t end = inner_->SetXImpl(x, std::min(limit, r.x1));
    segmentKind = inner_->segmentKind;
    return end;
  }
  // Without this cap an outer run starting left of the rectangle could run across it and hide the
  // inner painter. To the right of it no cap is needed.
  if (onRows && x < r.x0) limit = std::min(limit, r.x0);
  const std::int32_t end = outer_->SetXImpl(x, limit);
  // Shifts the outer kind past the inner triples, to where the constructor put the outer ones.
  segmentKind = inner_->tripleCount() + outer_->segmentKind;
  return end;
}

void TransparencyResultRasterPainter::AttachToBlitWalkerSet(BlitWalkerSet& set) {
  RasterPainter::AttachToBlitWalkerSet(set);
  for (RasterPainter* p : {outer_, inner_}) {
    // Skips a painter that already has a set. As walkerSet is assigned before the call, one
    // painter serving as both outer and inner is attached only once.
    if (p->walkerSet) continue;
    p->walkerSet = &set;
    p->AttachToBlitWalkerSet(set);
  }
}

void TransparencyResultRasterPainter::DetachFromBlitWalkerSet(BlitWalkerSet& set) {
  for (RasterPainter* p : {outer_, inner_}) {
    // Mirrors attaching: a painter without a set is skipped, and walkerSet is cleared only after
    // the painter has detached, so it is still set during that call.
    if (!p->walkerSet) continue;
    p->DetachFromBlitWalkerSet(set);
    p->walkerSet = nullptr;
  }
}

TransparencyResultRasterPainter* MakeTransparencyResultRasterPainter(
    mvk::transient_heap& heap, MorvaneContext&, const PaintArea&, RasterPainter& outer,
    RasterPainter& inner, const mvk::int_rectangle& rectangle) {
  return heap.create<TransparencyResultRasterPainter>(heap, outer, inner, rectangle);
}

}  // namespace morvane::imaging_model
