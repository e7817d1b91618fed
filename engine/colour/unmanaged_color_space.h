// The device and CIE-based colour spaces (DeviceGray, DeviceRGB,
// DeviceCMYK, Lab) and the process-wide cache of the three shared device
// spaces. None of them is colour managed: calibration and profiles never
// reach them, and conversion between them uses the fixed formulas of the
// device converters.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/base/morvane_context.h"
#include "engine/raster/color_space.h"

namespace morvane::color {

// The family codes: rows of the colour-space family table. CalGray,
// CalRGB and CalCMYK are never made (construction builds them as the
// device spaces); they and any other code have no components and no
// converters.
enum ColorFamily : std::int32_t {
  kDeviceGray = 0,
  kDeviceRGB = 1,
  kDeviceCMYK = 2,
  kCalGray = 3,
  kCalRGB = 4,
  kCalCMYK = 5,
  kLab = 6,
};

class UnmanagedColorSpace final : public ColorSpace {
 public:
  UnmanagedColorSpace(MorvaneContext* context, std::int32_t family);

  std::int32_t family() const { return family_; }

  bool Equals(const ColorSpace& other) const override;
  bool IsCMYK() const override { return family_ == kDeviceCMYK; }
  ByteColorConverter* MakeByteConverter(const ColorSpace& target, std::int32_t intent,
                                        std::int32_t object_kind, bool linear) const override;
  DoubleColorConverter* MakeDoubleConverter(const ColorSpace& target, std::int32_t intent,
                                            std::int32_t object_kind, bool linear) const override;
  std::uint64_t GetMemorySize() const override {
    return sizeof(*this) + Ranges().capacity() * sizeof(double);
  }

 private:
  std::int32_t family_;
};

// A new space of the family: control block and space in one engine
// allocation.
std::shared_ptr<UnmanagedColorSpace> MakeUnmanagedColorSpace(MorvaneContext* context,
                                                             std::int32_t family);

// The shared gray, RGB and CMYK spaces of the engine context, each made on
// first request and kept as long as the engine: an engine singleton beside
// the context, destroyed with the engine's other singletons. Engine
// threads fill it holding the baton.
struct DeviceColorSpaceCache {
  DeviceColorSpaceCache() : context(&GetMorvaneContext()) {}
  MorvaneContext* context;
  std::shared_ptr<UnmanagedColorSpace> gray;
  std::shared_ptr<UnmanagedColorSpace> rgb;
  std::shared_ptr<UnmanagedColorSpace> cmyk;
};

// The context's device cache, created on first use (the engine has one
// context).
DeviceColorSpaceCache& GetDeviceColorSpaceCache(MorvaneContext& context);

// Families 0 to 2 from the cache's slots (the same object each time); any
// other family a new space on every call.
std::shared_ptr<UnmanagedColorSpace> GetUnmanagedColorSpace(DeviceColorSpaceCache& cache,
                                                            std::int32_t family);

}  // namespace morvane::color
