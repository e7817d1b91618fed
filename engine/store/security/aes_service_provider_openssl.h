// The AES service over libcrypto, which stands in for the platform's crypto
// library. The decryption context is set up once per key, so that a stream
// decrypted block by block pays for the key schedule only once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/store/security/aes_service_provider.h"

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace aescrypt {

class AESServiceProviderOpenSSL final : public AESServiceProvider {
 public:
  AESServiceProviderOpenSSL();
  ~AESServiceProviderOpenSSL() override;

  void SetDecryptionKey(const std::uint8_t* key, std::size_t key_length) override;
  std::size_t DecryptECB(const std::uint8_t* input, std::size_t length, std::uint8_t* output,
                         std::size_t capacity) override;
  void SetEncryptionKey(const std::uint8_t* key, std::size_t key_length, const std::uint8_t* iv,
                        std::size_t iv_length, std::uint32_t options) override;
  std::size_t Encrypt(const std::uint8_t* input, std::size_t length, std::uint8_t* output,
                      std::size_t capacity) override;

 private:
  struct ContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const;
  };

  std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter> decryption_;
  std::vector<std::uint8_t> encryption_key_;
  std::array<std::uint8_t, kBlockSize> iv_{};
  std::uint32_t options_ = 0;
};

}  // namespace aescrypt
