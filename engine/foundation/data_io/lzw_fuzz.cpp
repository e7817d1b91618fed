// libFuzzer harness of the LZW decoder: the first byte chooses EarlyChange
// and the block size, the rest is the code stream.
#include <cstddef>
#include <cstdint>

#include "engine/foundation/data_io/lzw_data_block_stream.h"
#include "tests/support/fuzz_filters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane::data_io;
  if (size < 1) return 0;
  const auto pieces = folivo::testing::FuzzPieces(data + 1, size - 1, data[0] / 2);
  folivo::testing::FuzzDrain([&] {
    return MakeLzwDataBlockStream(folivo::testing::MakeChunkStream(pieces), (data[0] & 1) != 0);
  });
  return 0;
}
