// Decrypts a block stream with RC4, below the decode filters of an
// RC4-encrypted document's streams. Output blocks hold at most 4096 bytes,
// never span two source blocks, and are fresh heap blocks: the source's
// blocks may be shared with caches and are never written.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/base/rc4.h"
#include "engine/foundation/data_io/data_block_stream.h"

namespace morvane::data_io {

class RC4DataBlockStream : public mvk::data_block_stream {
 public:
  static constexpr std::uint64_t kMaxBlock = 4096;

  RC4DataBlockStream(mvk::owned_data_block_stream source, const std::uint8_t* key_first,
                     const std::uint8_t* key_last);

  mvk::data_block next_block() override;
  // Restarts the source and the keystream.
  void rewind() override;
  bool at_end() override { return source_->at_end(); }

 private:
  mvk::owned_data_block_stream source_;
  mvk::data_block current_;
  const std::uint8_t* remainder_ = nullptr;
  std::uint64_t remainder_count_ = 0;
  std::vector<std::uint8_t> key_;
  mvk::rc4_state state_;
};

mvk::owned_data_block_stream MakeRC4DataBlockStream(mvk::owned_data_block_stream source,
                                                    const std::uint8_t* key_first,
                                                    const std::uint8_t* key_last);

}  // namespace morvane::data_io
