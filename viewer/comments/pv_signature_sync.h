// The viewer's keeper of the user's one signature: the synchronisation
// engine with this object as its store, every cached item an entry of the
// secret store (the desktop's Secret Service, else owner-only files) under
// one service. It knows whether a sync ran since the app last became
// active, what kind of signature is cached (0 none, 1 drawn, 2 an image),
// and drops a cache whose date is gone (a cache without its date cannot be
// compared with the profile). The app's subclass adds the e-sign server,
// its sign-in and the thumbnails. Main loop only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/observation.h"
#include "platform/secrets/secret_store.h"
#include "pods/signature/signature_secret_store.h"
#include "pods/signature/signature_sync.h"

namespace folivo {

class PVSignatureSync : public pods::ZFKSignatureSyncDelegate,
                        public std::enable_shared_from_this<PVSignatureSync> {
 public:
  using Completion = pods::ZFKSignatureSync::Completion;
  using FetchCompletion = pods::ZFKSignatureSync::FetchCompletion;

  enum SignatureType { kSignatureTypeNone = 0, kSignatureTypeVector = 1, kSignatureTypeImage = 2 };

  explicit PVSignatureSync(platform::secrets::SecretStore& store) : store_(store) {}
  ~PVSignatureSync() override;

  // Makes the engine over the profile client with this object as its
  // store; once, after the object is owned by a shared pointer.
  void initWithAPI(std::shared_ptr<pods::SignatureProfileClient> api, int mode, double waitTimeout,
                   pods::ZFKSignatureSync::WallClock wallClock = {},
                   std::function<bool()> reachable = {});

  pods::ZFKSignatureSync& engine() const { return *engine_; }
  bool didSyncThisSession() const { return did_sync_this_session_; }
  void setDidSyncThisSession(bool value) { did_sync_this_session_ = value; }
  int cachedSignatureType();
  // The cached image, drawing, stream and their trimmed forms go.
  virtual void clearSignatureCache();

  // The engine's operations.
  void synchronizeWithCompletion(Completion completion);
  virtual void fetchSignatureWithCompletion(FetchCompletion completion);
  void hasSignature(std::function<void(bool, std::optional<platform::Error>)> completion);
  void putSignatureVectorData(const std::shared_ptr<pods::ZFSignatureVectorRenderData>& vector,
                              const std::shared_ptr<pods::ZFSignaturePDFStreamData>& pdf,
                              Completion completion);
  void putSignatureImageData(const platform::Image& image, Completion completion);
  // Also forgets that a sync ran, so the next use asks the profile again.
  void deleteSignatureWithCompletion(Completion completion);
  bool saveSignature() const;
  void setSaveSignature(bool save);

  // The store the cache lives in, and its service.
  platform::secrets::SecretStore& keyChain() const { return store_; }
  static constexpr const char* keyChainService() { return pods::SignatureSecretStore::kService; }

  // ---- The engine's store
  bool signatureStoreData(const std::string& bytes, const std::string& key) override;
  pods::SignatureStoreRead signatureDataForKey(const std::string& key) override;
  bool signatureRemoveDataForKey(const std::string& key) override;
  std::optional<double> signatureSyncCacheTimestamp() override;
  void setSignatureSyncCacheTimestamp(std::optional<double> date) override;
  void signatureSyncCompleteWithError(const std::optional<platform::Error>& error) override;

 private:
  platform::secrets::SecretStore& store_;
  pods::SignatureSecretStore items_{store_};
  std::shared_ptr<pods::ZFKSignatureSync> engine_;
  bool did_sync_this_session_ = false;
  platform::dispatch::Observation active_observation_;
};

}  // namespace folivo
