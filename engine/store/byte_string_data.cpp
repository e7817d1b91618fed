/*
 * Allocates the length, form word and bytes of a name or string as one arena block, with Copy
 * building on Allocate. Both check their additions, so an enormous length throws instead of
 * wrapping to a small block.
 */
#include "engine/store/byte_string_data.h"

#include <cstring>

#include "engine/foundation/base/checked_arithmetic.h"

namespace morvane::pdf::store {

ByteStringData* ByteStringData::Allocate(mvk::transient_heap& arena, std::uint64_t n) {
  std::uint64_t size;
  if (__builtin_add_overflow(n, sizeof(ByteStringData), &size)) mvk::throw_overflow_error();
  // Matters where size_t is narrower than 64 bits: the cast below would otherwise cut the size
  // short.
  if (size > ~std::size_t{0}) mvk::throw_overflow_error();
  auto* data = static_cast<ByteStringData*>(
      arena.allocate(static_cast<std::size_t>(size), alignof(ByteStringData)));
  data->length = 0;
  data->form = 0;
  return data;
}

// Three bytes ask for room for 4, so the block is 16 + 4 = 20 bytes and length stays 3: the NUL is
// not counted. Empty input skips memcpy, as its data pointer may be null, and still gets the NUL.
ByteStringData* ByteStringData::Copy(mvk::transient_heap& arena, std::string_view bytes) {
  std::uint64_t room;
  if (__builtin_add_overflow(std::uint64_t{bytes.size()}, 1, &room)) mvk::throw_overflow_error();
  ByteStringData* data = Allocate(arena, room);
  if (!bytes.empty()) std::memcpy(data->bytes(), bytes.data(), bytes.size());
  data->bytes()[bytes.size()] = 0;
  data->length = bytes.size();
  return data;
}

}  // namespace morvane::pdf::store
