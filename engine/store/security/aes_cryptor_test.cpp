#include "engine/store/security/aes_cryptor.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/security/aes_service_provider_openssl.h"
#include "engine/store/security/aes_stream_cryptor.h"
#include "engine/store/security/test_bytes.h"

namespace aescrypt {
namespace {

using morvane::pdf::security::testing::Hex;
using morvane::pdf::security::testing::ToHex;

// The example vectors of NIST SP 800-38A (F.1 and F.2): four blocks.
const char kPlain[] =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
const char kIv[] = "000102030405060708090a0b0c0d0e0f";

struct Vector {
  const char* key;
  const char* cbc;
  const char* ecb_first_block;
};
const Vector kVectors[] = {
    {"2b7e151628aed2a6abf7158809cf4f3c",
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7",
     "3ad77bb40d7a3660a89ecaf32466ef97"},
    {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
     "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b",
     "f3eed1bdb5d2a03c064b5a7e3db181f8"},
};

TEST(AESCryptor, CbcEncryptionMatchesNistVectors) {
  for (const Vector& v : kVectors) {
    const auto key = Hex(v.key), iv = Hex(kIv), plain = Hex(kPlain);
    auto cryptor = MakeAESCryptor(key.data(), key.size(), iv.data(), iv.size(), true);
    std::vector<std::uint8_t> out(cryptor->OutputSizeBound(plain.size()));
    EXPECT_EQ(out.size(), 80u);
    out.resize(cryptor->Encrypt(plain.data(), plain.size(), out.data(), out.size()));
    EXPECT_EQ(ToHex(out), v.cbc);
  }
}

// CBC decryption holds the last block back for Final. The NIST plaintext
// happens to end in 0x10, which reads as a whole block of padding.
TEST(AESCryptor, CbcDecryptionHoldsTheLastBlockBack) {
  for (const Vector& v : kVectors) {
    const auto key = Hex(v.key), iv = Hex(kIv), cipher = Hex(v.cbc);
    auto cryptor = MakeAESCryptor(key.data(), key.size(), iv.data(), iv.size(), false);
    std::vector<std::uint8_t> out(80);
    const std::size_t written = cryptor->DecryptBlocks(cipher.data(), cipher.size(), out.data(),
                                                       out.size(), AESCryptor::kModeCBC);
    EXPECT_EQ(written, 48u);
    EXPECT_EQ(ToHex(out.data(), written), std::string(kPlain).substr(0, 96));
    EXPECT_EQ(cryptor->Final(out.data(), out.size()), 0u);
  }
}

TEST(AESCryptor, EcbDecryptionOfOneBlock) {
  for (const Vector& v : kVectors) {
    const auto key = Hex(v.key), zero = std::vector<std::uint8_t>(16),
               cipher = Hex(v.ecb_first_block);
    auto cryptor = MakeAESCryptor(key.data(), key.size(), zero.data(), zero.size(), false);
    std::uint8_t out[16];
    EXPECT_EQ(cryptor->DecryptBlocks(cipher.data(), 16, out, 16, AESCryptor::kModeECB), 16u);
    EXPECT_EQ(ToHex(out, 16), std::string(kPlain).substr(0, 32));
    EXPECT_EQ(cryptor->DecryptBlocks(cipher.data(), 16, out, 16, 2), 0u);
  }
}

// 48 bytes into room for 32: all consumed, two blocks written, the third
// held.
TEST(AESStreamCryptor, UpdateStopsWhenTheRoomIsUsed) {
  const auto key = Hex(kVectors[0].key), iv = Hex(kIv), cipher = Hex(kVectors[0].cbc);
  AESStreamCryptor cryptor(16);
  ASSERT_TRUE(cryptor.InitDecrypt(key.data(), iv.data(), iv.size()));
  std::vector<std::uint8_t> out(32);
  std::size_t consumed = 0;
  EXPECT_EQ(cryptor.DecryptUpdate(cipher.data(), 48, consumed, out.data(), 32), 32u);
  EXPECT_EQ(consumed, 48u);
  EXPECT_EQ(ToHex(out), std::string(kPlain).substr(0, 64));
  // The held third block comes out with the fourth.
  EXPECT_EQ(cryptor.DecryptUpdate(cipher.data() + 48, 16, consumed, out.data(), 32), 16u);
  EXPECT_EQ(ToHex(out.data(), 16), std::string(kPlain).substr(64, 32));
  // Less than a block of input or of room: nothing happens.
  EXPECT_EQ(cryptor.DecryptUpdate(cipher.data(), 15, consumed, out.data(), 32), 0u);
  EXPECT_EQ(cryptor.DecryptUpdate(cipher.data(), 16, consumed, out.data(), 15), 0u);
  EXPECT_EQ(consumed, 0u);
}

// Decryption in place gives the same bytes.
TEST(AESStreamCryptor, DecryptsInPlace) {
  const auto key = Hex(kVectors[1].key), iv = Hex(kIv);
  auto buffer = Hex(kVectors[1].cbc);
  AESStreamCryptor cryptor(32);
  ASSERT_TRUE(cryptor.InitDecrypt(key.data(), iv.data(), iv.size()));
  std::size_t consumed = 0;
  std::uint8_t first[16];
  ASSERT_EQ(cryptor.DecryptUpdate(buffer.data(), 16, consumed, first, 16), 0u);
  const std::size_t written =
      cryptor.DecryptUpdate(buffer.data() + 16, 48, consumed, buffer.data(), buffer.size());
  EXPECT_EQ(written, 48u);
  EXPECT_EQ(ToHex(buffer.data(), 48), std::string(kPlain).substr(0, 96));
}

// The pad count is the last byte only: 1 to 16 strip that many bytes, 0 and
// anything above 16 drop the block without an error.
TEST(AESStreamCryptor, FinalRemovesPaddingByTheLastByte) {
  const auto key = Hex(kVectors[0].key), iv = Hex(kIv);
  const std::pair<std::uint8_t, std::size_t> cases[] = {{0x01, 15}, {0x05, 11}, {0x10, 0},
                                                        {0x00, 0},  {0x11, 0},  {0xFF, 0}};
  for (const auto& [last, expected] : cases) {
    std::vector<std::uint8_t> plain(16, 0xAB);
    plain[15] = last;
    AESStreamCryptor encryptor(16);
    ASSERT_TRUE(encryptor.InitEncrypt(key.data(), iv.data(), iv.size(), 0));
    std::uint8_t cipher[16];
    ASSERT_EQ(encryptor.Encrypt(plain.data(), 16, cipher, 16), 16u);
    AESStreamCryptor decryptor(16);
    ASSERT_TRUE(decryptor.InitDecrypt(key.data(), iv.data(), iv.size()));
    std::uint8_t out[16];
    std::size_t consumed;
    ASSERT_EQ(decryptor.DecryptUpdate(cipher, 16, consumed, out, 16), 0u);
    EXPECT_EQ(decryptor.Final(out, 16), expected) << int{last};
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + expected),
              std::vector<std::uint8_t>(plain.begin(), plain.begin() + expected));
    EXPECT_EQ(decryptor.Final(out, 16), 0u);  // nothing held any more
  }
}

// A key of the wrong length: the stream cryptor refuses it, the cryptor
// made over it fails at first use, the service fails when it is given one.
TEST(AESCryptor, WrongKeyLengthFails) {
  const std::vector<std::uint8_t> key(24, 1), iv(16, 0), data(32, 0);
  AESStreamCryptor stream(24);
  EXPECT_FALSE(stream.InitDecrypt(key.data(), iv.data(), iv.size()));
  AESStreamCryptor short_iv(16);
  EXPECT_FALSE(short_iv.InitDecrypt(key.data(), iv.data(), 8));

  auto cryptor = MakeAESCryptor(key.data(), key.size(), iv.data(), iv.size(), false);
  std::vector<std::uint8_t> out(64);
  EXPECT_THROW(cryptor->DecryptBlocks(data.data(), data.size(), out.data(), out.size(),
                                      AESCryptor::kModeCBC),
               mvk::unknown);
  auto encryptor = MakeAESCryptor(key.data(), key.size(), iv.data(), iv.size(), true);
  EXPECT_THROW(encryptor->Encrypt(data.data(), data.size(), out.data(), out.size()), mvk::unknown);

  AESServiceProviderOpenSSL provider;
  EXPECT_THROW(provider.SetDecryptionKey(key.data(), key.size()), mvk::unknown);
  EXPECT_THROW(provider.SetEncryptionKey(key.data(), key.size(), iv.data(), 16, 0), mvk::unknown);
  EXPECT_THROW(provider.SetEncryptionKey(key.data(), 16, iv.data(), 15, 0), mvk::unknown);
}

// Failures of the library are mvk::unknown: a partial block without
// padding, too little room.
TEST(AESServiceProvider, LibraryFailuresAreUnknown) {
  const std::vector<std::uint8_t> key(16, 1), data(40, 0);
  std::vector<std::uint8_t> out(64);
  AESServiceProviderOpenSSL provider;
  EXPECT_THROW(provider.DecryptECB(data.data(), 16, out.data(), 16), mvk::unknown);  // no key
  provider.SetDecryptionKey(key.data(), key.size());
  EXPECT_THROW(provider.DecryptECB(data.data(), 20, out.data(), 32), mvk::unknown);
  EXPECT_THROW(provider.DecryptECB(data.data(), 32, out.data(), 16), mvk::unknown);
  provider.SetEncryptionKey(key.data(), key.size(), nullptr, 0, 0);
  EXPECT_THROW(provider.Encrypt(data.data(), 40, out.data(), 64), mvk::unknown);
  EXPECT_THROW(provider.Encrypt(data.data(), 32, out.data(), 16), mvk::unknown);
  // With padding a partial block is fine and a whole block of padding is added.
  provider.SetEncryptionKey(key.data(), key.size(), nullptr, 0, kOptionPkcs7Padding);
  EXPECT_EQ(provider.Encrypt(data.data(), 32, out.data(), 64), 48u);
}

}  // namespace
}  // namespace aescrypt
