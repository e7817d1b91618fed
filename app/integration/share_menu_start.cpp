/*
 * Registers a presenter callback with three kinds of screen. When a screen calls its presenter,
 * the callback wraps that screen in a share document, has a menu made for it and presents the menu
 * from a view. Nothing is shown at registration, and when no menu can be made the call shows
 * nothing.
 */
#include "app/integration/share_menu_start.h"

#include "app/docscreen/kn_document_mode_viewing.h"
#include "app/docscreen/pkn_doc_preview_controller.h"
#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/docscreen/pkn_portfolio_view_controller.h"
#include "app/integration/pkn_non_pdf_document_share_menu.h"
#include "app/integration/pkn_share_menu.h"

namespace app {

void installShareMenus() {
  KNDocumentShareMenu::install([](PKNDocumentViewControllerReader& screen, platform::ui::BarButtonItem& button) {
    // The menu holds itself while it is shown.
    if (auto menu = PKNShareMenu::initWithDocController(PKNShareMenuDocument::forScreen(screen)))
      menu->presentFromView(button.view() ? button.view() : screen.shared_view(), nullptr);
  });
  PKNPortfolioViewController::installSharePresenter([](PKNPortfolioViewController& screen, platform::ui::View& sender) {
    if (auto menu = PKNShareMenu::initWithDocController(PKNShareMenuDocument::forPortfolio(screen)))
      menu->presentFromView(sender.shared_from_this(), nullptr);
  });
  PKNDocPreviewController::installSharePresenter(
      [](PKNDocPreviewController& screen, platform::ui::View& sender) -> std::shared_ptr<void> {
        // The preview goes in as a shared pointer, where the other two presenters pass a plain
        // reference to their screen. The menu, or null, is returned so that the caller can hold
        // it.
        auto menu = PKNNonPDFDocumentShareMenu::initWithDocController(PKNNonPDFShareDocument::forPreview(
            std::static_pointer_cast<PKNDocPreviewController>(screen.shared_from_this())));
        if (menu) menu->presentFromView(sender.shared_from_this());
        return menu;
      });
}

}  // namespace app
