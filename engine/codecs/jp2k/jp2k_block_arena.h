// Block arenas: many small records of one image (packet and code-block state)
// come from a chain of large blocks instead of one client allocation each.
// Pieces are handed out at an alignment and released by count; when every
// piece handed out is back, the arena rewinds to its first block.
#pragma once

#include <cstdint>

struct JP2KArenaBlock {
  unsigned char* base = nullptr;
  unsigned char* cursor = nullptr;
  std::int64_t size = 0;
  JP2KArenaBlock* previous = nullptr;
  JP2KArenaBlock* next = nullptr;
};

struct JP2KBlockArena {
  JP2KArenaBlock* first = nullptr;
  JP2KArenaBlock* current = nullptr;
  std::int32_t currentIndex = 0;
  std::int32_t blockCount = 0;
  std::int64_t defaultBlockSize = 0;
  std::int32_t alignment = 1;
  std::int64_t piecesHandedOut = 0;
  std::int64_t piecesReleased = 0;
  std::int64_t bytesInBlocks = 0;
  std::int64_t bytesHandedOut = 0;
};

// Clears the arena and makes its first block; 0, or 8 when memory is short.
int JP2KArenaSetUp(JP2KBlockArena* arena, std::int64_t defaultBlockSize, std::int32_t alignment);
// Forgets every block without freeing (for a record not yet set up).
void JP2KArenaClear(JP2KBlockArena* arena);
// A piece of size bytes; a negative size or exhausted memory throws code 8.
void* JP2KArenaAllocate(JP2KBlockArena* arena, std::int64_t size);
void JP2KArenaRelease(JP2KBlockArena* arena, void* piece);
// Returns every block to its start, zero-filled; 16 for an arena with no block.
int JP2KArenaRewind(JP2KBlockArena* arena);
// Frees every block.
void JP2KArenaDestroy(JP2KBlockArena* arena);
