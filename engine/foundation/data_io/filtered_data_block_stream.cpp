/*
 * Runs filter() until a block can leave with the end state settled, carrying one byte between
 * calls in held_byte_, where -1 means none.
 */
#include "engine/foundation/data_io/filtered_data_block_stream.h"

#include <utility>

namespace mvk {

filtered_data_block_stream::filtered_data_block_stream(owned_data_block_stream source)
    : source_(std::move(source)) {}

data_block filtered_data_block_stream::next_block() {
  if (end_ && end_is_final()) return {};
  auto owner = make_heap_data_block(kOutputBlockSize);
  std::uint8_t* out = owner->data();
  std::uint64_t produced;
  for (;;) {
    if (held_byte_ < 0) {
      produced = filter(out, kOutputBlockSize);
    } else {
      out[0] = static_cast<std::uint8_t>(held_byte_);
      held_byte_ = -1;
      produced = 1 + filter(out + 1, kOutputBlockSize - 1);
    }
    if (end_) break;
    if (produced > 1) {
      // A full 4096 bytes go out as 4095, and out[4095] opens the next block.
      held_byte_ = out[--produced];
      break;
    }
    // A lone byte has to wait: the next round puts it back at out[0] and asks the filter for more.
    if (produced == 1) held_byte_ = out[0];
  }
  if (produced == 0) return {};
  return {out, produced, std::move(owner)};
}

void filtered_data_block_stream::rewind() {
  source_->rewind();
  input_ = {};
  input_cursor_ = input_end_ = nullptr;
  end_ = false;
  held_byte_ = -1;
  damage_.clear();
}

void filtered_data_block_stream::refill_input() {
  input_ = source_->next_block();
  input_cursor_ = input_.data;
  input_end_ = input_.data + input_.length;
  if (input_.empty()) end_ = true;
}

}  // namespace mvk
