// Data blocks: the unit in which every byte the engine reads travels. A block
// is a pointer and a length plus a shared owner that keeps the bytes alive, so
// blocks pass by value from stores, caches and decoders to their readers
// without copying. An empty block marks the end of the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace mvk {

// Keeps a block's bytes alive. A plain owner owns nothing: the memory stores
// hand it out, and their blocks live as long as the store does.
class data_block_owner {
 public:
  data_block_owner() = default;
  data_block_owner(const data_block_owner&) = delete;
  data_block_owner& operator=(const data_block_owner&) = delete;
  virtual ~data_block_owner() = default;
};

struct data_block {
  const std::uint8_t* data = nullptr;
  std::uint64_t length = 0;
  std::shared_ptr<data_block_owner> owner;

  bool empty() const { return length == 0; }
};

// Bytes allocated from the engine heap, freed with the last shared reference.
class heap_data_block_owner : public data_block_owner {
 public:
  // Takes over memory obtained from mvk::allocate.
  heap_data_block_owner(std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  ~heap_data_block_owner() override;

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  std::uint8_t* data_;
  std::size_t size_;
};

// An owner with an uninitialised buffer of size bytes.
std::shared_ptr<heap_data_block_owner> make_heap_data_block(std::uint64_t size);

// A new heap block holding a copy of the bytes.
data_block make_data_block_copy(const void* source, std::uint64_t length);

}  // namespace mvk
