// Separation and DeviceN colour spaces: colours given as colourant tints,
// rendered through an alternate space. One class serves both (a Separation
// space is a DeviceN space of one colourant). Three ways to convert:
// - the single colourant "All" writes its tint into every component of
//   the target (complemented for an additive target), without the tint
//   transform;
// - colourants that are all process colourants of an RGB or CMYK
//   alternate go straight into the matching alternate components;
// - any other space evaluates its tint transform into the alternate's
//   components and converts those with the alternate's converter.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/colour/color_converter_base.h"
#include "engine/colour/color_space_construction.h"
#include "engine/colour/function.h"

namespace morvane::pdf::pdfcolor {

// A DeviceN space names at most this many colourants; the tint transform
// reads at most as many inputs as there are colourants.
inline constexpr std::uint64_t kMostColorants = 32;

class DeviceNColorSpace final : public color::ColorSpace {
 public:
  // tint_transform is empty exactly for an "All" space.
  DeviceNColorSpace(MorvaneContext* context, std::uint64_t colorants,
                    color::ColorSpaceRef alternate, content::FunctionRef tint_transform, bool all);

  const color::ColorSpace& alternate() const { return *alternate_; }
  const content::FunctionRef& tint_transform() const { return tint_transform_; }
  bool all() const { return all_; }

  bool Equals(const color::ColorSpace& other) const override { return &other == this; }
  bool IsDeviceN() const override { return true; }
  bool IsCMYK() const override { return alternate_->IsCMYK(); }
  color::ByteColorConverter* MakeByteConverter(const color::ColorSpace& target, std::int32_t intent,
                                               std::int32_t object_kind,
                                               bool linear) const override;
  color::DoubleColorConverter* MakeDoubleConverter(const color::ColorSpace& target,
                                                   std::int32_t intent, std::int32_t object_kind,
                                                   bool linear) const override;
  std::uint64_t GetMemorySize() const override;

 private:
  color::ColorSpaceRef alternate_;
  content::FunctionRef tint_transform_;
  bool all_;
};

// Tints through the tint transform into the alternate's components, then
// through the alternate's converter to the target.
template <class ST>
class DeviceNColorConverter final : public color::ColorConverterImpl<ST> {
 public:
  DeviceNColorConverter(MorvaneContext* context, const DeviceNColorSpace& space,
                        const color::ColorSpace& target, std::int32_t intent,
                        std::int32_t object_kind, bool linear);
  void Convert(void* destination, std::ptrdiff_t destination_step, const void* source,
               std::ptrdiff_t source_step) override;
  void LinearToGamma(void* destination, std::ptrdiff_t destination_step, const void* source,
                     std::ptrdiff_t source_step) override {
    alternate_->LinearToGamma(destination, destination_step, source, source_step);
  }
  void GammaToLinear(void* destination, std::ptrdiff_t destination_step, const void* source,
                     std::ptrdiff_t source_step) override {
    alternate_->GammaToLinear(destination, destination_step, source, source_step);
  }

 private:
  using Sample = typename ST::Sample;
  std::optional<content::FunctionEvaluator<ST>> evaluator_;
  std::uint64_t scratch_length_;
  Sample* scratch_;
  color::ColorConverter<ST>* alternate_;
};

// The "All" colourant: its tint in every target component, complemented
// unless the target is subtractive.
template <class ST, bool subtractive>
class SeparationAllColorConverter final : public color::ColorConverterImpl<ST> {
 public:
  explicit SeparationAllColorConverter(std::uint64_t count) : count_(count) {}
  void Convert(void* destination, std::ptrdiff_t destination_step, const void* source,
               std::ptrdiff_t source_step) override;
  void LinearToGamma(void* destination, std::ptrdiff_t destination_step, const void* source,
                     std::ptrdiff_t source_step) override;
  void GammaToLinear(void* destination, std::ptrdiff_t destination_step, const void* source,
                     std::ptrdiff_t source_step) override;

 private:
  std::uint64_t count_;
};

// The family factory of "Separation" and "DeviceN" arrays.
ColorSpaceEntry MakeSeparationColorSpace(MorvaneContext& holder, const CSArrayBase* array,
                                         const std::optional<store::Dictionary>& resources,
                                         ColorSpaceCache* cache, std::uint32_t options);

}  // namespace morvane::pdf::pdfcolor
