// The network operations of the Dropbox file information: making the local
// copy current before a document opens, saving it back, asking whether the
// file still exists, and its shared link. Requests run on the Dropbox
// worker queue; every answer is applied on the main queue.
//
// A save replaces the server's file only at the revision the copy was made
// from: when the file changed elsewhere meanwhile, the server keeps both
// (it names ours beside it) and the user is told, instead of the edits
// made elsewhere being overwritten.
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/dropbox/kn_dropbox_utils.h"
#include "app/dropbox/pkn_dropbox_file_info.h"
#include "platform/dispatch/notification_center.h"

namespace app {
namespace {

namespace fs = std::filesystem;

void RemoveSlotOf(const std::string& copy) {
  std::error_code ignored;
  const fs::path slot = fs::path(copy).parent_path();
  if (PKNDropboxFileInfo::isSlotName(slot.filename().string())) fs::remove_all(slot, ignored);
}

platform::Error NotLinked() {
  return platform::Error(
      PKNDropboxFileInfo::kDropboxErrorDomain, 1,
      {{"NSLocalizedDescription", std::string("This Dropbox account is not linked.")}});
}

// Progress reports land on the main queue.
folivo::DropboxProgress ReportTo(const std::shared_ptr<KNProgress>& progress,
                                 platform::dispatch::Executor& main) {
  return [progress, &main](std::int64_t done, std::int64_t expected) {
    main.Async([progress, done, expected] {
      progress->setTotalUnitCount(expected);
      progress->setCompletedUnitCount(done);
    });
  };
}

}  // namespace

std::string PKNDropboxFileInfo::clientModifiedOfFile(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return "";
  std::tm parts{};
  gmtime_r(&info.st_mtime, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

bool PKNDropboxFileInfo::loadWithSuccess(KNSuccessBlock success, KNFailureBlock failure,
                                         KNProgressBlock progress) {
  const auto utils = KNDropboxUtils::shared();
  if (!utils || !utils->client().isAuthorized(account_id_)) {
    if (failure) failure(NotLinked());
    return true;
  }
  const std::optional<std::string> found = findCachedFilePath();
  // A copy someone uses is used as it is, without asking the server.
  if (found && refCountAtPath(*found) != 0) {
    cached_file_path_ = found;
    if (success) success();
    return true;
  }
  if (!found) {
    startDownload(std::move(success), std::move(failure), std::move(progress));
    return true;
  }
  auto weak = std::weak_ptr<PKNDropboxFileInfo>(
      std::static_pointer_cast<PKNDropboxFileInfo>(shared_from_this()));
  utils->workerQueue().Async(
      [weak, client = utils->sharedClient(), account = account_id_, path = remote_path_,
       copy = *found, main = &utils->mainQueue(), success, failure, progress] {
        auto metadata = client->getMetadata(account, path);
        main->Async([weak, metadata, copy, success, failure, progress] {
          const auto info = weak.lock();
          if (!info) return;
          if (!metadata.ok() || !metadata.value().isFile()) {
            if (failure)
              failure(metadata.ok() ? errorForUnsupportedFeature()
                                    : errorFromDropbox(metadata.error()));
            return;
          }
          if (revisionAtPath(copy) == metadata.value().rev) {
            info->cached_file_path_ = copy;
            if (success) success();
            return;
          }
          // The copy is outdated and unused: a fresh one replaces it.
          RemoveSlotOf(copy);
          info->startDownload(success, failure, progress);
        });
      },
      "dropbox metadata");
  return true;
}

void PKNDropboxFileInfo::startDownload(KNSuccessBlock success, KNFailureBlock failure,
                                       KNProgressBlock progress) {
  const auto utils = KNDropboxUtils::shared();
  const std::optional<std::string> destination = createNewCachedFilePath();
  if (!utils || !destination) {
    if (failure)
      failure(platform::Error(kDropboxErrorDomain, 2,
                              {{"NSLocalizedDescription",
                                std::string("The file's name cannot be used on this computer.")}}));
    return;
  }
  auto monitor = std::make_shared<KNProgress>();
  if (progress) progress(monitor);
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  platform::dispatch::Executor* main = &utils->mainQueue();
  monitor->setCancellationHandler([cancelled, copy = *destination, failure, main] {
    if (cancelled->exchange(true)) return;
    RemoveSlotOf(copy);
    main->Async([failure] {
      if (failure) failure(errorForUserCancelled());
      KNZFKAnalytics::Track(KNZFKAnalytics::DOCUMENT_DOWNLOAD_CANCELED_DROPBOX());
    });
  });
  // The request holds the file info until its answer is applied.
  auto self = std::static_pointer_cast<PKNDropboxFileInfo>(shared_from_this());
  utils->workerQueue().Async(
      [self, client = utils->sharedClient(), copy = *destination, listed = size_, cancelled, monitor,
       main, success, failure] {
        // No more than the listing's size allows: a server that keeps
        // sending past it is stopped, not left to fill the cache's disk.
        auto metadata = client->download(self->account_id_, self->remote_path_, copy,
                                         ReportTo(monitor, *main), cancelled.get(), listed);
        main->Async([self, metadata, copy, cancelled, monitor, success, failure] {
          // The handler holds the caller's blocks, which may hold the progress.
          monitor->setCancellationHandler(nullptr);
          if (cancelled->load()) {
            RemoveSlotOf(copy);
            return;
          }
          if (!metadata.ok() || !metadata.value().isFile()) {
            RemoveSlotOf(copy);
            if (failure)
              failure(metadata.ok() ? errorForUnsupportedFeature()
                                    : errorFromDropbox(metadata.error()));
            return;
          }
          self->updateFromMetadata(metadata.value());
          setRemotePath(metadata.value().path_lower, copy);
          setRevision(metadata.value().rev, copy);
          self->cached_file_path_ = copy;
          if (success) success();
        });
      },
      "dropbox download");
}

void PKNDropboxFileInfo::storeWithSuccess(KNSuccessBlock success, KNFailureBlock failure,
                                          KNProgressBlock progress,
                                          const std::shared_ptr<const KNPersistentFileMetadata>&) {
  auto monitor = std::make_shared<KNProgress>();
  if (progress) progress(monitor);
  cached_file_path_ = findCachedFilePath();
  if (!cachedFileExists()) {
    if (failure)
      failure(platform::Error(platform::kCocoaErrorDomain, platform::kFileNoSuchFileError));
    return;
  }
  const auto utils = KNDropboxUtils::shared();
  if (!utils || !utils->client().isAuthorized(account_id_)) {
    if (failure) failure(NotLinked());
    return;
  }
  const std::string copy = *cached_file_path_;
  folivo::DropboxUploadEntry entry;
  entry.local_path = copy;
  entry.remote_path = path_display_;
  // At the copy's revision: a file changed elsewhere is not overwritten;
  // the server then keeps ours beside it.
  const std::optional<std::string> base = revisionAtPath(copy) ? revisionAtPath(copy) : rev_;
  entry.mode =
      base ? folivo::DropboxUploadEntry::Mode::kUpdate : folivo::DropboxUploadEntry::Mode::kAdd;
  entry.update_rev = base.value_or("");
  entry.autorename = true;
  entry.client_modified = clientModifiedOfFile(copy);
  entry.mute = true;

  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  platform::dispatch::Executor* main = &utils->mainQueue();
  monitor->setCancellationHandler([cancelled, failure, main] {
    if (cancelled->exchange(true)) return;
    main->Async([failure] {
      if (failure) failure(errorForUserCancelled());
    });
  });
  auto self = std::static_pointer_cast<PKNDropboxFileInfo>(shared_from_this());
  utils->workerQueue().Async(
      [self, client = utils->sharedClient(), entry, copy, cancelled, monitor, main, success,
       failure] {
        auto uploaded = client->uploadBatch(self->account_id_, {entry}, ReportTo(monitor, *main),
                                            cancelled.get());
        main->Async([self, uploaded, copy, cancelled, monitor, success, failure] {
          monitor->setCancellationHandler(nullptr);
          if (cancelled->load()) return;
          if (!uploaded.ok()) {
            if (failure) failure(errorFromDropbox(uploaded.error()));
            return;
          }
          const auto& result = uploaded.value().at(0);
          if (!result.ok()) {
            if (!failure) return;
            // Refused without a call error: a failure all the same.
            if (result.error().kind == folivo::DropboxError::Kind::kRefused)
              failure(platform::Error(platform::kCocoaErrorDomain, kWriteFailedErrorCode,
                                      {{"NSLocalizedDescription", result.error().description}}));
            else
              failure(errorFromDropbox(result.error()));
            return;
          }
          const folivo::DropboxMetadata& metadata = result.value();
          const std::string old_path = self->remote_path_;
          const bool beside = metadata.path_lower != old_path;
          setRemotePath(metadata.path_lower, copy);
          setRevision(metadata.rev, copy);
          self->updateFromMetadata(metadata);
          self->cached_file_path_ = copy;
          if (beside) {
            // The file on the server is still the one changed elsewhere:
            // its other file infos keep describing it.
            platform::dispatch::NotificationCenter::Default().Post(
                notificationSavedBesideConflict(), self.get(), {{kNewNameKey, metadata.name}});
          } else {
            platform::dispatch::NotificationCenter::Default().Post(
                notificationDBMetadataChanged(), self.get(),
                {{kAccountIdKey, self->account_id_},
                 {kOldRemotePathKey, old_path},
                 {kNewMetadataKey, metadata}});
          }
          if (success) success();
        });
      },
      "dropbox upload");
}

void PKNDropboxFileInfo::fetchFileStatusWithCompletion(std::function<void(bool gone)> completion) {
  const auto utils = KNDropboxUtils::shared();
  if (!utils || !utils->client().isAuthorized(account_id_)) {
    if (completion) completion(false);
    return;
  }
  utils->workerQueue().Async(
      [client = utils->sharedClient(), account = account_id_, path = remote_path_,
       main = &utils->mainQueue(), completion] {
        auto metadata = client->getMetadata(account, path);
        // Only a definite "not found" means gone: offline, a busy server or
        // a locked keyring keep the entry.
        const bool gone = metadata.ok()
                              ? metadata.value().kind == folivo::DropboxMetadata::Kind::kDeleted
                              : metadata.error().isNotFound();
        main->Async([completion, gone] {
          if (completion) completion(gone);
        });
      },
      "dropbox status");
}

bool PKNDropboxFileInfo::createPublicLinkWithCompletion(
    std::function<void(std::optional<std::string>, std::optional<platform::Error>)> completion,
    KNProgressBlock progress) {
  auto monitor = std::make_shared<KNProgress>();
  if (progress) progress(monitor);
  const auto utils = KNDropboxUtils::shared();
  if (!utils || !utils->client().isAuthorized(account_id_)) {
    if (completion) completion(std::nullopt, NotLinked());
    return true;
  }
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  platform::dispatch::Executor* main = &utils->mainQueue();
  monitor->setCancellationHandler([cancelled, completion, main] {
    if (cancelled->exchange(true)) return;
    main->Async([completion] {
      if (completion) completion(std::nullopt, errorForUserCancelled());
    });
  });
  utils->workerQueue().Async(
      [client = utils->sharedClient(), account = account_id_, path = remote_path_, main, cancelled,
       monitor, completion] {
        auto link = client->sharedLink(account, path, cancelled.get());
        main->Async([link, cancelled, monitor, completion] {
          monitor->setCancellationHandler(nullptr);
          if (cancelled->load() || !completion) return;
          if (link.ok())
            completion(link.value(), std::nullopt);
          else
            completion(std::nullopt, errorFromDropbox(link.error()));
        });
      },
      "dropbox shared link");
  return true;
}

}  // namespace app
