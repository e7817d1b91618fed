// The decrypter of one indirect object of an encrypted document, made by
// the document's security handler for the object's number and generation.
// The object parsers ask it for a string decrypter for every string they
// read; stream objects hand it their raw data to wrap in a decrypting
// stream, below the decode filters.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "engine/foundation/base/transient_heap.h"
#include "engine/foundation/data_io/data_block_stream.h"

namespace morvane::pdf::store {
class Object;
}

namespace morvane::pdf::security {

class StringDecrypter;

using KeyBytes = std::span<const std::uint8_t>;

class Decrypter {
 public:
  virtual ~Decrypter() = default;

  // Takes the object's raw stream data over and returns what to read
  // instead: the same stream when streams are not encrypted, else a
  // decrypting stream that owns it.
  virtual mvk::owned_data_block_stream DecryptStream(mvk::owned_data_block_stream stream) = 0;
  // The same for a Crypt entry of the stream's Filter, whose decode
  // parameters (null, or a dictionary naming the crypt filter) are given.
  virtual mvk::owned_data_block_stream DecryptWithCryptFilter(mvk::owned_data_block_stream stream,
                                                              const store::Object& parameters) = 0;
  // A string decrypter for one string, placed in the heap (its destructor
  // registered there); null when strings are not encrypted.
  virtual StringDecrypter* MakeStringDecrypter(mvk::transient_heap& heap) = 0;
  // Bytes held, counted by the caches that keep parsed objects.
  virtual std::uint64_t MemorySize() const = 0;
  // The keys of the object's streams and strings; none when they are not
  // encrypted.
  virtual std::optional<KeyBytes> StreamKey() const = 0;
  virtual std::optional<KeyBytes> StringKey() const = 0;
  // False when the document leaves its metadata streams in the clear.
  virtual bool EncryptsMetadata() const { return true; }
};

}  // namespace morvane::pdf::security
