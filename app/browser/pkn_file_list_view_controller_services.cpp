// What a file list hands to other services: the conversions (export of
// PDFs to other formats, creation of a PDF from another file) through the
// workflows the app installs, the app's share menu for a file, a mail with
// the file attached through the desktop's mail program, and a print job
// through the desktop's print dialog with pages drawn by our engine.
#include <algorithm>
#include <utility>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/browser/pkn_file_list_view_controller.h"
#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "app/files/kn_file_system_protocol.h"
#include "app/files/kn_file_system_registry.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/main_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/print_operation.h"
#include "platform/ui/window.h"
#include "pods/building-blocks/file_utilities.h"
#include "services/cloud/sv_services.h"
#include "viewer/ui/kn_alert.h"
#include "viewer/ui/pkn_mail_share.h"

namespace app {

namespace {

PKNFileListViewController::ConversionServices& installedConversions() {
  static PKNFileListViewController::ConversionServices services;
  return services;
}

PKNFileListViewController::SharePresenter& installedSharePresenter() {
  static PKNFileListViewController::SharePresenter presenter;
  return presenter;
}

std::string& printExportPath() {
  static std::string path;
  return path;
}

}  // namespace

void PKNFileListViewController::installConversionServices(ConversionServices services) {
  installedConversions() = std::move(services);
}

const PKNFileListViewController::ConversionServices& PKNFileListViewController::conversionServices() {
  return installedConversions();
}

void PKNFileListViewController::installSharePresenter(SharePresenter presenter) {
  installedSharePresenter() = std::move(presenter);
}

const PKNFileListViewController::SharePresenter& PKNFileListViewController::sharePresenter() {
  return installedSharePresenter();
}

void PKNFileListViewController::setPrintExportForTesting(std::string path) { printExportPath() = std::move(path); }

bool PKNFileListViewController::canPerformService(KNFileServiceType service, const PKNFileInfo& file) const {
  const auto file_system = KNFileSystemRegistry::shared().fileSystemByUniqueId(file.fileSystemUniqueId());
  return file_system && file_system->supportsService(service, nullptr) && file.fileTypeSupportedForService(service);
}

void PKNFileListViewController::exportButtonTapped() {
  trackEvent(KNZFKAnalytics::OLVEX_BUTTON_FROM_FILE_BROWSER_TAPPED());
  const auto selected = selectedFileInfoArray();
  if (!selected || selected->empty() || !conversionServices().olvex) return;
  std::weak_ptr<PKNFileListViewController> weak = self();
  conversionServices().olvex(*selected, [weak] {
    if (auto screen = weak.lock()) screen->exitEditMode();
  });
}

void PKNFileListViewController::createButtonTapped() {
  trackEvent(KNZFKAnalytics::DRAVO_BUTTON_FROM_FILE_BROWSER_TAPPED());
  const auto selected = selectedFileInfoArray();
  if (!selected || selected->empty() || !conversionServices().dravo) return;
  const PKNFileInfoPtr& file = selected->front();
  const std::string path = file->path();
  // A copy of the cloud store's is converted as that asset, where it lies.
  std::optional<std::string> asset_id, source;
  const auto* cloud = dynamic_cast<const PKNLanthorFileInfo*>(file.get());
  if (cloud && cloud->metadata() && folivo::SVServices::isLanthorFile(path)) {
    asset_id = cloud->metadata()->assetID;
    source = cloud->metadata()->source;
  }
  std::weak_ptr<PKNFileListViewController> weak = self();
  conversionServices().dravo(path, asset_id, source, [weak] {
    if (auto screen = weak.lock()) screen->exitEditMode();
  });
}

void PKNFileListViewController::exportFile(const PKNFileInfoPtr& file) {
  trackEvent(KNZFKAnalytics::OLVEX_BUTTON_FROM_FILE_BROWSER_TAPPED());
  if (file && conversionServices().olvex) conversionServices().olvex({file}, nullptr);
}

void PKNFileListViewController::convertFile(const PKNFileInfoPtr& file) {
  trackEvent(KNZFKAnalytics::DRAVO_BUTTON_FROM_FILE_BROWSER_TAPPED());
  if (!file) return;
  // Read by the service where it is stored, its PDF beside it there (no
  // copy of it goes to the cloud store).
  if (file->vrcAssetSpec()) {
    if (conversionServices().dravo_stored) conversionServices().dravo_stored(file);
    return;
  }
  if (conversionServices().dravo) conversionServices().dravo(file->path(), std::nullopt, std::nullopt, nullptr);
}

void PKNFileListViewController::mailFile(const PKNFileInfoPtr& file) {
  if (!file) return;
  folivo::PKNMailShare::shared().emailFileAtURL(file->path(), file->name(), std::nullopt);
}

void PKNFileListViewController::shareFile(const PKNFileInfoPtr& file) {
  if (!file || !sharePresenter()) return;
  // From the row the menu was opened on (it is the selected one) while it
  // shows, else from the list.
  std::shared_ptr<platform::ui::View> from = shared_view();
  if (const auto path = tableView().selected_index_path())
    if (platform::ui::ListCell* cell = tableView().CellForItem(*path)) from = cell->shared_from_this();
  sharePresenter()(file, from);
}

void PKNFileListViewController::printFile(const PKNFileInfoPtr& file) {
  if (!file) return;
  // One job at a time: the dialog of the last one is still up.
  if (print_ && !print_->finished()) return;
  print_ = std::make_unique<platform::ui::PrintOperation>(file->path());
  print_->job_name = file->name();
  print_->show_page_range = print_->page_count() > 1;
  print_->export_path = printExportPath();
  std::weak_ptr<PKNFileListViewController> weak = self();
  print_->set_finish([weak](platform::ui::PrintResult result) {
    if (result == platform::ui::PrintResult::kFailed) folivo::presentAlertWithTitle("", KNString::IDS_ERR_AIR_PRINT_FAILED());
    if (result == platform::ui::PrintResult::kRefused)
      folivo::presentAlertWithTitle("", KNString::IDS_ERR_PRINT_OVER_OPEN_FILE());
    // The job's end comes from inside the operation: it goes after it returns.
    platform::dispatch::MainLoop::Main().Post(
        [weak] {
          if (auto screen = weak.lock())
            if (screen->print_ && screen->print_->finished()) screen->print_.reset();
        },
        "file list print job ended");
  });
  platform::ui::Window* window = is_view_loaded() ? view()->window() : nullptr;
  if (!window) window = platform::ui::Application::Shared().key_window();
  if (!print_->ok() || !window || !print_->Present(*window)) {
    print_.reset();
    folivo::presentAlertWithTitle("", KNString::IDS_ERR_AIR_PRINT_FAILED());
  }
}

}  // namespace app
