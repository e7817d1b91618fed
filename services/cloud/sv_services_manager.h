// The one entry point of the app to the cloud store's file service: every
// call passes the sign-in gate, then one operation of the REST client with
// the current access token, then a little local work (ids in memory, a
// folder's listing files, the cached-file list), then exactly one of its
// caller's callbacks. Failed REST calls become the services' errors by one
// mapping (apiFailedWithStatusCode). Local paths made of server ids and
// names are checked to be one component each, inside the cloud root,
// before anything is written.
//
// Set-up, discovery, system folders, listings and downloads live in
// sv_services_manager.cpp; recents, uploads, file operations, public links
// and sign-out in sv_services_manager_operations.cpp.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/notification_center.h"
#include "platform/error.h"
#include "platform/settings/value.h"
#include "services/cloud/sv_lanthor_cache_manager.h"
#include "services/cloud/sv_lanthor_file_metadata.h"
#include "services/cloud/sv_lanthor_rest_client.h"
#include "services/cloud/sv_services_auth_manager.h"

namespace folivo {

struct SVServicesManagerConstants {
  static constexpr const char* lanthorFolderEtag = "Etag";
  static constexpr const char* lanthorPlaceholderRootID = kLanthorPlaceholderRootID;
  static constexpr long serverLastAccessTime = -1;
  static constexpr long LanthorMinErrorCode = 400;
  static constexpr long LanthorMaxErrorCode = 504;
  static constexpr long InvalidDownloadTokenCode = 401;
  static constexpr int searchSortOrderDescending = 0;
  static constexpr int searchSortOrderAscending = 1;
  static std::string notificationAPIReady() { return "SVServicesManagerConstants.notificationAPIReady"; }
  // Listings refreshed together, at most.
  static constexpr int maxConcurrentRefreshListings = 4;
};

// The application's notification that it became active again.
inline constexpr char kSVApplicationDidBecomeActive[] = "ApplicationDidBecomeActiveNotification";

class SVServicesManager {
 public:
  using Failure = std::function<void(const platform::Error&)>;
  using Listing = std::function<void(const std::optional<std::vector<SVLanthorFileMetadata>>& members,
                                     const std::optional<std::string>& etag)>;
  using SystemFolders = std::function<void(const platform::settings::Dictionary& folders,
                                           const std::optional<platform::settings::Array>& connectors)>;

  struct Options {
    platform::dispatch::Executor* completion_queue = nullptr;
    // Whether the application is active now (downloads finished while it
    // is not are delivered when it becomes active); empty: always.
    std::function<bool()> application_active;
    std::function<double()> now;  // seconds since 1970; empty: the clock
  };

  // The ids a system-folders answer names (its "system_folders" record and
  // the connector named "root", or the older top-level records), with the
  // values the caller gets; none when either id is missing or empty.
  struct SystemFolderIDs {
    std::string root_id, auto_upload_id;
    platform::settings::Dictionary folders;
    std::optional<platform::settings::Array> connectors;
  };
  static std::optional<SystemFolderIDs> systemFolderIDs(const platform::settings::Dictionary& answer);

  // The master base URI: the https server-name override, else the
  // environment's host (production, stage, test) and "/api/".
  static std::string lanthorMasterBaseURI();

  SVServicesManager(SVServicesAuthManager& auth, SVLanthorCacheManager& cache, std::string master_uri,
                    Options options);
  virtual ~SVServicesManager();

  // The app's one manager: an instance of the app's subclass, made by the
  // factory its workflows install, at the first call from any thread and
  // only once; none while no factory is installed. Installing a factory
  // forgets an instance made by an earlier one.
  using SharedFactory = std::function<std::shared_ptr<SVServicesManager>()>;
  static void installSharedFactory(SharedFactory factory);
  static std::shared_ptr<SVServicesManager> shared();

  SVLanthorRestClient& lanthorRestClient() { return *rest_; }
  const std::optional<std::string>& rootID() const { return root_id_; }
  const std::optional<std::string>& autoUploadID() const { return auto_upload_id_; }
  const std::optional<std::string>& currentlyDownloadingAssetID() const { return downloading_; }
  const std::optional<std::string>& currentlySavingAssetID() const { return saving_; }

  // The mapping of a REST failure to the services' error (a 401 of the
  // file service first forces a token refresh; only a refused refresh
  // signs out).
  void apiFailedWithStatusCode(long status, const SVRestDetail& detail, const std::optional<platform::Error>& error,
                               const Failure& failure);

  void getLanthorBaseURLsWithSuccess(std::function<void(const std::string&)> success, Failure failure);
  void ensureLanthorRootIDWithSuccess(std::function<void()> success, Failure failure);
  void getSystemFoldersWithSuccess(SystemFolders success, Failure failure);
  void getRootedForAsset(const std::string& asset_id, std::function<void(bool)> success, Failure failure);
  void putRootedForAsset(const std::string& asset_id, bool rooted, SVRestStringSuccess success, Failure failure);
  void listFolder(const std::string& folder_id, const std::string& folder_path,
                  const std::optional<std::string>& etag, Listing success, Failure failure);
  void getDownloadTokenWithSuccess(std::function<void()> success, Failure failure);
  // listed_bytes: the file's size as its listing gave it, which bounds the
  // download (SVLanthorRestClient::downloadBound).
  void downloadAsset(const std::string& asset_id, const std::string& to_path, bool cancel_previous,
                     SVRestProgress progress, std::function<void()> success, Failure failure,
                     std::optional<std::uint64_t> listed_bytes = std::nullopt);
  // Stops that asset's download; another asset's goes on.
  void cancelDownloadForAsset(const std::string& asset_id);
  void searchWithJSONQuery(const platform::settings::Value& query, SVRestSearchSuccess success, Failure failure);
  void getMetadata(const platform::settings::Array& fields, const std::vector<std::string>& asset_ids,
                   const std::optional<std::vector<std::string>>& sources, SVRestSearchSuccess success,
                   Failure failure);
  void getConnectorUIHelpersWithSuccess(SVRestDictionarySuccess success, SVRestFailure failure);

  // Listing files of a local folder.
  void createMetadataPlistAtPath(const std::string& folder, const platform::settings::Dictionary& contents,
                                 const std::string& etag);
  static std::optional<std::string> EtagForPath(const std::string& folder);
  void refreshMetadataInPlist();
  // The refresh's listings still running or waiting (on the manager's queue).
  std::size_t refreshesPending() const { return static_cast<std::size_t>(refreshes_running_) + refresh_queue_.size(); }

  // Recents, uploads and file operations.
  void getMostRecentFiles(unsigned page_size, const std::optional<std::string>& page_key,
                          const std::optional<std::vector<std::string>>& sources, SVRestSearchSuccess success,
                          Failure failure);
  void addFileToRecentFiles(const std::string& asset_id, SVRestStringSuccess success, Failure failure);
  void removeFilesFromRecentFilesWithAssetIDs(const std::vector<std::string>& asset_ids, SVRestValueSuccess success,
                                              Failure failure);
  void addFolderWithName(const std::string& name, const std::string& parent_id, SVRestStringSuccess success,
                         Failure failure);
  // Success: the new asset's id and the path of its local copy.
  virtual void uploadFile(const std::string& path, const std::string& parent_id, std::int64_t last_viewed_page_index,
                          const std::optional<std::string>& bookmarks, const std::optional<std::string>& description,
                          SVRestProgress progress,
                          std::function<void(const std::optional<std::string>&, const std::string&)> success,
                          Failure failure);
  void putAsset(const std::string& asset_id, const std::optional<std::string>& source, const std::string& path,
                bool auto_promote, std::int64_t last_viewed_page_index, const std::optional<std::string>& bookmarks,
                SVRestProgress progress, SVRestStringSuccess success, Failure failure);
  void postUnmanagedFile(const std::string& path, std::function<void(const std::string&)> success, Failure failure);
  void deleteAsset(const std::string& asset_id, bool is_folder, SVRestValueSuccess success, Failure failure);
  void putMetadataWithKey(const std::string& key, const std::string& asset_id, bool is_folder,
                          const platform::settings::Value& value, bool allow_auto_rename,
                          SVRestStringSuccess success, Failure failure);
  void moveAssetID(const std::string& asset_id, const std::optional<std::string>& to_parent_id, bool is_folder,
                   bool allow_auto_rename, SVRestStringSuccess success, Failure failure);
  // Renames the asset on the service, then its local copy under the name
  // the service gave (one component, or the copy keeps its name).
  void renameAsset(const std::string& asset_id, const std::string& new_name, bool is_folder,
                   SVRestStringSuccess success, Failure failure);
  void saveLastViewedPageIndex(std::int64_t page_index, const std::string& asset_id);
  void saveBookmarksJSONString(const std::string&, const std::string&) {}
  void createPublicLinkForAssetID(const std::string& asset_id, const std::optional<std::string>& file_name,
                                  const std::optional<std::string>& content_type, std::uint64_t file_size,
                                  const std::string& email_subject, SVRestStringSuccess success, Failure failure);
  virtual void signOut();

 protected:
  // The gate of the file service, then work with the current token.
  void Gate(std::function<void(const std::optional<std::string>& token)> work, Failure failure);
  SVRestFailure Mapped(Failure failure);
  void Deliver(std::function<void()> task);

 private:
  struct PendingDownload {
    std::string asset_id;
    Failure failure;
    bool started = false;  // its transfer is under way
    std::uint64_t serial = 0;
  };
  // Whether the download numbered serial is still the one waited for:
  // neither cancelled nor superseded since it was asked for.
  bool DownloadIsCurrent(std::uint64_t serial) const {
    return pending_download_ && pending_download_->serial == serial;
  }
  // Calls the waiting download's failure with the cancelled error.
  void SupersedeDownload(bool cancelled);
  void StartNextRefresh();
  bool IsCloudFolderPath(const std::string& path) const;

  SVServicesAuthManager& auth_;
  SVLanthorCacheManager& cache_;
  Options options_;
  std::unique_ptr<SVLanthorRestClient> rest_;
  std::optional<std::string> root_id_, auto_upload_id_, downloading_, saving_;
  std::optional<PendingDownload> pending_download_;
  std::uint64_t download_serial_ = 0;
  std::vector<std::function<void()>> waiting_for_activation_;
  std::optional<platform::dispatch::Observation> activation_observer_;
  std::deque<std::pair<std::string, std::string>> refresh_queue_;  // asset id, folder
  int refreshes_running_ = 0;
  // The service's answers come on the network's queue, the manager may go
  // on another thread: an answer handled meanwhile holds it until done,
  // later ones find it gone.
  struct Life {
    std::recursive_mutex lock;
    bool alive = true;
  };
  std::shared_ptr<Life> life_ = std::make_shared<Life>();
  template <class Body>
  auto WhileAlive(Body body) {
    return [life = std::weak_ptr<Life>(life_), body = std::move(body)](auto&&... args) {
      const std::shared_ptr<Life> held = life.lock();
      if (!held) return;
      std::lock_guard<std::recursive_mutex> hold(held->lock);
      if (held->alive) body(std::forward<decltype(args)>(args)...);
    };
  }
};

// The gate's discovery of base URLs through the facade; the conversion
// service's URL stays the fixed master URI until its client exists.
class SVServicesManagerDiscovery : public SVBaseURLDiscovery {
 public:
  SVServicesManagerDiscovery(SVServicesManager& manager, std::string drv_master_uri)
      : manager_(manager), drv_(std::move(drv_master_uri)) {}
  void getLanthorBaseURLs(std::function<void(const std::string&)> success, SVFailure failure) override {
    manager_.getLanthorBaseURLsWithSuccess(std::move(success), std::move(failure));
  }
  void getDRVBaseURLs(std::function<void(const std::string&)> success, SVFailure) override {
    if (success) success(drv_);
  }

 private:
  SVServicesManager& manager_;
  std::string drv_;
};

// The missing-upload-file error: services domain, 400, "MissingParameter".
platform::Error SVMissingParameterError();

}  // namespace folivo
