/*
 * Passes the blocks of an owned source on to the buffered reader and remembers a failure, so that
 * reading can start over.
 */
#include "engine/foundation/data_io/buffered_data_block_stream.h"

#include <utility>

namespace morvane::data_io {

BufferedDataBlockStream::BufferedDataBlockStream(mvk::owned_data_block_stream source)
    : BufferedStream(0), source_(std::move(source)) {}

mvk::data_block BufferedDataBlockStream::FetchBlock() {
  // The rewind waits for the next fetch, so the handler below only records it and the caller
  // receives the source's own exception.
  if (rewind_pending_) {
    rewind_pending_ = false;
    source_->rewind();
  }
  try {
    return source_->next_block();
  } catch (...) {
    rewind_pending_ = true;
    Reset();
    throw;
  }
}

mvk::engine_unique_ptr<BufferedDataBlockStream> MakeBufferedDataBlockStream(
    mvk::owned_data_block_stream source) {
  return mvk::make_engine_unique<BufferedDataBlockStream>(std::move(source));
}

BufferedDataBlockStream* MakeBufferedDataBlockStreamInHeap(mvk::transient_heap& heap,
                                                           mvk::owned_data_block_stream source) {
  return heap.create<BufferedDataBlockStream>(std::move(source));
}

}  // namespace morvane::data_io
