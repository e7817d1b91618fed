// libFuzzer harness of the Flate decoder and the predictors behind it: the
// first bytes choose the block size and the decode parameters, the rest is
// the compressed data.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/foundation/data_io/filter_chain.h"
#include "tests/support/decode_parameter_map.h"
#include "tests/support/fuzz_filters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane::data_io;
  if (size < 4) return 0;
  static const int kPredictors[] = {1, 2, 10, 12, 15};
  static const int kBits[] = {1, 2, 4, 8, 16};
  folivo::testing::DecodeParameterMap parameters;
  parameters.Set("Predictor", std::to_string(kPredictors[data[1] % 5]))
      .Set("Columns", std::to_string(1 + data[2] % 40))
      .Set("Colors", std::to_string(1 + data[3] % 4))
      .Set("BitsPerComponent", std::to_string(kBits[data[3] / 4 % 5]));
  const auto pieces = folivo::testing::FuzzPieces(data + 4, size - 4, data[0]);
  folivo::testing::FuzzDrain([&] {
    const std::string_view name = "FlateDecode";
    const DecodeParameters* p = &parameters;
    return ApplyFilters(folivo::testing::MakeChunkStream(pieces), {&name, 1}, {&p, 1}, true,
                        nullptr);
  });
  return 0;
}
