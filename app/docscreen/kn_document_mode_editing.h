// The editing mode: paragraphs can be tapped and edited through the view
// manager's paragraph editor (made by its factory; without the editor's
// platform part there is none and the mode is refused). While it is on the
// pages show day colours, held for the display only: the night-mode
// preference is never written, so an end that never comes (a crash)
// leaves it as the user set it. Tools, back and undo in the top bar; undo
// with a paragraph open is the paragraph's own menu. Main loop only.
#pragma once

#include <memory>
#include <optional>

#include "app/docscreen/kn_document_mode_signature_support.h"
#include "app/docscreen/kn_editing_mode_screen.h"
#include "app/docscreen/kn_standard_top_bar_view_controller.h"

namespace folivo {
class PVPDFEditToolHandler;
}

namespace app {

class KNDocumentModeEditing final : public KNStandardTopBarViewControllerDelegate,
                                    public std::enable_shared_from_this<KNDocumentModeEditing> {
 public:
  static std::shared_ptr<KNDocumentModeEditing> Make(KNEditingModeScreen* screen);

  // An attachment, no editor (the document refuses changes, or there is no
  // platform part), a read-only file (whose alert is shown here) refuse, in
  // that order.
  static std::optional<KNModeRefusal> canEnterMode(KNEditingModeScreen& screen);
  void enterMode();
  void exitMode();
  // Not while a paragraph is open.
  bool shouldAutorotate();
  folivo::PVPDFEditToolHandler* editHandler() const;

  const KNTool& tool() const override;
  bool respondsToTopBarAction(KNTopBarAction action) const override;
  void topBarTools(platform::ui::View* sender) override;
  void topBarBack(platform::ui::View* sender) override;
  void topBarUndo(platform::ui::View* sender) override;
  std::shared_ptr<platform::ui::View> topBarView();
  void updateTopBarState();

 private:
  explicit KNDocumentModeEditing(KNEditingModeScreen* screen) : screen_(screen) {}
  void setTextSelectionEnabled(bool enabled);

  KNEditingModeScreen* screen_;
  std::shared_ptr<KNStandardTopBarViewController> top_bar_;
};

}  // namespace app
