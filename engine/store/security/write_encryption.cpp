// Encryption of what a save writes into an encrypted document.
#include "engine/store/security/write_encryption.h"

#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/rc4.h"
#include "engine/store/dictionary.h"
#include "engine/store/security/aes_service_provider_openssl.h"
#include "engine/store/security/crypt_filter.h"
#include "engine/store/security/crypto_library.h"
#include "engine/store/security/no_security_handler.h"
#include "engine/store/security/standard_decrypter.h"
#include "engine/store/security/standard_security_handler.h"
#include "engine/store/store.h"

namespace morvane::pdf::store {

namespace {

// Turns the keys a store's decrypter holds into ciphers for writing. ForStore decides whether a
// save encrypts at all; ForObject then asks the store for one object's decrypter and copies its
// methods and keys into an ObjectCipher. Strings, through the encoder here, and streams both end
// in the static Encrypt. An empty key means "leave in the clear", which callers test beforehand
// because Encrypt does not.
class CipherStringEncoder final : public StringEncoder {
 public:
  CipherStringEncoder(std::int32_t method, std::string key)
      : method_(method), key_(std::move(key)) {}
  std::string Encode(std::string_view bytes) const override {
    return ObjectCipher::Encrypt(method_, key_, bytes);
  }

 private:
  std::int32_t method_;
  std::string key_;
};

// A missing key becomes the empty string, the mark for data that are not encrypted.
std::string KeyText(std::optional<security::KeyBytes> key) {
  if (!key) return {};
  return std::string(reinterpret_cast<const char*>(key->data()), key->size());
}

}  // namespace

ObjectCipher::ObjectCipher(std::int32_t string_method, std::string string_key,
                           std::int32_t stream_method, std::string stream_key,
                           bool encrypts_metadata)
    : stream_method_(stream_method),
      stream_key_(std::move(stream_key)),
      encrypts_metadata_(encrypts_metadata) {
  if (!string_key.empty())
    strings_ = std::make_unique<CipherStringEncoder>(string_method, std::move(string_key));
}

ObjectCipher::~ObjectCipher() = default;

std::string ObjectCipher::EncryptStream(const Dictionary& stream, std::string data) const {
  if (stream_key_.empty()) return data;
  const std::optional<Object> type = stream.GetOptionalName("Type");
  // A reader needs cross-reference streams to find the Encrypt dictionary, so they must be
  // readable before any key exists. A stream without a Type goes on to be encrypted.
  if (type && type->GetBytes() == "XRef") return data;
  if (!encrypts_metadata_ && type && type->GetBytes() == "Metadata") return data;
  return EncryptObjectStream(std::move(data));
}

std::string ObjectCipher::EncryptObjectStream(std::string data) const {
  if (stream_key_.empty()) return data;
  return Encrypt(stream_method_, stream_key_, data);
}

std::string ObjectCipher::Encrypt(std::int32_t method, std::string_view key,
                                  std::string_view bytes) {
  const auto* key_bytes = reinterpret_cast<const std::uint8_t*>(key.data());
  if (!security::IsAesMethod(method)) {
    // RC4 keeps the length, so the copy is encrypted in place; a new state per call starts the
    // keystream afresh, as decryption will.
    std::string out(bytes);
    mvk::rc4_state state;
    mvk::rc4_init(state, key_bytes, key.size());
    auto* data = reinterpret_cast<std::uint8_t*>(out.data());
    mvk::rc4_crypt(state, data, data, out.size());
    return out;
  }
  std::uint8_t iv[aescrypt::kBlockSize];
  if (security::Crypto().RAND_bytes(iv, sizeof iv) != 1) throw mvk::unknown();
  aescrypt::AESServiceProviderOpenSSL aes;
  aes.SetEncryptionKey(key_bytes, key.size(), iv, sizeof iv, aescrypt::kOptionPkcs7Padding);
  // Padding adds 1 to 16 bytes, a whole block when the input is empty or already a multiple of 16:
  // 20 bytes become 32, and 32 become 48.
  std::vector<std::uint8_t> cipher(bytes.size() + 2 * aescrypt::kBlockSize);
  const std::size_t length = aes.Encrypt(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                         bytes.size(), cipher.data(), cipher.size());
  // The vector goes first, unencrypted, since decryption needs it: 20 bytes of input give 16 + 32
  // = 48 bytes.
  std::string out(reinterpret_cast<const char*>(iv), sizeof iv);
  out.append(reinterpret_cast<const char*>(cipher.data()), length);
  return out;
}

std::unique_ptr<WriteEncryption> WriteEncryption::ForStore(Store& store) {
  security::SecurityHandler* handler = store.security_handler();
  const bool encrypted = !store.GetTrailer().AsDictionary().Get("Encrypt").IsNull();
  // Trailer and handler must both show no encryption. An Encrypt entry without a handler throws
  // below, while an authorised standard handler still encrypts when the entry is absent.
  if (!encrypted && (!handler || dynamic_cast<security::NoSecurityHandler*>(handler)))
    return nullptr;
  if (!handler || !handler->IsAuthorized() ||
      !dynamic_cast<security::StandardSecurityHandler*>(handler))
    throw mvk::unimplemented();
  return std::unique_ptr<WriteEncryption>(new WriteEncryption(store));
}

std::unique_ptr<ObjectCipher> WriteEncryption::ForObject(ObjectReference reference) {
  // The arena ends with this call, so the keys are copied into strings that the returned cipher
  // owns.
  mvk::transient_heap arena(1024, 256);
  security::Decrypter* decrypter = store_.MakeDecrypter(reference, arena);
  if (!decrypter) return nullptr;
  auto* standard = dynamic_cast<security::StandardDecrypter*>(decrypter);
  if (!standard) throw mvk::unimplemented();
  std::string string_key = KeyText(standard->StringKey());
  std::string stream_key = KeyText(standard->StreamKey());
  // One key alone is enough for a cipher; the side without a key is written unchanged.
  if (string_key.empty() && stream_key.empty()) return nullptr;
  return std::make_unique<ObjectCipher>(standard->string_method(), std::move(string_key),
                                        standard->stream_method(), std::move(stream_key),
                                        standard->EncryptsMetadata());
}

}  // namespace morvane::pdf::store
