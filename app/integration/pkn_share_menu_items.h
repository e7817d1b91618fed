// What the PDF and the non-PDF share menus offer alike: their sheet,
// anchored at the view they come from; whether the file
// can share a public link, the storage back ends it can be uploaded to
// and their items' titles, and the desktop's open-in chooser with its
// failure alert.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/files/kn_file_system_protocol.h"
#include "app/files/pkn_file_info.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/document_interaction.h"
#include "platform/ui/view.h"

namespace app {

class PKNShareMenuItems {
 public:
  PKNShareMenuItems() = delete;
  // The cloud store is registered and the file can make its link.
  static bool canShareLink(const PKNFileInfoPtr& file);
  // The registered back ends, in registry order, that upload and take the file.
  static std::vector<std::shared_ptr<KNFileSystemProtocol>> uploadTargets(const PKNFileInfoPtr& file);
  static std::string uploadTitle(const KNFileSystemProtocol& target);
  // An action sheet of the menu, shown as a popover at the view's bounds
  // with its arrow up or down.
  static std::shared_ptr<platform::ui::AlertController> makeSheet(const std::shared_ptr<platform::ui::View>& view);
  // Shows the chooser over the key window; false, after the failure
  // alert, when no application takes the file.
  static bool presentOpenIn(platform::ui::DocumentInteraction& interaction);
};

}  // namespace app
