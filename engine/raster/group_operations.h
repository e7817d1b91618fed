// The operations a transparency group composites with besides the Normal,
// clip and knockout ones, on premultiplied samples (D is the rounded
// division by 255, ∪ the union 255 − D((255 − a)(255 − b))):
//
// - NonisolatedBackdrop over the backdrop its parent presents (A) and the
//   group's planes (B): what lies under the group's elements, as the
//   backdrop RemoveBackdrop takes out. Shape B's, alpha A's ∪ B's, colour
//   A's: the colour the chain of groups started from, which every group's
//   planes contain in the share (1 − α) of the alpha accumulated since.
//   (B's colour there would take that colour out a second time wherever a
//   backdrop is partly transparent.)
// - RemoveBackdrop over a backdrop (A) and a result that contains it (B):
//   the result's own colour. α = A's ∪ B's, shape B's, colour
//   c_B − D(c_A (255 − α)), 0 where that would be negative, at most α.
// - RestoreBackdrop over a backdrop (A) and a result without it (B): shape
//   and alpha B's, colour D(255 c_B + (255 − α_B) c_A).
// - ETGComposite of an element whose colour already contains the backdrop
//   (a nested group's result) over the backdrop (A): shape and alpha the
//   unions, colour the element's.
// - Mask over a mask (A) and two painters: B where A is 0, C where it is
//   255, the rounded mix in between; shape by A's shape, alpha and colour
//   by A's alpha.
//
// The group's result over any area (TransparencyResultRasterPainter): its
// own planes inside its bounds, its backdrop's content outside them.
#pragma once

#include <cstdint>

#include "engine/foundation/base/transient_vector.h"
#include "engine/raster/clip_operation.h"
#include "engine/raster/operation_raster_painter.h"

namespace morvane::imaging_model {

struct NonisolatedBackdropOperation {
  template <class D, class A, class B>
  static void Pixel(D& d, const A& a, const B& b) {
    ForEachChannel(d.shape, [&](auto i) { d.shape.Set(i, b.shape.Get(i)); });
    ForEachChannel(d.alpha, [&](auto i) { d.alpha.Set(i, UnionOf(a.alpha.Get(i), b.alpha.Get(i))); });
    ForEachChannel(d.colour, [&](auto i) { d.colour.Set(i, a.colour.Get(i)); });
  }
};

struct RemoveBackdropOperation {
  template <class D, class A, class B>
  static void Pixel(D& d, const A& a, const B& b) {
    ForEachChannel(d.shape, [&](auto i) { d.shape.Set(i, b.shape.Get(i)); });
    ForEachChannel(d.alpha, [&](auto i) { d.alpha.Set(i, UnionOf(a.alpha.Get(i), b.alpha.Get(i))); });
    ForEachChannel(d.colour, [&](auto i) {
      const std::uint32_t alpha = UnionOf(a.alpha.Get(i), b.alpha.Get(i));
      const std::uint32_t share = ProductOf(a.colour.Get(i), 255 - alpha);
      const std::uint32_t c = b.colour.Get(i);
      d.colour.Set(i, c < share ? 0 : std::min(alpha, c - share));
    });
  }
};

struct RestoreBackdropOperation {
  template <class D, class A, class B>
  static void Pixel(D& d, const A& a, const B& b) {
    ForEachChannel(d.shape, [&](auto i) { d.shape.Set(i, b.shape.Get(i)); });
    ForEachChannel(d.alpha, [&](auto i) { d.alpha.Set(i, b.alpha.Get(i)); });
    ForEachChannel(d.colour, [&](auto i) {
      d.colour.Set(i, DivideBy255(255u * b.colour.Get(i) + (255u - b.alpha.Get(i)) * a.colour.Get(i)));
    });
  }
};

struct ETGCompositeOperation {
  template <class D, class A, class B>
  static void Pixel(D& d, const A& a, const B& b) {
    ForEachChannel(d.shape, [&](auto i) { d.shape.Set(i, UnionOf(a.shape.Get(i), b.shape.Get(i))); });
    ForEachChannel(d.alpha, [&](auto i) { d.alpha.Set(i, UnionOf(a.alpha.Get(i), b.alpha.Get(i))); });
    ForEachChannel(d.colour, [&](auto i) { d.colour.Set(i, b.colour.Get(i)); });
  }
  // Standard pixels throughout: whole pixels, the colour bytes copied from
  // b and the union of the alphas put in byte 3 (nested groups taken back
  // into their parent run this over whole pages).
  static void Run(std::int32_t n, const BoundStandard& d, const BoundStandardSource& a,
                  const BoundStandardSource& b);
  // The same from a shaped group (the standard pixel and a shape byte) into
  // standard pixels: its shape is not needed there.
  static void Run(std::int32_t n, const BoundStandard& d, const BoundStandardSource& a,
                  const BoundShapedSource& b);
};

// A mask's alpha plane of one byte a pixel, or one byte for the row; its
// shape and colour are not read.
using MaskAlphaRow =
    GraphicXWalker<IgnoredRasterXWalker, SpecializedRasterXWalker<0, 0, 1, 1>, IgnoredRasterXWalker>;
using MaskAlphaConstant =
    GraphicXWalker<IgnoredRasterXWalker, SpecializedRasterXWalker<0, 0, 1, 0>, IgnoredRasterXWalker>;

struct MaskOperation {
  template <class D, class A, class B, class C>
  static void Pixel(D& d, const A& a, const B& b, const C& c) {
    using M = ClipOperation;
    ForEachChannel(d.shape, [&](auto i) { d.shape.Set(i, M::Mix(b.shape.Get(i), c.shape.Get(i), a.shape.Get(i))); });
    ForEachChannel(d.alpha, [&](auto i) { d.alpha.Set(i, M::Mix(b.alpha.Get(i), c.alpha.Get(i), a.alpha.Get(i))); });
    ForEachChannel(d.colour, [&](auto i) {
      d.colour.Set(i, M::Mix(b.colour.Get(i), c.colour.Get(i), a.alpha.Get(i)));
    });
  }
  // A one-byte alpha mask (one a pixel, or one for the whole row) between
  // standard pixels, a run at a time: every byte of the pixel mixed by it.
  static void Run(std::int32_t n, const BoundStandard& d, const MaskAlphaRow& a,
                  const BoundStandardSource& b, const BoundStandardSource& c);
  static void Run(std::int32_t n, const BoundStandard& d, const MaskAlphaConstant& a,
                  const BoundStandardSource& b, const BoundStandardSource& c);
};

// The makers, on heap, writing into the destination walkers (a scratch
// row's, MakeScratchRaster). Into a standard destination the two-source
// operations have a loop for standard pixels from both sources, and
// NonisolatedBackdrop, RemoveBackdrop and RestoreBackdrop one for a
// backdrop of colour only (alpha the constant-zero plane), in the standard
// pixel or constant along the row; Mask has loops for a one-byte alpha mask (or one mask
// byte for the row) between standard pixels or from standard pixels to an
// opaque constant colour, and into shaped pixels (the standard pixel and a
// shape byte) from nothing to an opaque constant colour; ETGComposite also
// takes back a shaped group into standard pixels.
OperationRasterPainter* MakeNonisolatedBackdropOperationRasterPainter(
    mvk::transient_heap& heap, MorvaneContext& context, const PaintArea& area,
    const WalkerTriple& destination, RasterPainter& backdrop, RasterPainter& group);
OperationRasterPainter* MakeRemoveBackdropOperationRasterPainter(
    mvk::transient_heap& heap, MorvaneContext& context, const PaintArea& area,
    const WalkerTriple& destination, RasterPainter& backdrop, RasterPainter& result);
OperationRasterPainter* MakeRestoreBackdropOperationRasterPainter(
    mvk::transient_heap& heap, MorvaneContext& context, const PaintArea& area,
    const WalkerTriple& destination, RasterPainter& backdrop, RasterPainter& result);
OperationRasterPainter* MakeETGCompositeOperationRasterPainter(
    mvk::transient_heap& heap, MorvaneContext& context, const PaintArea& area,
    const WalkerTriple& destination, RasterPainter& backdrop, RasterPainter& element);
OperationRasterPainter* MakeMaskOperationRasterPainter(mvk::transient_heap& heap,
                                                      MorvaneContext& context,
                                                      const PaintArea& area,
                                                      const WalkerTriple& destination,
                                                      RasterPainter& mask, RasterPainter& atZero,
                                                      RasterPainter& atOne);

// The inner painter inside the rectangle, the outer one elsewhere. Runs
// that start left of the rectangle on its rows end at its left edge, runs
// inside it at its right edge. The segment kind of an outer run follows the
// inner painter's triples.
class TransparencyResultRasterPainter : public RasterPainter {
 public:
  TransparencyResultRasterPainter(mvk::transient_heap& heap, RasterPainter& outer,
                                  RasterPainter& inner, const mvk::int_rectangle& rectangle);

  void SetYImpl(std::int32_t y) override { y_ = y; }
  void IncrementYImpl() override { ++y_; }
  std::int32_t SetXImpl(std::int32_t x, std::int32_t limit) override;
  void AttachToBlitWalkerSet(BlitWalkerSet& set) override;
  void DetachFromBlitWalkerSet(BlitWalkerSet& set) override;

 private:
  mvk::transient_vector<WalkerTriple> triples_;
  std::int32_t y_ = 0;
  RasterPainter* outer_;
  RasterPainter* inner_;
  mvk::int_rectangle rectangle_;
};

TransparencyResultRasterPainter* MakeTransparencyResultRasterPainter(
    mvk::transient_heap& heap, MorvaneContext& context, const PaintArea& area,
    RasterPainter& outer, RasterPainter& inner, const mvk::int_rectangle& rectangle);

}  // namespace morvane::imaging_model
