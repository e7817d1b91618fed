// What every converter of the colour library shares: one colour read and
// written as components of the signal at byte steps, the rectangle and the
// gamma spans done colour by colour, and the per-pixel buffer converter
// (SlowColorBufferConverter) as the default.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/raster/color_space.h"

namespace morvane::color {

// The calling thread's transient heap, where converters are made; a thread
// without one (no heap scope open) is a caller's fault.
mvk::transient_heap& CurrentHeap();

template <class ST>
inline constexpr bool kIsByteSignal = std::is_same_v<typename ST::Sample, std::uint8_t>;

// Component i of a colour at p, components step bytes apart.
template <class T>
inline T LoadComponent(const void* p, std::ptrdiff_t step, std::size_t i) {
  T v;
  std::memcpy(&v, static_cast<const unsigned char*>(p) + step * static_cast<std::ptrdiff_t>(i),
              sizeof(T));
  return v;
}
template <class T>
inline void StoreComponent(void* p, std::ptrdiff_t step, std::size_t i, T v) {
  std::memcpy(static_cast<unsigned char*>(p) + step * static_cast<std::ptrdiff_t>(i), &v,
              sizeof(T));
}

// 0 below 0 (and for NaN), else at most 1.
inline double Clamp01(double x) { return x > 0 ? (x < 1 ? x : 1) : 0; }

// A byte through the power curve: floor(255 × (v/255)^exponent).
inline std::uint8_t BytePower(std::uint8_t v, double exponent) {
  return static_cast<std::uint8_t>(std::floor(255.0 * std::pow(v / 255.0, exponent)));
}
inline constexpr double kGammaExponent = 2.2;
inline constexpr double kInverseGammaExponent = 0.45454545454545453;

// The shared operations of ColorConverter.
template <class ST>
class ColorConverterImpl : public ColorConverter<ST> {
 public:
  void ConvertRect(const imaging_model::PlaneView& destination,
                   const imaging_model::PlaneView& source,
                   const mvk::int_rectangle& rectangle) override;
  void LinearToGammaSpan(imaging_model::PlaneCursor& destination,
                         const imaging_model::PlaneCursor& source, std::int32_t x0,
                         std::int32_t x1) override;
  void GammaToLinearSpan(imaging_model::PlaneCursor& destination,
                         const imaging_model::PlaneCursor& source, std::int32_t x0,
                         std::int32_t x1) override;
  imaging_model::BufferConverter<ST>* MakeBufferConverter(
      const imaging_model::PlaneCursor* source, imaging_model::PlaneCursor* destination) override;
};

// Converters that know their output count and linear flag: the device
// converters and the identity.
template <class ST>
class UnmanagedColorConverter : public ColorConverterImpl<ST> {
 public:
  UnmanagedColorConverter(std::uint64_t output_count, bool linear)
      : output_count_(output_count), linear_(linear) {}

  std::uint64_t OutputCount() const { return output_count_; }
  bool linear() const { return linear_; }

  void LinearToGamma(void* destination, std::ptrdiff_t destination_step, const void* source,
                     std::ptrdiff_t source_step) override {
    Power(destination, destination_step, source, source_step, kInverseGammaExponent);
  }
  void GammaToLinear(void* destination, std::ptrdiff_t destination_step, const void* source,
                     std::ptrdiff_t source_step) override {
    Power(destination, destination_step, source, source_step, kGammaExponent);
  }

 protected:
  // An output component in linear light when the flag asks for it.
  typename ST::Sample Linearise(typename ST::Sample v) const;

 private:
  void Power(void* destination, std::ptrdiff_t destination_step, const void* source,
             std::ptrdiff_t source_step, double exponent) const;

  std::uint64_t output_count_;
  bool linear_;
};

// Converts a span colour by colour through the converter's Convert.
template <class ST>
class SlowColorBufferConverter final : public imaging_model::BufferConverter<ST> {
 public:
  SlowColorBufferConverter(const imaging_model::PlaneCursor* source,
                           imaging_model::PlaneCursor* destination, ColorConverter<ST>* converter)
      : source_(source), destination_(destination), converter_(converter) {}
  void ConvertSpan(std::int32_t x0, std::int32_t x1) override;

 private:
  const imaging_model::PlaneCursor* source_;
  imaging_model::PlaneCursor* destination_;
  ColorConverter<ST>* converter_;
};

// The first component of pixel (x, y) of a view; a view without data
// addresses its pixels from 0 by the descriptor's first offset alone.
inline unsigned char* ViewPixel(const imaging_model::PlaneView& view, std::int32_t x,
                                std::int32_t y) {
  const std::uintptr_t base = view.noData ? 0 : reinterpret_cast<std::uintptr_t>(view.data);
  const imaging_model::PlaneDescriptor& d = *view.descriptor;
  return reinterpret_cast<unsigned char*>(
      base + d.firstOffset + (std::int64_t{y} - view.origin->y0) * d.yStep +
      (std::int64_t{x} - view.origin->x0) * d.xStep);
}

}  // namespace morvane::color
