// A buffered stream over a shared data store: random access, so it can seek,
// and skipping ahead costs no reading.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/base/transient_heap.h"
#include "engine/foundation/data_io/buffered_stream.h"
#include "engine/foundation/data_io/data_store.h"

namespace morvane::data_io {

class BufferedDataStore : public BufferedStream {
 public:
  BufferedDataStore(std::shared_ptr<mvk::data_store> store, std::uint64_t start);

  // Restarts reading at an absolute position; the next read fetches the
  // store's block there, even when those bytes were buffered already.
  void Seek(std::uint64_t target);

 protected:
  std::uint64_t SkipAhead(std::uint64_t n) override;
  mvk::data_block FetchBlock() override;

 private:
  std::shared_ptr<mvk::data_store> store_;
  std::uint64_t store_offset_;
};

// A buffered store placed in a transient heap, its destructor registered
// there: it lives until the heap's mark is released.
BufferedDataStore* MakeBufferedDataStoreInHeap(mvk::transient_heap& heap,
                                               std::shared_ptr<mvk::data_store> store);
BufferedDataStore* MakeBufferedDataStoreInHeapAt(mvk::transient_heap& heap,
                                                 std::shared_ptr<mvk::data_store> store,
                                                 std::uint64_t start);

}  // namespace morvane::data_io
