// Costs of colour conversion and of the calculator: CMYK to RGB through the
// lattice (varied inks, as an image has them), the byte RGB-to-gray span on
// the compositor's BGRX pixels and on a generic layout, gray and Indexed
// rows through the image pipes' rectangle call, and Type 4 evaluations of a
// short tint-transform program.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/colour/buffer_converters.h"
#include "engine/colour/indexed_color_space.h"
#include "engine/colour/type4_function.h"
#include "engine/colour/unmanaged_color_space.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/buffered_data_store.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"

namespace {

using namespace morvane;
using imaging_model::PlaneCursor;
using imaging_model::PlaneDescriptor;

constexpr int kRowPixels = 4096;

struct Row {
  Row(PlaneDescriptor d, std::size_t bytes) : descriptor(d), data(bytes) {
    for (std::size_t i = 0; i < data.size(); ++i)
      data[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    cursor.origin = &origin;
    cursor.descriptor = &descriptor;
    cursor.data = data.data();
    cursor.SetRow(0);
  }
  PlaneDescriptor descriptor;
  mvk::int_rectangle origin{0, 0, kRowPixels, 1};
  std::vector<std::uint8_t> data;
  PlaneCursor cursor;
};

color::ColorSpaceRef Device(std::int32_t family) {
  return color::GetUnmanagedColorSpace(color::GetDeviceColorSpaceCache(GetMorvaneContext()),
                                       family);
}

void RunSpan(benchmark::State& state, const color::ColorSpace& from, const color::ColorSpace& to,
             Row& source, Row& destination) {
  mvk::transient_heap_scope scope;
  color::ByteColorConverter* converter = from.MakeByteConverter(to, 1, 1, false);
  auto* span = converter->MakeBufferConverter(&source.cursor, &destination.cursor);
  for (auto _ : state) {
    span->ConvertSpan(0, kRowPixels);
    benchmark::DoNotOptimize(destination.data.data());
  }
  state.SetItemsProcessed(state.iterations() * kRowPixels);
}

void RunRect(benchmark::State& state, color::ByteColorConverter& converter, Row& source,
             Row& destination) {
  const imaging_model::PlaneView from{&source.origin, &source.descriptor, source.data.data(), 0};
  const imaging_model::PlaneView to{&destination.origin, &destination.descriptor,
                                    destination.data.data(), 0};
  for (auto _ : state) {
    converter.ConvertRect(to, from, source.origin);
    benchmark::DoNotOptimize(destination.data.data());
  }
  state.SetItemsProcessed(state.iterations() * kRowPixels);
}

// The rectangle call of one device space's converter into another, as the
// image pipes convert their rows; linear through the curve.
void RunDeviceRect(benchmark::State& state, std::int32_t from, std::int32_t to, bool linear,
                   Row& source, Row& destination) {
  mvk::transient_heap_scope scope;
  color::ByteColorConverter* converter =
      Device(from)->MakeByteConverter(*Device(to), 1, 1, linear);
  RunRect(state, *converter, source, destination);
}

void BM_CMYKToRGB(benchmark::State& state) {
  Row cmyk({4, 0, 1, 4, 0, 1}, 4 * kRowPixels), rgb({3, 0, 1, 3, 0, 1}, 3 * kRowPixels);
  RunSpan(state, *Device(color::kDeviceCMYK), *Device(color::kDeviceRGB), cmyk, rgb);
}
BENCHMARK(BM_CMYKToRGB);

void BM_CMYKToRGBRowRect(benchmark::State& state) {
  Row cmyk({4, 0, 1, 4, 0, 1}, 4 * kRowPixels), rgb({3, 0, 1, 3, 0, 1}, 3 * kRowPixels);
  RunDeviceRect(state, color::kDeviceCMYK, color::kDeviceRGB, false, cmyk, rgb);
}
BENCHMARK(BM_CMYKToRGBRowRect);

void BM_RGBToGrayBGRX(benchmark::State& state) {
  Row bgrx({3, 2, -1, 4, 0, 1}, 4 * kRowPixels), gray({1, 1, 0, 1, 0, 1}, kRowPixels + 1);
  RunSpan(state, *Device(color::kDeviceRGB), *Device(color::kDeviceGray), bgrx, gray);
}
BENCHMARK(BM_RGBToGrayBGRX);

void BM_RGBToGrayGeneric(benchmark::State& state) {
  Row rgb({3, 0, 1, 3, 0, 1}, 3 * kRowPixels), gray({1, 0, 0, 1, 0, 1}, kRowPixels);
  RunSpan(state, *Device(color::kDeviceRGB), *Device(color::kDeviceGray), rgb, gray);
}
BENCHMARK(BM_RGBToGrayGeneric);

// A gray image row into RGB through the converter's rectangle call, as
// the image pipes convert their rows.
void BM_GrayToRGBRowRect(benchmark::State& state) {
  Row gray({1, 0, 0, 1, 0, 1}, kRowPixels), rgb({3, 0, 1, 3, 0, 1}, 3 * kRowPixels);
  RunDeviceRect(state, color::kDeviceGray, color::kDeviceRGB, false, gray, rgb);
}
BENCHMARK(BM_GrayToRGBRowRect);

// A row of gray into RGB through the rectangle call, one converter kept:
// in linear light, through the curve.
void BM_GrayToRGBLinearRowRect(benchmark::State& state) {
  Row gray({1, 0, 0, 1, 0, 1}, kRowPixels), rgb({3, 0, 1, 3, 0, 1}, 3 * kRowPixels);
  RunDeviceRect(state, color::kDeviceGray, color::kDeviceRGB, true, gray, rgb);
}
BENCHMARK(BM_GrayToRGBLinearRowRect);

const pdf::pdfcolor::IndexedColorSpace& IndexedCMYK() {
  static const std::vector<std::uint8_t> table = [] {
    std::vector<std::uint8_t> t(256 * 4);
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::uint8_t>(i * 7);
    return t;
  }();
  static const pdf::pdfcolor::IndexedColorSpace indexed(
      &GetMorvaneContext(), Device(color::kDeviceCMYK), 255, table.data(),
      table.data() + table.size());
  return indexed;
}

void BM_IndexedToRGB(benchmark::State& state) {
  Row index({1, 0, 0, 1, 0, 1}, kRowPixels), rgb({3, 0, 1, 3, 0, 1}, 3 * kRowPixels);
  RunSpan(state, IndexedCMYK(), *Device(color::kDeviceRGB), index, rgb);
}
BENCHMARK(BM_IndexedToRGB);

// Indexed rows as the image pipes convert them: one, three and four
// components out.
void BM_IndexedRowRect(benchmark::State& state) {
  const std::int32_t family = state.range(0) == 1   ? color::kDeviceGray
                              : state.range(0) == 3 ? color::kDeviceRGB
                                                    : color::kDeviceCMYK;
  const auto n = static_cast<std::int64_t>(state.range(0));
  Row index({1, 0, 0, 1, 0, 1}, kRowPixels),
      out({n, 0, 1, n, 0, 1}, static_cast<std::size_t>(n) * kRowPixels);
  mvk::transient_heap_scope scope;
  color::ByteColorConverter* converter =
      IndexedCMYK().MakeByteConverter(*Device(family), 1, 1, false);
  RunRect(state, *converter, index, out);
}
BENCHMARK(BM_IndexedRowRect)->Arg(1)->Arg(3)->Arg(4);

void BM_CalculatorEvaluations(benchmark::State& state) {
  // A tint transform of the kind Separation spaces carry: one input to
  // CMYK, with a branch.
  const std::string program =
      "{ dup 0.5 gt { 0.2 mul 0.8 exch sub } { 1.6 mul } ifelse dup 0.3 mul exch dup 0.7 mul "
      "exch 0 }";
  mvk::transient_heap_scope scope;
  auto data = std::make_shared<mvk::owned_memory_data_store>(program.data(), program.size());
  data_io::BufferedDataStore stream(data, 0);
  pdf::content::Type4Function function(&GetMorvaneContext(), stream, 1, 4);
  double in = 0, out[4];
  for (auto _ : state) {
    in = in < 1 ? in + 0.001 : 0;
    function.Evaluate(&in, out, false);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CalculatorEvaluations);

}  // namespace
