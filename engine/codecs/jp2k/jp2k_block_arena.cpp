/*
 * Hands out zero-filled pieces by moving a cursor through a doubly linked chain of blocks. Set-up
 * makes the first block; allocation reuses room in the chain before adding a block, and makes the
 * block it used the current one. Releasing only counts, so space comes back through a rewind of
 * the whole chain, never piece by piece.
 */
#include "engine/codecs/jp2k/jp2k_block_arena.h"

#include <algorithm>
#include <cstdint>

#include "engine/codecs/jp2k/jp2k_exception.h"
#include "engine/codecs/jp2k/jp2k_memory.h"

namespace {

// Divides rather than masks, so the alignment need not be a power of two: address 13 at alignment
// 8 gives 20 / 8 * 8 = 16.
unsigned char* AlignUp(unsigned char* p, std::int32_t alignment) {
  auto value = reinterpret_cast<std::uintptr_t>(p);
  auto a = static_cast<std::uintptr_t>(alignment);
  return reinterpret_cast<unsigned char*>((value + a - 1) / a * a);
}

// The fit test is strict: a piece that would exactly fill the rest of a
// block does not fit there.
bool Fits(const JP2KArenaBlock* block, std::int64_t size, std::int32_t alignment) {
  unsigned char* start = AlignUp(block->cursor, alignment);
  return start - block->base + size < block->size;
}

JP2KArenaBlock* NewBlock(std::int64_t size) {
  auto* block = JP2KNew<JP2KArenaBlock>();
  try {
    block->base = static_cast<unsigned char*>(JP2KCalloc(1, size));
  } catch (...) {
    JP2KDelete(block);
    throw;
  }
  block->cursor = block->base;
  block->size = size;
  return block;
}

// The extra alignment bytes guarantee that a fresh block passes the strict fit test: for 100 bytes
// at 8 the block has at least 108, and 7 + 100 is still below that.
std::int64_t BlockSizeFor(const JP2KBlockArena* arena, std::int64_t size) {
  std::int64_t total;
  if (__builtin_add_overflow(std::max(arena->defaultBlockSize, size), arena->alignment, &total))
    JP2K_THROW(kJP2KOutOfMemory);
  return total;
}

}  // namespace

void JP2KArenaClear(JP2KBlockArena* arena) { *arena = JP2KBlockArena{}; }

int JP2KArenaSetUp(JP2KBlockArena* arena, std::int64_t defaultBlockSize, std::int32_t alignment) {
  JP2KArenaClear(arena);
  arena->defaultBlockSize = defaultBlockSize;
  // Set before the first block is sized; a minimum of 1 also keeps AlignUp from dividing by zero.
  arena->alignment = alignment < 1 ? 1 : alignment;
  try {
    arena->first = arena->current = NewBlock(BlockSizeFor(arena, 0));
  } catch (const IJP2KException&) {
    return kJP2KOutOfMemory;
  }
  arena->blockCount = 1;
  arena->bytesInBlocks = arena->first->size;
  return kJP2KSuccess;
}

void* JP2KArenaAllocate(JP2KBlockArena* arena, std::int64_t size) {
  if (size < 0) JP2K_THROW(kJP2KOutOfMemory);
  JP2KArenaBlock* found = nullptr;
  std::int32_t index = arena->currentIndex;
  for (JP2KArenaBlock* b = arena->current; b && !found; b = b->next, ++index)
    if (Fits(b, size, arena->alignment)) found = b;
  if (found) {
    // The loop steps the index once more after a hit.
    --index;
  } else {
    index = 0;
    for (JP2KArenaBlock* b = arena->first; b && b != arena->current; b = b->next, ++index) {
      if (Fits(b, size, arena->alignment)) {
        found = b;
        break;
      }
    }
  }
  if (!found) {
    found = NewBlock(BlockSizeFor(arena, size));
    if (arena->current) {
      // The new block goes right after the current one, not at the chain's end, hence index
      // currentIndex + 1.
      found->previous = arena->current;
      found->next = arena->current->next;
      if (found->next) found->next->previous = found;
      arena->current->next = found;
      index = arena->currentIndex + 1;
    } else {
      arena->first = found;
      index = 0;
    }
    ++arena->blockCount;
    arena->bytesInBlocks += found->size;
  }
  arena->current = found;
  arena->currentIndex = index;
  unsigned char* piece = AlignUp(found->cursor, arena->alignment);
  found->cursor = piece + size;
  ++arena->piecesHandedOut;
  arena->bytesHandedOut += size;
  return piece;
}

int JP2KArenaRewind(JP2KBlockArena* arena) {
  if (!arena->first) return kJP2KArenaNotSetUp;
  for (JP2KArenaBlock* b = arena->first; b; b = b->next) {
    // Clearing up to the cursor is enough: bytes beyond it are still zero from the block's
    // allocation.
    JP2KMemset(b->base, 0, b->cursor - b->base);
    b->cursor = b->base;
  }
  arena->current = arena->first;
  arena->currentIndex = 0;
  arena->bytesHandedOut = 0;
  return kJP2KSuccess;
}

void JP2KArenaRelease(JP2KBlockArena* arena, void* piece) {
  if (!piece) return;
  ++arena->piecesReleased;
  // Indexes count from 0, so this rewinds only when the third block or a later one is current.
  if (arena->piecesReleased == arena->piecesHandedOut && arena->currentIndex > 1)
    JP2KArenaRewind(arena);
}

void JP2KArenaDestroy(JP2KBlockArena* arena) {
  JP2KArenaBlock* b = arena->first;
  while (b) {
    JP2KArenaBlock* next = b->next;
    JP2KFree(b->base);
    JP2KDelete(b);
    b = next;
  }
  JP2KArenaClear(arena);
}
