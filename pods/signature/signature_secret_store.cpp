// The signature cache in the secret store.
#include "pods/signature/signature_secret_store.h"

#include <charconv>
#include <cmath>

#include "pods/signature/signature_sync.h"

namespace pods {

// Keeps the signature cache as entries of the secret store under one service name: the items as
// raw bytes under the caller's key, the cache date as decimal text under a key of its own. Setting
// no date, or one that is not finite, removes the date entry, and text that does not parse to a
// finite number reads as no date.
bool SignatureSecretStore::signatureStoreData(const std::string& bytes, const std::string& key) {
  return store_.Store(kService, key, bytes);
}

SignatureStoreRead SignatureSecretStore::signatureDataForKey(const std::string& key) {
  std::string error;
  std::optional<std::string> value = store_.Lookup(kService, key, &error);
  // A missing entry leaves the error text empty; only a filled one means the store could not
  // answer.
  if (!value && !error.empty()) return {std::nullopt, platform::Error(ZFKSignatureSync::signatureSyncErrorDomain(),
                                         ZFKSignatureSync::signatureSyncStoreUnreadableCode)};
  return {std::move(value), std::nullopt};
}

bool SignatureSecretStore::signatureRemoveDataForKey(const std::string& key) { return store_.Remove(kService, key); }

std::optional<double> SignatureSecretStore::signatureSyncCacheTimestamp() {
  std::optional<std::string> text = store_.Lookup(kService, kTimestampKey);
  if (!text) return std::nullopt;
  double seconds = 0;
  auto result = std::from_chars(text->data(), text->data() + text->size(), seconds);
  if (result.ec != std::errc() || !std::isfinite(seconds)) return std::nullopt;
  return seconds;
}

void SignatureSecretStore::setSignatureSyncCacheTimestamp(std::optional<double> date) {
  if (!date || !std::isfinite(*date)) {
    store_.Remove(kService, kTimestampKey);
    return;
  }
  // The shortest text that reads back as the same double, independent of the locale; 64 characters
  // are ample for it.
  char text[64];
  auto result = std::to_chars(text, text + sizeof text, *date);
  store_.Store(kService, kTimestampKey, std::string(text, result.ptr));
}

}  // namespace pods
