/*
 * Feeds a buffered stream from a store with random access, keeping in store_offset_ where the next
 * block starts.
 */
#include "engine/foundation/data_io/buffered_data_store.h"

#include <utility>

namespace morvane::data_io {

BufferedDataStore::BufferedDataStore(std::shared_ptr<mvk::data_store> store, std::uint64_t start)
    : BufferedStream(start), store_(std::move(store)), store_offset_(start) {}

void BufferedDataStore::Seek(std::uint64_t target) {
  // Offset and position must take the same target, or bytes would be reported at wrong positions.
  store_offset_ = target;
  SetPosition(target);
  Reset();
}

std::uint64_t BufferedDataStore::SkipAhead(std::uint64_t n) {
  // Nothing is read; the next fetch simply starts n bytes later.
  store_offset_ += n;
  return n;
}

mvk::data_block BufferedDataStore::FetchBlock() {
  mvk::data_block block = store_->get_block(store_offset_);
  // Advances by the length received: a 3-byte block at 0 puts the next fetch at 3.
  store_offset_ += block.length;
  return block;
}

BufferedDataStore* MakeBufferedDataStoreInHeap(mvk::transient_heap& heap,
                                               std::shared_ptr<mvk::data_store> store) {
  return MakeBufferedDataStoreInHeapAt(heap, std::move(store), 0);
}

BufferedDataStore* MakeBufferedDataStoreInHeapAt(mvk::transient_heap& heap,
                                                 std::shared_ptr<mvk::data_store> store,
                                                 std::uint64_t start) {
  return heap.create<BufferedDataStore>(std::move(store), start);
}

}  // namespace morvane::data_io
