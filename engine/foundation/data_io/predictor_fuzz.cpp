// libFuzzer harness of the TIFF and PNG predictors over raw rows: the first
// bytes choose the parameters (sometimes absurd ones) and the block size.
#include <cstddef>
#include <cstdint>

#include "engine/foundation/data_io/predictor_data_block_stream.h"
#include "tests/support/fuzz_filters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane::data_io;
  if (size < 5) return 0;
  const int predictor = data[1] % 17;
  const int columns = (data[2] & 0x80) ? (data[2] << 20) : 1 + data[2];
  const int colors = data[3] % 9;
  const int bits = data[4] % 17;
  const auto pieces = folivo::testing::FuzzPieces(data + 5, size - 5, data[0]);
  folivo::testing::FuzzDrain([&] {
    return MakePredictorDataBlockStream(folivo::testing::MakeChunkStream(pieces), predictor,
                                        columns, bits, colors);
  });
  return 0;
}
