// ASCII85Decode ("A85"): groups of five base-85 digits to four bytes, "z" for
// four zero bytes, white space skipped, "~" (or any byte outside the
// alphabet) ends the data. A final partial group of n digits gives n − 1
// bytes, also when the data stops without its end marker.
#pragma once

#include <cstdint>

#include "engine/foundation/data_io/filtered_data_block_stream.h"

namespace morvane::data_io {

class AS85DataBlockStream : public mvk::filtered_data_block_stream {
 public:
  explicit AS85DataBlockStream(mvk::owned_data_block_stream source);

  void rewind() override;

 protected:
  std::uint64_t filter(std::uint8_t* destination, std::uint64_t capacity) override;

 private:
  // Writes the bytes of a pending partial group; throws mvk::corrupt_data
  // when its padded value does not fit 32 bits.
  std::uint64_t FinishGroup(std::uint8_t* destination);

  std::uint8_t group_[5] = {};
  int group_count_ = 0;
};

mvk::owned_data_block_stream MakeAS85DataBlockStream(mvk::owned_data_block_stream source);

}  // namespace morvane::data_io
