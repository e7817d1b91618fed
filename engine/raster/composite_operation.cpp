#include "engine/raster/composite_operation.h"

#include <bit>
#include <cstring>

namespace morvane::imaging_model {

namespace {

using StandardPixels = Instance<StandardXWalker, StandardSourceXWalker, StandardSourceXWalker>;
// Alpha at byte 0, colour at bytes 1 to 3, four bytes a pixel.
using AlphaFirstSource =
    InOneBuffer<GraphicXWalker<IgnoredRasterXWalker, SpecializedRasterXWalker<0, 0, 1, 4>,
                               SpecializedRasterXWalker<1, 1, 3, 4>>>;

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

void CompositeOperation::Run(std::int32_t n, const BoundStandard& d, const BoundStandardSource&,
                             const OpaquePlanarSource& b) {
  // Each pixel starts three bytes before its alpha; channel i (red first)
  // lies at byte 2 - i.
  std::uint8_t* out = d.alpha.p - 3;
  const std::uint8_t* red = b.colour.p;
  const std::uint8_t* green = red + b.colour.step;
  const std::uint8_t* blue = green + b.colour.step;
  if constexpr (std::endian::native == std::endian::little) {
    // A pixel as one word, alpha its high byte: one store a pixel.
    for (std::int32_t k = 0; k < n; ++k) {
      const std::uint32_t w = blue[k] | std::uint32_t{green[k]} << 8 |
                              std::uint32_t{red[k]} << 16 | 0xff000000u;
      std::memcpy(out + 4 * k, &w, 4);
    }
  } else {
    for (std::int32_t k = 0; k < n; ++k, out += 4) {
      out[0] = blue[k];
      out[1] = green[k];
      out[2] = red[k];
      out[3] = 255;
    }
  }
}

void CompositeOperation::Run(std::int32_t n, const BoundStandard& d, const BoundStandardSource&,
                             const OpaqueStandardSource& b) {
  // The source's colour bytes with alpha 255; the last source pixel's
  // fourth byte may lie past its plane's data, so it is read byte by byte.
  if (n <= 0) return;
  std::uint8_t* out = d.alpha.p - 3;
  const std::uint8_t* source = b.colour.p - 2;
  const std::uint8_t opaqueBytes[4] = {0, 0, 0, 255};
  std::uint32_t opaque;
  std::memcpy(&opaque, opaqueBytes, 4);
  for (std::int32_t k = 0; k + 1 < n; ++k, out += 4, source += 4) {
    std::uint32_t w;
    std::memcpy(&w, source, 4);
    w |= opaque;
    std::memcpy(out, &w, 4);
  }
  out[0] = source[0];
  out[1] = source[1];
  out[2] = source[2];
  out[3] = 255;
}

void CompositeOperation::Run(std::int32_t n, const BoundStandard& d, const BoundStandardSource& a,
                             const BoundStandardSource& b) {
  // Each pixel starts three bytes before its alpha, which is byte 3.
  std::uint8_t* out = d.alpha.p - 3;
  const std::uint8_t* backdrop = a.alpha.p - 3;
  const std::uint8_t* source = b.alpha.p - 3;
  for (std::int32_t k = 0; k < n; ++k, out += 4, backdrop += 4, source += 4) {
    std::uint32_t s;
    std::memcpy(&s, source, 4);
    if (s == 0) {
      // α = 255 − D((255 − α_b) · 255) = α_b and c = D(255 · c_b) = c_b.
      std::uint32_t w;
      std::memcpy(&w, backdrop, 4);
      std::memcpy(out, &w, 4);
      continue;
    }
    const std::uint32_t alpha = source[3];
    if (alpha == 255) {
      // α = 255 and c = D(255 · c_s).
      std::memcpy(out, &s, 4);
      continue;
    }
    const std::uint32_t keep = 255u - alpha;
    const std::uint8_t u = UnionOf(backdrop[3], alpha);
    for (int i = 0; i < 3; ++i)
      out[i] = static_cast<std::uint8_t>(DivideBy255(255u * source[i] + keep * backdrop[i]));
    out[3] = u;
  }
}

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
