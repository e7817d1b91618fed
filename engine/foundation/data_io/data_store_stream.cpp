/*
 * Walks a store from offset 0 by asking for the block at position_ and stepping over its length,
 * until the store answers with an empty block.
 */
#include "engine/foundation/data_io/data_store_stream.h"

#include <utility>

namespace mvk {

data_store_stream::data_store_stream(std::shared_ptr<data_store> store)
    : store_(std::move(store)) {}

data_block data_store_stream::next_block() {
  data_block block = store_->get_block(position_);
  // An empty block adds nothing, so further calls ask at the same offset.
  position_ += block.length;
  at_end_ = block.empty();
  return block;
}

void data_store_stream::rewind() { position_ = 0; }

bool data_store_stream::at_end() { return at_end_; }

engine_unique_ptr<data_store_stream> make_data_store_stream(std::shared_ptr<data_store> store) {
  return make_engine_unique<data_store_stream>(std::move(store));
}

}  // namespace mvk
