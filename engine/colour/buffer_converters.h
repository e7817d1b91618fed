// Buffer converters with a compiled-in pixel operation: RGB to gray over
// walkers whose layout is read at run time (generic) or fixed at compile
// time (specialised, for the compositor's four-byte blue-green-red pixels
// into a one-byte gray plane). In byte signal without the linear flag the
// operation is integer tables only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/colour/color_converter_base.h"

namespace morvane::imaging_model {

// Walkers over the current row of a plane cursor, addressing component i of
// pixel x. The generic ones read the layout from the descriptor; the
// specialised ones fix first offset, component step, count and pixel stride.
// They answer addresses rather than samples, so they stay apart from the
// compositor's pixel walkers of the same names (pixel_walkers.h).
namespace component_walkers {
template <class ST>
struct const_GenericRasterXWalker {
  const PlaneCursor* cursor;
  const unsigned char* Component(std::int32_t x, std::size_t i) const {
    return cursor->At(x) + cursor->descriptor->channelStep * static_cast<std::ptrdiff_t>(i);
  }
};
template <class ST>
struct GenericRasterXWalker {
  PlaneCursor* cursor;
  unsigned char* Component(std::int32_t x, std::size_t i) const {
    return cursor->At(x) + cursor->descriptor->channelStep * static_cast<std::ptrdiff_t>(i);
  }
};
template <class T, long kFirst, long kStep, unsigned long kCount, unsigned long kStride>
struct const_SpecializedRasterXWalker {
  static constexpr long kComponentStep = kStep;
  static constexpr long kPixelStride = long(kStride);
  const PlaneCursor* cursor;
  const unsigned char* Component(std::int32_t x, std::size_t i) const {
    return cursor->row + kFirst + (std::int64_t{x} - cursor->origin->x0) * long(kStride) +
           kStep * static_cast<long>(i);
  }
};
template <class T, long kFirst, long kStep, unsigned long kCount, unsigned long kStride>
struct SpecializedRasterXWalker {
  static constexpr long kComponentStep = kStep;
  static constexpr long kPixelStride = long(kStride);
  PlaneCursor* cursor;
  unsigned char* Component(std::int32_t x, std::size_t i) const {
    return cursor->row + kFirst + (std::int64_t{x} - cursor->origin->x0) * long(kStride) +
           kStep * static_cast<long>(i);
  }
};
}  // namespace component_walkers

template <class ST, class SourceWalker, class DestinationWalker, class Operation>
class BufferConverterImpl final : public BufferConverter<ST> {
 public:
  BufferConverterImpl(SourceWalker source, DestinationWalker destination)
      : source_(source), destination_(destination) {}
  void ConvertSpan(std::int32_t x0, std::int32_t x1) override {
    // Walkers of compiled-in layouts hand the operation the span's first
    // pixels and their steps once: the cursors are read once, not again
    // after every byte stored.
    if constexpr (requires {
                    SourceWalker::kPixelStride;
                    DestinationWalker::kPixelStride;
                    Operation::template ApplySpan<SourceWalker::kComponentStep,
                                                  SourceWalker::kPixelStride,
                                                  DestinationWalker::kPixelStride>;
                  }) {
      if (x1 <= x0) return;
      Operation::template ApplySpan<SourceWalker::kComponentStep, SourceWalker::kPixelStride,
                                    DestinationWalker::kPixelStride>(
          destination_.Component(x0, 0), source_.Component(x0, 0),
          static_cast<std::size_t>(std::int64_t{x1} - x0));
    } else {
      for (std::int32_t x = x0; x < x1; ++x)
        Operation::Apply(destination_.Component(x, 0), source_.Component(x, 0),
                         source_.Component(x, 1), source_.Component(x, 2));
    }
  }

 private:
  SourceWalker source_;
  DestinationWalker destination_;
};

}  // namespace morvane::imaging_model

namespace morvane::color::color_detail {

// red[i] + green[i] + blue[i] = 256 i: gray = (sum + 127) >> 8 keeps equal
// components v at v.
struct GrayWeightTables {
  std::array<std::uint32_t, 256> red, green, blue;
};
// Built once per process, the first time a byte RGB-to-gray buffer
// converter without the linear flag is made.
const GrayWeightTables& BuildGrayWeightTables();

// The double weights of the span operations: 0.3, 0.59 and 0.11 in single
// precision, widened. Their sum falls just below 1 (1 − 2^-26), so a white
// double span gives 0.9999999850988388 and a white byte span with the
// linear flag 254, unlike the table path, which keeps white at 255.
inline constexpr float kRedWeightF = 0.3f;
inline constexpr float kGreenWeightF = 0.59f;
inline constexpr float kBlueWeightF = 0.11f;

template <class ST>
struct DeviceGrayFromDeviceRGBOperation {
  static void Apply(unsigned char* gray, const unsigned char* r, const unsigned char* g,
                    const unsigned char* b);
  // n pixels of byte signal, red at rgb, green and blue kStep bytes on,
  // pixels kRGBStride bytes apart, into grays kGrayStride bytes apart:
  // Apply's sums with the tables fetched once.
  template <long kStep, long kRGBStride, long kGrayStride>
    requires kIsByteSignal<ST>
  static void ApplySpan(unsigned char* gray, const unsigned char* rgb, std::size_t n) {
    const GrayWeightTables& t = BuildGrayWeightTables();
    for (std::size_t i = 0; i < n; ++i, gray += kGrayStride, rgb += kRGBStride) {
      const std::uint32_t sum =
          t.red[rgb[0]] + t.green[rgb[kStep]] + t.blue[rgb[2 * kStep]] + 127;
      *gray = static_cast<std::uint8_t>(sum < 255u << 8 ? sum >> 8 : 255u);
    }
  }
};
template <class ST>
struct DeviceGrayFromDeviceRGBOperationLinear {
  static void Apply(unsigned char* gray, const unsigned char* r, const unsigned char* g,
                    const unsigned char* b);
};

// The RGB-to-gray buffer converter on the current thread's transient heap:
// the linear operation when the flag is set, else, in byte signal, a fast
// instance for the compositor's layouts (standard pixels into a byte a
// pixel at offset 1 or 0), else the generic one.
template <class ST>
imaging_model::BufferConverter<ST>* MakeGrayFromRGBBufferConverter(
    const imaging_model::PlaneCursor* source, imaging_model::PlaneCursor* destination,
    bool linear);

}  // namespace morvane::color::color_detail
