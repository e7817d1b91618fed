/*
 * Converts RGB pixels to one gray component, for byte or double samples, either weighting the
 * samples directly or raising them to a power first. MakeGrayFromRGBBufferConverter picks the
 * operation and a pair of raster walkers, then creates the converter that joins them on the
 * current transient heap. Byte samples weighted directly go through integer tables that are built
 * once and shared, and one common pixel layout also gets walkers with constant offsets.
 */
#include "engine/colour/buffer_converters.h"

#include <algorithm>
#include <cmath>
#include <mutex>


namespace morvane::color::color_detail {

namespace {

using imaging_model::PlaneCursor;

// Single-precision product rounded to the nearest integer, halves away
// from zero.
std::uint32_t RoundedProduct(int i, float weight) {
  return static_cast<std::uint32_t>(std::lround(static_cast<float>(i) * weight));
}

// Widening keeps the single-precision value: a weight of 0.3f enters the double sums as about
// 0.300000012, not as 0.3.
double Widened(float w) { return static_cast<double>(w); }

// The compositor's layouts: standard pixels in, one byte a pixel out at
// offset 1 (a gray plane after its alpha) or 0 (a plane of its own, as a
// luminosity mask's); -1 when there is no loop for the pair.
int FastLayout(const PlaneCursor* source, const PlaneCursor* destination) {
  if (!source || !destination) return -1;
  const auto& s = *source->descriptor;
  const auto& d = *destination->descriptor;
  // Red is at byte 2, green at 1 and blue at 0 of a four-byte pixel. These tests mirror the
  // constants of the Source and Destination walkers in MakeFastGrayConverter, so the two must
  // change together.
  const bool fast = s.channelCount == 3 && s.firstOffset == 2 && s.channelStep == -1 &&
                    s.xStep == 4 && (d.channelCount == 1 || d.channelCount == -1) && d.xStep == 1;
  if (!fast || (d.firstOffset != 0 && d.firstOffset != 1)) return -1;
  return static_cast<int>(d.firstOffset);
}

// The RGB-to-gray converter of the fast layout whose gray byte is at
// kOffset.
template <class ST, long kOffset>
imaging_model::BufferConverter<ST>* MakeFastGrayConverter(mvk::transient_heap& heap,
                                                          const PlaneCursor* source,
                                                          PlaneCursor* destination) {
  namespace walkers = imaging_model::component_walkers;
  using Source = walkers::const_SpecializedRasterXWalker<unsigned char, 2, -1, 3, 4>;
  using Destination = walkers::SpecializedRasterXWalker<unsigned char, kOffset, 0, 1, 1>;
  return heap.create<imaging_model::BufferConverterImpl<ST, Source, Destination,
                                                        DeviceGrayFromDeviceRGBOperation<ST>>>(
      Source{source}, Destination{destination});
}

}  // namespace

const GrayWeightTables& BuildGrayWeightTables() {
  static const GrayWeightTables tables = [] {
    GrayWeightTables t;
    for (int i = 0; i < 256; ++i) {
      t.red[i] = RoundedProduct(i, 76.8f);
      t.green[i] = RoundedProduct(i, 151.04f);
      // Blue takes the remainder, so the three entries for one value add up to exactly 256 times
      // it despite the rounding. For 1 they are 77, 151 and 28. Red and green together stay below
      // 256 * i, so the unsigned subtraction cannot wrap.
      t.blue[i] = 256u * i - t.red[i] - t.green[i];
    }
    return t;
  }();
  return tables;
}

template <class ST>
void DeviceGrayFromDeviceRGBOperation<ST>::Apply(unsigned char* gray, const unsigned char* r,
                                                 const unsigned char* g,
                                                 const unsigned char* b) {
  if constexpr (kIsByteSignal<ST>) {
    static const GrayWeightTables& t = BuildGrayWeightTables();
    // The sum is in 256ths of a gray level, and adding 127 before the shift rounds to nearest with
    // halves going down. Pure red 255 gives 19584, which is 76.5 levels, and comes out as 76.
    // Equal components v give 256 * v + 127, hence exactly v.
    const std::uint32_t sum = t.red[*r] + t.green[*g] + t.blue[*b] + 127;
    *gray = static_cast<std::uint8_t>(std::min<std::uint32_t>(sum >> 8, 255));
  } else {
    const double a = (LoadComponent<double>(r, 0, 0) * Widened(kRedWeightF) +
                      LoadComponent<double>(g, 0, 0) * Widened(kGreenWeightF)) +
                     LoadComponent<double>(b, 0, 0) * Widened(kBlueWeightF);
    StoreComponent<double>(gray, 0, 0, Clamp01(a));
  }
}

template <class ST>
void DeviceGrayFromDeviceRGBOperationLinear<ST>::Apply(unsigned char* gray,
                                                       const unsigned char* r,
                                                       const unsigned char* g,
                                                       const unsigned char* b) {
  if constexpr (kIsByteSignal<ST>) {
    // The weighted sum is not raised back to the inverse power, and the floor below drops the
    // fraction where the table version rounds.
    const double a = (BytePower(*r, kGammaExponent) / 255.0 * Widened(kRedWeightF) +
                      BytePower(*g, kGammaExponent) / 255.0 * Widened(kGreenWeightF)) +
                     BytePower(*b, kGammaExponent) / 255.0 * Widened(kBlueWeightF);
    *gray = static_cast<std::uint8_t>(std::floor(255.0 * std::min(a, 1.0)));
  } else {
    auto linear = [](const unsigned char* p) {
      return std::pow(LoadComponent<double>(p, 0, 0), kGammaExponent);
    };
    const double a = (linear(r) * Widened(kRedWeightF) + linear(g) * Widened(kGreenWeightF)) +
                     linear(b) * Widened(kBlueWeightF);
    StoreComponent<double>(gray, 0, 0, Clamp01(a));
  }
}

template <class ST>
imaging_model::BufferConverter<ST>* MakeGrayFromRGBBufferConverter(const PlaneCursor* source,
                                                                   PlaneCursor* destination,
                                                                   bool linear) {
  using namespace imaging_model;
  using SourceWalker = component_walkers::const_GenericRasterXWalker<ST>;
  using DestinationWalker = component_walkers::GenericRasterXWalker<ST>;
  mvk::transient_heap& heap = CurrentHeap();
  // Tested before the layout, so a linear request gets the generic walkers even for pixels the
  // fast loop could read.
  if (linear)
    return heap.create<BufferConverterImpl<ST, SourceWalker, DestinationWalker,
                                           DeviceGrayFromDeviceRGBOperationLinear<ST>>>(
        SourceWalker{source}, DestinationWalker{destination});
  if constexpr (kIsByteSignal<ST>) {
    // Builds the tables now, before the first pixel is converted; the result is not needed here
    // because Apply fetches its own reference.
    BuildGrayWeightTables();
    const int fast = FastLayout(source, destination);
    if (fast == 1) return MakeFastGrayConverter<ST, 1>(heap, source, destination);
    if (fast == 0) return MakeFastGrayConverter<ST, 0>(heap, source, destination);
  }
  return heap.create<BufferConverterImpl<ST, SourceWalker, DestinationWalker,
                                         DeviceGrayFromDeviceRGBOperation<ST>>>(
      SourceWalker{source}, DestinationWalker{destination});
}

// The template bodies are in this source file, so other files can link only to the signal types
// instantiated here.
template struct DeviceGrayFromDeviceRGBOperation<imaging_model::ByteSignal>;
template struct DeviceGrayFromDeviceRGBOperation<imaging_model::DoubleSignal>;
template struct DeviceGrayFromDeviceRGBOperationLinear<imaging_model::ByteSignal>;
template struct DeviceGrayFromDeviceRGBOperationLinear<imaging_model::DoubleSignal>;
template imaging_model::BufferConverter<imaging_model::ByteSignal>*
MakeGrayFromRGBBufferConverter<imaging_model::ByteSignal>(const PlaneCursor*, PlaneCursor*, bool);
template imaging_model::BufferConverter<imaging_model::DoubleSignal>*
MakeGrayFromRGBBufferConverter<imaging_model::DoubleSignal>(const PlaneCursor*, PlaneCursor*,
                                                            bool);

}  // namespace morvane::color::color_detail
