// The fill-and-sign mode for documents with form fields: the fields take
// input through the widget handler, and the toolbar has one tool, the
// signature, working as the commenting mode's signature button does. No
// instruction toasts, no hint, no done variant; reflow is allowed. Main
// loop only.
#pragma once

#include <memory>
#include <optional>

#include "app/docscreen/kn_document_mode_signature_support.h"

namespace app {

class KNDocumentModePennetAcroForm final : public KNDocumentModeSignatureSupport {
 public:
  static std::shared_ptr<KNDocumentModePennetAcroForm> Make(KNCommentingModeScreen* screen, bool signatureEnabled);

  // An attachment, no right to comment, a read-only file (whose alert is
  // shown here) refuse, in that order.
  static std::optional<KNModeRefusal> canEnterMode(KNCommentingModeScreen& screen);
  // The comment handlers and the widget handler on, and off again.
  void enterMode();
  void exitMode();

  const KNTool& tool() const override;
  // Tools, back and undo.
  bool respondsToTopBarAction(KNTopBarAction action) const override;

 private:
  explicit KNDocumentModePennetAcroForm(KNCommentingModeScreen* screen) : KNDocumentModeSignatureSupport(screen, 0) {}
  void buttonTapped(std::size_t index, platform::ui::BarButtonItem& sender) override { inkSignature(sender); }
};

}  // namespace app
