// What the signature synchronisation asks of its owner: a store for its
// cached items and their date, and optional hooks around each sync.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/error.h"

namespace pods {

// One read of the store: the bytes, nothing stored, or a failure (a store
// that cannot be read is never taken for an empty one).
struct SignatureStoreRead {
  std::optional<std::string> bytes;
  std::optional<platform::Error> error;
};

class ZFKSignatureSyncDelegate {
 public:
  virtual ~ZFKSignatureSyncDelegate() = default;
  virtual bool signatureStoreData(const std::string& bytes, const std::string& key) = 0;
  virtual SignatureStoreRead signatureDataForKey(const std::string& key) = 0;
  virtual bool signatureRemoveDataForKey(const std::string& key) = 0;
  // Seconds since 1970; nothing when none is kept.
  virtual std::optional<double> signatureSyncCacheTimestamp() = 0;
  virtual void setSignatureSyncCacheTimestamp(std::optional<double> date) = 0;

  // Optional hooks; the defaults are what a delegate without them gets.
  virtual void signatureSyncPreflightSync(std::function<void(std::optional<platform::Error>)> completion) {
    completion(std::nullopt);
  }
  virtual void signatureSyncAttemptRecoveryFromError(const platform::Error&, std::function<void(bool)> completion) {
    completion(false);
  }
  virtual void signatureSyncCompleteWithError(const std::optional<platform::Error>&) {}
  virtual void signatureUpdatedFromSource(int source) {}
  virtual void signatureSyncLogDiagnostic(const std::string&) {}
};

}  // namespace pods
