// What the document screen does for its signing modes: whether the stored
// signature exists, placing it with the signature tool, the signature
// panel that creates one (its result kept by the signature keeper, with the
// user's save choice, then placed; a cancel or a dismissal discards the
// tool's work), the thumbnails of the signature menu, deleting the stored
// signature, and the default signature colour. Main loop only.
#pragma once

#include <functional>
#include <memory>

#include "app/docscreen/kn_signature_sync.h"
#include "app/docscreen/kn_signature_thumbnail_source.h"
#include "pods/signature/ui/signature_handwriting_view_controller.h"

namespace folivo {
class PVCommentManager;
class PVInkCommentHandler;
}  // namespace folivo

namespace app {

class KNSigningActions : public pods::SSPHandwritingViewControllerDelegate,
                         public KNSignatureThumbnailSource,
                         public std::enable_shared_from_this<KNSigningActions> {
 public:
  // Opaque black.
  static platform::ui::Color defaultSignatureColor() { return platform::ui::Color::Black(); }

  // comments: the screen's comment manager (null while it has none);
  // signedIn: the cloud sign-in (the app's when empty).
  KNSigningActions(std::function<folivo::PVCommentManager*()> comments,
                   std::shared_ptr<KNSignatureSync> sync, std::function<bool()> signedIn = {});

  const std::shared_ptr<KNSignatureSync>& signatureSync() const { return sync_; }
  void hasSignature(std::function<void(bool)> completion);
  // With the ink tool on: the stored signature placed, when there is one.
  void enterPlaceSignatureMode();
  // With the ink tool on: the signature panel.
  void enterCreateSignatureMode();
  void showSignaturePanel();
  void resetSignatureColorToDefault();
  void deleteSignature();
  // The panel while it is shown.
  const std::shared_ptr<pods::SSPSignatureHandwritingViewController>& signatureViewController()
      const {
    return signature_view_controller_;
  }

  void signatureControllerDidCompleteWithResult(
      pods::SSPSignatureHandwritingViewController& controller,
      const pods::SSPSignatureResultData& result) override;
  void signatureControllerWasCancelled(
      pods::SSPSignatureHandwritingViewController& controller) override;
  void fetchSignatureThumbnail(
      double width, std::optional<double> height, const platform::ui::Color& penColor,
      std::function<void(const platform::ui::Image& image)> completion) override;

 private:
  // The comment manager's ink handler with the keeper, when the ink tool is on.
  folivo::PVInkCommentHandler* InkHandler();
  void CancelInk();
  void DismissPanel(bool animated, std::function<void()> after);

  std::function<folivo::PVCommentManager*()> comments_;
  std::shared_ptr<KNSignatureSync> sync_;
  std::function<bool()> signed_in_;
  std::shared_ptr<pods::SSPSignatureHandwritingViewController> signature_view_controller_;
};

}  // namespace app
