// ASCIIHexDecode ("AHx"): pairs of hexadecimal digits to bytes, white space
// skipped, ">" (or any byte that is not a digit or white space) ends the
// data; an odd final digit counts as its high nibble.
#pragma once

#include <cstdint>

#include "engine/foundation/data_io/filtered_data_block_stream.h"

namespace morvane::data_io {

class AsciiHexDataBlockStream : public mvk::filtered_data_block_stream {
 public:
  explicit AsciiHexDataBlockStream(mvk::owned_data_block_stream source);

  void rewind() override;

 protected:
  std::uint64_t filter(std::uint8_t* destination, std::uint64_t capacity) override;

 private:
  static constexpr std::uint8_t kNoNibble = 255;
  std::uint8_t high_nibble_ = kNoNibble;
};

mvk::owned_data_block_stream MakeAsciiHexDataBlockStream(mvk::owned_data_block_stream source);

}  // namespace morvane::data_io
