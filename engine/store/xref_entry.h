// XRefEntry: what a cross-reference look-up answers for one object number.
// A section that does not list the number answers absent, so that the walk
// along the chain of sections goes on to older ones; free, in-use and
// compressed entries end it. Offsets are absolute: the position of the
// header has already been added.
#pragma once

#include <cstdint>

namespace morvane::pdf::store {

struct XRefEntry {
  enum Type : std::int32_t {
    kAbsent = 0,      // this section does not know the number
    kFree = 1,        // free: loads as the null object
    kInUse = 2,       // stored at a file offset
    kCompressed = 3,  // stored in an object stream
    kUnplaced = 4,    // in use, but the table gives offset 0: found by scanning
  };

  std::int32_t type = kAbsent;
  // Of an in-use or free entry; 0 for a compressed one.
  std::int32_t generation = 0;
  // kInUse: the absolute file offset. kCompressed: the object-stream number
  // in the low half, the index within that stream in the high half.
  std::uint64_t location = 0;

  static XRefEntry Free(std::int32_t generation) { return {kFree, generation, 0}; }
  static XRefEntry InUse(std::int32_t generation, std::uint64_t offset) {
    return {kInUse, generation, offset};
  }
  static XRefEntry Unplaced(std::int32_t generation) { return {kUnplaced, generation, 0}; }
  static XRefEntry Compressed(std::int32_t stream_number, std::int32_t index) {
    return {kCompressed, 0,
            static_cast<std::uint32_t>(stream_number) |
                static_cast<std::uint64_t>(static_cast<std::uint32_t>(index)) << 32};
  }

  std::uint64_t offset() const { return location; }
  std::int32_t stream_number() const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(location));
  }
  std::int32_t index() const { return static_cast<std::int32_t>(location >> 32); }

  bool operator==(const XRefEntry&) const = default;
};
static_assert(sizeof(XRefEntry) == 16);

}  // namespace morvane::pdf::store
