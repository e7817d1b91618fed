// The AES cryptor of one job, as the security handler and its decrypters
// see it: CBC or ECB decryption of blocks, the final block without its
// padding, and one-shot encryption. MakeAESCryptor builds one for a key.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/foundation/base/engine_pointers.h"

namespace aescrypt {

class AESCryptor {
 public:
  // DecryptBlocks modes.
  static constexpr int kModeCBC = 0;
  static constexpr int kModeECB = 1;

  virtual ~AESCryptor() = default;

  // length rounded up to whole blocks, plus one block.
  virtual std::size_t OutputSizeBound(std::size_t length) const = 0;
  // CBC decryption (the last block held back) or ECB decryption; another
  // mode writes nothing. Answers the bytes written (16 for ECB).
  virtual std::size_t DecryptBlocks(const std::uint8_t* input, std::size_t length,
                                    std::uint8_t* output, std::size_t capacity, int mode) = 0;
  // The held block of CBC decryption without its padding.
  virtual std::size_t Final(std::uint8_t* output, std::size_t capacity) = 0;
  virtual std::size_t Encrypt(const std::uint8_t* input, std::size_t length, std::uint8_t* output,
                              std::size_t capacity) = 0;
};

// A cryptor for a 16- or 32-byte key and a 16-byte vector, set up for
// encryption (CBC without padding) or decryption. A key or vector of
// another length leaves it without a key: its first use is mvk::unknown.
// Released by the pointer's deleter.
mvk::engine_unique_ptr<AESCryptor> MakeAESCryptor(const std::uint8_t* key, std::size_t key_length,
                                                  const std::uint8_t* iv, std::size_t iv_length,
                                                  bool encrypt);

}  // namespace aescrypt
