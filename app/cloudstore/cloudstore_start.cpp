#include "app/cloudstore/cloudstore_start.h"

#include <mutex>

#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "app/cloudfiles/pkn_lanthor_folder.h"
#include "app/cloudstore/kn_lanthor_file_system_manager.h"
#include "app/cloudstore/open_lanthor_file.h"
#include "app/cloudstore/pkn_lanthor_file_list_view_controller.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/files/kn_file_system_registry.h"
#include "app/tools/kn_tools_aware_navigation_controller.h"
#include "platform/ui/navigation_controller.h"
#include "pods/building-blocks/file_utilities.h"
#include "pods/emm/emm_application.h"
#include "services/cloud/sv_services.h"
#include "services/cloud/sv_services_manager.h"
#include "services/workflows/kn_services_outbox_queue_file_info.h"
#include "services/workflows/kn_services_outbox_queue_manager.h"

namespace app {

namespace {

bool CloudStoreEnabled() {
  const std::shared_ptr<pods::EMMFeature> feature = pods::EMMApplication::shared().feature();
  if (!feature) return true;
  const auto trevix = std::dynamic_pointer_cast<KNEMMFeatureTrevix>(feature);
  return trevix && trevix->lanthorStorageIsEnabled();
}

}  // namespace

std::optional<platform::Error> queueSaveBack(const PKNLanthorFileInfo& file, std::int64_t last_viewed_page_index,
                                             const std::optional<std::string>& bookmarks) {
  const auto outbox = folivo::KNServicesOutboxQueueManager::shared();
  if (!outbox) return errorForUnsupportedFeature();
  // Only a copy that is there can go back; an asset without id goes up new.
  if (file.path().empty() || !pods::itemExistsAtPath(file.path())) return folivo::SVMissingParameterError();
  const std::string id = file.assetID();
  outbox->queueFile(std::make_shared<folivo::KNServicesOutboxQueueFileInfo>(
      file.path(), id.empty() ? std::nullopt : std::optional<std::string>(id),
      id.empty() ? folivo::KNFileTransferTypeUpload : folivo::KNFileTransferTypeUpdate,
      static_cast<std::int32_t>(last_viewed_page_index), bookmarks, file.metadata() && file.metadata()->isShared,
      file.metadata() ? std::optional<std::string>(file.metadata()->source) : std::nullopt));
  return std::nullopt;
}

namespace {

void InstallFileKinds() {
  static std::once_flag once;
  std::call_once(once, [] {
    PKNLanthorFileInfo::registerKind();
    PKNLanthorFileInfo::installSaveBack(queueSaveBack);
    // A folder's cache lives in its asset's folder, as the service's listing
    // writes it; an id that is no folder name has none. Its list's source
    // button names the source as the list it was opened from does (the
    // folder's own name is its title), and its bar takes the place of that
    // list's, so that the button opens the switcher at any depth.
    PKNLanthorFileInfo::installFolderOpener(
        [](const PKNLanthorFileInfo& folder, platform::ui::NavigationController& navigation) {
          auto list = PKNLanthorFileListViewController::make(PKNLanthorFolder::folderWithMetadata(
              folder.metadata(), folivo::SVServices::lanthorCachedPathForAssetID(folder.assetID(), std::nullopt, false)));
          if (const auto* from = dynamic_cast<const PKNFileListViewController*>(navigation.top_view_controller());
              from && from->sourceName() && !from->sourceName()->empty())
            list->setSwitcherLabel(*from->sourceName());
          KNToolsAwareNavigationController::pushOn(navigation, list, true);
        });
    PKNLanthorFileInfo::installFileOpener([](const PKNLanthorFileInfo& file) { openLanthorFile(file); });
  });
}

}  // namespace

std::shared_ptr<KNFileSystemManagerProtocol> makeCloudStoreBackEnd() {
  InstallFileKinds();
  return KNLanthorFileSystemManager::make();
}

void installCloudStore() {
  static std::once_flag once;
  std::call_once(once, [] {
    InstallFileKinds();
    if (!CloudStoreEnabled()) return;
    KNFileSystemRegistry::shared().registerFileSystemManager(KNLanthorFileSystemManager::make());
  });
}

}  // namespace app
