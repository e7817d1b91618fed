// The atom table: an open-addressing hash of string blocks keyed by their
// text (Bob Jenkins' lookup2 hash), beside an id table that gives each atom
// a small integer id. The id table's free entries form a list (next id * 2,
// so they are even and never mistaken for a value word); ids are handed out
// 1, 2, 3, ... and freed ids are reused last-freed first.
//
// One mutex guards intern, remove and rebuild: strings are released on any
// thread, and freeing an interned string removes its atom. A string whose
// last count is being dropped on one thread can still be found by another
// thread's intern until its free path removes it; intern never revives such
// a block (it takes a count only from a live one) and instead takes it out
// of the table itself, which its free path then notices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "docapi/uft/value.h"

namespace uft::detail {

// lookup2 (1996) of the bytes with the given initial value.
std::uint32_t lookup2Hash(const unsigned char* bytes, std::size_t length, std::uint32_t initial);

class AtomTable {
 public:
  explicit AtomTable(std::uint32_t bits = 10);
  ~AtomTable();
  AtomTable(const AtomTable&) = delete;
  AtomTable& operator=(const AtomTable&) = delete;

  // The atom for a string block's text (with a new count).
  Value intern(BlockHeader* string);
  // The atom with that id, or null.
  Value atomForId(std::uint32_t id);
  // Called by the free path of a string block whose atom id is not 0.
  void remove(BlockHeader* string);

  std::uint32_t bits() const;
  std::uint32_t liveCount() const;
  std::uint32_t neverUsedCount() const;

 private:
  struct Probe {
    std::size_t slot;          // where the search stopped
    std::ptrdiff_t firstDeleted;  // first deleted slot passed, or -1
  };
  Probe findTextSlot(const BlockHeader* string, std::uint32_t hash) const;
  std::size_t findAtomSlot(const BlockHeader* atom, std::uint32_t hash) const;
  // Takes an atom out: its slot becomes deleted, its id free.
  void evict(std::size_t slot, BlockHeader* atom);
  std::uint32_t takeId();
  void rebuild(std::uint32_t newBits);
  std::size_t size() const { return std::size_t{1} << bits_; }

  mutable std::mutex mutex_;
  std::uint32_t bits_;
  std::uint32_t live_ = 0;
  std::uint32_t neverUsed_;
  // 0 never used, 1 deleted, else the atom's block.
  std::uintptr_t* hash_;
  // A live id: the atom's value word (odd). A free id: the next free id * 2.
  // Entry 0 heads the free list.
  Word* ids_;
};

}  // namespace uft::detail
