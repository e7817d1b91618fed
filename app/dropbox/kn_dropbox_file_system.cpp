/*
 * Serves one account's files by passing its id to the shared accounts object, its client or the
 * Dropbox file classes at each request. The recents handler and the file list are made at first
 * use and then kept. An upload goes from the caller to a worker queue and comes back on the main
 * queue, where its result is weighed against a cancellation flag that both sides share.
 */
#include "app/dropbox/kn_dropbox_file_system.h"

#include <filesystem>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/dropbox/kn_dropbox_file_system_manager.h"
#include "app/dropbox/kn_dropbox_utils.h"
#include "app/dropbox/pkn_dropbox_file_info.h"
#include "app/dropbox/pkn_dropbox_file_list_view_controller.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "pods/emm/emm_application.h"

namespace app {

KNDropboxFileSystem::KNDropboxFileSystem(KNDropboxFileSystemManager* manager,
                                         std::string account_id)
    : manager_(manager), account_id_(std::move(account_id)) {}

std::string KNDropboxFileSystem::uniqueId() const {
  return KNDropboxFileSystemManager::fileSystemUniqueIdFromAccountId(account_id_);
}

KNFileSystemManagerProtocol* KNDropboxFileSystem::manager() const { return manager_; }

std::shared_ptr<KNRecentFilesHandlerProtocol> KNDropboxFileSystem::recentFilesHandler() {
  if (!standard_recent_files_handler_)
    standard_recent_files_handler_ = KNStandardRecentFilesHandler::Make(uniqueId());
  return standard_recent_files_handler_;
}

void KNDropboxFileSystem::wasUnlinked() {
  if (standard_recent_files_handler_) standard_recent_files_handler_->purge();
}

std::string KNDropboxFileSystem::displayName() const {
  const auto utils = KNDropboxUtils::shared();
  return utils ? utils->sourceNameForAccountId(account_id_) : std::string();
}

void KNDropboxFileSystem::sendAnalyticsEvent() {
  KNZFKAnalytics::Track(KNZFKAnalytics::MY_DOCUMENTS_SOURCE_SELECTED_DROPBOX());
}

std::shared_ptr<platform::ui::ViewController> KNDropboxFileSystem::fileListViewController() {
  // A missing root leaves the member null, so the next call tries again; once made, the same
  // controller is returned each time.
  if (!file_list_view_controller_)
    if (auto root = PKNDropboxFileListViewController::rootFolderForAccountId(account_id_))
      file_list_view_controller_ = PKNDropboxFileListViewController::make(root);
  return file_list_view_controller_;
}

void KNDropboxFileSystem::validateFiles(
    const std::vector<PKNFileInfoPtr>& files,
    std::function<void(const std::vector<PKNFileInfoPtr>&)> remove_invalid_files) {
  // The files are checked one by one, so remove_invalid_files may run several times, with one file
  // each time, and not at all when none is gone. Files of other kinds are passed over.
  for (const PKNFileInfoPtr& file : files) {
    auto dropbox = std::dynamic_pointer_cast<PKNDropboxFileInfo>(file);
    if (!dropbox) continue;
    dropbox->fetchFileStatusWithCompletion([file, remove_invalid_files](bool gone) {
      if (gone && remove_invalid_files) remove_invalid_files({file});
    });
  }
}

bool KNDropboxFileSystem::supportsService(KNFileServiceType service,
                                          std::optional<std::string>* unsupported_reason) const {
  // For these two services the answer is the managed feature's own, or false where the feature is
  // absent or of another type, and unsupported_reason is left as it was.
  if (service == KNFileServiceTypeOlvex || service == KNFileServiceTypeDravo) {
    const auto feature =
        std::dynamic_pointer_cast<KNEMMFeatureTrevix>(pods::EMMApplication::shared().feature());
    if (!feature) return false;
    return service == KNFileServiceTypeOlvex ? feature->olvexIsEnabled()
                                             : feature->dravoIsEnabled();
  }
  if (unsupported_reason) *unsupported_reason = "0";
  return false;
}

void KNDropboxFileSystem::uploadFileInfo(const PKNFileInfoPtr& info, UploadCompletion completion,
                                         KNProgressBlock progress) {
  auto monitor = std::make_shared<KNProgress>();
  // Handed out before the checks, so the caller has a monitor even when the upload fails at once.
  if (progress) progress(monitor);
  const auto utils = KNDropboxUtils::shared();
  std::error_code error;
  const std::string local = info ? info->path() : std::string();
  // A null info gives an empty path and ends here too. This completion runs before uploadFileInfo
  // returns, while the later ones are queued on the main queue.
  if (!utils || local.empty() || !std::filesystem::is_regular_file(local, error)) {
    if (completion)
      completion(nullptr, false,
                 platform::Error(platform::kCocoaErrorDomain, platform::kFileNoSuchFileError));
    return;
  }
  const std::string name = std::filesystem::path(local).filename().string();
  folivo::DropboxUploadEntry entry;
  entry.local_path = local;
  entry.remote_path = "/" + name;
  entry.mode = folivo::DropboxUploadEntry::Mode::kAdd;  // never over a file of the same name
  entry.autorename = true;
  entry.client_modified = PKNDropboxFileInfo::clientModifiedOfFile(local);
  entry.mute = true;
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  platform::dispatch::Executor* main = &utils->mainQueue();
  monitor->setCancellationHandler([cancelled, completion, main] {
    // The exchange lets only the first cancel through, so repeated cancels complete once.
    if (cancelled->exchange(true)) return;
    main->Async([completion] {
      if (completion) completion(nullptr, false, errorForUserCancelled());
    });
  });
  // The block copies what it needs instead of capturing the back end, which may go while the
  // upload runs. Its own hold on the flag matters, as uploadBatch gets only a bare pointer to it.
  utils->workerQueue().Async(
      [client = utils->sharedClient(), account = account_id_, entry, name, cancelled, monitor, main,
       completion] {
        auto uploaded = client->uploadBatch(
            account, {entry},
            [monitor, main](std::int64_t done, std::int64_t expected) {
              main->Async([monitor, done, expected] {
                monitor->setTotalUnitCount(expected);
                monitor->setCompletedUnitCount(done);
              });
            },
            cancelled.get());
        main->Async([account, entry, name, uploaded, cancelled, monitor, completion] {
          monitor->setCancellationHandler(nullptr);
          // A cancel queues its own completion, so the result is dropped here, even that of an
          // upload that succeeded; going on would complete twice.
          if (cancelled->load() || !completion) return;
          if (!uploaded.ok()) {
            completion(nullptr, false, PKNDropboxFileInfo::errorFromDropbox(uploaded.error()));
            return;
          }
          // One entry went in, so the first result is the file's; a batch that succeeded as a
          // whole can still hold a failed entry.
          const auto& result = uploaded.value().at(0);
          if (!result.ok()) {
            completion(nullptr, false,
                       platform::Error(platform::kCocoaErrorDomain,
                                       PKNDropboxFileInfo::kWriteFailedErrorCode,
                                       {{"NSLocalizedDescription", result.error().description}}));
            return;
          }
          auto file = PKNDropboxFileInfo::make(account, result.value());
          if (!file) {
            completion(nullptr, false, errorForUnsupportedFeature());
            return;
          }
          // The new file opens from the cache, without a download.
          std::optional<platform::Error> ignored;
          // A failed copy does not fail the upload, which is already done.
          file->populateFileCacheWithDataFromFilePath(entry.local_path, &ignored);
          // The flag says whether the stored name differs from the local one: for a.pdf stored as
          // a (1).pdf it is true.
          completion(file, file->name() != name, std::nullopt);
        });
      },
      "dropbox upload");
}

// Calls completion once on either path and without testing it, so it must not be empty.
void KNDropboxFileSystem::fetchVRCThirdPartyAuthenticationWithCompletion(Completion completion) {
  const auto utils = KNDropboxUtils::shared();
  std::optional<folivo::DropboxResult<std::string>> token;
  if (utils && utils->client().isAuthorized(account_id_))
    token = utils->client().accessToken(account_id_);
  if (!token || !token->ok()) {
    completion(errorForUnsupportedFeature(), std::nullopt);
    return;
  }
  completion(std::nullopt, KNDropboxThirdPartyAuthentication{"Bearer", token->value()});
}

}  // namespace app
