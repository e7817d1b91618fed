// AES in CBC mode over the ECB service, for data that arrives in pieces:
// decryption holds the last decrypted block back until the end, where its
// padding is removed. One cryptor serves one job (one string, one stream,
// one step of a password check) with a key of the length it was made for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/store/security/aes_service_provider_openssl.h"

namespace aescrypt {

class AESStreamCryptor {
 public:
  // key_length: 16 or 32 for a usable cryptor.
  explicit AESStreamCryptor(std::size_t key_length);

  // A key of the cryptor's length (16 or 32 bytes) with a 16-byte vector;
  // anything else answers false and sets nothing.
  bool InitDecrypt(const std::uint8_t* key, const std::uint8_t* iv, std::size_t iv_length);
  bool InitEncrypt(const std::uint8_t* key, const std::uint8_t* iv, std::size_t iv_length,
                   std::uint32_t options);

  // CBC decryption of the whole blocks of input while the output has room:
  // works only with at least one block of input and of room; the last block
  // decrypted is held back for Final. Sets consumed to the input bytes used
  // and answers the bytes written.
  std::size_t DecryptUpdate(const std::uint8_t* input, std::size_t length, std::size_t& consumed,
                            std::uint8_t* output, std::size_t capacity);
  // The held block without its padding: the pad count is its last byte; a
  // count of 0 or above 16, or too little room, drops the block and answers
  // 0 (bad padding is no error).
  std::size_t Final(std::uint8_t* output, std::size_t capacity);
  // One-shot encryption with the key, vector and options of InitEncrypt.
  std::size_t Encrypt(const std::uint8_t* input, std::size_t length, std::uint8_t* output,
                      std::size_t capacity);
  // ECB decryption of whole blocks with the key of InitDecrypt.
  std::size_t DecryptECB(const std::uint8_t* input, std::size_t length, std::uint8_t* output,
                         std::size_t capacity);

 private:
  std::size_t key_length_;
  AESServiceProviderOpenSSL provider_;
  std::array<std::uint8_t, kBlockSize> chain_{};
  std::array<std::uint8_t, kBlockSize> held_{};
  bool has_held_ = false;
};

}  // namespace aescrypt
