/*
 * Narrows the shared signature mode to one signature button and adds input into form fields. Make
 * builds the mode and its button; entering runs the base's signature sync and then turns on the
 * comment and widget handlers, and leaving ends the tool before turning both off.
 */
#include "app/docscreen/kn_document_mode_pennet_acro_form.h"

#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"

namespace app {

std::shared_ptr<KNDocumentModePennetAcroForm> KNDocumentModePennetAcroForm::Make(KNCommentingModeScreen* screen,
                                                                                 bool signatureEnabled) {
  // The constructor is private, so make_shared cannot reach it. setUp has to follow, since it
  // calls shared_from_this, which needs an owning pointer.
  std::shared_ptr<KNDocumentModePennetAcroForm> mode(new KNDocumentModePennetAcroForm(screen));
  mode->setUp({{"d_sign", &KNString::IDS_SIGNATURE_ACCESSIBILITY_LABEL}}, signatureEnabled);
  return mode;
}

std::optional<KNModeRefusal> KNDocumentModePennetAcroForm::canEnterMode(KNCommentingModeScreen& screen) {
  return checkDocument(screen, KNTool::pennet(), false);
}

void KNDocumentModePennetAcroForm::enterMode() {
  if (!screen_) return;
  KNDocumentModeSignatureSupport::enterMode();
  screen_->setCommentHandlersEnabled(true);
  screen_->setWidgetHandlerEnabled(true);
}

void KNDocumentModePennetAcroForm::exitMode() {
  // Stands before the screen check so that the selection is cleared even without a screen, and
  // while the handlers are still on.
  deselectSelectedTool();
  if (!screen_) return;
  screen_->setCommentHandlersEnabled(false);
  screen_->setWidgetHandlerEnabled(false);
}

const KNTool& KNDocumentModePennetAcroForm::tool() const { return KNTool::pennet(); }

bool KNDocumentModePennetAcroForm::respondsToTopBarAction(KNTopBarAction action) const {
  return action == KNTopBarAction::kTools || action == KNTopBarAction::kBack || action == KNTopBarAction::kUndo;
}

}  // namespace app
