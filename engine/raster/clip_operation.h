// The clip operation, the last step before a composited element is written
// into its group: pixel by pixel it mixes the group content as it was (the
// backdrop B) and with the element composited in (the result C), weighted
// by the coverage m read from the shape plane of the coverage painter (A):
//   L(x, y) = D(255 · x + (y − x) · m) = D(x · (255 − m) + y · m)
// for shape, alpha and colour alike; a result without alpha counts as
// opaque. Runs where the coverage is constant 0 or 255 are B's or C's own,
// presented through copy producers without computing.
#pragma once

#include <cstdint>
#include <type_traits>

#include "engine/raster/operation_raster_painter.h"

namespace morvane::imaging_model {

// n pixels of K bytes, every byte mixed as L = D(x (255 − m) + y m) from x
// and y by the pixel's m (mStep 1: a byte a pixel; 0: one byte for all).
// x may be out itself (a row clipped in place); otherwise none overlap.
// x (255 − m) + y m never passes 65025, so the sums fit 16 bits and the
// compiler widens the loop.
template <int K>
inline void MixPixels(std::int32_t n, std::uint8_t* out, const std::uint8_t* x,
                      const std::uint8_t* y, const std::uint8_t* m, int mStep) {
  const auto run = [&](const std::uint8_t* from, auto step) {
    for (std::int32_t i = 0; i < n; ++i) {
      const std::uint16_t w = m[i * step];
      for (int k = 0; k < K; ++k) {
        const std::uint16_t t = static_cast<std::uint16_t>(from[K * i + k] * (255 - w) +
                                                           y[K * i + k] * w + 128);
        out[K * i + k] = static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
      }
    }
  };
  // In place the loop reads and writes through one pointer, so that the
  // compiler need not fear the two overlapping.
  const auto stepped = [&](const std::uint8_t* from) {
    if (mStep) {
      run(from, std::integral_constant<int, 1>{});
    } else {
      run(from, std::integral_constant<int, 0>{});
    }
  };
  if (x == out) {
    stepped(out);
  } else {
    stepped(x);
  }
}

struct ClipOperation {
  static std::uint32_t Mix(std::int32_t x, std::int32_t y, std::int32_t m) {
    return DivideBy255(static_cast<std::uint32_t>(255 * x + (y - x) * m));
  }

  template <class D, class A, class B, class C>
  static void Pixel(D& d, const A& a, const B& b, const C& c) {
    ForEachChannel(d.shape,
                   [&](auto i) { d.shape.Set(i, Mix(b.shape.Get(i), c.shape.Get(i), a.shape.Get(i))); });
    ForEachChannel(d.alpha,
                   [&](auto i) { d.alpha.Set(i, Mix(b.alpha.Get(i), c.alpha.Get(i), a.shape.Get(i))); });
    ForEachChannel(d.colour, [&](auto i) {
      d.colour.Set(i, Mix(b.colour.Get(i), c.colour.Get(i), a.shape.Get(i)));
    });
  }
  // An opaque constant colour through a one-byte mask over standard pixels
  // (text and fills over the page), a run at a time.
  static void Run(
      std::int32_t n, const BoundStandard& d, const MaskXWalker& a, const BoundStandardSource& b,
      const GraphicXWalker<OneXWalker, OneXWalker, SpecializedRasterXWalker<2, -1, 3, 0>>& c);  // A one-byte mask between standard pixels, and between shaped ones (the
  // standard pixel and a shape byte): every byte of the pixel mixed by it.
  static void Run(std::int32_t n, const BoundStandard& d, const MaskXWalker& a,
                  const BoundStandardSource& b, const BoundStandardSource& c) {
    MixPixels<4>(n, d.alpha.p - 3, b.alpha.p - 3, c.alpha.p - 3, a.shape.p, 1);
  }
  static void Run(std::int32_t n, const BoundShaped& d, const MaskXWalker& a,
                  const BoundShapedSource& b, const BoundShapedSource& c) {
    MixPixels<5>(n, d.alpha.p - 3, b.alpha.p - 3, c.alpha.p - 3, a.shape.p, 1);
  }
};

// The clip of result over backdrop by the coverage, made on heap, writing
// into the destination walkers (the group's own planes, so the clipped row
// is produced in place). Into a standard destination over a standard
// backdrop its instances are: 1 a one-byte mask with a constant colour, 2 a
// constant coverage with a constant colour, 3 a mask with opaque 3-byte
// colour pixels, 4 a mask with opaque colour in a plane per channel, 5 a
// mask with standard pixels; 6 into a shaped destination (the standard
// pixel and a shape byte), a mask over shaped backdrop and result; 7 into a
// row of alpha bytes (a clip's coverage), a mask over alpha bytes and an
// opaque result; anything else takes the generic instance.
OperationRasterPainter* MakeClipOperationRasterPainter(mvk::transient_heap& heap,
                                                      MorvaneContext& context,
                                                      const PaintArea& area,
                                                      const WalkerTriple& destination,
                                                      RasterPainter& coverage,
                                                      RasterPainter& backdrop,
                                                      RasterPainter& result);

}  // namespace morvane::imaging_model
