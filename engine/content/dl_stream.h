// DLStream: an append-only stream of records in fixed-size chunks on a
// transient heap, the storage of a display list (opcodes, one-byte operands,
// numbers, entry objects, path points). Records never move, so a position
// stays valid while the stream grows and may be held by players and
// consumers; positions are canonical (a position at the end of a full chunk
// is the first slot of the next, which the writer adds before the last
// slot is filled), so two positions are equal exactly when they name the
// same record, and reading never follows a link that is not there yet.
//
// Only the writer moves the top, and only the parse that holds the list's
// busy flag writes; readers read below a top published to them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/foundation/base/transient_heap.h"

namespace morvane::pdf::content {

template <class T, std::size_t kChunk>
class DLStream {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  struct Chunk {
    Chunk* next;
    T records[kChunk];
  };

  // A record's place: its chunk and its ordinal from the stream's start.
  struct Position {
    Chunk* chunk = nullptr;
    std::uint64_t ordinal = 0;

    bool operator==(const Position& other) const { return ordinal == other.ordinal; }
    std::size_t offset() const { return static_cast<std::size_t>(ordinal % kChunk); }
    const T& operator*() const { return chunk->records[offset()]; }
    // The next place; the chunk after a full one exists once a record has
    // been written at the place.
    Position& operator++() {
      if (++ordinal % kChunk == 0) chunk = chunk->next;
      return *this;
    }
    // n places on, n not beyond the top.
    Position& operator+=(std::uint64_t n) {
      std::size_t left = kChunk - offset();
      while (n >= left) {
        n -= left;
        ordinal += left;
        chunk = chunk->next;
        left = kChunk;
      }
      ordinal += n;
      return *this;
    }
  };

  // Forward iteration over [begin, end).
  using const_iterator = Position;

  explicit DLStream(mvk::transient_heap& heap) : heap_(heap) { top_.chunk = first_ = NewChunk(); }
  DLStream(const DLStream&) = delete;
  DLStream& operator=(const DLStream&) = delete;

  Position begin() const { return {first_, 0}; }
  Position top() const { return top_; }
  std::uint64_t size() const { return top_.ordinal; }

  // Appends one record. A failure to add the next chunk leaves the stream
  // as it was.
  void Push(const T& record) {
    if (top_.offset() == kChunk - 1 && !top_.chunk->next) top_.chunk->next = NewChunk();
    top_.chunk->records[top_.offset()] = record;
    ++top_;
  }
  // Appends n records from memory.
  void PushRange(const T* records, std::size_t n) {
    while (n > 0) {
      const std::size_t room = kChunk - top_.offset();
      if (n >= room && !top_.chunk->next) top_.chunk->next = NewChunk();
      const std::size_t k = std::min(n, room);
      std::memcpy(&top_.chunk->records[top_.offset()], records, k * sizeof(T));
      top_ += k;
      records += k;
      n -= k;
    }
  }
  // Overwrites a record written before.
  static void Overwrite(Position at, const T& record) {
    at.chunk->records[at.offset()] = record;
  }

  // Drops every record from position on (the chunks stay for reuse).
  void Truncate(Position position) { top_ = position; }

  // Reads the record at position and moves past it.
  static T Read(Position& position) {
    const T record = *position;
    ++position;
    return record;
  }
  // Reads n records at position into out and moves past them.
  static void ReadRange(Position& position, T* out, std::size_t n) {
    while (n > 0) {
      const std::size_t k = std::min(n, kChunk - position.offset());
      std::memcpy(out, &position.chunk->records[position.offset()], k * sizeof(T));
      position += k;
      out += k;
      n -= k;
    }
  }
  // Whether the n records at a equal those at b, bit for bit.
  static bool Equal(Position a, Position b, std::uint64_t n) {
    for (; n > 0; --n, ++a, ++b) {
      if (std::memcmp(&*a, &*b, sizeof(T)) != 0) return false;
    }
    return true;
  }
  // The records from a up to b.
  static std::uint64_t Distance(Position a, Position b) { return b.ordinal - a.ordinal; }

 private:
  Chunk* NewChunk() {
    auto* chunk = static_cast<Chunk*>(heap_.allocate(sizeof(Chunk), alignof(Chunk)));
    chunk->next = nullptr;
    return chunk;
  }

  mvk::transient_heap& heap_;
  Chunk* first_;
  Position top_;
};

}  // namespace morvane::pdf::content
