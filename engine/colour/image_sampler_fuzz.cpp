// libFuzzer harness over the image samplers and raster extension: the
// input chooses a source raster (planar or interleaved, 1 to 4 channels,
// its bounds and samples), the image domain, the map (tame or any double),
// a period, the output area, the sampler (the tiler's choice, or a
// filtering sampler of any kind and sub-kind, or nearest neighbour, with
// or without margin) and the spans sampled; then a raster extension of
// either kind over rectangles and steps it chooses. Any input must end in
// the engine's exceptions or sample within the source: never a read or
// write outside the rasters and the sampler's buffer, or a hang.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "engine/colour/image_sampler.h"
#include "engine/foundation/base/exceptions.h"
#include "tests/support/fuzz_input_reader.h"

namespace {

using namespace morvane;
using namespace morvane::imaging_model;
using Tiler = PatternTilerImageSamplerTraits;

// A double: mostly a small tame value, now and then any bits.
double FuzzNumber(folivo::testing::FuzzInputReader& in, double scale) {
  const std::uint8_t kind = in.Byte();
  if (kind % 16 == 15) return in.Double();
  return (static_cast<int>(in.Byte()) - 128) * scale / 32;
}

std::int32_t Small(folivo::testing::FuzzInputReader& in, int span, int low) {
  return static_cast<std::int32_t>(in.Byte() % span) + low;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  folivo::testing::FuzzInputReader in(data, size);
  const bool planar = in.Byte() & 1;
  const int channels = Small(in, 4, 1);
  const mvk::int_rectangle bounds{Small(in, 17, -8), Small(in, 17, -8), 0, 0};
  const mvk::int_rectangle source{bounds.x0, bounds.y0, bounds.x0 + Small(in, 40, 1),
                                  bounds.y0 + Small(in, 40, 1)};
  const std::int64_t w = source.x1 - source.x0, h = source.y1 - source.y0;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w * h * channels));
  for (std::uint8_t& b : bytes) b = in.Byte();
  SampledRasterView view;
  view.bounds = source;
  view.channels = channels;
  view.planar = planar;
  view.pixelStride = planar ? 1 : channels;
  view.rowStride = w * view.pixelStride;
  view.channelStride = planar ? w * h : 1;
  view.base = bytes.data();

  SamplingRequest request;
  request.context = &GetMorvaneContext();
  request.source = view;
  request.domain = {Small(in, 24, -12), Small(in, 24, -12), Small(in, 48, -12), Small(in, 48, -12)};
  request.map = {FuzzNumber(in, 4), FuzzNumber(in, 1),  FuzzNumber(in, 1),
                 FuzzNumber(in, 4), FuzzNumber(in, 64), FuzzNumber(in, 64)};
  const double period[2] = {FuzzNumber(in, 16), FuzzNumber(in, 16)};
  if (in.Byte() & 1) request.period = period;
  const mvk::int_rectangle area{Small(in, 64, -32), Small(in, 64, -32), Small(in, 96, -16),
                                Small(in, 96, -16)};
  request.output = {area, Small(in, 64, -32), Small(in, 96, -16)};

  const std::uint8_t choice = in.Byte();
  const int kind = Small(in, 13, -1), subKind = Small(in, 8, -1);
  const bool noMargin = in.Byte() & 1;
  mvk::transient_heap heap(16384, 4096);
  try {
    base_image_sampler<Tiler>* sampler = nullptr;
    switch (choice % 3) {
      case 0:
        sampler = MakeImageSampler(heap, request);
        break;
      case 1:
        sampler = heap.create<filtering_image_sampler<Tiler>>(heap, request, kind, subKind,
                                                              FuzzNumber(in, 1), noMargin);
        break;
      default:
        sampler = heap.create<nn_image_sampler<Tiler>>(heap, request, noMargin);
        break;
    }
    for (std::int32_t y = area.y0 - 1; y <= area.y1; ++y) {
      const std::int32_t x0 = Small(in, 128, -48);
      sampler->SampleSpan(y, x0, x0 + Small(in, 128, 0));
    }
    (void)sampler->GetOutputRow();
  } catch (const mvk::corrupt_data&) {
  } catch (const std::overflow_error&) {
  }

  const mvk::int_rectangle inner{Small(in, 48, -16), Small(in, 48, -16), Small(in, 48, -16),
                                 Small(in, 48, -16)};
  const mvk::int_rectangle outer{Small(in, 64, -24), Small(in, 64, -24), Small(in, 64, -16),
                                 Small(in, 64, -16)};
  const double steps[2] = {FuzzNumber(in, 16), FuzzNumber(in, 16)};
  ExtendRaster(view, inner, outer, in.Byte() & 2, (in.Byte() & 1) ? steps : nullptr);
  return 0;
}
