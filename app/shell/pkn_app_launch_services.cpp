#include "app/shell/pkn_app_launch_services.h"

#include "app/account/abk_touch_visualizer.h"
#include "app/analytics/kn_zfk_analytics.h"
#include "app/browser/kn_file_browser_view_controller.h"
#include "app/cloudstore/cloudstore_start.h"
#include "app/docscreen/kn_document_viewer_controller.h"
#include "app/docscreen/pkn_app_reader.h"
#include "app/files/kn_local_file_system_manager.h"
#include "app/files/kn_spotlight_search_manager.h"
#include "app/files/kn_temp_file_system_manager.h"
#include "app/files/pkn_file_info_utils.h"
#include "app/integration/kn_fte_manager.h"
#include "app/integration/kn_zfk_target.h"
#include "app/shell/kn_analytics_cloud_account.h"
#include "app/shell/pkn_app_delegate.h"
#include "app/shell/kn_root_view_controller.h"
#include "app/storage/kn_coordinated_file_system_manager.h"
#include "app/storage/pkn_coordinated_file_info.h"
#include "app/tools/kn_home_tool_screen.h"
#include "app/tools/kn_viewer_tool_screen.h"
#include "platform/dispatch/main_loop.h"

namespace app {

PKNAppLaunchServices::PKNAppLaunchServices(bool cpu) : cpu_(cpu) {}

void PKNAppLaunchServices::makeApplicationObject() {
  Note("makeApplicationObject");
  // The application object registers itself; KNApp::Destroy deletes it.
  // The app's analytics object, when the program made one, goes to the
  // viewer; it learns of the cloud account from the sign-in manager.
  KNZFKAnalytics::SetAccount(std::make_shared<KNAnalyticsCloudAccount>());
  if (!folivo::KNApp::IsRegistered()) new folivo::PKNAppReader(!cpu_, KNZFKAnalytics::shared());
  KNDocumentViewerController::installDocumentViewer();
  KNViewerToolScreen::install([] { return KNDocumentViewerController::shared(); },
                              {[] { KNDocumentViewerController::shared()->encodeStateInfo(); },
                               [] { KNDocumentViewerController::shared()->decodeStateInfo(); },
                               [] { KNDocumentViewerController::shared()->restoreState(); }});
  // The file browser, made on first use: the storage back ends it lists
  // are registered by then.
  if (!KNHomeToolScreen::shared()) KNHomeToolScreen::install([] { return KNFileBrowserViewController::shared(); });
}

void PKNAppLaunchServices::resetAndBuildSearchIndex() {
  Note("resetAndBuildSearchIndex");
  const auto manager = KNSpotlightSearchManager::shared();
  if (!manager) return;
  // From now on the folder watcher's requests reach the index too.
  KNSearchIndexRebuilder::install(manager);
  manager->resetAndBuildSpotlightIndex();
}

std::shared_ptr<platform::ui::ViewController> PKNAppLaunchServices::createRootViewController() {
  Note("createRootViewController");
  return std::make_shared<KNRootViewController>();
}

std::shared_ptr<KNFileSystemManagerProtocol> PKNAppLaunchServices::makeStorageBackEnd(PKNStorageBackEnd kind) {
  switch (kind) {
    case PKNStorageBackEnd::kLocal:
      Note("makeStorageBackEnd", "local");
      return std::make_shared<KNLocalFileSystemManager>();
    case PKNStorageBackEnd::kLanthor:
      Note("makeStorageBackEnd", "lanthor");
      return makeCloudStoreBackEnd();
    case PKNStorageBackEnd::kTemp:
      Note("makeStorageBackEnd", "temp");
      return std::make_shared<KNTempFileSystemManager>();
    case PKNStorageBackEnd::kDocumentPicker:
      Note("makeStorageBackEnd", "document picker");
      // Picked files' records read back from the recents' archives.
      PKNCoordinatedFileInfo::registerKind();
      return std::make_shared<KNCoordinatedFileSystemManager>();
    default:
      return PKNLaunchServicesRecorder::makeStorageBackEnd(kind);
  }
}

bool PKNAppLaunchServices::didCrashInLastSession() {
  Note("didCrashInLastSession");
  if (!KNDocumentViewerController::previousRunCrashed()) return false;
  // Posted: the delegate parks the launch once this answer is back.
  platform::dispatch::MainLoop::Main().Post(
      [] {
        if (auto* delegate = PKNAppDelegate::shared()) delegate->crashReportSendingCancelled();
      },
      "no crash report service");
  return true;
}

void PKNAppLaunchServices::presentFirstTimeExperience(std::function<void()> completion) {
  Note("presentFirstTimeExperience");
  if (!KNFTECardDeck::installed()) {
    completion();
    return;
  }
  KNFTEManager().presentIfAppropriateWithCompletion(std::move(completion));
}

void PKNAppLaunchServices::showTouchVisualizer() {
  Note("showTouchVisualizer");
  ABKTouchVisualizer::show();
}

void PKNAppLaunchServices::updateFeatureSwitchesOnAppLaunch() {
  Note("updateFeatureSwitchesOnAppLaunch");
  KNZFKTarget::shared()->updateFeatureSwitchesOnAppLaunch();
}

PKNFileInfoPtr PKNAppLaunchServices::fileInfoForPath(const std::string& path,
                                                     const std::string& accessibility_identifier) {
  Note("fileInfoForPath", path + " " + accessibility_identifier);
  auto info = PKNFileInfoUtils::fileInfoForPath(path, std::nullopt);
  if (info) info->setAccessibilityIdentifier(accessibility_identifier);
  return info;
}

}  // namespace app
