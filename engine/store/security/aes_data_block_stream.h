// Decrypts a block stream with AES in CBC mode, below the decode filters of
// an AES-encrypted document's streams: the first 16 bytes of the data are
// the initialisation vector, the last block carries the padding. Output
// blocks are fresh heap blocks of at most 512 bytes.
#pragma once

#include <cstdint>

#include "engine/foundation/data_io/buffered_data_block_stream.h"
#include "engine/foundation/data_io/data_block_stream.h"
#include "engine/store/security/aes_cryptor.h"
#include "engine/store/security/crypt_filter.h"

namespace morvane::data_io {

class AESDataBlockStream final : public mvk::data_block_stream {
 public:
  static constexpr std::uint64_t kMaxBlock = 512;

  // Reads the vector at once: data shorter than 16 bytes is
  // mvk::corrupt_data (and the source is destroyed).
  AESDataBlockStream(mvk::owned_data_block_stream source, const std::uint8_t* key_first,
                     const std::uint8_t* key_last);

  // Data ending in a partial block is mvk::corrupt_data.
  mvk::data_block next_block() override;
  // Restarts the source and the cipher.
  void rewind() override;
  // True once the last block, without its padding, has been handed out.
  bool at_end() override { return end_; }

 private:
  void Start();

  mvk::data_block_stream* source_;  // owned by the reader
  mvk::engine_unique_ptr<BufferedDataBlockStream> reader_;
  mvk::engine_unique_ptr<aescrypt::AESCryptor> cipher_;
  pdf::security::KeyBuffer key_;
  bool end_ = false;
};

mvk::owned_data_block_stream MakeAESDataBlockStream(mvk::owned_data_block_stream source,
                                                    const std::uint8_t* key_first,
                                                    const std::uint8_t* key_last);

}  // namespace morvane::data_io
