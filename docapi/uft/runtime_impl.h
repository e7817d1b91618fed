// uft::RuntimeImpl: the process's runtime. Blocks and raw memory come from
// the process heap (a failed allocation throws std::bad_alloc); the atom
// table starts with 2^10 entries and holds the 1,439 compiled-in atoms, laid
// out in static storage with count 1000 so that no sequence of releases
// frees them; cache blocks are linked on a list guarded by its own mutex,
// since they are released on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "docapi/uft/atom_table.h"
#include "docapi/uft/buffer.h"
#include "docapi/uft/runtime.h"
#include "docapi/uft/string.h"

namespace uft {

class RuntimeImpl final : public Runtime {
 public:
  RuntimeImpl();
  ~RuntimeImpl() override;

  BlockHeader* allocateBlock(std::size_t size) override;
  void* allocateSecondPool(std::size_t size) override;
  void freeBlock(BlockHeader* block) override;
  BlockHeader* allocateCacheBlock(std::size_t size) override;
  void* allocateCacheNode(std::size_t size, const char* description) override;
  void freeCacheBlock(BlockHeader* block) override;
  void* allocateRaw(std::size_t size) override;
  void* allocateRawSecondPool(std::size_t size) override;
  void freeRaw(std::size_t size, void* memory) override;
  bool nextCacheBlock(int& state, Value& out) override;
  void resetCacheIteration() override;
  const StructDescriptor* structDescriptorForTypeName(const Value& name) override;
  Value intern(const Value& string) override;
  Value atomForId(std::uint32_t id) override;
  void removeAtom(BlockHeader* block) override;
  void copyCompiledInAtoms(Value* array, std::size_t n) override;
  BufferManager& defaultBufferManager() override { return bufferManager_; }

  // The atom table's size (2^bits entries), live atoms and never-used
  // slots.
  std::uint32_t atomTableBits() const { return atoms_.bits(); }
  std::uint32_t liveAtomCount() const { return atoms_.liveCount(); }
  std::uint32_t neverUsedAtomSlots() const { return atoms_.neverUsedCount(); }

  const UTF16String& emptyUTF16() const { return emptyUTF16_; }

  static RuntimeImpl& current() noexcept { return static_cast<RuntimeImpl&>(Runtime::current()); }

 private:
  struct CacheNode {
    CacheNode* next;
    CacheNode* prev;
  };

  detail::AtomTable atoms_;
  StdBufferManager bufferManager_;
  std::mutex cacheMutex_;
  CacheNode cacheHead_{&cacheHead_, &cacheHead_};
  CacheNode* cacheCursor_ = &cacheHead_;
  UTF16String emptyUTF16_;
};

}  // namespace uft
