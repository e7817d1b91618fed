/*
 * Carries a signature from the stored copy or the creation panel to the page through the comment
 * manager's ink handler. Placing asks the keeper whether a signature exists, then hands over to
 * the ink handler. Creating presents a panel whose delegate is this object: a result is stored
 * with the keeper and then committed, while a cancel or dismissal takes the ink tool down.
 * Callbacks hold this object weakly, so it must be owned by a shared_ptr, and an answer that
 * arrives after it is gone does nothing.
 */
#include "app/docscreen/kn_signing_actions.h"

#include "pods/signature/ui/signature_photo_sources.h"
#include "services/cloud/sv_services_auth_manager.h"
#include "viewer/comments/pv_comment_manager.h"
#include "viewer/comments/pv_comment_tool.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/ui/kn_ui_utils.h"

namespace app {

namespace ui = platform::ui;

KNSigningActions::KNSigningActions(std::function<folivo::PVCommentManager*()> comments,
                                   std::shared_ptr<KNSignatureSync> sync,
                                   std::function<bool()> signedIn)
    : comments_(std::move(comments)), sync_(std::move(sync)), signed_in_(std::move(signedIn)) {}

// Looked up afresh on each call, since the manager can be absent and the active tool can change. A
// non-null result also means sync_ is set, which enterPlaceSignatureMode relies on when it uses
// sync_ unchecked.
folivo::PVInkCommentHandler* KNSigningActions::InkHandler() {
  folivo::PVCommentManager* manager = comments_ ? comments_() : nullptr;
  if (!manager || !sync_ || manager->getAuthoringType() != folivo::kPVToolInk) return nullptr;
  folivo::PVInkCommentHandler& ink = manager->getInkHandler();
  ink.setSignatureSync(sync_);
  return &ink;
}

void KNSigningActions::hasSignature(std::function<void(bool)> completion) {
  if (!sync_) return completion(false);
  sync_->hasSignature([completion](bool has, std::optional<platform::Error>) { completion(has); });
}

void KNSigningActions::enterPlaceSignatureMode() {
  folivo::PVInkCommentHandler* ink = InkHandler();
  if (!ink) return;
  const std::weak_ptr<KNSigningActions> weak = weak_from_this();
  sync_->hasSignature([weak](bool has, std::optional<platform::Error>) {
    const auto self = weak.lock();
    if (!self || !has) return;
    // The answer may come after the user has switched tools, so the handler is fetched again
    // rather than captured; null then means nothing is placed.
    if (folivo::PVInkCommentHandler* again = self->InkHandler()) again->placeSignature();
  });
}

void KNSigningActions::enterCreateSignatureMode() {
  if (!InkHandler()) return;
  showSignaturePanel();
}

void KNSigningActions::showSignaturePanel() {
  auto panel = std::make_shared<pods::SSPSignatureHandwritingViewController>();
  panel->delegate = weak_from_this();
  panel->allowBlankSignature = false;
  panel->enableSignatureFromImage = true;
  panel->enableSignerIdentifierField = false;
  // From Photo and Camera take a photo from the desktop's chooser and camera.
  pods::OfferDesktopPhotoSources(*panel);
  panel->setShowSaveSignatureSwitch(true);
  // Without a keeper there is no remembered choice, and the switch starts on.
  panel->setSaveSignature(sync_ ? sync_->saveSignature() : true);
  panel->userSignedIn =
      signed_in_ ? signed_in_() : folivo::SVServicesAuthManager::shared().isSignedIn();
  panel->modal_presentation_style = ui::PresentationStyle::kFormSheet;
  // Dismissed by the user without finishing: the tool's work goes.
  panel->set_may_be_dismissed(true);
  // This object owns the panel while it is shown, so a strong capture in the panel's own callback
  // would form a cycle.
  const std::weak_ptr<KNSigningActions> weak = weak_from_this();
  panel->set_may_be_dismissed_dismissal([weak] {
    const auto self = weak.lock();
    if (!self) return;
    self->DismissPanel(false, nullptr);
    self->CancelInk();
  });
  // From the front of the window; where an alert or a menu is still up the
  // panel cannot show, and the tool's work goes.
  ui::ViewController* from = folivo::utils::topPresentingViewController();
  // Checked before the panel is stored, so signatureViewController() never returns a panel that
  // could not be presented.
  if (!from || from->presented_view_controller()) return CancelInk();
  signature_view_controller_ = panel;
  from->Present(panel, false);
}

void KNSigningActions::DismissPanel(bool animated, std::function<void()> after) {
  // The member is emptied first, so by the time the follow-up runs no panel is reported; the local
  // keeps it alive through Dismiss. With no panel on screen, the follow-up runs at once.
  const std::shared_ptr<pods::SSPSignatureHandwritingViewController> panel =
      std::move(signature_view_controller_);
  signature_view_controller_ = nullptr;
  if (panel && panel->presenting_view_controller()) {
    panel->Dismiss(animated, std::move(after));
  } else if (after) {
    after();
  }
}

void KNSigningActions::CancelInk() {
  if (folivo::PVCommentManager* manager = comments_ ? comments_() : nullptr) {
    manager->getInkHandler().cancel();
    // Only the ink tool is reset; a different tool that is active by now stays on.
    if (manager->getAuthoringType() == folivo::kPVToolInk) manager->resetActiveTool();
  }
}

void KNSigningActions::signatureControllerDidCompleteWithResult(
    pods::SSPSignatureHandwritingViewController& controller,
    const pods::SSPSignatureResultData& result) {
  // Everything needed is copied out before the dismissal, because the follow-up can run after the
  // controller and result references have ended.
  const bool save = controller.saveSignature();
  const std::shared_ptr<pods::ZFSignatureVectorData> vector = result.vectorData;
  const std::shared_ptr<pods::ZFSignaturePDFStreamData> stream = result.pdfStreamData;
  const std::optional<ui::Image> image = result.image;
  const std::weak_ptr<KNSigningActions> weak = weak_from_this();
  DismissPanel(true, [weak, save, vector, stream, image] {
    const auto self = weak.lock();
    if (!self || !self->sync_) return;
    self->sync_->setSaveSignature(save);
    // Strokes win over the picture. A photo result with no vector data leaves render null, so its
    // pixels are stored instead.
    const auto render = vector ? vector->renderData() : nullptr;
    if (render)
      self->sync_->putSignatureVectorData(render, stream, nullptr);
    else if (image)
      self->sync_->putSignatureImageData(image->pixels(), nullptr);
    // In its signature state the ink handler places the new signature.
    if (folivo::PVInkCommentHandler* ink = self->InkHandler()) ink->commit();
  });
}

void KNSigningActions::signatureControllerWasCancelled(
    pods::SSPSignatureHandwritingViewController&) {
  const std::weak_ptr<KNSigningActions> weak = weak_from_this();
  DismissPanel(true, [weak] {
    if (const auto self = weak.lock()) self->CancelInk();
  });
}

void KNSigningActions::resetSignatureColorToDefault() {
  const ui::Color black = defaultSignatureColor();
  folivo::KNPrefs::shared().set_inkSignatureColor(
      pods::Color{black.red, black.green, black.blue, black.alpha});
}

void KNSigningActions::deleteSignature() {
  if (sync_) sync_->deleteSignatureWithCompletion(nullptr);
}

void KNSigningActions::fetchSignatureThumbnail(
    double width, std::optional<double> height, const ui::Color& penColor,
    std::function<void(const ui::Image& image)> completion) {
  if (!sync_) return completion(ui::Image());
  sync_->fetchSignatureThumbnailWithWidth(
      width, height, penColor,
      [completion](std::optional<platform::Error>, std::optional<platform::Image> image) {
        // An error is not passed on: a missing image reaches the caller as an empty one, the same
        // answer as having no keeper.
        completion(image ? ui::Image(*image) : ui::Image());
      });
}

}  // namespace app
