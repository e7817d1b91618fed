/*
 * Gives strings of equal text one shared block and a small id. An intern hashes the text, probes
 * hash_ for it and, if it is new, takes an id from the free list in ids_; removal finds the block
 * by address and turns its slot and id back. The table holds no count on its atoms, so a block it
 * finds may be dying and must be retained with retainIfAlive before use. The private helpers that
 * touch the tables expect the caller to hold mutex_.
 */
#include "docapi/uft/atom_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "docapi/uft/runtime.h"
#include "docapi/uft/string.h"

namespace uft::detail {
namespace {

// Arithmetic wraps modulo 2^32 by design. The order and the shifts define the hash, and each line
// uses values changed by the line before.
void lookup2Mix(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c) {
  a -= b; a -= c; a ^= (c >> 13);
  b -= c; b -= a; b ^= (a << 8);
  c -= a; c -= b; c ^= (b >> 13);
  a -= b; a -= c; a ^= (c >> 12);
  b -= c; b -= a; b ^= (a << 16);
  c -= a; c -= b; c ^= (b >> 5);
  a -= b; a -= c; a ^= (c >> 3);
  b -= c; b -= a; b ^= (a << 10);
  c -= a; c -= b; c ^= (b >> 15);
}

// Assembles the word byte by byte, so the hash does not depend on the machine's byte order or on
// alignment.
std::uint32_t littleEndianWord(const unsigned char* k) {
  return k[0] | (std::uint32_t{k[1]} << 8) | (std::uint32_t{k[2]} << 16) |
         (std::uint32_t{k[3]} << 24);
}

std::uint32_t hashOfString(const BlockHeader* string) {
  // The first 4 payload bytes hold the atom id, which changes when a string is interned. Hashing
  // them would make an atom impossible to find again.
  return lookup2Hash(reinterpret_cast<const unsigned char*>(string->payload()) + 4,
                     stringLength(string), 0);
}

template <class T>
T* allocateTable(std::size_t entries) {
  // Zeroed memory matters: 0 marks a hash slot as never used, so a new hash table is ready as it
  // comes.
  void* memory = std::calloc(entries, sizeof(T));
  if (!memory) throw std::bad_alloc();
  return static_cast<T*>(memory);
}

// A fresh id table: every id links to the next, the last ends the list.
void linkFreeIds(Word* ids, std::size_t entries) {
  // Four entries become 2, 4, 6, 0: the head leads to id 1, then 2, then 3, and 0 ends the list.
  for (std::size_t i = 0; i + 1 < entries; ++i) ids[i] = (i + 1) * 2;
  ids[entries - 1] = 0;
}

// Blocks lie at even addresses, so adding 1 makes the word odd and tells a live id from a
// free-list link.
Word wordOf(const BlockHeader* block) { return reinterpret_cast<std::uintptr_t>(block) + 1; }

}  // namespace

std::uint32_t lookup2Hash(const unsigned char* k, std::size_t length, std::uint32_t initial) {
  std::uint32_t a = 0x9E3779B9, b = 0x9E3779B9, c = initial;
  std::size_t left = length;
  while (left >= 12) {
    a += littleEndianWord(k);
    b += littleEndianWord(k + 4);
    c += littleEndianWord(k + 8);
    lookup2Mix(a, b, c);
    k += 12;
    left -= 12;
  }
  c += static_cast<std::uint32_t>(length);
  // The last bytes; the lowest byte of c is taken by the length.
  switch (left) {
    case 11: c += std::uint32_t{k[10]} << 24; [[fallthrough]];
    case 10: c += std::uint32_t{k[9]} << 16; [[fallthrough]];
    case 9: c += std::uint32_t{k[8]} << 8; [[fallthrough]];
    case 8: b += std::uint32_t{k[7]} << 24; [[fallthrough]];
    case 7: b += std::uint32_t{k[6]} << 16; [[fallthrough]];
    case 6: b += std::uint32_t{k[5]} << 8; [[fallthrough]];
    case 5: b += k[4]; [[fallthrough]];
    case 4: a += std::uint32_t{k[3]} << 24; [[fallthrough]];
    case 3: a += std::uint32_t{k[2]} << 16; [[fallthrough]];
    case 2: a += std::uint32_t{k[1]} << 8; [[fallthrough]];
    case 1: a += k[0]; [[fallthrough]];
    default: break;
  }
  lookup2Mix(a, b, c);
  return c;
}

AtomTable::AtomTable(std::uint32_t bits)
    : bits_(bits),
      neverUsed_(std::uint32_t{1} << bits),
      hash_(allocateTable<std::uintptr_t>(size())),
      ids_(nullptr) {
  // The destructor does not run for a constructor that throws, so hash_ has to be freed by hand.
  try {
    ids_ = allocateTable<Word>(size());
  } catch (...) {
    std::free(hash_);
    throw;
  }
  linkFreeIds(ids_, size());
}

AtomTable::~AtomTable() {
  std::free(hash_);
  std::free(ids_);
}

std::uint32_t AtomTable::bits() const {
  std::lock_guard lock(mutex_);
  return bits_;
}
std::uint32_t AtomTable::liveCount() const {
  std::lock_guard lock(mutex_);
  return live_;
}
std::uint32_t AtomTable::neverUsedCount() const {
  std::lock_guard lock(mutex_);
  return neverUsed_;
}

AtomTable::Probe AtomTable::findTextSlot(const BlockHeader* string, std::uint32_t hash) const {
  const std::size_t mask = size() - 1;
  // The step is odd, from 3 to 33, and the size is a power of two, so probing visits every slot
  // before it repeats. With 10 bits, hash bits 10 to 13 choose it: a value of 5 there gives 33 -
  // 10 = 23. The loop ends because some slots are always left at 0.
  const std::size_t step = 33 - 2 * ((hash >> bits_) & 15);
  const std::size_t bytes = string->word;  // atom id aside: text and NUL
  const std::byte* text = string->payload() + 4;
  Probe probe{hash & mask, -1};
  for (;;) {
    const std::uintptr_t entry = hash_[probe.slot];
    if (entry == 0) return probe;
    // A deleted slot does not end the search, as the text may lie beyond it. The first one is
    // remembered so that a new atom can reuse it.
    if (entry == 1) {
      if (probe.firstDeleted < 0) probe.firstDeleted = static_cast<std::ptrdiff_t>(probe.slot);
    } else {
      const auto* other = reinterpret_cast<const BlockHeader*>(entry);
      if (other->word == bytes && std::memcmp(other->payload() + 4, text, bytes - 4) == 0)
        return probe;
    }
    probe.slot = (probe.slot + step) & mask;
  }
}

std::size_t AtomTable::findAtomSlot(const BlockHeader* atom, std::uint32_t hash) const {
  const std::size_t mask = size() - 1;
  // Must match the step in findTextSlot, or atoms placed by one would be missed by the other. Here
  // the match is by address, and an absent atom yields the empty slot that rebuild fills.
  const std::size_t step = 33 - 2 * ((hash >> bits_) & 15);
  std::size_t slot = hash & mask;
  while (hash_[slot] != 0 && hash_[slot] != reinterpret_cast<std::uintptr_t>(atom))
    slot = (slot + step) & mask;
  return slot;
}

std::uint32_t AtomTable::takeId() {
  // With ids_[0] at 2 this returns id 1 and moves that entry's link into the head. On an empty
  // list it would return 0, so intern checks first.
  const auto id = static_cast<std::uint32_t>(ids_[0] / 2);
  ids_[0] = ids_[id];
  return id;
}

void AtomTable::evict(std::size_t slot, BlockHeader* atom) {
  auto atomId = atomIdOf(atom);
  const std::uint32_t id = atomId.load(std::memory_order_relaxed);
  // The slot becomes 1, not 0, because a 0 would cut off atoms that were placed further along the
  // same probe path.
  hash_[slot] = 1;
  ids_[id] = ids_[0];
  ids_[0] = Word{id} * 2;
  --live_;
  atomId.store(0, std::memory_order_relaxed);
}

Value AtomTable::intern(BlockHeader* string) {
  // The caller holds a count, so the id can only go from 0 to an id (on
  // another thread's intern of this block), never back.
  if (atomIdOf(string).load(std::memory_order_relaxed) != 0) return Value::retainBlock(string);
  const std::uint32_t hash = hashOfString(string);
  std::lock_guard lock(mutex_);
  // Checked again under the lock, since another thread may have interned this same block after the
  // first check.
  if (atomIdOf(string).load(std::memory_order_relaxed) != 0) return Value::retainBlock(string);
  Probe probe;
  // Evicting a dying atom leaves a deleted slot, so the search runs again until it meets a live
  // atom with this text or an empty slot.
  for (;;) {
    probe = findTextSlot(string, hash);
    const std::uintptr_t entry = hash_[probe.slot];
    if (entry == 0) break;
    auto* existing = reinterpret_cast<BlockHeader*>(entry);
    if (existing->retainIfAlive()) return Value::adopt(wordOf(existing));
    // Its last count is gone and its free path waits for this lock.
    evict(probe.slot, existing);
  }
  if (ids_[0] == 0) {
    // Never reached while the hash table is at most half full (ids in use
    // never exceed the slots in use), but an empty free list must not hand
    // out id 0.
    rebuild(bits_ + 1);
    // The rebuild moved the atoms, so the earlier probe no longer points to the right slot.
    probe = findTextSlot(string, hash);
  }
  const std::uint32_t id = takeId();
  atomIdOf(string).store(id, std::memory_order_relaxed);
  ids_[id] = wordOf(string);
  ++live_;
  if (probe.firstDeleted >= 0) {
    hash_[probe.firstDeleted] = reinterpret_cast<std::uintptr_t>(string);
  } else {
    hash_[probe.slot] = reinterpret_cast<std::uintptr_t>(string);
    // With 10 bits, a rebuild comes when fewer than 512 of the 1024 slots were never used. More
    // than 256 live atoms double the table; otherwise it keeps its size and just sheds the deleted
    // marks. Reusing a deleted slot above does not lower neverUsed_.
    if (--neverUsed_ < (std::uint32_t{1} << (bits_ - 1)))
      rebuild(live_ > (std::uint32_t{1} << (bits_ - 2)) ? bits_ + 1 : bits_);
  }
  return Value::retainBlock(string);
}

Value AtomTable::atomForId(std::uint32_t id) {
  if (id == 0) return Value();
  std::lock_guard lock(mutex_);
  if (id >= size()) return Value();
  const Word word = ids_[id];
  // An even entry is a free-list link, not an atom.
  if ((word & 1) == 0) return Value();
  auto* atom = reinterpret_cast<BlockHeader*>(static_cast<std::uintptr_t>(word - 1));
  return atom->retainIfAlive() ? Value::adopt(word) : Value();
}

void AtomTable::remove(BlockHeader* string) {
  const std::uint32_t hash = hashOfString(string);
  std::lock_guard lock(mutex_);
  // An intern on another thread may have taken it out already.
  if (atomIdOf(string).load(std::memory_order_relaxed) == 0) return;
  const std::size_t slot = findAtomSlot(string, hash);
  // The search can also stop at an empty slot, so the entry is compared before anything is
  // evicted.
  if (hash_[slot] == reinterpret_cast<std::uintptr_t>(string)) evict(slot, string);
}

void AtomTable::rebuild(std::uint32_t newBits) {
  if (newBits > 31) throw std::bad_alloc();
  // Both new tables are allocated before any member changes, so a failed allocation leaves the old
  // table usable. Ids keep their values, because each atom stores its own id; only hash slots
  // move.
  const std::size_t oldSize = size();
  const std::size_t newSize = std::size_t{1} << newBits;
  auto* newHash = allocateTable<std::uintptr_t>(newSize);
  Word* newIds;
  try {
    newIds = allocateTable<Word>(newSize);
  } catch (...) {
    std::free(newHash);
    throw;
  }
  linkFreeIds(newIds, newSize);
  // The old entries but the last (which ended the free list): the list
  // runs on into the new ids.
  std::memcpy(newIds, ids_, (std::min(oldSize, newSize) - 1) * sizeof(Word));
  std::uintptr_t* oldHash = hash_;
  std::free(ids_);
  hash_ = newHash;
  ids_ = newIds;
  bits_ = newBits;
  for (std::size_t i = 0; i < oldSize; ++i) {
    // Skips empty and deleted slots, which is how a rebuild gets rid of the deleted marks.
    if (oldHash[i] <= 1) continue;
    const auto* atom = reinterpret_cast<const BlockHeader*>(oldHash[i]);
    hash_[findAtomSlot(atom, hashOfString(atom))] = oldHash[i];
  }
  std::free(oldHash);
  // No deleted slots remain, so every slot without a live atom counts as never used.
  neverUsed_ = static_cast<std::uint32_t>(newSize - live_);
}

}  // namespace uft::detail
