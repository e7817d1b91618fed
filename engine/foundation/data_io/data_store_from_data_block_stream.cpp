/*
 * Answers requests for arbitrary offsets from a forward-only source by reading on until a block
 * reaches past the offset. Both create_block and compute_length take stream_mutex_ and advance
 * through next_source_block, which keeps consumed_ equal to the source's position.
 */
#include "engine/foundation/data_io/data_store_from_data_block_stream.h"

#include <boost/thread/lock_guard.hpp>

#include <stdexcept>

#include "engine/foundation/base/engine_pointers.h"

namespace mvk {

data_store_from_data_block_stream::data_store_from_data_block_stream(owned_data_block_stream source)
    : source_(std::move(source)) {}

data_store_from_data_block_stream::~data_store_from_data_block_stream() = default;

data_block data_store_from_data_block_stream::next_source_block(std::uint64_t& start) {
  data_block block = source_->next_block();
  start = consumed_;
  if (block.empty()) {
    end_known_ = true;
    end_ = consumed_;
    return {};
  }
  std::uint64_t next;
  if (__builtin_add_overflow(consumed_, block.length, &next)) throw std::overflow_error("");
  consumed_ = next;
  return block;
}

std::pair<std::uint64_t, data_block> data_store_from_data_block_stream::create_block(
    const std::uint64_t& offset) {
  boost::lock_guard<boost::mutex> lock(stream_mutex_);
  if (end_known_ && offset >= end_) return {end_, {}};
  // The offset lies behind the source: after three blocks of 3 bytes consumed_ is 9, so offset 1
  // starts over from 0.
  if (offset < consumed_) {
    source_->rewind();
    consumed_ = 0;
  }
  for (;;) {
    std::uint64_t start;
    data_block block = next_source_block(start);
    // The first block to end past offset contains it: with blocks of 3 and 5 bytes, offset 4
    // passes the first and returns the second with start 3.
    if (block.empty() || offset < consumed_) return {start, std::move(block)};
    cache_passed_block(start, block);
  }
}

std::uint64_t data_store_from_data_block_stream::compute_length() {
  // length() arrives here holding the store's own mutex, so create_block must not call length()
  // under stream_mutex_: the opposite order could deadlock.
  boost::lock_guard<boost::mutex> lock(stream_mutex_);
  while (!end_known_) {
    std::uint64_t start;
    data_block block = next_source_block(start);
    if (!block.empty()) cache_passed_block(start, block);
  }
  return end_;
}

std::shared_ptr<data_store> make_shared_data_store_from_data_block_stream(
    owned_data_block_stream source) {
  return make_engine_shared<data_store_from_data_block_stream>(std::move(source));
}

}  // namespace mvk
