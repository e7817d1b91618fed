/*
 * Serves the local documents as one object in several roles: manager, back-end instance and
 * browser source. Look-ups and the switcher section hand out shared pointers to this same object,
 * so it must itself be owned by a shared_ptr. Uploads are refused, and which services take its
 * files depends on the managed settings.
 */
#include "app/files/kn_local_file_system_manager.h"

#include <sys/stat.h>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/strings/kn_string.h"

namespace app {

namespace {

// Holds the manager strongly. The manager makes a new section at each request and keeps none, so
// the two don't keep each other alive.
class LocalSection final : public KNFileBrowserSourceSectionProtocol {
 public:
  explicit LocalSection(std::shared_ptr<KNFileBrowserSourceProtocol> source) : source_(std::move(source)) {}
  std::vector<std::shared_ptr<KNFileBrowserSourceProtocol>> sources() const override { return {source_}; }

 private:
  std::shared_ptr<KNFileBrowserSourceProtocol> source_;
};

}  // namespace

std::vector<std::shared_ptr<KNFileSystemProtocol>> KNLocalFileSystemManager::sources() const {
  // shared_from_this throws unless a shared_ptr already owns the object. The cast is needed
  // because this method is const while callers get an instance they may change.
  return {std::const_pointer_cast<KNLocalFileSystemManager>(shared_from_this())};
}

std::shared_ptr<KNFileSystemProtocol> KNLocalFileSystemManager::instanceForUniqueId(const std::string& unique_id) const {
  return unique_id == uniqueId() ? sources().front() : nullptr;
}

std::shared_ptr<KNRecentFilesHandlerProtocol> KNLocalFileSystemManager::recentFilesHandler() {
  // Made at the first request and then kept, so later callers share one handler.
  if (!local_recents_) local_recents_ = KNStandardRecentFilesHandler::Make(uniqueId());
  return local_recents_;
}

std::string KNLocalFileSystemManager::displayName() const { return KNString::IDS_LOCAL_LABEL(); }

void KNLocalFileSystemManager::sendAnalyticsEvent() {
  KNZFKAnalytics::Track(KNZFKAnalytics::MY_DOCUMENTS_SOURCE_SELECTED_LOCAL());
}

void KNLocalFileSystemManager::uploadFileInfo(const PKNFileInfoPtr&, UploadCompletion completion, KNProgressBlock) {
  // The completion is still called, before this returns, so a caller waiting for it isn't left
  // hanging.
  if (completion) completion(nullptr, false, errorForUnsupportedFeature());
}

void KNLocalFileSystemManager::validateFiles(const std::vector<PKNFileInfoPtr>& files,
                                             std::function<void(const std::vector<PKNFileInfoPtr>&)> remove_invalid_files) {
  if (!remove_invalid_files) return;
  std::vector<PKNFileInfoPtr> invalid;
  for (const PKNFileInfoPtr& file : files) {
    struct stat info {};
    // stat follows links, so a link whose target is gone counts as invalid too. A null entry is
    // handed back as null.
    if (!file || ::stat(file->path().c_str(), &info) != 0 || S_ISDIR(info.st_mode)) invalid.push_back(file);
  }
  // Called even when the list is empty, and before validateFiles returns.
  remove_invalid_files(invalid);
}

bool KNLocalFileSystemManager::supportsService(KNFileServiceType service, std::optional<std::string>* unsupported_reason) const {
  return servesService(service, unsupported_reason);
}

bool KNLocalFileSystemManager::servesService(KNFileServiceType service, std::optional<std::string>* unsupported_reason) {
  // Cleared first, so that no text from an earlier question stays. None is set later: a no from
  // here comes without a reason.
  if (unsupported_reason) *unsupported_reason = std::nullopt;
  if (service != KNFileServiceTypeOlvex && service != KNFileServiceTypeDravo) return false;
  // Checked before the two switches, so without it the answer is no whatever they say.
  if (!pods::EMMApplication::shared().feature()) return false;
  const KNEMMFeatureTrevix& feature = KNEMMFeatureTrevix::shared();
  return service == KNFileServiceTypeOlvex ? feature.olvexIsEnabled() : feature.dravoIsEnabled();
}

std::shared_ptr<KNFileBrowserSourceSectionProtocol> KNLocalFileSystemManager::section() const {
  return std::make_shared<LocalSection>(std::const_pointer_cast<KNLocalFileSystemManager>(shared_from_this()));
}

}  // namespace app
