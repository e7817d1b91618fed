#include "app/shell/pkn_app_launch_services.h"

#include "app/docscreen/kn_document_viewer_controller.h"
#include "app/docscreen/pkn_app_reader.h"
#include "app/files/kn_spotlight_search_manager.h"
#include "app/shell/kn_file_browser_stand_in.h"
#include "app/shell/kn_root_view_controller.h"
#include "app/storage/kn_coordinated_file_system_manager.h"
#include "app/storage/pkn_coordinated_file_info.h"
#include "app/tools/kn_home_tool_screen.h"
#include "app/tools/kn_viewer_tool_screen.h"

namespace app {

PKNAppLaunchServices::PKNAppLaunchServices(bool cpu) : cpu_(cpu) {}

void PKNAppLaunchServices::makeApplicationObject() {
  Note("makeApplicationObject");
  // The application object registers itself; KNApp::Destroy deletes it.
  if (!folivo::KNApp::IsRegistered()) new folivo::PKNAppReader(!cpu_);
  KNDocumentViewerController::installDocumentViewer();
  KNViewerToolScreen::install([] { return KNDocumentViewerController::shared(); },
                              {[] { KNDocumentViewerController::shared()->encodeStateInfo(); },
                               [] { KNDocumentViewerController::shared()->decodeStateInfo(); },
                               [] { KNDocumentViewerController::shared()->restoreState(); }});
  if (!KNHomeToolScreen::shared()) KNHomeToolScreen::install([] { return KNFileBrowserStandIn::make(); });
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
  if (kind != PKNStorageBackEnd::kDocumentPicker) return PKNLaunchServicesRecorder::makeStorageBackEnd(kind);
  Note("makeStorageBackEnd", "document picker");
  // Picked files' records read back from the recents' archives.
  PKNCoordinatedFileInfo::registerKind();
  return std::make_shared<KNCoordinatedFileSystemManager>();
}

}  // namespace app
