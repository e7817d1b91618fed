/*
 * Turns a source of AES-CBC data into plaintext blocks, pulled one at a time. Start takes the
 * vector off the front and builds the cipher; next_block feeds that cipher whole blocks until the
 * reader runs dry, then fetches the held block from Final. Rewinding goes through Start again.
 */
#include "engine/store/security/aes_data_block_stream.h"

#include <algorithm>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/security/aes_service_provider.h"

namespace morvane::data_io {

using aescrypt::kBlockSize;

AESDataBlockStream::AESDataBlockStream(mvk::owned_data_block_stream source,
                                       const std::uint8_t* key_first, const std::uint8_t* key_last)
    : source_(source.get()), reader_(MakeBufferedDataBlockStream(std::move(source))) {
  key_.Assign({key_first, key_last});
  Start();
}

void AESDataBlockStream::Start() {
  const std::uint8_t* iv;
  // iv points at the reader's bytes, so Advance has to wait until the cryptor has been made from
  // them.
  if (reader_->Peek(iv, kBlockSize) < kBlockSize) throw mvk::corrupt_data();
  cipher_ = aescrypt::MakeAESCryptor(key_.bytes.data(), key_.length, iv, kBlockSize, false);
  reader_->Advance(kBlockSize);
}

mvk::data_block AESDataBlockStream::next_block() {
  while (!end_) {
    const std::uint8_t* input;
    const std::size_t available = reader_->Peek(input, kBlockSize);
    auto owner = mvk::make_heap_data_block(kMaxBlock);
    std::size_t written;
    if (available == 0) {
      written = cipher_->Final(owner->data(), kMaxBlock);
      end_ = true;
    } else {
      if (available < kBlockSize) throw mvk::corrupt_data();
      // Whole blocks up to kMaxBlock: 100 available bytes give 96, 600 give 512. The rest stays in
      // the reader for the next round.
      const std::size_t take =
          std::min<std::size_t>(available / kBlockSize * kBlockSize, kMaxBlock);
      written = cipher_->DecryptBlocks(input, take, owner->data(), kMaxBlock,
                                       aescrypt::AESCryptor::kModeCBC);
      reader_->Advance(take);
    }
    // Nothing written is not the end: a first read of 16 bytes is held back entirely, so the loop
    // goes on.
    if (written > 0) return {owner->data(), written, std::move(owner)};
  }
  return {};
}

void AESDataBlockStream::rewind() {
  source_->rewind();
  reader_->Reset();
  end_ = false;
  cipher_.reset();
  Start();
}

mvk::owned_data_block_stream MakeAESDataBlockStream(mvk::owned_data_block_stream source,
                                                    const std::uint8_t* key_first,
                                                    const std::uint8_t* key_last) {
  return mvk::make_engine_unique<AESDataBlockStream>(std::move(source), key_first, key_last);
}

}  // namespace morvane::data_io
