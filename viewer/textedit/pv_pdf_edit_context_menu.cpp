// The paragraph editor's context menu.
#include "viewer/textedit/pv_pdf_edit_context_menu.h"

#include <algorithm>
#include <utility>

#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/ui/pv_string.h"

namespace folivo {

// Builds both item lists once and then picks one by state; later changes of state only copy from
// them. The action names must match those in CanPerformAction and in the table of PerformAction,
// or choosing the item does nothing.
PVPDFEditContextMenu::PVPDFEditContextMenu(std::weak_ptr<PKNDocControllerProtocol> docController,
                                           const nqdoc::PageID& page, PDFEditState state,
                                           PDFEditMenuHandler handler)
    : PVDocViewContextMenu(std::move(docController)), handler_(std::move(handler)) {
  pageID = page;
  addMenuItem(resizeItems_, viewerString("IDS_PDF_EDIT_CONTEXT_MENU_EDIT"), "editParagraph:");
  addMenuItem(resizeItems_, viewerString("IDS_PDF_EDIT_CONTEXT_MENU_MOVE"), "moveParagraph:");
  addMenuItem(resizeItems_, viewerString("IDS_PDF_EDIT_CONTEXT_MENU_SELECT_ALL"), "selectAllText:");
  addMenuItem(resizeItems_, viewerString("IDS_PDF_EDIT_CONTEXT_MENU_DELETE"), "deleteParagraph:");
  addMenuItem(moveItems_, viewerString("IDS_PDF_EDIT_CONTEXT_MENU_CANCEL"), "cancelParagraphMove:");
  addMenuItem(moveItems_, viewerString("IDS_DONE_BUTTON"), "doneParagraphMove:");
  updateMenuItemsForState(static_cast<std::int32_t>(state));
}

// Changes the items but shows nothing itself; showUpdatedContextMenu brings the menu up. The plain
// integer lets values outside the enum arrive here, and they end in the default branch.
void PVPDFEditContextMenu::updateMenuItemsForState(std::int32_t state) {
  switch (state) {
    case static_cast<std::int32_t>(PDFEditState::Resize): menuItems = resizeItems_; break;
    case static_cast<std::int32_t>(PDFEditState::Move): menuItems = moveItems_; break;
    case static_cast<std::int32_t>(PDFEditState::Typing):
      // A list that exists but is empty, which a caller can tell from the reset optional of None.
      menuItems = std::vector<platform::ui::MenuItem>{};
      break;
    case static_cast<std::int32_t>(PDFEditState::None): menuItems.reset(); break;
    default: break;
  }
}

void PVPDFEditContextMenu::showUpdatedContextMenu() {
  // The old menu goes before anything is tested, so it also disappears when the keyboard or a
  // selection keeps a new one from opening.
  dismissContextualMenu();
  // Calling an empty std::function throws, so each callback is tested first. An unset condition
  // counts as false, and without a rectangle callback no menu opens.
  if (handler_.keyboardVisible && handler_.keyboardVisible()) return;
  if (handler_.hasWebViewSelection && handler_.hasWebViewSelection()) return;
  if (handler_.contextMenuRect) showContextMenuAtNewLocation(handler_.contextMenuRect());
}

void PVPDFEditContextMenu::showContextMenuAtNewLocation(const nq::IntegralRect& rect) {
  KNDocViewManager* manager = viewManager();
  nq::IntegralPoint anchor{};
  int direction = calculateContextMenuLocation(rect, &anchor, manager);
  // The fallback, for when the base class reports direction 0. It needs the screen size and scroll
  // offset, so without a manager the anchor stays as it is.
  if (direction == 0 && manager) {
    const std::int32_t w = manager->getScreenSize().width, h = manager->getScreenSize().height;
    // A rectangle wholly off the screen has no visible part to centre on, so the anchor is left
    // alone.
    if (rect.xMin < w && rect.xMax >= 1 && rect.yMin < h && rect.yMax >= 1) {
      nq::IntegralRect visible{std::max(rect.xMin, 0), std::max(rect.yMin, 0), std::min(rect.xMax, w),
                               std::min(rect.yMax, h)};
      const nq::IntegralPoint offset = manager->getScrollOffset();
      const std::int32_t dx = std::max(offset.x, 0), dy = std::max(offset.y, 0);
      // Moves the clipped rectangle from the screen by the scroll offset, a negative offset
      // counting as 0. On a screen of 800 by 600 scrolled down by 1000, x -100 to 300 and y 200 to
      // 900 are clipped to 0 to 300 and 200 to 600, then moved to y 1200 to 1600; the anchor is
      // 150, 1400.
      visible = {visible.xMin + dx, visible.yMin + dy, visible.xMax + dx, visible.yMax + dy};
      anchor = {visible.xMin + (visible.xMax - visible.xMin) / 2,
                visible.yMin + (visible.yMax - visible.yMin) / 2};
    }
  }
  arrowDirection = direction;
  showContextualMenuAtLocation(anchor, pageID);
}

// After the base class has done its part, the menu is placed anew around the box, under the same
// conditions as any other showing.
void PVPDFEditContextMenu::handlePanEnd() {
  PVDocViewContextMenu::handlePanEnd();
  showUpdatedContextMenu();
}

// The answer does not depend on the state: the Move actions pass while the Resize items are up,
// and the other way round.
bool PVPDFEditContextMenu::CanPerformAction(const std::string& action) const {
  return action == "moveParagraph:" || action == "editParagraph:" || action == "selectAllText:" ||
         action == "deleteParagraph:" || action == "cancelParagraphMove:" ||
         action == "doneParagraphMove:";
}

void PVPDFEditContextMenu::PerformAction(const std::string& action) {
  if (!CanPerformAction(action)) return;
  // Delete ends the edit, and the handler lets go of its menu.
  const std::shared_ptr<platform::ui::View> keep = shared_from_this();
  // The table below holds pointers into this copy, which stays on the stack until the operation
  // has returned.
  const PDFEditMenuHandler handler = handler_;
  // Dismissed before the operation runs, so a menu that the operation itself brings up is not
  // taken away again.
  dismissContextualMenu();
  const std::pair<const char*, const std::function<void()>*> table[] = {
      {"editParagraph:", &handler.editParagraph},
      {"moveParagraph:", &handler.moveParagraph},
      {"selectAllText:", &handler.selectAllText},
      {"deleteParagraph:", &handler.deleteParagraph},
      {"cancelParagraphMove:", &handler.cancelParagraphMove},
      {"doneParagraphMove:", &handler.doneParagraphMove},
  };
  for (const auto& [name, operation] : table)
    if (action == name && *operation) {
      (*operation)();
      return;
    }
}

}  // namespace folivo
