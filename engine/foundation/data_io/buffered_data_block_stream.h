// A buffered stream over an owned block stream (decoded stream data,
// decrypted data, CMap and function streams): sequential only, so skipping
// reads through the blocks in between.
#pragma once

#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/foundation/data_io/buffered_stream.h"
#include "engine/foundation/data_io/data_block_stream.h"

namespace morvane::data_io {

class BufferedDataBlockStream : public BufferedStream {
 public:
  explicit BufferedDataBlockStream(mvk::owned_data_block_stream source);

 protected:
  // When the source throws, the exception passes and the stream stays
  // usable: the next fetch rewinds the source and reads it again from its
  // first block, the position counting on from where it stood.
  mvk::data_block FetchBlock() override;

 private:
  mvk::owned_data_block_stream source_;
  bool rewind_pending_ = false;
};

// A buffered stream on the engine heap that takes the source over.
mvk::engine_unique_ptr<BufferedDataBlockStream> MakeBufferedDataBlockStream(
    mvk::owned_data_block_stream source);

// The same placed in a transient heap, its destructor registered there.
BufferedDataBlockStream* MakeBufferedDataBlockStreamInHeap(mvk::transient_heap& heap,
                                                           mvk::owned_data_block_stream source);

}  // namespace morvane::data_io
