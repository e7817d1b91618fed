#include "engine/store/security/standard_aes_string_decrypter.h"

#include "engine/foundation/base/exceptions.h"
#include "engine/store/security/aes_cryptor.h"
#include "engine/store/security/aes_service_provider.h"

namespace morvane::pdf::security {

void StandardAESStringDecrypter::Decrypt(MorvaneContext&, const std::uint8_t* input,
                                         std::size_t length, std::uint8_t* output,
                                         std::size_t& output_length) {
  // Writers that leave empty strings unencrypted are common; there is
  // nothing to decrypt in them.
  if (length == 0) {
    output_length = 0;
    return;
  }
  if (length < aescrypt::kBlockSize) throw mvk::corrupt_data();
  auto cryptor =
      aescrypt::MakeAESCryptor(key_.bytes.data(), key_.length, input, aescrypt::kBlockSize, false);
  const std::size_t body =
      (length - aescrypt::kBlockSize) / aescrypt::kBlockSize * aescrypt::kBlockSize;
  // The cryptor reads each block before it writes the one it held, and the
  // output trails the input by the vector: decrypting in place is safe.
  std::size_t written = cryptor->DecryptBlocks(input + aescrypt::kBlockSize, body, output,
                                               output_length, aescrypt::AESCryptor::kModeCBC);
  written += cryptor->Final(output + written, output_length - written);
  output_length = written;
}

}  // namespace morvane::pdf::security
