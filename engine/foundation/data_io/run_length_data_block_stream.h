// RunLengthDecode ("RL"): a length byte L, then L + 1 literal bytes (L below
// 128) or one byte repeated 257 − L times (L above 128); 128 ends the data.
// Runs and literals cut short by the end of the source keep what is there.
#pragma once

#include <cstdint>

#include "engine/foundation/data_io/filtered_data_block_stream.h"

namespace morvane::data_io {

class RunLengthDataBlockStream : public mvk::filtered_data_block_stream {
 public:
  explicit RunLengthDataBlockStream(mvk::owned_data_block_stream source);

 protected:
  std::uint64_t filter(std::uint8_t* destination, std::uint64_t capacity) override;
};

mvk::owned_data_block_stream MakeRunLengthDataBlockStream(mvk::owned_data_block_stream source);

}  // namespace morvane::data_io
