// The services manager's uploads into the store: the open file's upload
// that the document waits for, the list's uploads that it does not, and
// the way back to another app while the outbox still sends a file.
#include <algorithm>

#include "app/files/pkn_file_info.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/main_loop.h"
#include "platform/net/net_error.h"
#include "platform/net/reachability.h"
#include "pods/building-blocks/file_utilities.h"
#include "services/cloud/sv_lanthor_file_metadata.h"
#include "services/cloud/sv_services_constants.h"
#include "services/workflows/kn_connector_labels.h"
#include "services/workflows/kn_services_manager.h"
#include "services/workflows/kn_upload_progress_view_controller.h"
#include "services/workflows/kn_workflows_log.h"
#include "services/workflows/pkn_progress_hud.h"
#include "viewer/ui/pkn_toast.h"

namespace folivo {

// State of one upload that the open document waits for. uploads_ holds the lasting strong
// reference, while the cancellation and status handlers hold weak ones, so a wait taken out of
// uploads_ can be freed.
struct KNServicesManager::UploadWait {
  KNOutboxEntryPtr entry;
  std::shared_ptr<app::KNProgress> progress;
  std::shared_ptr<PKNProgressHUD> hud;
  // Reset in the task endUpload posts, not in endUpload itself, which may be running inside this
  // observation's own handler.
  std::optional<platform::dispatch::Observation> status;
  UploadSuccess success;
  std::function<void(const platform::Error&)> failure;
  // Set once the user cancels. If the request then ends in failure, the failure is reported as a
  // cancellation whatever error the entry carries; if it completes first, success is still
  // reported.
  bool cancelled = false;
  // Latch set by endUpload. Cancellation tasks and status notices that arrive later see it and do
  // nothing, so the caller hears one outcome.
  bool over = false;
};

namespace {

std::string StoreText(const std::string& text) {
  return KNInstalledConnectorLabels().stringReplacingLabelForConnector(text, SVLanthorFileMetadataConstants::sourceNative);
}

platform::Error OfflineError() {
  return platform::Error(SVServicesConstants::servicesNetworkErrorDomain,
                         SVServicesConstants::servicesErrorCode_networkFailure);
}

platform::Error SignedOutError() {
  return platform::Error(SVServicesConstants::servicesErrorDomain,
                         SVServicesConstants::servicesErrorCode_authenticationFailure);
}

// A transfer that was interrupted or lost the network still counts as unsent; one that ended as
// Failed does not.
bool Unsent(std::int64_t status) {
  return status != KNFileTransferStatusCompleted && status != KNFileTransferStatusFailed &&
         status != KNFileTransferStatusNone;
}

}  // namespace

// Checks the preconditions, builds an outbox entry and a wait around it, then hands the entry to
// the outbox. The result comes later through success or failure, both run from the main loop, and
// refusals take the same route.
void KNServicesManager::initiateUploadWorkflowForOpenedFile(const std::string& path,
                                                            const std::optional<std::string>& asset_id,
                                                            const std::optional<std::string>& source,
                                                            std::int64_t last_viewed_page_index,
                                                            const std::optional<std::string>& bookmarks,
                                                            UploadSuccess success,
                                                            std::function<void(const platform::Error&)> failure) {
  // Holds failure by reference but copies it into the posted task, which runs after this call's
  // parameters are gone. Use it only above the point where failure is moved into the wait.
  const auto refuse = [&failure](platform::Error error) {
    platform::dispatch::MainLoop::Main().Post(
        [failure, error] {
          if (failure) failure(error);
        },
        "upload refused");
  };
  if (!options_.outbox) return refuse(app::errorForUnsupportedFeature());
  if (path.empty() || !pods::itemExistsAtPath(path)) return refuse(SVMissingParameterError());
  if (!auth_.isSignedIn()) return refuse(SignedOutError());
  if (!platform::net::Reachability::Shared().IsReachable()) return refuse(OfflineError());

  // An empty asset ID counts as none: "" gives a plain upload with no ID, while "a1" gives an
  // update of asset a1.
  const bool new_version = asset_id && !asset_id->empty();
  auto wait = std::make_shared<UploadWait>();
  wait->entry = std::make_shared<KNServicesOutboxQueueFileInfo>(
      path, new_version ? asset_id : std::nullopt, new_version ? KNFileTransferTypeUpdate : KNFileTransferTypeUpload,
      static_cast<std::int32_t>(last_viewed_page_index), bookmarks, false, source);
  wait->progress = wait->entry->transferProgress;
  wait->success = std::move(success);
  wait->failure = std::move(failure);
  // The wait owns the entry, the progress and the observation, whose handlers would keep it alive
  // in a cycle if they held it strongly. The alive token is tested before the manager is touched.
  std::weak_ptr<UploadWait> weak = wait;
  std::weak_ptr<bool> alive = alive_;
  wait->progress->setCancellationHandler([this, alive, weak] {
    // The display is clicked on the main loop; the handler may run on
    // whichever thread cancels, so the work goes to the main loop.
    platform::dispatch::MainLoop::Main().Post(
        [this, alive, weak] {
          const auto wait = weak.lock();
          // The upload may have ended between the click and this task, so the state is looked at
          // again here.
          if (alive.expired() || !wait || wait->over) return;
          // Set before the request is cancelled, so that the status handler already sees it when
          // the request ends.
          wait->cancelled = true;
          const std::int64_t status = wait->entry->fileTransferStatus();
          if (status == KNFileTransferStatusInProgress && wait->entry->fileTransferType() == KNFileTransferTypeUpload) {
            // Its request ends as cancelled, which ends the wait.
            lanthorRestClient().cancelPostAssetTaskWithDescription(wait->entry->uploadTaskDescription());
            return;
          }
          // Not started: it goes. A new version under way cannot be
          // called back: it goes on in the outbox, the document no longer waits.
          if (status != KNFileTransferStatusInProgress) options_.outbox->dequeueFile(*wait->entry);
          endUpload(wait, false, app::errorForUserCancelled());
        },
        "upload cancelled");
  });
  // The outcome is read from the entry's status. Only the notice sent after a change is acted on,
  // so the status read below is the new one.
  wait->status = wait->entry->Observe(
      KNServicesQueueFileInfo::fileTransferStatusPropertyName(),
      [this, alive, weak](std::string_view, platform::dispatch::Change change) {
        const auto wait = weak.lock();
        if (change != platform::dispatch::Change::kDid || alive.expired() || !wait || wait->over) return;
        switch (wait->entry->fileTransferStatus()) {
          case KNFileTransferStatusCompleted: endUpload(wait, true, std::nullopt); break;
          case KNFileTransferStatusNetworkFailed:
          case KNFileTransferStatusFailed:
          case KNFileTransferStatusInterrupted: {
            // The user was told and the document stays as it was: nothing
            // goes up later behind their back.
            options_.outbox->dequeueFile(*wait->entry);
            std::optional<platform::Error> error = wait->entry->lastError;
            // A cancelled request can also show up only as a network error, so both signs become
            // the same user-cancelled error. With neither sign and no lastError, the
            // missing-parameter error stands in.
            if (wait->cancelled || (error && error->domain() == platform::net::kNetErrorDomain &&
                                    error->code() == platform::net::kNetCancelled))
              error = app::errorForUserCancelled();
            endUpload(wait, false, error ? *error : SVMissingParameterError());
            break;
          }
          // Other statuses, such as in progress, leave the wait open.
          default: break;
        }
      });
  wait->hud = PKNProgressHUD::initWithText(StoreText(app::KNString::IDS_CLOUD_UPLOADING_STR()));
  wait->hud->setProgress(wait->progress);
  uploads_.push_back(wait);
  // Queued last: the observer, the display and the strong reference in uploads_ must be in place
  // before the outbox can change the status, or an early end could be missed.
  options_.outbox->queueFile(wait->entry);
}

// Ends a wait once; further calls return at the latch. Pass a shared_ptr held outside uploads_, as
// the handlers do with their locked copy: the parameter is a reference, and the erase below would
// change an element of uploads_ under it.
void KNServicesManager::endUpload(const std::shared_ptr<UploadWait>& wait, bool succeeded,
                                  std::optional<platform::Error> error) {
  if (wait->over) return;
  // Set before the display is closed and the callbacks are posted, so nothing these set off can
  // end the wait again.
  wait->over = true;
  uploads_.erase(std::remove(uploads_.begin(), uploads_.end(), wait), uploads_.end());
  if (wait->hud) wait->hud->close();
  // Told after the notice that ended it has gone round, from the main loop.
  platform::dispatch::MainLoop::Main().Post(
      [wait, succeeded, error] {
        // The task's own copy keeps the wait alive after its removal from uploads_. The manager is
        // not used here, so the callbacks do not depend on it still existing.
        wait->status.reset();
        const KNOutboxEntryPtr& entry = wait->entry;
        if (succeeded) {
          // Where the upload recorded no new ID or path, the entry's own values are reported.
          const std::string id = entry->uploadedAssetID.value_or(entry->assetID());
          const std::string path = entry->uploadedPath.value_or(entry->path());
          if (wait->success) wait->success(id, path);
        } else if (wait->failure) {
          wait->failure(error ? *error : SVMissingParameterError());
        }
      },
      "upload ended");
}

// Starts the uploads without waiting for them. Null items, directories and missing local files are
// skipped, and without an outbox nothing is started. For a folder, a stored copy and a local file,
// queued ends at 2 and the plural text shows.
void KNServicesManager::initiateNonModalUploadWorkflowForFiles(const std::vector<app::PKNFileInfoPtr>& files,
                                                               std::function<void()> completion) {
  std::size_t queued = 0;
  if (options_.outbox) {
    for (const auto& file : files) {
      if (!file || file->isDirectory()) continue;
      // A copy of the store's own (one kept for another device) becomes one
      // of the user's documents there: no second asset.
      const auto* cloud = dynamic_cast<const app::PKNLanthorFileInfo*>(file.get());
      // Tested before the local path, since a stored copy needs no file on disk here. One with an
      // empty asset ID falls through to the ordinary upload.
      if (cloud && !cloud->assetID().empty()) {
        const std::string id = cloud->assetID();
        std::weak_ptr<bool> alive = alive_;
        const auto failed = [](const platform::Error&) {
          KNWorkflowsLog("Services: a copy could not be kept among the documents");
        };
        // The service's addresses are known first.
        ensureLanthorRootIDWithSuccess(
            [this, alive, id, failed] {
              // Two requests follow one another and the manager may go during either, so each
              // callback tests the token again. The cache is changed only once the second has
              // succeeded.
              if (alive.expired()) return;
              putRootedForAsset(
                  id, true,
                  [this, alive, id](const std::optional<std::string>&) {
                    if (!alive.expired()) cache_.setIsRooted(true, id, true);
                  },
                  failed);
            },
            failed);
        // Counts the request as started; a later failure is only logged, and the toast may already
        // have been shown.
        ++queued;
        continue;
      }
      if (file->path().empty() || !pods::itemExistsAtPath(file->path())) continue;
      options_.outbox->queueFile(std::make_shared<KNServicesOutboxQueueFileInfo>(
          file->path(), std::nullopt, KNFileTransferTypeUpload, -1, std::nullopt, false,
          std::string(SVLanthorFileMetadataConstants::sourceNative)));
      ++queued;
    }
  }
  if (queued) {
    const std::string text = queued == 1 ? app::KNString::IDS_CLOUD_FILE_UPDATING() : app::KNString::IDS_CLOUD_FILES_UPDATING();
    if (auto toast = PKNToast::initWithText(StoreText(text))) toast->show();
  } else if (!files.empty()) {
    KNWorkflowsLog("Services: none of the files chosen for the store could be queued");
  }
  // Runs before this function returns, even if nothing was queued; it does not mean that the files
  // have arrived.
  if (completion) completion();
}

// Finds the first outbox entry not yet sent for this file. A file with an asset ID is matched by
// that ID alone, even if its path differs; otherwise the paths must be equal, and an empty path
// matches nothing.
KNOutboxEntryPtr KNServicesManager::unsentEntryForFileInfo(const app::PKNFileInfo& info) const {
  if (!options_.outbox) return nullptr;
  const auto* cloud = dynamic_cast<const app::PKNLanthorFileInfo*>(&info);
  const std::string id = cloud ? cloud->assetID() : std::string();
  for (const auto& queued : options_.outbox->filesInQueue()) {
    auto entry = std::dynamic_pointer_cast<KNServicesOutboxQueueFileInfo>(queued);
    if (!entry || !Unsent(entry->fileTransferStatus())) continue;
    if (!id.empty() ? entry->assetID() == id : (!info.path().empty() && entry->path() == info.path())) return entry;
  }
  return nullptr;
}

// Tells finish whether changes are still pending: false at once if nothing is unsent, true at once
// if an entry is queued but its task is not running. Only a running task brings up the card.
void KNServicesManager::handleReturnToSourceAppWorkflowForFileInfo(const app::PKNFileInfoPtr& info,
                                                                   std::function<void(bool pending_changes)> finish) {
  const KNOutboxEntryPtr entry = info ? unsentEntryForFileInfo(*info) : nullptr;
  if (!entry || entry->taskStatus() != KNOutboxTaskStatusInProgress) {
    if (finish) finish(entry != nullptr);
    return;
  }
  // Sent right now: the card waits for it.
  const std::shared_ptr<app::KNProgress> progress = entry->transferProgress;
  // The progress is captured by shared pointer, so the card can go on reading it after this
  // function returns.
  const auto card = KNWaitWithUploadCard(
      info, entry, [progress] { return progress->fractionCompleted(); },
      [finish](std::int64_t status) {
        if (status == KNOutboxTaskStatusCompleted && finish) finish(false);
      });
  // Without a card nobody can wait, so the return goes ahead with the changes reported as pending.
  if (!card && finish) finish(true);
}

}  // namespace folivo
