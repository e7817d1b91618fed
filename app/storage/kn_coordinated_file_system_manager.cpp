/*
 * Answers for picked files, which have no folder or list behind them: uploads are refused at once,
 * services depend on the management switches, and choosing the source opens the picker. Recents
 * are created on first use, and their entries are checked off the main thread, with the result
 * handed back on the main loop.
 */
#include "app/storage/kn_coordinated_file_system_manager.h"

#include "app/files/kn_emm_feature_trevix.h"
#include "app/storage/kn_document_picker.h"
#include "app/storage/kn_document_picker_analytics.h"
#include "app/storage/kn_file_locations.h"
#include "app/storage/pkn_coordinated_file_info.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/main_loop.h"

namespace app {

// Made once and then shared, so that callers work on the same recents; an empty folder means the
// handler's default one.
std::shared_ptr<KNRecentFilesHandlerProtocol> KNCoordinatedFileSystemManager::recentFilesHandler() {
  if (!standard_recent_files_handler_)
    standard_recent_files_handler_ = recents_folder_.empty() ? KNStandardRecentFilesHandler::Make(uniqueId())
                                                             : KNStandardRecentFilesHandler::Make(uniqueId(), recents_folder_);
  return standard_recent_files_handler_;
}

std::string KNCoordinatedFileSystemManager::displayName() const { return KNString::IDS_DOCUMENT_PICKER_LABEL(); }

std::string KNCoordinatedFileSystemManager::name() const { return KNString::IDS_SOURCE_SWITCHER_DOCPICKER(); }

void KNCoordinatedFileSystemManager::uploadFileInfo(const PKNFileInfoPtr&, UploadCompletion completion, KNProgressBlock) {
  if (completion) completion(nullptr, false, errorForUnsupportedFeature());
}

void KNCoordinatedFileSystemManager::validateFiles(const std::vector<PKNFileInfoPtr>& files,
                                                   std::function<void(const std::vector<PKNFileInfoPtr>&)> remove_invalid_files) {
  // Both arguments are captured by value and this is not, so the check may outlive the caller and
  // the manager.
  PKNCoordinatedFileInfo::presenterQueue().Async(
      [files, remove_invalid_files] {
        std::vector<PKNFileInfoPtr> gone;
        for (const auto& file : files) {
          const auto* picked = dynamic_cast<const PKNCoordinatedFileInfo*>(file.get());
          // Only a definite kGone counts. Files of another type are passed over, and the callback
          // comes even when none are gone.
          if (picked && KNFileLocations::shared().presence(picked->securityScopedURL()) == KNFileLocations::Presence::kGone)
            gone.push_back(file);
        }
        platform::dispatch::MainQueue().Async(
            [gone, remove_invalid_files] {
              if (remove_invalid_files) remove_invalid_files(gone);
            },
            "picked files validated");
      },
      "picked files validation");
}

bool KNCoordinatedFileSystemManager::supportsService(KNFileServiceType service,
                                                     std::optional<std::string>* unsupported_reason) const {
  // Cleared first, so a caller never reads a stale reason; a refusal gives none.
  if (unsupported_reason) *unsupported_reason = std::nullopt;
  if (service == KNFileServiceTypeDravo) return KNEMMFeatureTrevix::shared().dravoIsEnabled();
  if (service == KNFileServiceTypeOlvex) return KNEMMFeatureTrevix::shared().olvexIsEnabled();
  return false;
}

void KNCoordinatedFileSystemManager::sendAnalyticsEvent() {
  KNDocumentPickerAnalytics::trackEvent(KNDocumentPickerAnalytics::MY_DOCUMENTS_SOURCE_SELECTED_DOCPICKER);
}

// Without a view there is nothing to present from, so the choice is ignored.
void KNCoordinatedFileSystemManager::wasChosenFromView(platform::ui::View* view, std::function<void()>) {
  if (view) KNDocumentPicker::shared().presentFromView(*view);
}

}  // namespace app
