// The list's uploads of its files to other storage: which back ends take
// them, the sheet of the toolbar's button, and the queueing (the cloud
// store's services workflow, or an outbox task for any other back end).
#include <algorithm>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/browser/kn_connector_labels.h"
#include "app/browser/pkn_file_list_view_controller.h"
#include "app/files/kn_file_system_registry.h"
#include "app/strings/kn_string.h"
#include "platform/ui/alert_controller.h"
#include "services/workflows/kn_outbox_queue.h"
#include "services/workflows/kn_outbox_upload_task.h"
#include "services/workflows/kn_services_manager.h"
#include "viewer/ui/pkn_toast.h"

namespace app {

namespace bbui = platform::ui;

namespace {

// Decides by the manager's file system id, not by the back end's unique id. A destination without
// a manager counts as another back end and takes the outbox route.
bool IsCloudStore(const KNFileSystemProtocol& destination) {
  return destination.manager() && destination.manager()->fileSystemId() == KNZFKAnalytics::kLanthorFileSystemId;
}

// Skipped when there are no analytics or no manager. The callers go on to queue either way, so the
// upload does not depend on it.
void TrackUpload(const KNFileSystemProtocol& destination) {
  const auto analytics = KNZFKAnalytics::shared();
  if (analytics && destination.manager())
    analytics->trackUploadFromLocation(KNZFKAnalytics::UPLOAD_BUTTON_LOCATION_FILE_BROWSER(),
                                       destination.manager()->fileSystemId(), std::nullopt);
}

}  // namespace

// Keeps the registry's order. One file that refuses a back end removes it for the whole selection,
// and a null file removes them all. For an empty list all_of is true, so each back end that
// supports uploading is returned; uploadButtonTapped therefore stops on an empty selection first.
std::vector<std::shared_ptr<KNFileSystemProtocol>> PKNFileListViewController::eligibleUploadFileSystemsForFiles(
    const std::vector<PKNFileInfoPtr>& files) const {
  std::vector<std::shared_ptr<KNFileSystemProtocol>> eligible;
  for (const auto& fs : KNFileSystemRegistry::shared().fileSystemInstances()) {
    if (!fs || !fs->supportsUploading()) continue;
    if (std::all_of(files.begin(), files.end(),
                    [&fs](const PKNFileInfoPtr& file) { return file && file->canUploadToFileSystem(*fs); }))
      eligible.push_back(fs);
  }
  return eligible;
}

void PKNFileListViewController::uploadButtonTapped() {
  const std::vector<PKNFileInfoPtr> files = selectedFileInfoArray().value_or(std::vector<PKNFileInfoPtr>());
  if (files.empty()) return;
  const auto eligible = eligibleUploadFileSystemsForFiles(files);
  if (eligible.empty()) return;
  auto sheet = bbui::AlertController::Make("", "", bbui::AlertController::Style::kActionSheet);
  // The sheet's actions run later, when the screen may be gone, so they hold it weakly and do
  // nothing if it cannot be locked.
  std::weak_ptr<PKNFileListViewController> weak = self();
  for (const auto& fs : eligible) {
    const std::string title = replacingTokens(KNString::IDS_SAVE_TO_TREVIXDOTCOM_ACCESSIBILITY_LABEL(),
                                              {{kConnectorNamePlaceholder, fs->displayName()}});
    // Held weakly as well: a back end that disappears while the sheet is open makes its action do
    // nothing.
    const std::weak_ptr<KNFileSystemProtocol> destination = fs;
    sheet->AddAction({title, bbui::AlertAction::Style::kDefault, [weak, files, destination](const bbui::AlertAction&) {
                        const auto s = weak.lock();
                        const auto to = destination.lock();
                        if (!s || !to) return;
                        // Leaving edit mode first does not lose the files, since the action
                        // carries its own copy of the list and no longer reads the selection.
                        s->exitEditMode();
                        TrackUpload(*to);
                        s->queueUploadFiles(files, to, nullptr);
                      }});
  }
  sheet->AddAction({KNString::IDS_CANCEL_STR(), bbui::AlertAction::Style::kCancel, nullptr});
  sheet->set_may_be_dismissed(true);
  presentFromFrontmost(sheet);
}

void PKNFileListViewController::saveFileToFileSystem(const PKNFileInfoPtr& file,
                                                     const std::shared_ptr<KNFileSystemProtocol>& destination) {
  if (!file || !destination) return;
  // Tracking is done here and in the sheet's action, not in queueUploadFiles, so a new caller of
  // that method has to track for itself.
  TrackUpload(*destination);
  queueUploadFiles({file}, destination, nullptr);
}

// Each path either runs the completion once or hands it to the services workflow, and a null
// completion is accepted.
void PKNFileListViewController::queueUploadFiles(const std::vector<PKNFileInfoPtr>& files,
                                                 const std::shared_ptr<KNFileSystemProtocol>& destination,
                                                 std::function<void()> completion) {
  if (!destination || files.empty()) {
    if (completion) completion();
    return;
  }
  if (IsCloudStore(*destination)) {
    if (const auto services = folivo::KNServicesManager::shared()) {
      // The workflow now owns the completion, so this branch must return before the call at the
      // end.
      services->initiateNonModalUploadWorkflowForFiles(files, std::move(completion));
      return;
    }
    if (completion) completion();
    return;
  }
  if (const auto queue = folivo::KNOutboxQueue::shared())
    for (const auto& file : files)
      if (file) queue->queueTask(std::make_shared<folivo::KNOutboxUploadTask>(file, destination->uniqueId()));
  // One file takes the singular text and several take the plural, each with the back end's display
  // name put in for the placeholder.
  const std::string text = files.size() == 1 ? KNString::IDS_CLOUD_FILE_UPDATING() : KNString::IDS_CLOUD_FILES_UPDATING();
  if (auto toast = folivo::PKNToast::initWithText(
          replacingTokens(text, {{kConnectorNamePlaceholder, destination->displayName()}})))
    toast->show();
  // Reached once the tasks are queued, without waiting for any transfer.
  if (completion) completion();
}

}  // namespace app
