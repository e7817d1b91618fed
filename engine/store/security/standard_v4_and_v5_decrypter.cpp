/*
 * Picks the encryption method for strings and streams from the names in the Encrypt dictionary.
 * The defaults, StmF and StrF, share one lookup that yields an inherited key or none, while a
 * stream's own Crypt filter gets a key derived on the spot and is wrapped with it.
 */
#include "engine/store/security/standard_v4_and_v5_decrypter.h"

namespace morvane::pdf::security {

StandardV4AndV5Decrypter::StandardV4AndV5Decrypter(std::span<const std::uint8_t> file_key,
                                                   store::ObjectReference object,
                                                   std::int32_t version,
                                                   const store::Dictionary& encrypt)
    : StandardDecrypter(file_key, object, version, encrypt), encrypt_(encrypt) {}

std::optional<KeyBytes> StandardV4AndV5Decrypter::FilterKey(std::string_view entry,
                                                            const KeyBuffer& key) const {
  std::optional<store::Object> name = encrypt_.GetOptionalName(entry);
  // The absent case is tested first, since name may be dereferenced only when it holds a value.
  if (!name || UsableCryptMethodOf(encrypt_, name->GetBytes()) == kCryptIdentity)
    return std::nullopt;
  return key.view();
}

std::optional<KeyBytes> StandardV4AndV5Decrypter::StreamKey() const {
  return FilterKey("StmF", stream_key_);
}

std::optional<KeyBytes> StandardV4AndV5Decrypter::StringKey() const {
  return FilterKey("StrF", string_key_);
}

// StmF is not consulted here: with StmF Identity and parameters naming StdCF, the stream is still
// decrypted by StdCF's method.
mvk::owned_data_block_stream StandardV4AndV5Decrypter::DecryptWithCryptFilter(
    mvk::owned_data_block_stream stream, const store::Object& parameters) {
  if (parameters.GetKind() != store::ObjectKind::kDictionary) return stream;
  std::optional<store::Object> name = parameters.AsDictionary().GetOptionalName("Name");
  if (!name) return stream;
  const std::int32_t method = UsableCryptMethodOf(encrypt_, name->GetBytes());
  // Identity leaves before ObjectKey, so the stream goes back unwrapped.
  if (method == kCryptIdentity) return stream;
  // A crypt filter's key is derived for its own method, as StmF's is.
  const KeyBuffer key = ObjectKey(file_key_.view(), object_, version_, method);
  return Wrap(std::move(stream), method, key.view());
}

}  // namespace morvane::pdf::security
