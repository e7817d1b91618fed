/*
 * Lets the user edit paragraphs on the open pages and holds the display in day colours meanwhile.
 * canEnterMode decides beforehand whether the screen and its document allow it; enterMode then
 * turns on the paragraph editor and text selection, and exitMode puts both away and releases the
 * colours. The editor is looked up through the screen at each use and not kept, because the
 * document can close while the mode is still on. The top bar calls back into the mode, which
 * passes tools, back and undo on to the screen.
 */
#include "app/docscreen/kn_document_mode_editing.h"

#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"
#include "viewer/comments/pv_text_selection_handler.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/viewer_assert.h"
#include "viewer/textedit/pv_pdf_edit_tool_handler.h"
#include "viewer/textedit/pv_pdf_edit_tool_handler_ios.h"

namespace app {

// Made in two steps because the top bar takes a weak pointer to the mode, which exists only once a
// shared pointer owns it. The constructor is private, so each mode made here has its top bar.
std::shared_ptr<KNDocumentModeEditing> KNDocumentModeEditing::Make(KNEditingModeScreen* screen) {
  std::shared_ptr<KNDocumentModeEditing> mode(new KNDocumentModeEditing(screen));
  mode->top_bar_ = std::make_shared<KNStandardTopBarViewController>(
      std::weak_ptr<KNStandardTopBarViewControllerDelegate>(mode));
  return mode;
}

// Null when the screen, its view manager or the editor is absent; callers have to check.
folivo::PVPDFEditToolHandler* KNDocumentModeEditing::editHandler() const {
  folivo::KNDocViewManager* manager = screen_ ? screen_->docViewManager() : nullptr;
  return manager ? manager->getPDFEditToolHandler() : nullptr;
}

// The first refusal found is returned, and nullopt means the mode may be entered. The writable
// check is last because it shows an alert, which should not appear when another reason refuses.
std::optional<KNModeRefusal> KNDocumentModeEditing::canEnterMode(KNEditingModeScreen& screen) {
  if (screen.fileIsAttachment())
    return KNModeRefusal{2, KNString::IDS_DOC_PERMISSIONS_DIALOG_TITLE(), KNString::IDS_CANNOT_MODIFY_ATTACHMENT()};
  folivo::KNDocViewManager* manager = screen.docViewManager();
  // The document's own reason is asked for before the editor is looked for, so the general text
  // below is left for a document that accepts changes but has no editor.
  if (const std::optional<std::string> refused = PKNDocumentViewControllerReader::changesRefusal(manager))
    return KNModeRefusal{2, KNString::IDS_DOC_PERMISSIONS_DIALOG_TITLE(), *refused};
  if (!manager || !manager->getPDFEditToolHandler())
    return KNModeRefusal{2, KNString::IDS_DOC_PERMISSIONS_DIALOG_TITLE(),
                         KNString::IDS_DOC_PERMISSIONS_COMMENTS_DIALOG_STR()};
  if (screen.fileIsWritable()) return std::nullopt;
  screen.showReadOnlyAlertForTool(KNTool::edit());
  // Code 1 has no texts, since the alert above has already told the user.
  return KNModeRefusal{1, {}, {}};
}

// Does not check screen_: both callers come here only after editHandler() found an editor, which
// implies a screen and a manager.
void KNDocumentModeEditing::setTextSelectionEnabled(bool enabled) {
  if (folivo::KNDocViewManager* manager = screen_->docViewManager())
    if (folivo::PVTextSelectionHandler* selection = manager->getTextSelectionHandler())
      selection->setEnabled(enabled);
}

void KNDocumentModeEditing::enterMode() {
  folivo::PVPDFEditToolHandler* handler = editHandler();
  KN_ASSERT(handler);
  if (!handler) return;
  handler->setEnabled(true);
  if (auto* desktop = dynamic_cast<folivo::PVPDFEditToolHandlerIOS*>(handler))
    desktop->setPDFEditToolActive(true);
  handler->updateBBoxesDisplay();
  setTextSelectionEnabled(true);
  // Day colours for the display only.
  if (!folivo::KNApp::IsRegistered()) return;
  folivo::KNApp& app = folivo::KNApp::Get();
  // Read before the day colours are forced, because afterwards the answer is false whatever the
  // preference.
  const bool wasNight = app.showsNightColours();
  app.setDayColoursForced(true);
  // Handlers are told only if the display really changes; with the day preference nothing is sent.
  if (wasNight) screen_->docViewManager()->nightModeToggled(false);
}

void KNDocumentModeEditing::exitMode() {
  // A screen that closes its document before it leaves the mode has no
  // handler left to put away; the day colours are released all the same.
  if (folivo::PVPDFEditToolHandler* handler = editHandler()) {
    // The open paragraph is committed (its print may come later), not dropped.
    if (auto* desktop = dynamic_cast<folivo::PVPDFEditToolHandlerIOS*>(handler))
      desktop->setPDFEditToolActive(false);
    else
      handler->closeEditingUI();
    // The boxes go and the editor is disabled only after the open paragraph has been ended above.
    handler->resetBBoxes();
    handler->setEnabled(false);
    setTextSelectionEnabled(false);
  }
  if (!folivo::KNApp::IsRegistered()) return;
  folivo::KNApp& app = folivo::KNApp::Get();
  // Released before showsNightColours() is asked below; while forced it answers false, and night
  // pages would not come back.
  app.setDayColoursForced(false);
  // The colours the preference asks for now, whatever it was on entry.
  folivo::KNDocViewManager* manager = screen_ ? screen_->docViewManager() : nullptr;
  if (manager && app.showsNightColours()) manager->nightModeToggled(true);
}

// Without an editor no paragraph can be open, so rotation is allowed.
bool KNDocumentModeEditing::shouldAutorotate() {
  folivo::PVPDFEditToolHandler* handler = editHandler();
  return !handler || !handler->isEditing();
}

const KNTool& KNDocumentModeEditing::tool() const { return KNTool::edit(); }

bool KNDocumentModeEditing::respondsToTopBarAction(KNTopBarAction action) const {
  return action == KNTopBarAction::kTools || action == KNTopBarAction::kBack || action == KNTopBarAction::kUndo;
}

void KNDocumentModeEditing::topBarTools(platform::ui::View*) {
  if (screen_) screen_->showToolsMenu();
}

void KNDocumentModeEditing::topBarBack(platform::ui::View* sender) {
  if (screen_) screen_->back(sender);
}

void KNDocumentModeEditing::topBarUndo(platform::ui::View* sender) {
  if (!screen_) return;
  folivo::PVPDFEditToolHandler* handler = editHandler();
  // An open paragraph has its own undo menu. With none open, or no editor left, the document's
  // undo is meant.
  if (handler && handler->isEditing())
    screen_->showParagraphUndoMenu(sender);
  else
    screen_->undo(sender);
}

std::shared_ptr<platform::ui::View> KNDocumentModeEditing::topBarView() { return top_bar_->shared_view(); }

void KNDocumentModeEditing::updateTopBarState() { top_bar_->updateState(); }

}  // namespace app
