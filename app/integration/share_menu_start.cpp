#include "app/integration/share_menu_start.h"

#include "app/docscreen/kn_document_mode_viewing.h"
#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/integration/pkn_share_menu.h"

namespace app {

void installShareMenus() {
  KNDocumentShareMenu::install([](PKNDocumentViewControllerReader& screen, platform::ui::BarButtonItem& button) {
    // The menu holds itself while it is shown.
    if (auto menu = PKNShareMenu::initWithDocController(PKNShareMenuDocument::forScreen(screen)))
      menu->presentFromView(button.view() ? button.view() : screen.shared_view(), nullptr);
  });
}

}  // namespace app
