/*
 * Carries a converter's one-colour operations over rectangles and spans of pixels, and applies the
 * gamma power curve to single components. ConvertRect and SlowColorBufferConverter call the
 * converter's Convert once for each pixel, while the two gamma spans call LinearToGamma and
 * GammaToLinear, which in UnmanagedColorConverter both end in Power. Ranges are half-open and
 * taken as given, so an empty or reversed one converts nothing and callers pass positions that lie
 * in both planes.
 */
#include "engine/colour/color_converter_base.h"

namespace morvane::color {

mvk::transient_heap& CurrentHeap() {
  mvk::transient_heap* heap = mvk::thread_transient_heap();
  if (!heap) throw mvk::unknown();
  return *heap;
}

template <class ST>
void ColorConverterImpl<ST>::ConvertRect(const imaging_model::PlaneView& destination,
                                         const imaging_model::PlaneView& source,
                                         const mvk::int_rectangle& rectangle) {
  const std::ptrdiff_t destination_step = destination.descriptor->channelStep;
  const std::ptrdiff_t source_step = source.descriptor->channelStep;
  // Each row's pixels stepped to from its first, as ViewPixel places them.
  const auto destination_x = static_cast<std::uintptr_t>(destination.descriptor->xStep);
  const auto source_x = static_cast<std::uintptr_t>(source.descriptor->xStep);
  for (std::int32_t y = rectangle.y0; y < rectangle.y1; ++y) {
    // Addresses are held as unsigned integers, so a negative xStep, wrapped by the cast, still
    // steps back: adding -4 as an unsigned value lowers the address by 4. A view without data,
    // whose base is 0, is stepped the same way without arithmetic on a null pointer.
    auto to = reinterpret_cast<std::uintptr_t>(ViewPixel(destination, rectangle.x0, y));
    auto from = reinterpret_cast<std::uintptr_t>(ViewPixel(source, rectangle.x0, y));
    for (std::int32_t x = rectangle.x0; x < rectangle.x1;
         ++x, to += destination_x, from += source_x)
      this->Convert(reinterpret_cast<void*>(to), destination_step,
                    reinterpret_cast<const void*>(from), source_step);
  }
}

template <class ST>
void ColorConverterImpl<ST>::LinearToGammaSpan(imaging_model::PlaneCursor& destination,
                                               const imaging_model::PlaneCursor& source,
                                               std::int32_t x0, std::int32_t x1) {
  for (std::int32_t x = x0; x < x1; ++x)
    this->LinearToGamma(destination.At(x), destination.descriptor->channelStep, source.At(x),
                        source.descriptor->channelStep);
}

template <class ST>
void ColorConverterImpl<ST>::GammaToLinearSpan(imaging_model::PlaneCursor& destination,
                                               const imaging_model::PlaneCursor& source,
                                               std::int32_t x0, std::int32_t x1) {
  for (std::int32_t x = x0; x < x1; ++x)
    this->GammaToLinear(destination.At(x), destination.descriptor->channelStep, source.At(x),
                        source.descriptor->channelStep);
}

template <class ST>
imaging_model::BufferConverter<ST>* ColorConverterImpl<ST>::MakeBufferConverter(
    const imaging_model::PlaneCursor* source, imaging_model::PlaneCursor* destination) {
  // The result lives in the calling thread's transient heap and keeps plain pointers to both
  // cursors and to this converter, so all three must outlive its use.
  return CurrentHeap().create<SlowColorBufferConverter<ST>>(source, destination, this);
}

template <class ST>
typename ST::Sample UnmanagedColorConverter<ST>::Linearise(typename ST::Sample v) const {
  if (!linear_) return v;
  // Bytes are floored, not rounded: 128 becomes floor(255 × (128/255)^2.2) = floor(55.98) = 55.
  if constexpr (kIsByteSignal<ST>)
    return BytePower(v, kGammaExponent);
  else
    return Clamp01(std::pow(v, kGammaExponent));
}

template <class ST>
void UnmanagedColorConverter<ST>::Power(void* destination, std::ptrdiff_t destination_step,
                                        const void* source, std::ptrdiff_t source_step,
                                        double exponent) const {
  using Sample = typename ST::Sample;
  for (std::uint64_t i = 0; i < output_count_; ++i) {
    // Component i is loaded before it is stored, so converting in place works when both steps are
    // equal. In the double case a negative sample gives NaN from pow at these exponents, which
    // Clamp01 turns into 0.
    const Sample v = LoadComponent<Sample>(source, source_step, i);
    if constexpr (kIsByteSignal<ST>)
      StoreComponent<Sample>(destination, destination_step, i, BytePower(v, exponent));
    else
      StoreComponent<Sample>(destination, destination_step, i, Clamp01(std::pow(v, exponent)));
  }
}

template <class ST>
void SlowColorBufferConverter<ST>::ConvertSpan(std::int32_t x0, std::int32_t x1) {
  const std::ptrdiff_t destination_step = destination_->descriptor->channelStep;
  const std::ptrdiff_t source_step = source_->descriptor->channelStep;
  for (std::int32_t x = x0; x < x1; ++x)
    converter_->Convert(destination_->At(x), destination_step, source_->At(x), source_step);
}

// The member bodies stand in this source file, so another signal type needs its own instantiation
// lines here before other sources can link against these classes.
template class ColorConverterImpl<imaging_model::ByteSignal>;
template class ColorConverterImpl<imaging_model::DoubleSignal>;
template class UnmanagedColorConverter<imaging_model::ByteSignal>;
template class UnmanagedColorConverter<imaging_model::DoubleSignal>;
template class SlowColorBufferConverter<imaging_model::ByteSignal>;
template class SlowColorBufferConverter<imaging_model::DoubleSignal>;

}  // namespace morvane::color
