// mvk::filtered_data_block_stream: the base of every decode filter. It owns
// the stream it decodes, keeps the current input block with a cursor into it,
// and turns the filter's output into 4096-byte heap blocks. The last byte
// produced is held back until more output or the end is known, so the block
// that carries the end of the data arrives while at_end already answers true.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "engine/foundation/data_io/data_block_stream.h"

namespace mvk {

class filtered_data_block_stream : public data_block_stream {
 public:
  static constexpr std::uint64_t kOutputBlockSize = 4096;

  explicit filtered_data_block_stream(owned_data_block_stream source);

  data_block next_block() override;
  // Rewinds the source and forgets the input and the end. Filters with state
  // of their own extend it, calling this first.
  void rewind() override;
  bool at_end() override { return end_; }
  std::string damage() const override { return damage_.empty() ? source_->damage() : damage_; }

 protected:
  // Decodes into destination; answers the bytes produced. A call produces at
  // least one byte or sets the end flag (one that does neither is repeated).
  virtual std::uint64_t filter(std::uint8_t* destination, std::uint64_t capacity) = 0;
  // Whether, once ended, next_block answers empty without calling filter.
  virtual bool end_is_final() { return true; }

  // Takes the source's next block as input; an empty one sets the end flag.
  void refill_input();
  // Keeps the first damage met; rewinding forgets it.
  void note_damage(std::string what) {
    if (damage_.empty()) damage_ = std::move(what);
  }

  owned_data_block_stream source_;
  data_block input_;
  const std::uint8_t* input_cursor_ = nullptr;
  const std::uint8_t* input_end_ = nullptr;
  bool end_ = false;
  std::int32_t held_byte_ = -1;
  std::string damage_;
};

}  // namespace mvk
