// A sequential block stream (the decoded data of a stream object, a font
// program) turned into a random-access store, for readers that must seek in
// it: the JPEG 2000 decoder and font loading. The source is read forward
// only, under the store's stream mutex; the blocks passed on the way to the
// one asked for are cached too, and a request behind the source's position
// whose block is no longer cached reads the source again from its start.
#pragma once

#include <boost/thread/mutex.hpp>
#include <cstdint>
#include <memory>
#include <utility>

#include "engine/foundation/data_io/data_block_stream.h"
#include "engine/foundation/data_io/variable_length_caching_data_store.h"

namespace mvk {

class data_store_from_data_block_stream : public variable_length_caching_data_store {
 public:
  explicit data_store_from_data_block_stream(owned_data_block_stream source);
  ~data_store_from_data_block_stream() override;

  // Reads the source to its end (once).
  std::uint64_t compute_length() override;

 protected:
  std::pair<std::uint64_t, data_block> create_block(const std::uint64_t& offset) override;

 private:
  // Takes the source's next block and advances consumed_; an empty block
  // records the end.
  data_block next_source_block(std::uint64_t& start);

  boost::mutex stream_mutex_;
  owned_data_block_stream source_;  // all below under stream_mutex_
  std::uint64_t consumed_ = 0;      // just past the last block taken
  bool end_known_ = false;
  std::uint64_t end_ = 0;
};

// Used by the JPEG 2000 adaptor and by font loading.
std::shared_ptr<data_store> make_shared_data_store_from_data_block_stream(
    owned_data_block_stream source);

}  // namespace mvk
