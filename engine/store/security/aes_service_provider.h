// The AES service the security handler's cryptors stand on: ECB decryption
// of whole blocks under a decryption key, and one-shot encryption under an
// encryption key, an initialisation vector and mode options. Keys are 16 or
// 32 bytes (AES-128 or AES-256, chosen by the key's length).
#pragma once

#include <cstddef>
#include <cstdint>

namespace aescrypt {

// Encryption options, as bits.
inline constexpr std::uint32_t kOptionPkcs7Padding = 1;
inline constexpr std::uint32_t kOptionEcbMode = 2;

inline constexpr std::size_t kBlockSize = 16;

class AESServiceProvider {
 public:
  virtual ~AESServiceProvider() = default;

  // Keeps the key for ECB decryption. A key that is neither 16 nor 32 bytes
  // long is mvk::unknown.
  virtual void SetDecryptionKey(const std::uint8_t* key, std::size_t key_length) = 0;
  // Decrypts length bytes (whole blocks) in ECB mode without padding into
  // output, which has room for capacity bytes; answers the block size.
  // Without a key, with a partial block or too little room: mvk::unknown.
  virtual std::size_t DecryptECB(const std::uint8_t* input, std::size_t length,
                                 std::uint8_t* output, std::size_t capacity) = 0;
  // Keeps key, initialisation vector (16 bytes, or none for zeros) and
  // options for Encrypt. A key of the wrong length or a vector that is not
  // 16 bytes long is mvk::unknown.
  virtual void SetEncryptionKey(const std::uint8_t* key, std::size_t key_length,
                                const std::uint8_t* iv, std::size_t iv_length,
                                std::uint32_t options) = 0;
  // Encrypts length bytes in one go into output; answers the bytes written.
  // Options 0 are CBC without padding, which needs whole blocks. Without a
  // key, with a partial block where padding is off, or too little room:
  // mvk::unknown.
  virtual std::size_t Encrypt(const std::uint8_t* input, std::size_t length, std::uint8_t* output,
                              std::size_t capacity) = 0;
};

}  // namespace aescrypt
