// mvk::data_block_stream: a sequential source that hands out one block after
// another; an empty block means the end of the data. Decode filters,
// decrypting streams and image adaptors are all block streams that read
// another one. A stream has exactly one owner, which holds it through an
// owned_data_block_stream on the engine heap.
#pragma once

#include <string>

#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/data_io/data_block.h"

namespace mvk {

class data_block_stream {
 public:
  data_block_stream() = default;
  data_block_stream(const data_block_stream&) = delete;
  data_block_stream& operator=(const data_block_stream&) = delete;
  virtual ~data_block_stream() = default;

  // The next block; an empty block once the data has ended.
  virtual data_block next_block() = 0;
  // Restart at the first byte.
  virtual void rewind() = 0;
  // True once the end of the data has been reached.
  virtual bool at_end() = 0;
  // What was wrong with the data when a lenient decoder passed over damage
  // or ended them early (what it gave stands); empty when nothing was. A
  // stream that reads another answers that one's damage too.
  virtual std::string damage() const { return {}; }
};

using owned_data_block_stream = engine_unique_ptr<data_block_stream>;

}  // namespace mvk
