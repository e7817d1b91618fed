// libFuzzer harness of the DCT decoder: the first byte chooses the scale and
// the block size, the rest is JPEG data. The decoder's own limits keep
// crafted headers from allocating without bound.
#include <cstddef>
#include <cstdint>

#include "engine/foundation/data_io/jpg_stream.h"
#include "tests/support/fuzz_filters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane::pdf::render;
  if (size < 1) return 0;
  const auto pieces = folivo::testing::FuzzPieces(data + 1, size - 1, data[0] >> 2);
  folivo::testing::FuzzDrain([&] {
    auto stream = mvk::make_engine_unique<JPGStream>(folivo::testing::MakeChunkStream(pieces));
    stream->image().StartDecode(1 << (data[0] & 3), nullptr, nullptr);
    return stream;
  });
  return 0;
}
