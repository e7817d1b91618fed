// The payload of names and strings: a length, a form word and the bytes,
// allocated in one piece in the owning object's arena. Names hold their
// bytes with "#" escapes decoded, strings with escapes decoded and already
// decrypted. Names and parsed literal strings carry a NUL after their bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/foundation/base/transient_heap.h"

namespace morvane::pdf::store {

class ByteStringData {
 public:
  // Room for n bytes after the two words, which start zeroed. The size is
  // overflow-checked (std::overflow_error).
  static ByteStringData* Allocate(mvk::transient_heap& arena, std::uint64_t n);
  // A copy of the bytes followed by a NUL.
  static ByteStringData* Copy(mvk::transient_heap& arena, std::string_view bytes);

  unsigned char* bytes() { return reinterpret_cast<unsigned char*>(this + 1); }
  const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(this + 1); }
  std::string_view view() const {
    return std::string_view(reinterpret_cast<const char*>(bytes()), length);
  }

  // A string written in hexadecimal form is written back the same way.
  bool IsHexadecimal() const { return (form & 0xFF) == 1; }
  void SetHexadecimal() { form = (form & ~std::uint64_t{0xFF}) | 1; }

  std::uint64_t length;  // authoritative
  std::uint64_t form;
};
static_assert(sizeof(ByteStringData) == 16);

}  // namespace morvane::pdf::store
