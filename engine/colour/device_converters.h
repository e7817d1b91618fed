// The device converters the unmanaged spaces hand out: identity, gray to
// RGB, CMYK to RGB (through the lattice), Lab to RGB (D65 and the sRGB
// curve), RGB to gray, CMYK to gray and Lab to gray, each in byte and
// double signal. Fixed formulas, no colour management; every clamp and
// rounding step is part of what they promise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/colour/color_converter_base.h"

namespace morvane::color {
class UnmanagedColorSpace;
}

namespace morvane::color::color_detail {

template <class ST>
class IdentityConverter final : public UnmanagedColorConverter<ST> {
 public:
  using UnmanagedColorConverter<ST>::UnmanagedColorConverter;
  void Convert(void* destination, std::ptrdiff_t destination_step, const void* source,
               std::ptrdiff_t source_step) override;
};

template <class ST>
class DeviceRGBFromDeviceGray final : public UnmanagedColorConverter<ST> {
 public:
  explicit DeviceRGBFromDeviceGray(bool linear) : UnmanagedColorConverter<ST>(3, linear) {}
  void Convert(void* destination, std::ptrdiff_t destination_step, const void* source,
               std::ptrdiff_t source_step) override;
  // In byte signal a row loop (the image pipes convert whole rows through
  // it): the curve, when the flag asks for one, from a table made on first
  // use, and a loop of its own for packed gray into packed RGB.
  void ConvertRect(const imaging_model::PlaneView& destination,
                   const imaging_model::PlaneView& source,
                   const mvk::int_rectangle& rectangle) override;

 private:
  std::uint8_t curve_[256];
  bool curve_made_ = false;
};

template <class ST>
class DeviceRGBFromDeviceCMYK final : public UnmanagedColorConverter<ST> {
 public:
  explicit DeviceRGBFromDeviceCMYK(bool linear) : UnmanagedColorConverter<ST>(3, linear) {}
  void Convert(void* destination, std::ptrdiff_t destination_step, const void* source,
               std::ptrdiff_t source_step) override;
  // In byte signal, rows and spans through the lattice a run of pixels at
  // a call rather than one.
  void ConvertRect(const imaging_model::PlaneView& destination,
                   const imaging_model::PlaneView& source,
                   const mvk::int_rectangle& rectangle) override;
  imaging_model::BufferConverter<ST>* MakeBufferConverter(
      const imaging_model::PlaneCursor* source, imaging_model::PlaneCursor* destination) override;
};

template <class ST>
class DeviceGrayFromDeviceRGB final : public UnmanagedColorConverter<ST> {
 public:
  explicit DeviceGrayFromDeviceRGB(bool linear) : UnmanagedColorConverter<ST>(1, linear) {}
  void Convert(void* destination, std::ptrdiff_t destination_step, const void* source,
               std::ptrdiff_t source_step) override;
  // Integer tables in byte signal, a compiled-in layout for the
  // compositor's four-byte pixels (buffer_converters.cpp).
  imaging_model::BufferConverter<ST>* MakeBufferConverter(
      const imaging_model::PlaneCursor* source, imaging_model::PlaneCursor* destination) override;
};

template <class ST>
class DeviceGrayFromDeviceCMYK final : public UnmanagedColorConverter<ST> {
 public:
  explicit DeviceGrayFromDeviceCMYK(bool linear) : UnmanagedColorConverter<ST>(1, linear) {}
  void Convert(void* destination, std::ptrdiff_t destination_step, const void* source,
               std::ptrdiff_t source_step) override;
};

// A direct-mapped memo of byte colours already converted: 512 slots for
// three inputs, the slot from the low three bits of each input. Slot 0
// starts with a key no colour of that slot has, every other slot with key
// 0, which only the all-zero colour (slot 0) has: an empty memo never
// answers.
class ColorMemo {
 public:
  explicit ColorMemo(std::size_t output_count);
  // The stored result of the colour, or null (then Store fills the slot).
  const std::uint8_t* Find(const std::uint8_t* input);
  void Store(const std::uint8_t* result);

 private:
  static constexpr std::size_t kSlots = 512;
  std::size_t output_count_;
  std::int32_t keys_[kSlots];
  std::uint8_t results_[kSlots * 3];
  std::size_t slot_ = 0;
  std::int32_t key_ = 0;
};

// Lab to RGB and Lab to gray. Byte signal reads L, a, b as bytes (L × 100 /
// 255, a and b less 128) and memoises; double signal reads L from 0 to 100
// and a, b within the space's ranges (default −128 to 127), stretched onto
// the byte encoding.
template <class ST>
class DeviceRGBFromLab final : public UnmanagedColorConverter<ST> {
 public:
  DeviceRGBFromLab(const UnmanagedColorSpace& source, bool linear);
  void Convert(void* destination, std::ptrdiff_t destination_step, const void* source,
               std::ptrdiff_t source_step) override;

 private:
  double ranges_[4];
  ColorMemo memo_{3};
};

template <class ST>
class DeviceGrayFromLab final : public UnmanagedColorConverter<ST> {
 public:
  DeviceGrayFromLab(const UnmanagedColorSpace& source, bool linear);
  void Convert(void* destination, std::ptrdiff_t destination_step, const void* source,
               std::ptrdiff_t source_step) override;

 private:
  double ranges_[4];
  ColorMemo memo_{1};
};

// The a and b ranges a Lab converter in double signal reads: values 2 to 5
// of the space's ranges, else −128, 127, −128, 127.
void LabRanges(const UnmanagedColorSpace& space, double (&ranges)[4]);

// (l, u, w) in [0, 1] (L* = 100 l, a* = 255 u − 128, b* = 255 w − 128) to
// XYZ under D65.
void LabToXYZ(double l, double u, double w, double (&xyz)[3]);
double LabInverseF(double v);
// XYZ to sRGB, each channel through the sRGB transfer curve, not clamped.
void XYZToSRGB(const double (&xyz)[3], double (&rgb)[3]);

// Each made on the current thread's transient heap.
template <class ST>
ColorConverter<ST>* MakeIdentityConverter(std::uint64_t components, bool linear);
template <class ST>
ColorConverter<ST>* MakeDeviceRGBFromDeviceGray(bool linear);
template <class ST>
ColorConverter<ST>* MakeDeviceRGBFromDeviceCMYK(bool linear);
template <class ST>
ColorConverter<ST>* MakeDeviceRGBFromLab(const UnmanagedColorSpace& source, bool linear);
template <class ST>
ColorConverter<ST>* MakeDeviceGrayFromDeviceRGB(bool linear);
template <class ST>
ColorConverter<ST>* MakeDeviceGrayFromDeviceCMYK(bool linear);
template <class ST>
ColorConverter<ST>* MakeDeviceGrayFromLab(const UnmanagedColorSpace& source, bool linear);

}  // namespace morvane::color::color_detail
