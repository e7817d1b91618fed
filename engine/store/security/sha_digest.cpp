/*
 * Maps the requested output size to a libcrypto digest function and hashes the input in one call,
 * reaching the library through the object that Crypto() returns.
 */
#include "engine/store/security/sha_digest.h"

#include <cstdint>

#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/security/crypto_library.h"

namespace morvane::pdf::security {

void ShaDigest(const std::uint8_t* bytes, std::size_t length, std::uint8_t* output,
               std::size_t output_length) {
  if (length > 0xFFFFFFFFu) mvk::throw_overflow_error();
  const CryptoLibrary& crypto = Crypto();
  const EVP_MD* function;
  switch (output_length) {
    case 20:
      function = crypto.EVP_sha1();
      break;
    case 48:
      function = crypto.EVP_sha384();
      break;
    case 64:
      function = crypto.EVP_sha512();
      break;
    // Also the path for 32. SHA-256 writes 32 bytes whatever output_length says, so output must
    // have room for them.
    default:
      function = crypto.EVP_sha256();
      break;
  }
  // Gives libcrypto a valid pointer for empty input, when bytes may be null.
  static const std::uint8_t kEmpty = 0;
  unsigned int written = 0;
  if (crypto.EVP_Digest(length ? bytes : &kEmpty, length, output, &written, function, nullptr) != 1)
    throw mvk::unknown();
}

}  // namespace morvane::pdf::security
