/*
 * Decrypts a source stream block by block with one RC4 state that runs on across source blocks.
 * Since the keystream only moves forward, next_block() uses up each source block in order, and
 * rewind() resets source and cipher together.
 */
#include "engine/foundation/data_io/rc4_data_block_stream.h"

#include <algorithm>
#include <utility>

namespace morvane::data_io {

RC4DataBlockStream::RC4DataBlockStream(mvk::owned_data_block_stream source,
                                       const std::uint8_t* key_first, const std::uint8_t* key_last)
    : source_(std::move(source)), key_(key_first, key_last), state_{} {
  mvk::rc4_init(state_, key_.data(), key_.size());
}

mvk::data_block RC4DataBlockStream::next_block() {
  if (remainder_count_ == 0) {
    // Holding the block in current_ keeps its owner while remainder_ points into its bytes over
    // several calls.
    current_ = source_->next_block();
    remainder_ = current_.data;
    remainder_count_ = current_.length;
    if (remainder_count_ == 0) return {};
  }
  const std::uint64_t count = std::min(remainder_count_, kMaxBlock);
  auto owner = mvk::make_heap_data_block(count);
  mvk::rc4_crypt(state_, remainder_, owner->data(), static_cast<std::size_t>(count));
  remainder_ += count;
  remainder_count_ -= count;
  // Braced initialisers are evaluated left to right, so the data pointer is read before owner is
  // moved from.
  return {owner->data(), count, std::move(owner)};
}

void RC4DataBlockStream::rewind() {
  source_->rewind();
  current_ = {};
  remainder_ = nullptr;
  remainder_count_ = 0;
  // The state cannot be run backwards, so it is set up again from the stored key.
  mvk::rc4_init(state_, key_.data(), key_.size());
}

mvk::owned_data_block_stream MakeRC4DataBlockStream(mvk::owned_data_block_stream source,
                                                    const std::uint8_t* key_first,
                                                    const std::uint8_t* key_last) {
  return mvk::make_engine_unique<RC4DataBlockStream>(std::move(source), key_first, key_last);
}

}  // namespace morvane::data_io
