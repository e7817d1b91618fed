// The conversion workflow: what happens to a queued export or creation
// once the outbox gets to it. The local file is stored as an unmanaged
// asset unless it is in the store already, the job is posted under a
// unique name while the service is probed every minute, and the converted
// file is given back its plain name, downloaded into the local cloud cache,
// entered in the cloud file list and announced; only then is the entry
// done. A job cut off (the app sent to the background, or ended) is never
// posted again: its result is looked for in the store by the unique name
// until the job's own time-out has passed.
//
// Each run of an entry ends once: whichever of the job's answer, the
// probe's failure or the download comes first decides, and a late answer
// of the job a failed probe cancelled is dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/main_loop.h"
#include "services/cloud/sv_documents_streaming.h"
#include "services/cloud/sv_drv_services_manager.h"
#include "services/cloud/sv_lanthor_cache_manager.h"
#include "services/cloud/sv_services_manager.h"
#include "services/workflows/kn_conversion_services.h"
#include "services/workflows/kn_services_outbox_queue_manager.h"

namespace folivo {

// Intermediate states of a conversion entry.
enum KNConversionState : std::int64_t {
  KNConversionStateNone = 0,        // nothing done yet
  KNConversionStateUploaded = 1,    // the local file is an unmanaged asset
  KNConversionStateConverted = 2,   // the job finished; the metadata is the result's
  KNConversionStateDownloaded = 3,  // the result is in the local cache
  KNConversionStateInStore = 4,     // the source was in the store when the job started
};

struct KNDRVServicesManagerConstants {
  static constexpr double timeoutTestInterval = 60.0;
  // Posted to the export options sheet with the lists it waits for (no
  // sender; the keys of PKNExportOptionsViewControllerConstants).
  static std::string notificationExportOptionsReceived() {
    return "KNDRVServicesManagerConstants.notificationExportOptionsReceived";
  }
  // Posted on the main loop once a conversion's result is in the store
  // and its copy here (no sender): the lists showing its folder list again.
  static std::string notificationConversionResultLanded() {
    return "KNDRVServicesManagerConstants.notificationConversionResultLanded";
  }
  // The ids the result's folder is known by (a std::vector<std::string>:
  // its asset id, and for the store's root the placeholder its list has;
  // absent when the service named no folder), and the result's own asset
  // id (a std::string).
  static constexpr const char* userInfoFolderIDs = "folder_asset_ids";
  static constexpr const char* userInfoAssetID = "asset_id";
};

class KNDRVServicesManager : public SVDRVServicesManager, public KNConversionServices {
 public:
  struct Options {
    SVDRVServicesManager::Options manager;
    std::shared_ptr<KNServicesOutboxQueueManager> outbox;
    SVLanthorCacheManager* cache = nullptr;
    // The loop the network watch runs on; null: the main loop.
    platform::dispatch::MainLoop* loop = nullptr;
    // The sources metadata reads ask (the app's active connectors).
    std::function<std::vector<std::string>()> active_connectors;
    // Defaults: a toast, the app's analytics, the reading position store.
    std::function<void(const std::string& text)> show_toast;
    std::function<void(const std::string& event)> track_event;
    std::function<void(std::int64_t page_index, const std::string& path)> set_last_page;
  };

  KNDRVServicesManager(SVServicesAuthManager& auth, SVServicesManager& facade, std::string master_uri,
                       Options options);
  ~KNDRVServicesManager() override;

  bool networkTimeoutTestCanceled() const { return network_timeout_test_canceled_; }
  SVDocumentsStreaming& documentsStreaming() { return *streaming_; }
  // The unique name of the converted file (base, tag, extension).
  std::string convertedFilenameForFileInfo(const KNServicesOutboxQueueFileInfo& entry, const std::string& asset_id);

  // ---- KNConversionServices (called by the outbox)
  void startConversionForFileInfo(const KNOutboxEntryPtr& entry) override;
  void finishInterruptedConversionForFileInfo(const KNOutboxEntryPtr& entry) override;
  void fetchUsersRFEPrefs(std::function<void()> success, std::function<void(const platform::Error&)> failure) override;
  void signOut() override;

  void conversionSuccessfulForFileInfo(const KNOutboxEntryPtr& entry, const SVLanthorFileMetadata& metadata);
  void conversionFailedForFileInfo(const KNOutboxEntryPtr& entry, const platform::Error& error);
  void showToast(const std::string& text);

 private:
  struct Run;
  using RunPtr = std::shared_ptr<Run>;
  RunPtr Begin(const KNOutboxEntryPtr& entry);
  void ConversionStep(const RunPtr& run, const std::string& asset_id);
  void FailureStep(const RunPtr& run, const platform::Error& error);
  void Succeeded(const RunPtr& run, const SVLanthorFileMetadata& metadata);
  void Download(const RunPtr& run);
  void ReadCloudMetadata(const KNOutboxEntryPtr& entry);
  void Failed(const RunPtr& run, const platform::Error& error);
  void testNetworkTimeout(const RunPtr& run);
  void cancelNetworkTimeoutTest(const RunPtr& run);
  void ScheduleWatch(const RunPtr& run);
  platform::dispatch::MainLoop& Loop() const;

  SVServicesManager& facade_;
  Options options_;
  std::unique_ptr<SVDocumentsStreaming> streaming_;
  bool network_timeout_test_canceled_ = false;
  RunPtr current_;
  // Entries whose uploaded copy vanished once: a second time fails them.
  std::vector<std::weak_ptr<KNServicesOutboxQueueFileInfo>> reset_once_;
};

}  // namespace folivo
