// The signature cache in the secret store's owner-only files.
#include "pods/signature/signature_secret_store.h"

#include <gtest/gtest.h>

#include "pods/building-blocks/test_folders.h"

namespace pods {
namespace {

// Runs one item and the date through store, read and remove on a secret store in a temporary
// folder, starting from a missing key, which must give neither bytes nor an error.
TEST(SignatureSecretStoreTest, ItemsAndTheDateRoundTrip) {
  pods::testing::TestFolders folders;
  platform::secrets::SecretStore secrets({false, folders.root() + "/secrets"});
  SignatureSecretStore store(secrets);
  EXPECT_FALSE(store.signatureDataForKey("k").bytes);
  EXPECT_FALSE(store.signatureDataForKey("k").error);
  // The length is given so that the zero byte inside the data is kept.
  ASSERT_TRUE(store.signatureStoreData(std::string("a\0b", 3), "k"));
  EXPECT_EQ(store.signatureDataForKey("k").bytes, std::string("a\0b", 3));
  // The fraction .25 is exact in binary, so equality can be tested.
  store.setSignatureSyncCacheTimestamp(1800000000.25);
  EXPECT_EQ(store.signatureSyncCacheTimestamp(), 1800000000.25);
  store.setSignatureSyncCacheTimestamp(std::nullopt);
  EXPECT_FALSE(store.signatureSyncCacheTimestamp());
  EXPECT_TRUE(store.signatureRemoveDataForKey("k"));
  EXPECT_FALSE(store.signatureDataForKey("k").bytes);
}

}  // namespace
}  // namespace pods
