// The one implementation of the AES cryptor: it owns a stream cryptor and
// passes each operation on.
#pragma once

#include "engine/store/security/aes_cryptor.h"
#include "engine/store/security/aes_stream_cryptor.h"

namespace aescrypt {

class iAESCryptImpl final : public AESCryptor {
 public:
  explicit iAESCryptImpl(std::size_t key_length) : cryptor_(key_length) {}

  AESStreamCryptor& cryptor() { return cryptor_; }

  std::size_t OutputSizeBound(std::size_t length) const override;
  std::size_t DecryptBlocks(const std::uint8_t* input, std::size_t length, std::uint8_t* output,
                            std::size_t capacity, int mode) override;
  std::size_t Final(std::uint8_t* output, std::size_t capacity) override;
  std::size_t Encrypt(const std::uint8_t* input, std::size_t length, std::uint8_t* output,
                      std::size_t capacity) override;

 private:
  AESStreamCryptor cryptor_;
};

}  // namespace aescrypt
