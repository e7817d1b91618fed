/*
 * Passes the reader's mode calls on to the wrapped modes. The commenting check stores its refusal,
 * or clears the earlier one, for showCannotEnterModeReason to show afterwards.
 */
#include "app/docscreen/kn_reader_comment_modes.h"

#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "viewer/ui/kn_alert.h"

namespace app {

bool KNReaderCommentingMode::canEnterModeWithDocViewController(PKNDocumentViewControllerReader& screen) {
  refusal_ = KNDocumentModeCommenting::canEnterMode(screen);
  return !refusal_;
}

void KNReaderCommentingMode::showCannotEnterModeReason() {
  // Code 1: the read-only alert has said it already.
  if (!refusal_ || refusal_->code == 1) return;
  folivo::presentAlertWithTitle(refusal_->description, refusal_->failureReason);
}

void KNReaderInkMode::enterMode() {
  // Handlers go on before the mode enters and off after it leaves, so both steps run with them on.
  screen_.setCommentHandlersEnabled(true);
  mode_->enterMode();
}

void KNReaderInkMode::exitMode() {
  mode_->exitMode();
  screen_.setCommentHandlersEnabled(false);
}

}  // namespace app
