// The decrypter of one indirect object of an encrypted document, made by
// the document's security handler for the object's number and generation.
// The object parsers ask it for a string decrypter for every string they
// read; stream objects hand it their raw data.
#pragma once

#include <cstdint>

#include "engine/foundation/base/transient_heap.h"

namespace morvane::pdf::security {

class StringDecrypter;

class Decrypter {
 public:
  virtual ~Decrypter() = default;
  // A string decrypter for one string, placed in the heap (its destructor
  // registered there); null when strings are not encrypted.
  virtual StringDecrypter* MakeStringDecrypter(mvk::transient_heap& heap) = 0;
  // Bytes held, counted by the caches that keep parsed objects.
  virtual std::uint64_t MemorySize() const = 0;
};

}  // namespace morvane::pdf::security
