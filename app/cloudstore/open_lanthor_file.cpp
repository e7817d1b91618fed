/*
 * Opens a cloud file from its cached copy, or downloads it first. Both entry points ask the same
 * things in the same order: whether the local copy is current, then whether the network is
 * reachable; only then do they wrap the file in a DownloadingLanthorFileInfo, whose load is the
 * transfer. The transfer's blocks post to the main loop, where the progress, the cache records and
 * the caller's blocks are handled. The cache entry made at the end is what the currency test reads
 * next time, so a later open of the same version needs no network.
 */
#include "app/cloudstore/open_lanthor_file.h"

#include <optional>
#include <string>

#include "app/browser/kn_connector_labels.h"
#include "app/files/kn_document_viewer.h"
#include "app/files/kn_progress.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/main_loop.h"
#include "platform/net/net_error.h"
#include "pods/building-blocks/file_utilities.h"
#include "pods/ims/quendal_ux_auth_manager.h"
#include "services/cloud/sv_lanthor_cache_manager.h"
#include "services/cloud/sv_services.h"
#include "services/cloud/sv_services_auth_manager.h"
#include "services/cloud/sv_services_constants.h"
#include "services/cloud/sv_services_manager.h"
#include "viewer/ui/pkn_toast.h"

namespace app {

namespace {

// Why a cloud file is not opened, in words: the services missing, or a
// name or an id of the service's that would lead out of the cache folder.
std::string WhyNotOpened(bool services, const folivo::SVLanthorFileMetadata* record) {
  if (!services || !record) return std::string(pods::kNotConfiguredText) + ".";
  // Reached when no path could be made although services and record exist. A sound name therefore
  // leaves the id to blame: "../escape.pdf" gets the name text, "h.pdf" with the id "../../x" gets
  // the id text. If both are bad, the name is reported.
  const bool name = pods::isSinglePathComponent(record->name);
  return replacingTokens(name ? KNString::IDS_CLOUD_ID_LEADS_OUT_STR() : KNString::IDS_CLOUD_NAME_LEADS_OUT_STR(),
                         {{"$FILE_NAME$", record->name}});
}

// The cloud file the viewer loads before opening: its load is the
// download. Copies (what the open document keeps) are plain cloud files.
class DownloadingLanthorFileInfo final : public PKNLanthorFileInfo {
 public:
  explicit DownloadingLanthorFileInfo(const PKNLanthorFileInfo& file) { copyLanthorFieldsFrom(file); }

  // Returns true on each path, a refusal included, because the outcome comes through the blocks; a
  // caller that takes false to mean "nothing to load" would open the file at once. A refusal calls
  // failure before this returns.
  bool loadWithSuccess(KNSuccessBlock success, KNFailureBlock failure, KNProgressBlock monitor) override {
    const std::shared_ptr<folivo::SVServicesManager> manager = folivo::SVServicesManager::shared();
    const std::shared_ptr<folivo::SVLanthorFileMetadata> record = metadata();
    const std::optional<std::string> path =
        record ? folivo::SVServices::lanthorCachedPathForAssetID(record->assetID, record->name, true) : std::nullopt;
    if (!manager || !path) {
      // No services, or an id or name that makes no path inside the cache:
      // refused, saying why (nothing is written anywhere).
      if (failure)
        failure(platform::Error(folivo::SVServicesConstants::servicesErrorDomain,
                                folivo::SVServicesConstants::servicesErrorCode_JSONParsingFailure,
                                {{"NSLocalizedDescription", WhyNotOpened(manager != nullptr, record.get())}}));
      return true;
    }
    // Set before any byte has come, so path() may name a file that is not there yet.
    setPath(*path);
    auto progress = std::make_shared<KNProgress>();
    // The listed size serves as the total until the server states a length.
    progress->setTotalUnitCount(static_cast<std::int64_t>(record->size));
    const std::string asset_id = record->assetID;
    // Held weakly, so a progress kept by a screen does not keep the services alive; once they are
    // gone a cancel does nothing.
    std::weak_ptr<folivo::SVServicesManager> weak_manager = manager;
    progress->setCancellationHandler([weak_manager, asset_id] {
      if (const auto held = weak_manager.lock()) held->cancelDownloadForAsset(asset_id);
    });
    // Handed over before the transfer starts, so it can be cancelled from the beginning;
    // loadLanthorLocalCopy relies on this to fill its progress slot.
    if (monitor) monitor(progress);
    // The blocks capture this reference by reference, which binds them to the loop itself and not
    // to this local, so they can run after the method has returned.
    platform::dispatch::MainLoop& main = platform::dispatch::MainLoop::Main();
    // A copy by value: what is entered into the cache is the version asked for, even if the shared
    // record changes during the transfer.
    const folivo::SVLanthorFileMetadata copy = *record;
    const std::string local = *path;
    manager->downloadAsset(
        asset_id, local, true,
        [progress, monitor, &main](std::int64_t, std::int64_t written, std::int64_t expected) {
          main.Post(
              [progress, monitor, written, expected] {
                // A length of zero or less is taken as unknown and leaves the listed size as the
                // total.
                if (expected > 0) progress->setTotalUnitCount(expected);
                progress->setCompletedUnitCount(written);
                // Each report goes to the viewer, whose cloud download
                // screen is given the bytes received, not asked for them.
                if (monitor && !progress->isCancelled()) monitor(progress);
              },
              "cloud download progress");
        },
        [copy, local, success, failure, progress, &main] {
          main.Post(
              [copy, local, success, failure, progress] {
                // Comes before the cancel test on purpose of order: a file that arrived whole is
                // recorded even when it is no longer wanted, and the next open can use it.
                EnterIntoCache(copy, local);
                // Cancelled before the transfer began: whole, but not wanted open.
                if (progress->isCancelled()) {
                  if (failure) failure(platform::net::NetErrorObject(platform::net::kNetCancelled));
                  return;
                }
                if (success) success();
              },
              "cloud download done");
        },
        [failure, &main](const platform::Error& error) {
          main.Post([failure, error] { if (failure) failure(error); }, "cloud download failed");
        },
        record->size);
    return true;
  }

 private:
  void copyLanthorFieldsFrom(const PKNLanthorFileInfo& file) {
    // The cast is unchecked, so copy() of a cloud file must yield a PKNLanthorFileInfo. The path
    // is taken from the file itself.
    const auto plain = std::static_pointer_cast<PKNLanthorFileInfo>(file.copy());
    setMetadata(plain->metadata());
    setPath(file.path());
  }

  static void EnterIntoCache(const folivo::SVLanthorFileMetadata& record, const std::string& path) {
    const bool signed_in = folivo::SVServicesAuthManager::shared().isSignedIn();
    folivo::SVServices::setCloudNameForFile(record.name, path);
    folivo::SVServices::setCloudModifiedDateForFile(record.modifiedDate.seconds, path, signed_in);
    const std::shared_ptr<folivo::SVServicesManager> manager = folivo::SVServicesManager::shared();
    // True for a file with a parent other than the auto-upload folder. With no services to name
    // that folder, having a parent is enough.
    const bool rooted = record.parentID && (!manager || record.parentID != manager->autoUploadID());
    folivo::SVLanthorCacheManager::shared().addFileToCacheWithFilename(
        record.name, record.assetID, record.modifiedDate, false, false, record.isShared, rooted, record.source);
  }
};

}  // namespace

bool lanthorLocalCopyIsCurrent(const PKNLanthorFileInfo& file) {
  const std::shared_ptr<folivo::SVLanthorFileMetadata>& record = file.metadata();
  // The disk is checked as well as the list, since an entry can outlast its file.
  if (!record || file.path().empty() || !pods::itemExistsAtPath(file.path())) return false;
  const auto entry = folivo::SVLanthorCacheManager::shared().entryWithAssetID(record->assetID);
  // Dates are compared for equality, not order, so a listing with any other date, even an earlier
  // one, means a new download. The entry's own path must also be the one this file carries.
  return entry && entry->modifiedDate == record->modifiedDate &&
         folivo::SVLanthorCacheManager::localCopyPath(*entry) == file.path();
}

namespace {

// Offline with no current copy: the toast that says so; false.
bool ReachableOrSaySo(const PKNLanthorFileInfo& file, const OpenLanthorFileOptions& options) {
  const bool reachable =
      options.network_reachable ? options.network_reachable() : folivo::SVServicesAuthManager::shared().networkReachable();
  if (reachable) return true;
  // Stays empty for the store's own files, so the label names a connector only when the file came
  // from one.
  std::optional<std::string> connector;
  if (file.metadata() && file.metadata()->source != folivo::SVLanthorFileMetadataConstants::sourceNative)
    connector = file.metadata()->source;
  folivo::PKNToast::initWithText(stringReplacingLabelForConnector(KNString::IDS_CLOUD_OFFLINE(), connector))->show();
  return false;
}

}  // namespace

void openLanthorFile(const PKNLanthorFileInfo& file, const OpenLanthorFileOptions& options) {
  if (lanthorLocalCopyIsCurrent(file)) {
    KNDocumentViewer::shared().loadAndOpenDocWithFileInfo(file.copy(), 0);
    return;
  }
  if (!ReachableOrSaySo(file, options)) return;
  KNDocumentViewer::shared().loadAndOpenDocWithFileInfo(std::make_shared<DownloadingLanthorFileInfo>(file), 0);
}

// Each ending reaches loaded: a current copy or the offline case before this returns, a download
// later. Offline does not call failed; a failed download calls failed first and then loaded with
// null.
std::function<void()> loadLanthorLocalCopy(const PKNLanthorFileInfo& file, LanthorLocalCopyLoaded loaded,
                                           std::function<void(const platform::Error&)> failed,
                                           const OpenLanthorFileOptions& options) {
  if (lanthorLocalCopyIsCurrent(file)) {
    if (loaded) loaded(std::static_pointer_cast<PKNLanthorFileInfo>(file.copy()));
    return {};
  }
  if (!ReachableOrSaySo(file, options)) {
    if (loaded) loaded(nullptr);
    return {};
  }
  auto download = std::make_shared<DownloadingLanthorFileInfo>(file);
  // A slot shared by the monitor block, which fills it, and the returned function, which reads it
  // when called.
  auto progress = std::make_shared<std::shared_ptr<KNProgress>>();
  // A name or id that makes no path fails before the load returns: then
  // there is nothing to cancel.
  auto ended = std::make_shared<bool>(false);
  // The success block holds download, so the object outlives this function for as long as the
  // transfer keeps the block.
  download->loadWithSuccess(
      [download, loaded, ended] {
        *ended = true;
        // The copy handed on is a plain cloud file at the downloaded path.
        if (loaded) loaded(std::static_pointer_cast<PKNLanthorFileInfo>(download->copy()));
      },
      [loaded, failed, ended](const platform::Error& error) {
        *ended = true;
        if (failed) failed(error);
        if (loaded) loaded(nullptr);
      },
      [progress](const std::shared_ptr<KNProgress>& monitor) { *progress = monitor; });
  if (*ended) return {};
  return [progress] {
    if (*progress) (*progress)->cancel();
  };
}

}  // namespace app
