// CArena: small 8-byte-aligned pieces carved from large blocks and released
// together. The tessellator's sweep records and the shapes route's scratch
// live in arenas; the tessellation context trims the scratch arena when a
// batch ends.
#pragma once

#include <cstddef>
#include <cstdint>

namespace BTESS {

class CArena {
 public:
  CArena() = default;
  explicit CArena(std::uint32_t blockSize) { init(blockSize); }
  CArena(const CArena&) = delete;
  CArena& operator=(const CArena&) = delete;
  ~CArena() { freeAll(); }

  // Empty lists; blocks of blockSize bytes from now on.
  void init(std::uint32_t blockSize);
  // n bytes rounded up to a multiple of 8, or null when the system refuses
  // a new block (the arena is then unchanged).
  void* allocate(std::size_t n);
  // Every block becomes empty and available; nothing is freed.
  void reset();
  void freeAll();
  // Keeps about bytes of blocks (rounded up to whole block sizes), emptied;
  // frees the rest. trim(0) frees everything.
  void trim(std::size_t bytes);

  std::size_t blockCount() const;

 private:
  struct Block {
    Block* next;
    std::uint32_t capacity;
    std::uint32_t used;
    unsigned char* data() { return reinterpret_cast<unsigned char*>(this + 1); }
  };
  static_assert(sizeof(Block) % 8 == 0);

  // A block with this many bytes left or fewer is retired to the full list.
  static constexpr std::uint32_t kRetireRoom = 15;

  void* carve(Block* block, std::uint32_t n);
  static void freeList(Block* list);

  Block* current_ = nullptr;
  Block* withRoom_ = nullptr;  // most recently added first
  Block* full_ = nullptr;
  std::uint32_t blockSize_ = 0;
};

}  // namespace BTESS
