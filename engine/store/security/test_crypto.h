// Test support only (used by the *_test.cpp files of this folder): the
// ciphers computed independently through libcrypto, to check the
// decrypters against.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <vector>

namespace morvane::pdf::security::testing {

// AES-CBC with PKCS#7 padding: vector, then ciphertext.
inline std::string AesEncrypt(const std::vector<std::uint8_t>& key, const std::string& iv,
                              const std::string& plain) {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(context, key.size() == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc(), nullptr,
                     key.data(), reinterpret_cast<const unsigned char*>(iv.data()));
  std::string out(plain.size() + 32, '\0');
  int n = 0, m = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  EVP_EncryptUpdate(context, o, &n, reinterpret_cast<const unsigned char*>(plain.data()),
                    static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(context, o + n, &m);
  EVP_CIPHER_CTX_free(context);
  out.resize(n + m);
  return iv + out;
}

// AES-CBC without padding over whole blocks: vector, then ciphertext.
inline std::string AesEncryptRaw(const std::vector<std::uint8_t>& key, const std::string& iv,
                                 const std::string& plain) {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(context, key.size() == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc(), nullptr,
                     key.data(), reinterpret_cast<const unsigned char*>(iv.data()));
  EVP_CIPHER_CTX_set_padding(context, 0);
  std::string out(plain.size(), '\0');
  int n = 0;
  EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &n,
                    reinterpret_cast<const unsigned char*>(plain.data()),
                    static_cast<int>(plain.size()));
  EVP_CIPHER_CTX_free(context);
  return iv + out;
}

inline std::vector<std::uint8_t> Md5(const std::string& bytes) {
  std::vector<std::uint8_t> out(16);
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), out.data(), &n, EVP_md5(), nullptr);
  return out;
}

// RC4 written out here from its definition, independent of the engine's.
inline std::string Rc4(const std::vector<std::uint8_t>& key, const std::string& data) {
  std::uint8_t s[256];
  for (int k = 0; k < 256; ++k) s[k] = static_cast<std::uint8_t>(k);
  std::uint8_t j = 0;
  for (int k = 0; k < 256; ++k) {
    j = static_cast<std::uint8_t>(j + s[k] + key[k % key.size()]);
    std::swap(s[k], s[j]);
  }
  std::string out = data;
  std::uint8_t i = 0;
  j = 0;
  for (char& c : out) {
    i = static_cast<std::uint8_t>(i + 1);
    j = static_cast<std::uint8_t>(j + s[i]);
    std::swap(s[i], s[j]);
    c = static_cast<char>(c ^ s[static_cast<std::uint8_t>(s[i] + s[j])]);
  }
  return out;
}

}  // namespace morvane::pdf::security::testing
