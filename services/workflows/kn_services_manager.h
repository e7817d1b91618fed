// The app's services manager over the cloud facade: it runs the upload
// outbox's transfers (new assets and new versions through the facade,
// conversions through the installed conversion services), remembers the
// connectors the system-folders answer names (also across launches, in a
// keyed-archive preference), signs the app's own state out after the
// facade, and runs the outbox again whenever the app becomes active.
//
// Signing out keeps the user's unsent work: a cached copy that an
// unfinished outbox entry still had to upload is moved into the documents
// folder under a free name (the cache folder is emptied next), and the
// user is told where.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/observation.h"
#include "pods/building-blocks/prefs.h"
#include "services/cloud/sv_services_manager.h"
#include "services/workflows/kn_conversion_services.h"
#include "services/workflows/kn_services_outbox_queue_manager.h"

namespace folivo {

class KNServicesRFEQueueManager;

struct KNServicesManagerConstants {
  // After a sign-out kept unsent files: user info "paths", the files' new
  // paths (std::vector<std::string>).
  static std::string notificationUnsentFilesKept() { return "KNServicesManagerConstants.notificationUnsentFilesKept"; }
};

// The connectors of the last system-folders answer, by name.
inline const pods::BBPref<pods::PrefKind::kData> kCachedConnectorList{"lanthorCachedConnectorList"};
inline constexpr char kLocalRoamlinkFilesKey[] = "lanthorLocalRoamlinkFiles";

class KNServicesManager : public SVServicesManager, public KNOutboxTransfers {
 public:
  struct Options {
    SVServicesManager::Options facade;
    std::shared_ptr<KNServicesOutboxQueueManager> outbox;
    std::shared_ptr<KNServicesRFEQueueManager> rfe_queue;
    // None: the conversion workflow over this manager.
    std::shared_ptr<KNConversionServices> conversions;
    // On activation, once the old cache was converted: the cache's refresh.
    std::function<bool()> cache_migrated;
    std::function<void()> refresh_cache;
    // The upload analytics (success true or false); none: nothing sent.
    std::function<void(bool success)> track_upload;
    // Tells the user which unsent files a sign-out kept (their new paths).
    std::function<void(const std::vector<std::string>& kept)> tell_user_kept_files;
  };

  static std::shared_ptr<KNServicesManager> make(SVServicesAuthManager& auth, SVLanthorCacheManager& cache,
                                                 std::string master_uri, Options options);
  // Makes this class the facade's shared manager: the first
  // SVServicesManager::shared() makes one over the shared sign-in and cache
  // managers, with the options asked for then, and gives the sign-in
  // manager its hooks.
  static void installAsShared(std::function<Options()> options);
  // The facade's shared manager as this class; none before installAsShared.
  static std::shared_ptr<KNServicesManager> shared();
  ~KNServicesManager() override;

  // The sign-in manager's hooks into this manager (sign-out, streaming info).
  std::shared_ptr<SVServicesHooks> hooks();

  const std::shared_ptr<KNConversionServices>& drvServicesManager() const { return options_.conversions; }
  const std::shared_ptr<KNServicesOutboxQueueManager>& outbox() const { return options_.outbox; }

  // The facade's answer, whose connectors become the recent ones.
  void getSystemFolders(SystemFolders success, Failure failure);
  std::vector<std::string> activeConnectors() const;
  std::optional<platform::settings::Dictionary> connectorInfoForName(const std::string& name) const;

  // Signed in: fetches the streaming preferences, then completion (with
  // the error on failure); signed out: nothing, no completion.
  void updateRFEInfoWithCompletion(std::function<void(const std::optional<platform::Error>&)> completion);

  // ---- KNOutboxTransfers
  void uploadFileWithFileInfo(const KNOutboxEntryPtr& entry) override;
  void putAssetWithFileInfo(const KNOutboxEntryPtr& entry, bool auto_promote, Progress progress) override;
  void startConversionForFileInfo(const KNOutboxEntryPtr& entry) override;
  // Uploads cut off by a cancelled request wait again; conversions go to
  // the conversion services.
  void finishInterruptedConversionForFileInfo(const KNOutboxEntryPtr& entry) override;

  void trackUploadSuccess();
  void trackUploadFailure();

  // ---- Uploads into the store
  // The open file as a new asset of the store's top folder (no asset id)
  // or as a new version of its asset (an id), through the outbox, under a
  // busy display that follows the transfer; a click on it cancels. Offline
  // or signed out it fails at once and queues nothing; a failed or
  // cancelled upload leaves nothing in the outbox. success: the asset's id
  // and the path of the store's local copy (under the name the store gave
  // it); failure: why (a cancel is the user-cancelled error). Both run on
  // the main loop, once.
  using UploadSuccess = std::function<void(const std::string& asset_id, const std::string& path)>;
  void initiateUploadWorkflowForOpenedFile(const std::string& path, const std::optional<std::string>& asset_id,
                                           const std::optional<std::string>& source,
                                           std::int64_t last_viewed_page_index,
                                           const std::optional<std::string>& bookmarks, UploadSuccess success,
                                           std::function<void(const platform::Error&)> failure);
  // Files of a list as new assets, queued without waiting (offline they
  // wait for the network); a copy of the store's own asset (kept for
  // another device) joins the user's documents instead. A toast says so;
  // completion at once.
  void initiateNonModalUploadWorkflowForFiles(const std::vector<app::PKNFileInfoPtr>& files,
                                              std::function<void()> completion);
  // The way back to the app a file of the store came from: while the
  // outbox sends the file, the upload card waits for it (a failure is
  // told and the user stays); then finish hears whether changes are still
  // waiting to go (a store of it queued but not running).
  void handleReturnToSourceAppWorkflowForFileInfo(const app::PKNFileInfoPtr& info,
                                                  std::function<void(bool pending_changes)> finish);
  // The outbox entry of a file of the store not yet sent (none: nothing waits).
  KNOutboxEntryPtr unsentEntryForFileInfo(const app::PKNFileInfo& info) const;

  // ---- The cross-device list's local files
  // A closed local file is recorded (by path, with the time) for the list
  // the user sees on other devices. Opening it again clears the asset id
  // recorded for its cloud copy, which no longer stands for what is on
  // disk. The record is the signed-in user's: sign-out empties it.
  void saveLocalRoamlinkFile(const std::string& path);
  void openLocalRoamlinkFile(const std::string& path);
  // path -> {"closed": date, "assetID": text once its copy has one}.
  static platform::settings::Dictionary localRoamlinkFiles();

  void signOut() override;

 private:
  KNServicesManager(SVServicesAuthManager& auth, SVLanthorCacheManager& cache, std::string master_uri, Options options);
  void restoreConnectors();
  void storeConnectors();
  void applicationBecameActive();
  // Moves the unsent cached copies into Documents; their new paths.
  std::vector<std::string> keepUnsentFiles();

  SVServicesAuthManager& auth_;
  SVLanthorCacheManager& cache_;
  Options options_;
  platform::settings::Dictionary connectors_;
  std::optional<platform::dispatch::Observation> activation_;
  struct UploadWait;
  void endUpload(const std::shared_ptr<UploadWait>& wait, bool succeeded, std::optional<platform::Error> error);
  std::vector<std::shared_ptr<UploadWait>> uploads_;
  std::weak_ptr<KNServicesManager> self_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace folivo
