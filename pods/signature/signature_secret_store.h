// The signature cache's store for the app: every item an entry of the
// secret store (the desktop's Secret Service, else owner-only files), under
// one service name with the item's key as the account. A read the store
// cannot answer is an error, never an empty cache.
#pragma once

#include <string>

#include "platform/secrets/secret_store.h"
#include "pods/signature/signature_sync_delegate.h"

namespace pods {

class SignatureSecretStore : public ZFKSignatureSyncDelegate {
 public:
  static constexpr const char* kService = "org.folivo.View.signature";
  static constexpr const char* kTimestampKey = "ZFKSignatureSync.cacheTimestamp";

  explicit SignatureSecretStore(platform::secrets::SecretStore& store) : store_(store) {}

  bool signatureStoreData(const std::string& bytes, const std::string& key) override;
  SignatureStoreRead signatureDataForKey(const std::string& key) override;
  bool signatureRemoveDataForKey(const std::string& key) override;
  std::optional<double> signatureSyncCacheTimestamp() override;
  void setSignatureSyncCacheTimestamp(std::optional<double> date) override;

 private:
  platform::secrets::SecretStore& store_;
};

}  // namespace pods
