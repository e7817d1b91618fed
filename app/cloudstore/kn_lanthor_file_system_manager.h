// The cloud store's kind of storage back end ("lanthor"): the cloud
// recents and the connectors' proxy over them, the store's own source
// (always first, never removed) and one source per connector the service
// lists, kept in step on sign-in, sign-out, the services becoming ready
// and the app coming back. A source that a new list still names is kept
// as it is; each dropped one is announced once.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cloudfiles/kn_lanthor_recent_files_handler.h"
#include "app/cloudstore/kn_lanthor_file_system.h"
#include "app/files/kn_file_system_manager_base.h"
#include "platform/dispatch/observation.h"
#include "platform/error.h"
#include "platform/settings/value.h"

namespace app {

class KNLanthorFileSystemManager : public KNFileSystemManagerBase,
                                   public std::enable_shared_from_this<KNLanthorFileSystemManager> {
 public:
  static constexpr const char* kFileSystemId = "lanthor";
  static std::string notificationLanthorOfflineAndNoCache();
  static std::string fileSystemUniqueIdForConnector(const std::optional<std::string>& name);

  // The services the manager asks; empty members: the app's services manager.
  struct Options {
    // Refreshes the service's system folders and connector list.
    std::function<void(std::function<void()> success, std::function<void(const platform::Error&)> failure)>
        get_system_folders;
    // The connector records the service listed last, in its order.
    std::function<std::vector<platform::settings::Dictionary>()> connector_infos;
    std::function<bool()> signed_in;
    // Shows the cloud sign-in; signed_in calls back once a user is in.
    // Empty: the services' get-started page.
    std::function<void(std::function<void()> signed_in)> present_sign_in;
    KNLanthorRecentFilesHandler::Options recents;
    // Where the recents archive lives; empty: the app's recents folder.
    std::string recents_folder;
  };

  static std::shared_ptr<KNLanthorFileSystemManager> make(Options options = {});
  explicit KNLanthorFileSystemManager(Options options);

  // ---- KNFileSystemManagerProtocol
  void managerWasRegistered() override;
  // The sources as the file browser lists them, the store's own first.
  std::vector<std::shared_ptr<KNFileBrowserSourceProtocol>> browserSources() const;

  const std::shared_ptr<KNLanthorRecentFilesHandler>& lanthorRecentsHandler() const { return recents_; }
  const std::shared_ptr<KNConnectorRecentFilesHandler>& connectorRecentsHandler() const { return connector_recents_; }

  void updateFromServer();
  void updateConnectors();
  bool signedIn() const;
  void presentSignIn(std::function<void()> signed_in) const;
  // The active connectors' names, for the recents and validation.
  std::optional<std::vector<std::string>> activeConnectors() const;
  // Asks the service which of the files' assets still exist.
  void getMetadataForAssetIDs(const std::vector<std::string>& ids,
                              std::function<void(const platform::settings::Array&)> success) const;

 private:
  Options options_;
  std::shared_ptr<KNLanthorRecentFilesHandler> recents_;
  std::shared_ptr<KNConnectorRecentFilesHandler> connector_recents_;
  std::vector<platform::dispatch::Observation> observers_;
  std::optional<platform::dispatch::Observation> api_ready_;
  bool api_ready_seen_ = false;
};

}  // namespace app
