/*
 * Builds colour spaces from a family code and picks the converter that takes samples from one such
 * space to another. The byte and double entry points go through one selection template, so both
 * sample types support the same pairs and fail on the same ones. Gray, RGB and CMYK spaces are
 * handed out from slots of an engine singleton, filled on demand.
 */
#include "engine/colour/unmanaged_color_space.h"

#include "engine/colour/device_converters.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/wrap_global.h"

namespace morvane::color {

namespace {

// Zero marks a family that cannot be converted: SelectConverter refuses a space without components
// on either side.
std::uint64_t FamilyComponents(std::int32_t family) {
  switch (family) {
    case kDeviceGray:
      return 1;
    case kDeviceRGB:
    case kLab:
      return 3;
    case kDeviceCMYK:
      return 4;
    default:
      return 0;
  }
}

// The selection table: source family and target family give the converter.
template <class ST>
ColorConverter<ST>* SelectConverter(const UnmanagedColorSpace& source, const ColorSpace& target,
                                    bool linear) {
  // A target of another ColorSpace class gives null here and is refused just like a space without
  // components.
  const auto* unmanaged = dynamic_cast<const UnmanagedColorSpace*>(&target);
  if (!unmanaged || source.ComponentCount() == 0 || unmanaged->ComponentCount() == 0)
    throw mvk::unimplemented();
  using namespace color_detail;
  const std::int32_t from = source.family();
  const std::int32_t to = unmanaged->family();
  // Lab to Lab is kept out of the identity case and matches no branch below, so it ends in the
  // final throw.
  if (from == to && from != kLab) return MakeIdentityConverter<ST>(source.ComponentCount(), linear);
  if (to == kDeviceGray) {
    if (from == kDeviceRGB) return MakeDeviceGrayFromDeviceRGB<ST>(linear);
    if (from == kDeviceCMYK) return MakeDeviceGrayFromDeviceCMYK<ST>(linear);
    // Only the Lab converters are given the source space itself; the device ones depend on the
    // family pair and linear alone.
    if (from == kLab) return MakeDeviceGrayFromLab<ST>(source, linear);
  } else if (to == kDeviceRGB) {
    if (from == kDeviceGray) return MakeDeviceRGBFromDeviceGray<ST>(linear);
    if (from == kDeviceCMYK) return MakeDeviceRGBFromDeviceCMYK<ST>(linear);
    if (from == kLab) return MakeDeviceRGBFromLab<ST>(source, linear);
  }
  // Reached by pairs without a converter: from RGB (1) to CMYK (2), for example, neither target
  // branch applies. Lab as a target ends here too.
  throw mvk::unimplemented();
}

}  // namespace

UnmanagedColorSpace::UnmanagedColorSpace(MorvaneContext* context, std::int32_t family)
    : ColorSpace(context), family_(family) {
  // An unknown family does not fail here; it gets 0 components and throws only when a conversion
  // is asked for.
  SetComponentCount(FamilyComponents(family));
}

// Compares by value, so two spaces of one family made separately are equal, cached or not.
bool UnmanagedColorSpace::Equals(const ColorSpace& other) const {
  const auto* unmanaged = dynamic_cast<const UnmanagedColorSpace*>(&other);
  return unmanaged && unmanaged->family_ == family_ &&
         unmanaged->ComponentCount() == ComponentCount();
}

// The rendering intent and object kind are ignored: only the two spaces and linear decide the
// converter.
ByteColorConverter* UnmanagedColorSpace::MakeByteConverter(const ColorSpace& target,
                                                           std::int32_t, std::int32_t,
                                                           bool linear) const {
  return SelectConverter<imaging_model::ByteSignal>(*this, target, linear);
}

DoubleColorConverter* UnmanagedColorSpace::MakeDoubleConverter(const ColorSpace& target,
                                                               std::int32_t, std::int32_t,
                                                               bool linear) const {
  return SelectConverter<imaging_model::DoubleSignal>(*this, target, linear);
}

std::shared_ptr<UnmanagedColorSpace> MakeUnmanagedColorSpace(MorvaneContext* context,
                                                             std::int32_t family) {
  return mvk::make_engine_shared<UnmanagedColorSpace>(context, family);
}

MVK_REGISTER_GLOBAL(DeviceColorSpaceCache);

// The argument is not consulted; every call returns the same singleton.
DeviceColorSpaceCache& GetDeviceColorSpaceCache(MorvaneContext&) {
  return mvk::wrap_global<DeviceColorSpaceCache>::get();
}

std::shared_ptr<UnmanagedColorSpace> GetUnmanagedColorSpace(DeviceColorSpaceCache& cache,
                                                            std::int32_t family) {
  std::shared_ptr<UnmanagedColorSpace>* slot = nullptr;
  switch (family) {
    case kDeviceGray:
      slot = &cache.gray;
      break;
    case kDeviceRGB:
      slot = &cache.rgb;
      break;
    case kDeviceCMYK:
      slot = &cache.cmyk;
      break;
    default:
      return MakeUnmanagedColorSpace(cache.context, family);
  }
  // If making the space throws, the slot stays null and the next request tries again.
  if (!*slot) *slot = MakeUnmanagedColorSpace(cache.context, family);
  return *slot;
}

}  // namespace morvane::color
