/*
 * Links the reader's screen and the editing mode in both directions: mode calls go down to mode_,
 * and what mode_ asks comes back here and is answered from screen_. The entry check stores its
 * refusal, or clears the last one, and showCannotEnterModeReason reads it, so it belongs after the
 * check.
 */
#include "app/docscreen/kn_reader_editing_mode.h"

#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "viewer/textedit/pv_pdf_edit_tool_handler_ios.h"
#include "viewer/ui/kn_alert.h"

namespace app {

// screen_ is declared before mode_ and so is set first; Make receives this object while it is
// still being built.
KNReaderEditingMode::KNReaderEditingMode(PKNDocumentViewControllerReader& screen)
    : screen_(screen), mode_(KNDocumentModeEditing::Make(this)) {}

bool KNReaderEditingMode::canEnterModeWithDocViewController(PKNDocumentViewControllerReader&) {
  refusal_ = KNDocumentModeEditing::canEnterMode(*this);
  return !refusal_;
}

void KNReaderEditingMode::showCannotEnterModeReason() {
  // Code 1: the read-only alert has said it already.
  if (!refusal_ || refusal_->code == 1) return;
  folivo::presentAlertWithTitle(refusal_->description, refusal_->failureReason);
}

folivo::KNDocViewManager* KNReaderEditingMode::docViewManager() { return screen_.docViewManager(); }
bool KNReaderEditingMode::fileIsAttachment() { return screen_.fileIsAttachment(); }
bool KNReaderEditingMode::fileIsWritable() { return screen_.fileIsWritable(); }
void KNReaderEditingMode::showReadOnlyAlertForTool(const KNTool& tool) { screen_.showReadOnlyAlertForTool(tool); }
void KNReaderEditingMode::back(platform::ui::View*) { screen_.back(); }
void KNReaderEditingMode::undo(platform::ui::View* sender) { screen_.undo(sender); }
void KNReaderEditingMode::showToolsMenu() { screen_.showToolsMenu(); }

void KNReaderEditingMode::showParagraphUndoMenu(platform::ui::View*) {
  // The cast gives null for no handler or one of another type; then, as without a session, nothing
  // is undone.
  auto* handler = dynamic_cast<folivo::PVPDFEditToolHandlerIOS*>(mode_->editHandler());
  if (handler && handler->session()) handler->session()->undoLocalEdit();
}

}  // namespace app
