// uft::Runtime: what the value runtime needs from its host, in one
// process-wide object: memory for blocks and for the arrays inside structs,
// the atom table, the look-up of struct types by name, the list of cache
// blocks, and the default byte-buffer manager. Every block allocation and
// free of the runtime goes through it.
//
// The process's runtime (uft::RuntimeImpl) is built before the first static
// value of any translation unit that includes value.h and destroyed after
// the last; it is never replaced during the run. Allocation failures throw
// std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "docapi/uft/value.h"

namespace uft {

class BufferManager;

class Runtime {
 public:
  virtual ~Runtime() = default;

  // Blocks of strings and plain struct types (at least 16-byte aligned).
  virtual BlockHeader* allocateBlock(std::size_t size) = 0;
  virtual void* allocateSecondPool(std::size_t size) = 0;
  // Frees a block of kind 0-4 or 15; any other kind is left alone.
  virtual void freeBlock(BlockHeader* block) = 0;

  // Blocks of struct types with a cache hook, linked on the cache list.
  virtual BlockHeader* allocateCacheBlock(std::size_t size) = 0;
  // Links a node of size bytes (zeroed) at the list's tail and returns them.
  virtual void* allocateCacheNode(std::size_t size, const char* description) = 0;
  virtual void freeCacheBlock(BlockHeader* block) = 0;

  // Arrays inside structs, buffer bytes, vector items.
  virtual void* allocateRaw(std::size_t size) = 0;
  virtual void* allocateRawSecondPool(std::size_t size) = 0;
  virtual void freeRaw(std::size_t size, void* memory) = 0;

  // Iterates over the cache list: state 0 starts at the first node. Each
  // call stores the next live block in out and answers true; at the list's
  // end it sets state back to 0 and answers false.
  virtual bool nextCacheBlock(int& state, Value& out) = 0;
  virtual void resetCacheIteration() = 0;

  // The built-in descriptor for a type name given as an atom ("Dict",
  // "Long", "Buffer", ...), or null.
  virtual const StructDescriptor* structDescriptorForTypeName(const Value& name) = 0;

  // The atom table. intern answers the one block that stands for the
  // string's text (with a new count); atomForId the atom of a live id or
  // null; removeAtom is called by the free path of an interned string.
  virtual Value intern(const Value& string) = 0;
  virtual Value atomForId(std::uint32_t id) = 0;
  virtual void removeAtom(BlockHeader* block) = 0;
  // Copies the first n compiled-in atoms (retained) into the array.
  virtual void copyCompiledInAtoms(Value* array, std::size_t n) = 0;

  virtual BufferManager& defaultBufferManager() = 0;

  // The process's runtime.
  static Runtime& current() noexcept { return *current_; }

 protected:
  static void install(Runtime* runtime) noexcept { current_ = runtime; }

 private:
  static inline Runtime* current_ = nullptr;
};

namespace detail {
// The size of an allocation of base + extra bytes; std::bad_alloc when the
// sum overflows.
inline std::size_t allocationSize(std::size_t base, std::size_t extra) {
  std::size_t sum;
  if (__builtin_add_overflow(base, extra, &sum)) throw std::bad_alloc();
  return sum;
}
// count * element size; std::bad_alloc when the product overflows.
inline std::size_t arraySize(std::size_t count, std::size_t elementSize) {
  std::size_t product;
  if (__builtin_mul_overflow(count, elementSize, &product)) throw std::bad_alloc();
  return product;
}
}  // namespace detail

}  // namespace uft
