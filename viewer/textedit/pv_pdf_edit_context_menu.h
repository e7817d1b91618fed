// PVPDFEditContextMenu: the menu over the paragraph being edited. Edit,
// Move, Select All and Delete while its box is selected (Resize), Cancel
// and Done while the box moves (Move), none while the user types; never
// while the keyboard is up or the editor's text has a caret or a range
// (the text's own menu is in charge then).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "docapi/nq/geometry.h"
#include "platform/ui/menu_controller.h"
#include "viewer/textedit/pv_pdf_edit_tool_handler.h"
#include "viewer/ui/pv_doc_view_context_menu.h"

namespace folivo {

// What the menu asks of the paragraph-edit tool.
struct PDFEditMenuHandler {
  std::function<bool()> keyboardVisible;
  std::function<bool()> hasWebViewSelection;
  // The edit box in screen pixels.
  std::function<nq::IntegralRect()> contextMenuRect;
  std::function<void()> editParagraph, moveParagraph, selectAllText, deleteParagraph,
      cancelParagraphMove, doneParagraphMove;
};

class PVPDFEditContextMenu : public PVDocViewContextMenu {
 public:
  PVPDFEditContextMenu(std::weak_ptr<PKNDocControllerProtocol> docController,
                       const nqdoc::PageID& page, PDFEditState state, PDFEditMenuHandler handler);
  std::string DebugName() const override { return "PVPDFEditContextMenu"; }

  // Resize and Move their items, Typing none, None no menu; any other
  // value keeps the items.
  void updateMenuItemsForState(std::int32_t state);
  void showUpdatedContextMenu();
  // Around the rectangle (screen pixels): where the base menu can sit, else
  // at the centre of the rectangle's visible part with the default arrow.
  void showContextMenuAtNewLocation(const nq::IntegralRect& rect);
  void handlePanEnd() override;

  bool CanPerformAction(const std::string& action) const override;
  void PerformAction(const std::string& action) override;

  const std::vector<platform::ui::MenuItem>& resizeStateMenuItems() const { return resizeItems_; }
  const std::vector<platform::ui::MenuItem>& moveStateMenuItems() const { return moveItems_; }

 private:
  PDFEditMenuHandler handler_;
  std::vector<platform::ui::MenuItem> resizeItems_;
  std::vector<platform::ui::MenuItem> moveItems_;
};

}  // namespace folivo
