/*
 * Supplies the parts that the share menus have in common, keeping no state between calls. The back
 * ends are read from the shared registry each time, so a menu built later sees those registered
 * since. A menu takes its targets from uploadTargets and names each with uploadTitle, while
 * presentOpenIn reports its own failure to the user.
 */
#include "app/integration/pkn_share_menu_items.h"

#include "app/files/kn_file_system_registry.h"
#include "app/strings/kn_string.h"
#include "platform/ui/application.h"
#include "platform/ui/popover_presentation_controller.h"
#include "viewer/ui/kn_alert.h"

namespace app {

bool PKNShareMenuItems::canShareLink(const PKNFileInfoPtr& file) {
  return KNFileSystemRegistry::shared().fileSystemManagerById("lanthor") != nullptr && file &&
         file->canSharePublicLink();
}

std::vector<std::shared_ptr<KNFileSystemProtocol>> PKNShareMenuItems::uploadTargets(const PKNFileInfoPtr& file) {
  std::vector<std::shared_ptr<KNFileSystemProtocol>> targets;
  if (!file) return targets;
  for (const auto& file_system : KNFileSystemRegistry::shared().fileSystemInstances())
    if (file_system->supportsUploading() && file->canUploadToFileSystem(*file_system)) targets.push_back(file_system);
  return targets;
}

std::string PKNShareMenuItems::uploadTitle(const KNFileSystemProtocol& target) {
  std::string title = KNString::IDS_CLOUD_UPLOAD_COMMAND();
  static constexpr std::string_view kToken = "$CONNECTOR_NAME$";
  // A display name of "Shelf" gives "Upload to Shelf". Only the first token is replaced, and a
  // text without one is returned as it is.
  if (const auto at = title.find(kToken); at != std::string::npos) title.replace(at, kToken.size(), target.displayName());
  return title;
}

std::shared_ptr<platform::ui::AlertController> PKNShareMenuItems::makeSheet(
    const std::shared_ptr<platform::ui::View>& view) {
  auto sheet = platform::ui::AlertController::Make("", "", platform::ui::AlertController::Style::kActionSheet);
  // Its actions alone show; its window says what they are.
  sheet->window_title = KNString::IDS_SHARE_ACCESSIBILITY_LABEL();
  // Without a popover controller or a view the sheet is returned unanchored.
  if (auto* popover = sheet->popover_presentation_controller(); popover && view) {
    popover->set_source_view(view);
    popover->set_source_rect(view->bounds());
    popover->permitted_arrow_directions = platform::ui::kArrowUp | platform::ui::kArrowDown;
  }
  return sheet;
}

bool PKNShareMenuItems::presentOpenIn(platform::ui::DocumentInteraction& interaction) {
  platform::ui::Window* window = platform::ui::Application::Shared().key_window();
  // True means the chooser was shown, not that an application was chosen. A missing key window
  // ends in the same alert as a refused menu.
  if (window && interaction.PresentOpenInMenu(*window)) return true;
  folivo::presentNoticeInWindowTitled(KNString::IDS_OPEN_IN_STR(), KNString::IDS_OPEN_IN_FAILURE_STR());
  return false;
}

}  // namespace app
