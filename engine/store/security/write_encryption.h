// Encryption on save: the strings and the data replaced in memory of each
// object written into an encrypted document are encrypted with that
// object's key, as the document's standard security handler derives it
// (RC4, or AES with a fresh initialisation vector per string and stream).
// What readers never decrypt is left in the clear: the Encrypt dictionary,
// the trailer's ID, cross-reference streams, metadata of a document that
// leaves metadata unencrypted, and what an Identity crypt filter covers.
// Stream data copied unchanged from the file stay as the file stores them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/foundation/base/transient_heap.h"
#include "engine/store/object_reference.h"
#include "engine/store/object_writer.h"

namespace morvane::pdf::store {

class Dictionary;
class Store;

// The cipher of one object.
class ObjectCipher {
 public:
  ObjectCipher(std::int32_t string_method, std::string string_key, std::int32_t stream_method,
               std::string stream_key, bool encrypts_metadata);
  ~ObjectCipher();

  // Null when the object's strings are not encrypted.
  const StringEncoder* strings() const { return strings_.get(); }
  // The stream's encoded data encrypted, or as they are when its streams
  // are not encrypted (or it is metadata left in the clear).
  std::string EncryptStream(const Dictionary& stream, std::string data) const;
  // An object stream's encoded data encrypted (an object stream is never
  // metadata or a cross-reference stream).
  std::string EncryptObjectStream(std::string data) const;

  // One method's encryption of bytes under a key: RC4, or AES-CBC with
  // PKCS#7 padding after a fresh 16-byte initialisation vector.
  static std::string Encrypt(std::int32_t method, std::string_view key, std::string_view bytes);

 private:
  std::unique_ptr<StringEncoder> strings_;
  std::int32_t stream_method_;
  std::string stream_key_;
  bool encrypts_metadata_;
};

class WriteEncryption {
 public:
  // The encryption a save of the store must apply: null for a document
  // without encryption. A document whose security handler cannot encrypt
  // (not the standard handler, or not authorised) is mvk::unimplemented:
  // writing its objects in the clear would corrupt it.
  static std::unique_ptr<WriteEncryption> ForStore(Store& store);

  // Null for objects that are never encrypted.
  std::unique_ptr<ObjectCipher> ForObject(ObjectReference reference);

 private:
  explicit WriteEncryption(Store& store) : store_(store) {}
  Store& store_;
};

}  // namespace morvane::pdf::store
