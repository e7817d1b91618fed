/*
 * Hands out 8-byte-rounded pieces from malloc'ed blocks and takes them back only in bulk. Blocks
 * sit on one of two lists: withRoom_, which allocate() searches when current_ is too small, and
 * full_, where carve() retires nearly full ones. reset() and trim() rewind the blocks they keep,
 * so earlier pieces must no longer be used.
 */
#include "engine/tessellator/block_arena.h"

#include <algorithm>
#include <cstdlib>

namespace BTESS {

// Overwrites the list heads without freeing, so an arena in use must go through freeAll() first.
void CArena::init(std::uint32_t blockSize) {
  current_ = withRoom_ = full_ = nullptr;
  blockSize_ = blockSize;
}

// The block must be on withRoom_: the unlinking loop has no end test.
void* CArena::carve(Block* block, std::uint32_t n) {
  void* piece = block->data() + block->used;
  block->used += n;
  if (block->capacity - block->used <= kRetireRoom) {
    // Retired, so that searches for room skip nearly full blocks.
    Block** link = &withRoom_;
    while (*link != block) link = &(*link)->next;
    *link = block->next;
    block->next = full_;
    full_ = block;
    if (current_ == block) current_ = withRoom_;
  }
  return piece;
}

void* CArena::allocate(std::size_t size) {
  if (size > UINT32_MAX - 7 - sizeof(Block)) return nullptr;
  // Rounds up to a multiple of 8: 13 becomes 20 & ~7 = 16.
  const std::uint32_t n = static_cast<std::uint32_t>((size + 7) & ~std::size_t{7});
  if (!current_ || current_->capacity - current_->used < n) {
    Block* found = withRoom_;
    while (found && found->capacity - found->used < n) found = found->next;
    if (!found) {
      // An oversized request gets a block of exactly its size, which carve() then retires at once.
      const std::uint32_t capacity = std::max(blockSize_, n);
      found = static_cast<Block*>(std::malloc(sizeof(Block) + capacity));
      if (!found) return nullptr;
      found->capacity = capacity;
      found->used = 0;
      found->next = withRoom_;
      withRoom_ = found;
    }
    current_ = found;
  }
  return carve(current_, n);
}

void CArena::reset() {
  for (Block* b = withRoom_; b; b = b->next) b->used = 0;
  while (full_) {
    Block* next = full_->next;
    full_->used = 0;
    full_->next = withRoom_;
    withRoom_ = full_;
    full_ = next;
  }
  current_ = withRoom_;
}

void CArena::freeList(Block* list) {
  while (list) {
    Block* next = list->next;
    std::free(list);
    list = next;
  }
}

void CArena::freeAll() {
  freeList(withRoom_);
  freeList(full_);
  current_ = withRoom_ = full_ = nullptr;
}

void CArena::trim(std::size_t bytes) {
  if (bytes == 0 || blockSize_ == 0) {
    freeAll();
    return;
  }
  // Rounds up to whole blocks: 5000 bytes with 4096-byte blocks gives 8192.
  const std::size_t keep = (bytes + blockSize_ - 1) / blockSize_ * blockSize_;
  std::size_t sum = 0;
  for (Block* b = withRoom_; b; b = b->next) {
    b->used = 0;
    sum += b->capacity;
    if (sum > keep) {
      freeList(b->next);
      b->next = nullptr;
      break;
    }
  }
  while (full_ && sum < keep) {
    Block* b = full_;
    full_ = b->next;
    b->used = 0;
    b->next = withRoom_;
    withRoom_ = b;
    sum += b->capacity;
  }
  freeList(full_);
  full_ = nullptr;
  current_ = withRoom_;
}

std::size_t CArena::blockCount() const {
  std::size_t n = 0;
  for (Block* b = withRoom_; b; b = b->next) ++n;
  for (Block* b = full_; b; b = b->next) ++n;
  return n;
}

}  // namespace BTESS
