/*
 * Passes signature operations on to the engine and answers that engine's store calls from items_,
 * so control leaves through engine_ and returns through the delegate methods. initWithAPI has to
 * run before the calls that go through engine_, which is null until then; the store methods use
 * only items_ and do not need it. A sync that completes without error sets did_sync_this_session_,
 * while a deletion or the app becoming active clears it.
 */
#include "viewer/comments/pv_signature_sync.h"

#include "platform/dispatch/notification_center.h"
#include "platform/ui/application.h"

namespace folivo {

using pods::ZFKSignatureSync;

PVSignatureSync::~PVSignatureSync() = default;

void PVSignatureSync::initWithAPI(std::shared_ptr<pods::SignatureProfileClient> api, int mode,
                                  double waitTimeout, ZFKSignatureSync::WallClock wallClock,
                                  std::function<bool()> reachable) {
  engine_ = ZFKSignatureSync::initWithAPI(std::move(api), mode, waitTimeout, std::move(wallClock),
                                          std::move(reachable));
  // The object must already be owned by a shared pointer: weak_from_this would otherwise give an
  // empty delegate, and shared_from_this below would throw.
  engine_->setDelegate(weak_from_this());
  active_observation_ =
      platform::dispatch::NotificationCenter::Default().AddObserver<PVSignatureSync>(
          shared_from_this(), platform::ui::kDidBecomeActiveNotification, nullptr, nullptr,
          [](PVSignatureSync& sync, const platform::dispatch::Notification&) {
            sync.did_sync_this_session_ = false;
          });
  // Tests whether a date is present, not its value, so a date of 0.0 still keeps the cache. The
  // call is virtual, so a subclass's clearing runs here.
  if (!signatureSyncCacheTimestamp()) clearSignatureCache();
}

void PVSignatureSync::clearSignatureCache() {
  // Each removal's result is ignored, so one key that fails does not keep the others from being
  // tried.
  for (const char* key :
       {ZFKSignatureSync::cacheImageKey(), ZFKSignatureSync::cacheVectorKey(),
        ZFKSignatureSync::cachePDFStreamDataKey(), ZFKSignatureSync::cacheTrimmedVectorKey(),
        ZFKSignatureSync::cacheTrimmedPDFStreamDataKey(), ZFKSignatureSync::cacheFromProfileKey()})
    signatureRemoveDataForKey(key);
}

int PVSignatureSync::cachedSignatureType() {
  // Asked of the engine on each call, nothing is remembered here. The drawing is tested first, so
  // it wins if an image is cached as well.
  if (engine_->cachedVector().value) return kSignatureTypeVector;
  if (engine_->cachedImage().value) return kSignatureTypeImage;
  return kSignatureTypeNone;
}

void PVSignatureSync::synchronizeWithCompletion(Completion completion) {
  engine_->synchronizeWithCompletion(std::move(completion));
}
void PVSignatureSync::fetchSignatureWithCompletion(FetchCompletion completion) {
  engine_->fetchSignatureWithCompletion(std::move(completion));
}
void PVSignatureSync::hasSignature(
    std::function<void(bool, std::optional<platform::Error>)> completion) {
  engine_->hasSignature(std::move(completion));
}
void PVSignatureSync::putSignatureVectorData(
    const std::shared_ptr<pods::ZFSignatureVectorRenderData>& vector,
    const std::shared_ptr<pods::ZFSignaturePDFStreamData>& pdf, Completion completion) {
  engine_->putSignatureVectorData(vector, pdf, std::move(completion));
}
void PVSignatureSync::putSignatureImageData(const platform::Image& image, Completion completion) {
  engine_->putSignatureImageData(image, std::move(completion));
}
void PVSignatureSync::deleteSignatureWithCompletion(Completion completion) {
  // Cleared before the engine is asked, so the flag is down even if the deletion then fails.
  did_sync_this_session_ = false;
  engine_->deleteSignatureWithCompletion(std::move(completion));
}
bool PVSignatureSync::saveSignature() const { return engine_->saveSignature(); }
void PVSignatureSync::setSaveSignature(bool save) { engine_->setSaveSignature(save); }

bool PVSignatureSync::signatureStoreData(const std::string& bytes, const std::string& key) {
  return items_.signatureStoreData(bytes, key);
}
pods::SignatureStoreRead PVSignatureSync::signatureDataForKey(const std::string& key) {
  return items_.signatureDataForKey(key);
}
bool PVSignatureSync::signatureRemoveDataForKey(const std::string& key) {
  return items_.signatureRemoveDataForKey(key);
}
std::optional<double> PVSignatureSync::signatureSyncCacheTimestamp() {
  return items_.signatureSyncCacheTimestamp();
}
void PVSignatureSync::setSignatureSyncCacheTimestamp(std::optional<double> date) {
  items_.setSignatureSyncCacheTimestamp(date);
}
void PVSignatureSync::signatureSyncCompleteWithError(const std::optional<platform::Error>& error) {
  // An error leaves the flag as it was: a failed sync after a good one does not undo it.
  if (!error) did_sync_this_session_ = true;
}

}  // namespace folivo
