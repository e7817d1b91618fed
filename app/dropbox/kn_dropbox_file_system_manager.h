// The manager of the Dropbox back ends ("dropbox"): one back end per linked
// account, kept equal to the client's linked accounts at every linkage
// change; removed ones are announced to the browser and lose their
// recents, a newly linked one asks to be shown.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/files/kn_file_system_manager_base.h"
#include "platform/dispatch/observation.h"

namespace app {

// The browser shows the back ends as one section (its adaptor of managers).
class KNDropboxFileSystemManager : public KNFileSystemManagerBase,
                                   public std::enable_shared_from_this<KNDropboxFileSystemManager> {
 public:
  static constexpr const char* kFileSystemId = "dropbox";
  static std::string fileSystemUniqueIdFromAccountId(const std::string& account_id) {
    return "dropbox_" + account_id;
  }

  KNDropboxFileSystemManager() : KNFileSystemManagerBase(kFileSystemId) {}
  void managerWasRegistered() override;
  void updateSourcesAndSelectAccountId(const std::optional<std::string>& account_id);

 private:
  platform::dispatch::Observation linkage_observation_;
};

}  // namespace app
