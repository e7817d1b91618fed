// Test-only gray, RGB and CMYK spaces for the compositing tests: the
// raster library cannot link the colour library above it, so these stand
// in with plain textbook conversions (gray to RGB repeats the value, RGB to
// gray averages, CMYK to RGB is 255 − min(255, colourant + black), RGB to
// CMYK the complements with no black). Only byte conversion of single
// colours and of runs is provided, made on the calling thread's heap
// (a test opens an mvk::transient_heap_scope).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/raster/color_space.h"

namespace morvane::imaging_model::test_support {

class TestDeviceSpace;

// Converts one colour of `from` components into `to` components.
inline void ConvertTestColour(int from, int to, const std::uint8_t* in, std::uint8_t* out) {
  int rgb[3];
  if (from == 1) {
    rgb[0] = rgb[1] = rgb[2] = in[0];
  } else if (from == 3) {
    for (int i = 0; i < 3; ++i) rgb[i] = in[i];
  } else {
    for (int i = 0; i < 3; ++i) rgb[i] = 255 - std::min(255, in[i] + in[3]);
  }
  if (to == 1) {
    out[0] = static_cast<std::uint8_t>((rgb[0] + rgb[1] + rgb[2] + 1) / 3);
  } else if (to == 3) {
    for (int i = 0; i < 3; ++i) out[i] = static_cast<std::uint8_t>(rgb[i]);
  } else if (from == 4) {
    std::copy(in, in + 4, out);
  } else {
    for (int i = 0; i < 3; ++i) out[i] = static_cast<std::uint8_t>(255 - rgb[i]);
    out[3] = 0;
  }
}

class TestBufferConverter final : public BufferConverter<ByteSignal> {
 public:
  TestBufferConverter(int from, int to, const PlaneCursor* source, PlaneCursor* destination)
      : from_(from), to_(to), source_(source), destination_(destination) {}
  void ConvertSpan(std::int32_t x0, std::int32_t x1) override {
    for (std::int32_t x = x0; x < x1; ++x) {
      std::uint8_t in[4] = {}, out[4] = {};
      const std::uint8_t* s = source_->At(x);
      for (int i = 0; i < from_; ++i) in[i] = s[i * source_->descriptor->channelStep];
      ConvertTestColour(from_, to_, in, out);
      std::uint8_t* d = destination_->At(x);
      for (int i = 0; i < to_; ++i) d[i * destination_->descriptor->channelStep] = out[i];
    }
  }

 private:
  int from_, to_;
  const PlaneCursor* source_;
  PlaneCursor* destination_;
};

class TestByteConverter final : public color::ByteColorConverter {
 public:
  TestByteConverter(int from, int to) : from_(from), to_(to) {}
  void Convert(void* destination, std::ptrdiff_t destinationStep, const void* source,
               std::ptrdiff_t sourceStep) override {
    std::uint8_t in[4] = {}, out[4] = {};
    for (int i = 0; i < from_; ++i) in[i] = static_cast<const std::uint8_t*>(source)[i * sourceStep];
    ConvertTestColour(from_, to_, in, out);
    for (int i = 0; i < to_; ++i) static_cast<std::uint8_t*>(destination)[i * destinationStep] = out[i];
  }
  void ConvertRect(const PlaneView&, const PlaneView&, const mvk::int_rectangle&) override {
    throw mvk::unimplemented();
  }
  void LinearToGamma(void*, std::ptrdiff_t, const void*, std::ptrdiff_t) override {
    throw mvk::unimplemented();
  }
  void LinearToGammaSpan(PlaneCursor&, const PlaneCursor&, std::int32_t, std::int32_t) override {
    throw mvk::unimplemented();
  }
  void GammaToLinear(void*, std::ptrdiff_t, const void*, std::ptrdiff_t) override {
    throw mvk::unimplemented();
  }
  void GammaToLinearSpan(PlaneCursor&, const PlaneCursor&, std::int32_t, std::int32_t) override {
    throw mvk::unimplemented();
  }
  // On the calling thread's heap, as the colour library's are.
  BufferConverter<ByteSignal>* MakeBufferConverter(const PlaneCursor* source,
                                                   PlaneCursor* destination) override {
    return mvk::thread_transient_heap()->create<TestBufferConverter>(from_, to_, source,
                                                                     destination);
  }

 private:
  int from_, to_;
};

// A device space of 1 (gray), 3 (RGB) or 4 (CMYK, colourants) components,
// or of any other count (an additive space no converter serves).
class TestDeviceSpace final : public color::ColorSpace {
 public:
  explicit TestDeviceSpace(int n, bool colourants = false)
      : ColorSpace(&GetMorvaneContext()), colourants_(colourants || n == 4) {
    SetComponentCount(static_cast<std::uint64_t>(n));
  }
  bool Equals(const ColorSpace& other) const override { return &other == this; }
  bool IsCMYK() const override { return colourants_; }
  color::ByteColorConverter* MakeByteConverter(const ColorSpace& target, std::int32_t,
                                               std::int32_t, bool) const override {
    return mvk::thread_transient_heap()->create<TestByteConverter>(
        static_cast<int>(ComponentCount()), static_cast<int>(target.ComponentCount()));
  }
  color::DoubleColorConverter* MakeDoubleConverter(const ColorSpace&, std::int32_t, std::int32_t,
                                                   bool) const override {
    throw mvk::unimplemented();
  }

 private:
  bool colourants_;
};

inline color::ColorSpaceRef TestSpace(int n, bool colourants = false) {
  return std::make_shared<TestDeviceSpace>(n, colourants);
}

}  // namespace morvane::imaging_model::test_support
