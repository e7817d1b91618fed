// libFuzzer harness of the ASCIIHex, ASCII85 and RunLength decoders: the
// first byte chooses the filter and the block size.
#include <cstddef>
#include <cstdint>

#include "engine/foundation/data_io/as85_data_block_stream.h"
#include "engine/foundation/data_io/ascii_hex_data_block_stream.h"
#include "engine/foundation/data_io/run_length_data_block_stream.h"
#include "tests/support/fuzz_filters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane::data_io;
  if (size < 1) return 0;
  const auto pieces = folivo::testing::FuzzPieces(data + 1, size - 1, data[0] / 3);
  folivo::testing::FuzzDrain([&] {
    auto source = folivo::testing::MakeChunkStream(pieces);
    switch (data[0] % 3) {
      case 0:
        return MakeAsciiHexDataBlockStream(std::move(source));
      case 1:
        return MakeAS85DataBlockStream(std::move(source));
      default:
        return MakeRunLengthDataBlockStream(std::move(source));
    }
  });
  return 0;
}
