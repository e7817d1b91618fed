// A data store read from its first byte to its last as a block stream: the
// raw bytes of a stream object enter the decode filters this way.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/data_io/data_block_stream.h"
#include "engine/foundation/data_io/data_store.h"

namespace mvk {

class data_store_stream : public data_block_stream {
 public:
  explicit data_store_stream(std::shared_ptr<data_store> store);

  data_block next_block() override;
  // Back to offset 0; at_end keeps its answer until the next block is taken.
  void rewind() override;
  bool at_end() override;

 private:
  std::shared_ptr<data_store> store_;
  std::uint64_t position_ = 0;
  bool at_end_ = false;
};

engine_unique_ptr<data_store_stream> make_data_store_stream(std::shared_ptr<data_store> store);

}  // namespace mvk
