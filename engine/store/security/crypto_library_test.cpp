/*
 * Tests the loading of libcrypto at two levels. The first two tests load into tables of their own
 * and leave the process's table alone; the last one swaps the process's table to see how the AES
 * and SHA code behaves without the library.
 */
#include "engine/store/security/crypto_library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/security/aes_service_provider_openssl.h"
#include "engine/store/security/sha_digest.h"
#include "engine/store/security/test_bytes.h"

namespace morvane::pdf::security {
namespace {

TEST(CryptoLibrary, TheInstalledLibraryHasEveryFunction) {
  CryptoLibrary table;
  std::string error;
  ASSERT_TRUE(platform::LibraryTable<CryptoLibrary>::load(kCryptoSoname, &BindCryptoLibrary, table, error))
      << error;
  EXPECT_TRUE(error.empty());
  EXPECT_NE(table.EVP_Digest, nullptr);
  EXPECT_NE(table.RAND_bytes, nullptr);
}

TEST(CryptoLibrary, AMissingLibraryOrFunctionIsAnErrorAndAnEmptyTable) {
  struct Case {
    const char* soname;
    const char* error;
  };
  // A small library of the C library's has none of libcrypto's functions:
  // the first one missing is named.
  for (const Case& c : {Case{"libfolivo-no-such-crypto.so.3", "libfolivo-no-such-crypto.so.3"},
                        Case{"libanl.so.1", "libanl.so.1: no symbol EVP_CIPHER_CTX_free"}}) {
    CryptoLibrary table;
    std::string error;
    EXPECT_FALSE(platform::LibraryTable<CryptoLibrary>::load(c.soname, &BindCryptoLibrary, table, error))
        << c.soname;
    // The expected symbol is the first entry of FOLIVO_CRYPTO_FUNCTIONS, so reordering that list
    // changes the message the second case looks for.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    // The second library does open, yet the table must stay empty after the failed load.
    EXPECT_EQ(table.EVP_Digest, nullptr);
  }
}

// Without the library a document needing AES or SHA meets a method the
// engine does not support; with it again, both work.
TEST(CryptoLibrary, WithoutTheLibraryAesAndShaAreUnimplemented) {
  const std::string abc = "abc";
  const auto* in = reinterpret_cast<const std::uint8_t*>(abc.data());
  std::vector<std::uint8_t> digest(32);
  const std::vector<std::uint8_t> key(16, 7);

  // This changes the table for the whole process. The reload further down must put the real
  // library back, or later tests in the same run would find none.
  CryptoLibraryTable().reloadForTesting("libfolivo-no-such-crypto.so.3");
  EXPECT_THROW(ShaDigest(in, abc.size(), digest.data(), digest.size()), mvk::unimplemented);
  // Made while the library is missing: only setting a key is expected to throw, and the same
  // object must work once the library is back.
  aescrypt::AESServiceProviderOpenSSL aes;
  EXPECT_THROW(aes.SetDecryptionKey(key.data(), key.size()), mvk::unimplemented);
  EXPECT_NE(CryptoLibraryTable().error().find("libfolivo-no-such-crypto.so.3"), std::string::npos);

  CryptoLibraryTable().reloadForTesting(kCryptoSoname);
  ShaDigest(in, abc.size(), digest.data(), digest.size());
  // The well-known SHA-256 value of "abc"; the 32-byte digest buffer is what asks for that
  // variant.
  EXPECT_EQ(testing::ToHex(digest), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_NO_THROW(aes.SetDecryptionKey(key.data(), key.size()));
}

}  // namespace
}  // namespace morvane::pdf::security
