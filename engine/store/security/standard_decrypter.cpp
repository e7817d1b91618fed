/*
 * Chooses how the strings and streams of one indirect object are decrypted and prepares their
 * keys. The constructor settles a method for each from the version and the Encrypt dictionary,
 * then derives the object's keys. DecryptStream and MakeStringDecrypter later use these to pick
 * the AES or the other decrypter, or none when there is no key.
 */
#include "engine/store/security/standard_decrypter.h"

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/rc4_data_block_stream.h"
#include "engine/store/security/aes_data_block_stream.h"
#include "engine/store/security/standard_aes_string_decrypter.h"
#include "engine/store/security/standard_string_decrypter.h"

namespace morvane::pdf::security {
namespace {

// The absent value is used only when the entry is missing; a name that is present goes through
// CryptMethodOf, whatever it says.
std::int32_t MethodOfEntry(const store::Dictionary& encrypt, std::string_view entry,
                           std::int32_t absent) {
  std::optional<store::Object> name = encrypt.GetOptionalName(entry);
  return name ? CryptMethodOf(encrypt, name->GetBytes()) : absent;
}

}  // namespace

StandardDecrypter::StandardDecrypter(std::span<const std::uint8_t> file_key,
                                     store::ObjectReference object, std::int32_t version,
                                     const store::Dictionary& encrypt)
    : object_(object), version_(version) {
  if (version == 3) throw mvk::unimplemented();
  file_key_.Assign(file_key);
  // Below version 4 the dictionary is not consulted for methods, and encrypts_metadata_ keeps its
  // initial value.
  if (version < 4) {
    string_method_ = kCryptV2;
    stream_method_ = kCryptUnknown;
  } else {
    stream_method_ = MethodOfEntry(encrypt, "StmF", kCryptIdentity);
    string_method_ = MethodOfEntry(encrypt, "StrF", kCryptV2);
    encrypts_metadata_ = encrypt.GetBool("EncryptMetadata", true);
  }
  stream_key_ = ObjectKey(file_key, object, version, stream_method_);
  // Key derivation takes the method as an input, so equal methods can share one key while
  // differing ones need their own.
  string_key_ = string_method_ == stream_method_
                    ? stream_key_
                    : ObjectKey(file_key, object, version, string_method_);
}

mvk::owned_data_block_stream StandardDecrypter::Wrap(mvk::owned_data_block_stream stream,
                                                     std::int32_t method, KeyBytes key) {
  // Every method that is not AES ends in RC4, including the kCryptUnknown set for versions below
  // 4, so a stream that needs no decryption must be sorted out before this call.
  if (IsAesMethod(method))
    return data_io::MakeAESDataBlockStream(std::move(stream), key.data(), key.data() + key.size());
  return data_io::MakeRC4DataBlockStream(std::move(stream), key.data(), key.data() + key.size());
}

mvk::owned_data_block_stream StandardDecrypter::DecryptStream(mvk::owned_data_block_stream stream) {
  const std::optional<KeyBytes> key = StreamKey();
  // Without a key the stream is handed back unwrapped.
  if (!key) return stream;
  return Wrap(std::move(stream), stream_method_, *key);
}

mvk::owned_data_block_stream StandardDecrypter::DecryptWithCryptFilter(
    mvk::owned_data_block_stream stream, const store::Object&) {
  throw mvk::unknown();
}

StringDecrypter* StandardDecrypter::MakeStringDecrypter(mvk::transient_heap& heap) {
  const std::optional<KeyBytes> key = StringKey();
  // Null tells the caller that strings of this object are to be left as they are.
  if (!key) return nullptr;
  if (IsAesMethod(string_method_)) return heap.create<StandardAESStringDecrypter>(*key);
  return heap.create<StandardStringDecrypter>(*key);
}

std::uint64_t StandardDecrypter::MemorySize() const {
  return sizeof file_key_ + sizeof stream_key_ + sizeof string_key_;
}

}  // namespace morvane::pdf::security
