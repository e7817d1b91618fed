// The app's list of cached cloud files: the services' cache that also
// respects the upload outbox (a copy the outbox still has to send is never
// purged; an asset's outbox entries go before its copy), moves thumbnails
// with renamed copies, converts the cache of an earlier version once, and
// brings the cached entries up to date with the server's metadata.
//
// The refresh follows every page of the server's answer, removes only the
// copies of assets the server no longer knows, and never a copy with
// unsent changes (a dirty page or bookmarks, or a pending or running
// transfer). Server names become local names only as one path component.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/cloud/sv_lanthor_cache_manager.h"
#include "services/workflows/kn_services_outbox_queue_manager.h"

namespace folivo {

class KNServicesManager;

class KNLanthorCacheManager : public SVLanthorCacheManager {
 public:
  // The metadata the refresh asks of each cached asset.
  static platform::settings::Array refreshFields();
  // The legacy local copies' folder, directly inside Documents.
  static constexpr const char* kLegacyFolderName = "TrevixCloud";

  struct Options {
    std::weak_ptr<KNServicesOutboxQueueManager> outbox;
    std::weak_ptr<KNServicesManager> services;
    // Results per page of the refresh's search; 0: the server's own.
    int metadata_page_size = 0;
  };

  KNLanthorCacheManager(Options options,
                        platform::settings::UserDefaults& defaults = platform::settings::UserDefaults::Standard(),
                        std::function<double()> now = {});

  // Once: the earlier version's list and its copies in Documents become
  // the current list and folders; runs before the first cache manager is
  // made. outbox: the entries whose paths follow moved copies (or none).
  static void migrateOldCacheToNewCache(platform::settings::UserDefaults& defaults,
                                        const std::shared_ptr<KNServicesOutboxQueueManager>& outbox);

  bool purgeFromCacheFileWithIndex(std::int64_t index) override;
  bool removeFromCacheFileWithAssetID(const std::string& asset_id, bool force_remove) override;
  void renameFileWithAssetID(const std::string& asset_id, const std::string& new_filename) override;

  // Asks the server for the metadata of every cached asset (not the
  // connectors' root folders) and applies it.
  void refreshMetadataInCachedFiles();
  // Applies the server's records; with requested ids, removes the cached
  // assets among them the server did not return.
  void updateCacheWithMetadata(const platform::settings::Array& metadata,
                               const std::optional<std::vector<std::string>>& requested = std::nullopt);

 private:
  std::shared_ptr<KNServicesOutboxQueueManager> outbox() const { return options_.outbox.lock(); }
  void refreshBody();
  void fetchPage(std::vector<std::string> ids, std::vector<std::string> sources, std::optional<std::string> page_key,
                 std::shared_ptr<platform::settings::Array> results, int pages);

  Options options_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace folivo
