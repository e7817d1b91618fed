// The editing mode as a mode of the reader's document screen: the mode
// built against the editing screen interface, which this answers from the
// screen, with its entry checks (a refusal shown as an alert) and top bar.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/docscreen/kn_document_mode_editing.h"
#include "app/docscreen/kn_document_mode_protocol.h"
#include "app/docscreen/kn_editing_mode_screen.h"

namespace app {

class KNReaderEditingMode final : public KNDocumentModeProtocol, public KNEditingModeScreen {
 public:
  explicit KNReaderEditingMode(PKNDocumentViewControllerReader& screen);

  bool canEnterModeWithDocViewController(PKNDocumentViewControllerReader& screen) override;
  void showCannotEnterModeReason() override;
  void enterMode() override { mode_->enterMode(); }
  void exitMode() override { mode_->exitMode(); }
  void updateTopBarState() override { mode_->updateTopBarState(); }
  const KNTool& tool() const override { return mode_->tool(); }
  std::shared_ptr<platform::ui::View> topBarView() override { return mode_->topBarView(); }
  std::vector<std::shared_ptr<platform::ui::BarButtonItem>> toolBarItems() override { return {}; }

  KNDocumentModeEditing& editing() { return *mode_; }

  // ---- What the editing mode asks of the screen
  folivo::KNDocViewManager* docViewManager() override;
  bool fileIsAttachment() override;
  bool fileIsWritable() override;
  void showReadOnlyAlertForTool(const KNTool& tool) override;
  void back(platform::ui::View* sender) override;
  void undo(platform::ui::View* sender) override;
  void showToolsMenu() override;
  // The paragraph's own undo: its last change in the editor.
  void showParagraphUndoMenu(platform::ui::View* sender) override;

 private:
  PKNDocumentViewControllerReader& screen_;
  std::shared_ptr<KNDocumentModeEditing> mode_;
  std::optional<KNModeRefusal> refusal_;
};

}  // namespace app
