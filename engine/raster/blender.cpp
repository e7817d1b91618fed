/*
 * Turns a PDF blend mode number into a blender, and a blender into a painter that blends a source
 * against its backdrop. MakeBlender looks the number up in a table of maker functions, each of
 * which creates a BlenderImpl for one mode type. When a painter is requested, that mode type picks
 * a pixel operation from the blending space, and the operation's pixel loop is handed to an
 * OperationRasterPainter as a function pointer. Mode and formula are thus fixed by templates, and
 * no blender holds data of its own.
 */
#include "engine/raster/blender.h"

#include "engine/foundation/base/exceptions.h"
#include "engine/raster/nonseparable_blend.h"
#include "engine/raster/separable_blend.h"

namespace morvane::imaging_model {

namespace {

// The blend operations read and write every layout; the compositor's
// standard pixels (the usual group and element rows) get their own loop.
template <class Op>
PixelProducer* MakeBlendTerminal(XWalkerCluster& cluster, const WalkerTriple* sources) {
  // The two instances must give identical pixels, since the layout of the rows decides which one
  // runs. The standard one uses a different walker type for the destination than for the two
  // operands.
  return MakeTerminalPixelProducer<
      Op, Instance<GenericXWalker, GenericXWalker, GenericXWalker>,
      Instance<StandardXWalker, StandardSourceXWalker, StandardSourceXWalker>>(cluster, sources);
}

template <class Op>
RasterPainter* MakeBlendOperationPainter(mvk::transient_heap& heap, const WalkerTriple& destination,
                                         RasterPainter& backdrop, RasterPainter& source) {
  // The backdrop comes first and the source second. The order matters because modes such as
  // ColorDodge and SoftLight give another result when their operands are swapped.
  return heap.create<OperationRasterPainter>(
      GetMorvaneContext(), heap, destination,
      std::initializer_list<RasterPainter*>{&backdrop, &source},
      OperationProducers{&MakeBlendTerminal<Op>});
}

// A separable mode: its number, its formulas for light and for colourants.
template <BlendMode N, class Additive, class Subtractive>
struct SeparableMode {
  static constexpr BlendMode kMode = N;
  static RasterPainter* Make(mvk::transient_heap& heap, const color::ColorSpace& space,
                             const WalkerTriple& destination, RasterPainter& backdrop,
                             RasterPainter& source) {
    // Multiply of two opaque 128 bytes shows the difference. In light it gives 128 * 128 / 255,
    // about 64. In colourants the complements 127 and 127 multiply to about 63, whose complement
    // is 192. There is no check of the component count here, so a space of two components is
    // accepted.
    if (space.IsCMYK())
      return MakeBlendOperationPainter<SeparableBlendOperation<Subtractive>>(heap, destination,
                                                                            backdrop, source);
    return MakeBlendOperationPainter<SeparableBlendOperation<Additive>>(heap, destination, backdrop,
                                                                       source);
  }
};

template <BlendMode N>
struct NonSeparableMode {
  static constexpr BlendMode kMode = N;
  static RasterPainter* Make(mvk::transient_heap& heap, const color::ColorSpace& space,
                             const WalkerTriple& destination, RasterPainter& backdrop,
                             RasterPainter& source) {
    // The colourant test has to come before the counts: four components blend as CMYK in a
    // colourant space but as RGB in an additive one. Components past those the formula covers keep
    // the source's colour, such as the fourth and fifth of a five-component additive space.
    const std::uint64_t n = space.ComponentCount();
    if (space.IsCMYK()) {
      if (n >= 4)
        return MakeBlendOperationPainter<NonSeparableBlendOperation<N, kCMYKBlend>>(
            heap, destination, backdrop, source);
    } else if (n == 1) {
      return MakeBlendOperationPainter<NonSeparableBlendOperation<N, kGrayBlend>>(
          heap, destination, backdrop, source);
    } else if (n >= 3) {
      return MakeBlendOperationPainter<NonSeparableBlendOperation<N, kRGBBlend>>(
          heap, destination, backdrop, source);
    }
    // Reached by additive spaces of 0 or 2 components and by colourant spaces of fewer than 4,
    // which skip the additive branches altogether.
    throw mvk::corrupt_data();
  }
};

template <class Sub>
using AdditiveOf = AdditiveBlendModeOperationHelper<Sub>;
// Runs the same subexpression on complements. Modes that do not use this helper name their dual's
// formula for colourants instead, because the complement of the smaller complement is the larger
// amount: 200 and 60 have complements 55 and 195, and the smaller, 55, turns back into 200. Darken
// in colourants is therefore Lighten's formula.
template <class Sub>
using SubtractiveOf = SubtractiveBlendModeOperationHelper<Sub>;

using MultiplyBlendMode =
    SeparableMode<kMultiplyBlend, MultiplyBlendMode_additive, MultiplyBlendMode_subtractive>;
using ScreenBlendMode =
    SeparableMode<kScreenBlend, MultiplyBlendMode_subtractive, MultiplyBlendMode_additive>;
using OverlayBlendMode = SeparableMode<kOverlayBlend, AdditiveOf<OverlaySubexpression>,
                                       SubtractiveOf<OverlaySubexpression>>;
using DarkenBlendMode =
    SeparableMode<kDarkenBlend, DarkenBlendMode_additive, LightenBlendMode_additive>;
using LightenBlendMode =
    SeparableMode<kLightenBlend, LightenBlendMode_additive, DarkenBlendMode_additive>;
using ColorDodgeBlendMode =
    SeparableMode<kColorDodgeBlend, ColorDodgeBlendMode_additive, ColorBurnBlendMode_additive>;
using ColorBurnBlendMode =
    SeparableMode<kColorBurnBlend, ColorBurnBlendMode_additive, ColorDodgeBlendMode_additive>;
using HardLightBlendMode = SeparableMode<kHardLightBlend, AdditiveOf<HardLightSubexpression>,
                                         SubtractiveOf<HardLightSubexpression>>;
using SoftLightBlendMode = SeparableMode<kSoftLightBlend, AdditiveOf<SoftLightSubexpression>,
                                         SubtractiveOf<SoftLightSubexpression>>;
using DifferenceBlendMode = SeparableMode<kDifferenceBlend, AdditiveOf<DifferenceSubexpression>,
                                          SubtractiveOf<DifferenceSubexpression>>;
using ExclusionBlendMode = SeparableMode<kExclusionBlend, AdditiveOf<ExclusionSubexpression>,
                                         SubtractiveOf<ExclusionSubexpression>>;
using HueBlendMode = NonSeparableMode<kHueBlend>;
using SaturationBlendMode = NonSeparableMode<kSaturationBlend>;
using ColorBlendMode = NonSeparableMode<kColorBlend>;
using LuminosityBlendMode = NonSeparableMode<kLuminosityBlend>;

template <class Mode>
class BlenderImpl final : public Blender {
 public:
  void SetGPUBlendMode(gpu::gpuElementAttributes& element) const override {
    element.blendMode = Mode::kMode;
  }
  RasterPainter* MakeBlendRasterPainter(mvk::transient_heap& heap, const PaintArea&,
                                        const color::ColorSpace& space,
                                        const WalkerTriple& destination, RasterPainter& backdrop,
                                        RasterPainter& source) const override {
    // A space the mode cannot blend in throws here, when the painter is requested, and not when
    // the blender is made.
    return Mode::Make(heap, space, destination, backdrop, source);
  }
  BlendMode mode() const override { return Mode::kMode; }
};

template <class Mode>
Blender* MakeBlenderOf(mvk::transient_heap& heap) {
  return heap.create<BlenderImpl<Mode>>();
}

}  // namespace

Blender* MakeMultiplyBlender(mvk::transient_heap& heap) { return MakeBlenderOf<MultiplyBlendMode>(heap); }
Blender* MakeScreenBlender(mvk::transient_heap& heap) { return MakeBlenderOf<ScreenBlendMode>(heap); }
Blender* MakeOverlayBlender(mvk::transient_heap& heap) { return MakeBlenderOf<OverlayBlendMode>(heap); }
Blender* MakeDarkenBlender(mvk::transient_heap& heap) { return MakeBlenderOf<DarkenBlendMode>(heap); }
Blender* MakeLightenBlender(mvk::transient_heap& heap) { return MakeBlenderOf<LightenBlendMode>(heap); }
Blender* MakeColorDodgeBlender(mvk::transient_heap& heap) {
  return MakeBlenderOf<ColorDodgeBlendMode>(heap);
}
Blender* MakeColorBurnBlender(mvk::transient_heap& heap) {
  return MakeBlenderOf<ColorBurnBlendMode>(heap);
}
Blender* MakeHardLightBlender(mvk::transient_heap& heap) {
  return MakeBlenderOf<HardLightBlendMode>(heap);
}
Blender* MakeSoftLightBlender(mvk::transient_heap& heap) {
  return MakeBlenderOf<SoftLightBlendMode>(heap);
}
Blender* MakeDifferenceBlender(mvk::transient_heap& heap) {
  return MakeBlenderOf<DifferenceBlendMode>(heap);
}
Blender* MakeExclusionBlender(mvk::transient_heap& heap) {
  return MakeBlenderOf<ExclusionBlendMode>(heap);
}
Blender* MakeHueBlender(mvk::transient_heap& heap) { return MakeBlenderOf<HueBlendMode>(heap); }
Blender* MakeSaturationBlender(mvk::transient_heap& heap) {
  return MakeBlenderOf<SaturationBlendMode>(heap);
}
Blender* MakeColorBlender(mvk::transient_heap& heap) { return MakeBlenderOf<ColorBlendMode>(heap); }
Blender* MakeLuminosityBlender(mvk::transient_heap& heap) {
  return MakeBlenderOf<LuminosityBlendMode>(heap);
}

Blender* MakeBlender(mvk::transient_heap& heap, std::int32_t mode) {
  using Maker = Blender* (*)(mvk::transient_heap&);
  // Entry i must make the mode numbered i + 1, so Hue, number 12, sits at index 11. The compiler
  // does not check this order. A new mode needs the enum value, the array size and the bound below
  // changed together.
  static constexpr Maker kMakers[15] = {
      MakeMultiplyBlender,   MakeScreenBlender,    MakeOverlayBlender,    MakeDarkenBlender,
      MakeLightenBlender,    MakeColorDodgeBlender, MakeColorBurnBlender, MakeHardLightBlender,
      MakeSoftLightBlender,  MakeDifferenceBlender, MakeExclusionBlender, MakeHueBlender,
      MakeSaturationBlender, MakeColorBlender,     MakeLuminosityBlender};
  // Converting before subtracting lets one comparison reject both ends: 0 wraps to 4294967295, -1
  // to 4294967294, and 16 becomes 15. It also keeps the lowest int32 value clear of signed
  // overflow.
  const std::uint32_t index = static_cast<std::uint32_t>(mode) - 1;
  if (index > 14) return nullptr;
  return kMakers[index](heap);
}

}  // namespace morvane::imaging_model
