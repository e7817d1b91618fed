// libcrypto, opened by the first encrypted document or encrypting save that
// needs AES or SHA (see platform/shared_library.h): most runs read no
// encrypted file and do not map it. It stays a shared library, so that
// Debian's security updates reach what decrypts outside files. Without it
// AES and SHA throw mvk::unimplemented: such documents cannot be opened or
// written, as with a method the engine does not support.
#pragma once

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <string>

#include "platform/shared_library.h"

namespace morvane::pdf::security {

// Every function of the table, by its name in the library.
// clang-format off
#define FOLIVO_CRYPTO_FUNCTIONS(F)                                                                 \
  F(EVP_CIPHER_CTX_free) F(EVP_CIPHER_CTX_new) F(EVP_CIPHER_CTX_set_padding) F(EVP_DecryptInit_ex) \
  F(EVP_DecryptUpdate) F(EVP_Digest) F(EVP_EncryptFinal_ex) F(EVP_EncryptInit_ex)                  \
  F(EVP_EncryptUpdate) F(EVP_aes_128_cbc) F(EVP_aes_128_ecb) F(EVP_aes_256_cbc) F(EVP_aes_256_ecb) \
  F(EVP_sha1) F(EVP_sha256) F(EVP_sha384) F(EVP_sha512) F(RAND_bytes)
// clang-format on

struct CryptoLibrary {
#define FOLIVO_CRYPTO_MEMBER(name) decltype(&::name) name = nullptr;
  FOLIVO_CRYPTO_FUNCTIONS(FOLIVO_CRYPTO_MEMBER)
#undef FOLIVO_CRYPTO_MEMBER
};

// The library's SONAME.
inline constexpr const char* kCryptoSoname = "libcrypto.so.3";

// Points every function of the table at the library's.
bool BindCryptoLibrary(const platform::SharedLibrary& library, CryptoLibrary& table, std::string& error);

// The process's table, loaded at the first call: null when the library or
// one of its functions is missing (error() says which).
platform::LibraryTable<CryptoLibrary>& CryptoLibraryTable();
// The table; throws mvk::unimplemented when it cannot be loaded.
const CryptoLibrary& Crypto();

}  // namespace morvane::pdf::security
