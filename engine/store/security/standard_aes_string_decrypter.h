// The AES string decrypter: a string of an AES-encrypted object is its
// 16-byte initialisation vector followed by CBC ciphertext whose last block
// is padded.
#pragma once

#include "engine/store/security/crypt_filter.h"
#include "engine/store/security/decrypter.h"
#include "engine/store/security/string_decrypter.h"

namespace morvane::pdf::security {

class StandardAESStringDecrypter final : public StringDecrypter {
 public:
  explicit StandardAESStringDecrypter(KeyBytes key) { key_.Assign(key); }

  // Decrypts the whole blocks after the vector (a trailing partial block is
  // ignored) and strips the padding; output may be the input. An empty
  // string stays empty; one too short to hold its vector is
  // mvk::corrupt_data. Bad padding drops the last block without an error.
  void Decrypt(MorvaneContext& context, const std::uint8_t* input, std::size_t length,
               std::uint8_t* output, std::size_t& output_length) override;

 private:
  KeyBuffer key_;
};

}  // namespace morvane::pdf::security
