/*
 * Adapts one stateful stream cryptor to the AESCryptor interface. MakeAESCryptor sizes it for the
 * key and initialises it for one direction with key and vector. After that, CBC decryption goes
 * through DecryptBlocks and then Final, while Encrypt and the ECB mode hand over their input in a
 * single call.
 */
#include "engine/store/security/i_aes_crypt_impl.h"

#include "engine/foundation/base/checked_arithmetic.h"

namespace aescrypt {

std::size_t iAESCryptImpl::OutputSizeBound(std::size_t length) const {
  // Rounds up without adding to length first, which could wrap. The extra block below leaves room
  // for padding: with 16-byte blocks, 20 bytes give 2 + 1 blocks, so 48.
  const std::uint64_t blocks = length / kBlockSize + (length % kBlockSize ? 1 : 0);
  return static_cast<std::size_t>(mvk::checked_array_size(blocks + 1, kBlockSize));
}

std::size_t iAESCryptImpl::DecryptBlocks(const std::uint8_t* input, std::size_t length,
                                         std::uint8_t* output, std::size_t capacity, int mode) {
  if (mode == kModeCBC) {
    std::size_t consumed;
    return cryptor_.DecryptUpdate(input, length, consumed, output, capacity);
  }
  if (mode == kModeECB) return cryptor_.DecryptECB(input, length, output, capacity);
  // Any other mode writes nothing and reports 0 bytes.
  return 0;
}

std::size_t iAESCryptImpl::Final(std::uint8_t* output, std::size_t capacity) {
  return cryptor_.Final(output, capacity);
}

std::size_t iAESCryptImpl::Encrypt(const std::uint8_t* input, std::size_t length,
                                   std::uint8_t* output, std::size_t capacity) {
  return cryptor_.Encrypt(input, length, output, capacity);
}

mvk::engine_unique_ptr<AESCryptor> MakeAESCryptor(const std::uint8_t* key, std::size_t key_length,
                                                  const std::uint8_t* iv, std::size_t iv_length,
                                                  bool encrypt) {
  auto cryptor = mvk::make_engine_unique<iAESCryptImpl>(key_length);
  if (encrypt)
    cryptor->cryptor().InitEncrypt(key, iv, iv_length, 0);
  else
    cryptor->cryptor().InitDecrypt(key, iv, iv_length);
  return cryptor;
}

}  // namespace aescrypt
