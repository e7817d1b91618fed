/*
 * Checks sizes, then passes allocations, frees, copies and fills on to a process-wide copy of the
 * client's function table. A failed allocation throws, whereas locking, freeing, copying and
 * filling without a table quietly do nothing. The table must therefore stay registered until the
 * last block has been freed. Callers that choose between arena and heap must free a block with the
 * same arena argument they allocated it with.
 */
#include "engine/codecs/jp2k/jp2k_memory.h"

#include "engine/codecs/jp2k/jp2k_block_arena.h"

namespace {

// Written once at engine start and cleared at teardown; read without locking.
JP2KClientCallbacks g_callbacks{};
bool g_registered = false;

constexpr unsigned char kHandleMark = 1;

// Reads the first byte of the handle, so a non-null handle must point at readable memory.
bool IsMarked(JP2KHandle handle) {
  return handle && *static_cast<const unsigned char*>(handle) == kHandleMark;
}

// The forwarding functions: without a registered table nothing is allocated,
// which surfaces as out of memory rather than as a call through null.
void* ForwardAllocHandle(std::size_t size) {
  return g_registered ? g_callbacks.allocHandle(size) : nullptr;
}
void* ForwardAllocBlock(std::size_t size) {
  return g_registered ? g_callbacks.allocBlock(size) : nullptr;
}

}  // namespace

int JP2KSetClientCallbacks(const JP2KClientCallbacks* table) {
  if (!table) return kJP2KInvalidArgument;
  // Copied by value, so the caller's table need not outlive the call.
  g_callbacks = *table;
  g_registered = true;
  return kJP2KSuccess;
}

void JP2KClearClientCallbacks() {
  g_callbacks = {};
  g_registered = false;
}

const JP2KClientCallbacks* JP2KGetClientCallbacks() {
  return g_registered ? &g_callbacks : nullptr;
}

JP2KHandle JP2KAllocHandle(std::int64_t size) {
  if (size < 0 || size > kJP2KMaxAllocation) JP2K_THROW(kJP2KOutOfMemory);
  // The mark needs a byte to live in, so even an empty handle asks for one.
  if (size == 0) size = 1;
  void* handle = ForwardAllocHandle(static_cast<std::size_t>(size));
  if (!handle) JP2K_THROW(kJP2KOutOfMemory);
  *static_cast<unsigned char*>(handle) = kHandleMark;
  return handle;
}

void* JP2KLockHandle(JP2KHandle handle) {
  return IsMarked(handle) && g_registered ? g_callbacks.lockHandle(handle) : nullptr;
}

void JP2KUnlockHandle(JP2KHandle handle) {
  if (IsMarked(handle) && g_registered) g_callbacks.unlockHandle(handle);
}

void JP2KFreeHandle(JP2KHandle handle) {
  if (IsMarked(handle) && g_registered) g_callbacks.freeHandle(handle);
}

void* JP2KMalloc(std::int64_t size) {
  if (size < 0 || size > kJP2KMaxAllocation) JP2K_THROW(kJP2KOutOfMemory);
  // With at least one byte requested, null from the client can only mean failure.
  if (size == 0) size = 1;
  void* block = ForwardAllocBlock(static_cast<std::size_t>(size));
  if (!block) JP2K_THROW(kJP2KOutOfMemory);
  return block;
}

void* JP2KCalloc(std::int64_t count, std::int64_t size) {
  std::int64_t total;
  // The built-in catches products beyond 64 bits and the last test those beyond 31: 65536 * 65536
  // = 2^32 fits in total but is refused.
  if (count < 0 || size < 0 || __builtin_mul_overflow(count, size, &total) ||
      total > kJP2KMaxAllocation)
    JP2K_THROW(kJP2KOutOfMemory);
  void* block = ForwardAllocBlock(static_cast<std::size_t>(total));
  if (!block) {
    // Unlike JP2KMalloc, a total of 0 goes to the client as 0, so null is a valid answer to it.
    if (total == 0) return nullptr;
    JP2K_THROW(kJP2KOutOfMemory);
  }
  // A non-null block implies a registered table, so fill can be called directly.
  if (total > 0) g_callbacks.fill(block, 0, static_cast<std::uint32_t>(total));
  return block;
}

void JP2KFree(void* block) {
  if (block && g_registered) g_callbacks.freeBlock(block);
}

void* JP2KRealloc(void* block, std::int64_t oldSize, std::int64_t newSize) {
  if (oldSize == newSize) return block;
  // If this throws, the old block is untouched and still the caller's; it is freed only after its
  // bytes have been copied.
  void* fresh = JP2KCalloc(1, newSize);
  JP2KMemcpy(fresh, block, oldSize < newSize ? oldSize : newSize);
  JP2KFree(block);
  return fresh;
}

void JP2KMemcpy(void* destination, const void* source, std::int64_t length) {
  if (!destination || !source || length < 1 || !g_registered) return;
  // Checked before the cast below, which would silently cut a larger length to 32 bits.
  if (length > kJP2KMaxAllocation) JP2K_THROW(kJP2KBoundsCheckFailed);
  g_callbacks.copy(destination, source, static_cast<std::uint32_t>(length));
}

void JP2KMemset(void* destination, int value, std::int64_t length) {
  if (!destination || length < 1 || !g_registered) return;
  if (length > kJP2KMaxAllocation) JP2K_THROW(kJP2KBoundsCheckFailed);
  g_callbacks.fill(destination, value, static_cast<std::uint32_t>(length));
}

void* JP2KArenaOrHeapMalloc(std::int64_t size, JP2KBlockArena* arena) {
  return arena ? JP2KArenaAllocate(arena, size) : JP2KMalloc(size);
}

void* JP2KArenaOrHeapCalloc(std::int64_t count, std::int64_t size, JP2KBlockArena* arena) {
  if (!arena) return JP2KCalloc(count, size);
  std::int64_t total;
  if (count < 0 || size < 0 || __builtin_mul_overflow(count, size, &total) ||
      total > kJP2KMaxAllocation)
    JP2K_THROW(kJP2KOutOfMemory);
  return JP2KArenaAllocate(arena, total);
}

void JP2KArenaOrHeapFree(void* block, JP2KBlockArena* arena) {
  if (arena)
    JP2KArenaRelease(arena, block);
  else
    JP2KFree(block);
}
