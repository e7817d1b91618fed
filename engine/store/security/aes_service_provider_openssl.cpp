/*
 * Runs AES-128 and AES-256 through libcrypto's EVP functions and turns their failures into
 * mvk::unknown. The two directions share no state. Decryption keeps a ready context between calls,
 * while encryption keeps key, vector and options and builds a context for each call, so every
 * Encrypt starts from the same vector. Each direction needs its key set first.
 */
#include "engine/store/security/aes_service_provider_openssl.h"

#include <algorithm>
#include <climits>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/security/crypto_library.h"

namespace aescrypt {
namespace {

using morvane::pdf::security::Crypto;
using morvane::pdf::security::CryptoLibrary;

bool ValidKeyLength(std::size_t length) { return length == 16 || length == 32; }

// Any length but 16 selects AES-256, so callers check the length with ValidKeyLength beforehand.
const EVP_CIPHER* Cipher(const CryptoLibrary& crypto, std::size_t key_length, bool ecb) {
  if (key_length == 16) return ecb ? crypto.EVP_aes_128_ecb() : crypto.EVP_aes_128_cbc();
  return ecb ? crypto.EVP_aes_256_ecb() : crypto.EVP_aes_256_cbc();
}

void Check(int result) {
  if (result != 1) throw mvk::unknown();
}

}  // namespace

// Also frees the local contexts when a Check throws halfway through setup.
void AESServiceProviderOpenSSL::ContextDeleter::operator()(EVP_CIPHER_CTX* context) const {
  Crypto().EVP_CIPHER_CTX_free(context);
}

AESServiceProviderOpenSSL::AESServiceProviderOpenSSL() = default;

AESServiceProviderOpenSSL::~AESServiceProviderOpenSSL() = default;

void AESServiceProviderOpenSSL::SetDecryptionKey(const std::uint8_t* key, std::size_t key_length) {
  // The old key goes first, so a failed call leaves no key and DecryptECB then throws.
  decryption_.reset();
  if (!ValidKeyLength(key_length)) throw mvk::unknown();
  const CryptoLibrary& crypto = Crypto();
  std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter> context(crypto.EVP_CIPHER_CTX_new());
  if (!context) throw mvk::unknown();
  Check(crypto.EVP_DecryptInit_ex(context.get(), Cipher(crypto, key_length, true), nullptr, key, nullptr));
  // With padding on, EVP_DecryptUpdate would hold the last block back and the length test in
  // DecryptECB would fail.
  Check(crypto.EVP_CIPHER_CTX_set_padding(context.get(), 0));
  decryption_ = std::move(context);
}

std::size_t AESServiceProviderOpenSSL::DecryptECB(const std::uint8_t* input, std::size_t length,
                                                  std::uint8_t* output, std::size_t capacity) {
  if (!decryption_ || length % kBlockSize != 0 || capacity < length || length > INT_MAX)
    throw mvk::unknown();
  int written = 0;
  if (length > 0)
    Check(Crypto().EVP_DecryptUpdate(decryption_.get(), output, &written, input, static_cast<int>(length)));
  if (static_cast<std::size_t>(written) != length) throw mvk::unknown();
  // Not a byte count: 64 bytes decrypted answer 16 too.
  return kBlockSize;
}

void AESServiceProviderOpenSSL::SetEncryptionKey(const std::uint8_t* key, std::size_t key_length,
                                                 const std::uint8_t* iv, std::size_t iv_length,
                                                 std::uint32_t options) {
  // An empty key is what Encrypt takes as no key, so a rejected key or vector leaves encryption
  // unset.
  encryption_key_.clear();
  if (!ValidKeyLength(key_length) || (iv && iv_length != kBlockSize)) throw mvk::unknown();
  encryption_key_.assign(key, key + key_length);
  if (iv)
    std::copy(iv, iv + kBlockSize, iv_.begin());
  else
    iv_.fill(0);
  options_ = options;
}

std::size_t AESServiceProviderOpenSSL::Encrypt(const std::uint8_t* input, std::size_t length,
                                               std::uint8_t* output, std::size_t capacity) {
  const bool padding = (options_ & kOptionPkcs7Padding) != 0;
  const bool ecb = (options_ & kOptionEcbMode) != 0;
  // EVP lengths are int; the block subtracted leaves room for padding in the total.
  if (encryption_key_.empty() || length > INT_MAX - kBlockSize) throw mvk::unknown();
  // Padding always adds 1 to 16 bytes: 40 bytes need 48, and so do 32. Without it 32 need just 32.
  const std::size_t needed = padding ? (length / kBlockSize + 1) * kBlockSize : length;
  if ((!padding && length % kBlockSize != 0) || capacity < needed) throw mvk::unknown();
  const CryptoLibrary& crypto = Crypto();
  std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter> context(crypto.EVP_CIPHER_CTX_new());
  if (!context) throw mvk::unknown();
  Check(crypto.EVP_EncryptInit_ex(context.get(), Cipher(crypto, encryption_key_.size(), ecb), nullptr,
                                  encryption_key_.data(), ecb ? nullptr : iv_.data()));
  Check(crypto.EVP_CIPHER_CTX_set_padding(context.get(), padding ? 1 : 0));
  int written = 0, final_written = 0;
  if (length > 0)
    Check(crypto.EVP_EncryptUpdate(context.get(), output, &written, input, static_cast<int>(length)));
  // Writes the padded last block behind the others: for 40 bytes the update wrote 32 and this adds
  // 16. Without padding it adds nothing.
  Check(crypto.EVP_EncryptFinal_ex(context.get(), output + written, &final_written));
  return static_cast<std::size_t>(written) + static_cast<std::size_t>(final_written);
}

}  // namespace aescrypt
