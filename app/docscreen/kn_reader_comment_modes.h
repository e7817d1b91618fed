// The commenting mode and its freehand ink mode as modes of the reader's
// document screen: each wraps the mode built against the screen's comment
// interface, asks its entry checks, and shows its top bar and toolbar.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/docscreen/kn_document_mode_commenting.h"
#include "app/docscreen/kn_document_mode_commenting_ink_tool.h"
#include "app/docscreen/kn_document_mode_protocol.h"
#include "app/docscreen/kn_document_mode_signature_support.h"

namespace app {

class KNReaderCommentingMode final : public KNDocumentModeProtocol {
 public:
  explicit KNReaderCommentingMode(std::shared_ptr<KNDocumentModeCommenting> mode) : mode_(std::move(mode)) {}

  // The commenting mode's checks; a refusal the user was not told of yet
  // (code 2) is shown as an alert.
  bool canEnterModeWithDocViewController(PKNDocumentViewControllerReader& screen) override;
  void showCannotEnterModeReason() override;
  void enterMode() override { mode_->enterMode(); }
  void exitMode() override { mode_->exitMode(); }
  void updateTopBarState() override { mode_->updateTopBarState(); }
  const KNTool& tool() const override { return mode_->tool(); }
  std::shared_ptr<platform::ui::View> topBarView() override { return mode_->topBarView(); }
  std::vector<std::shared_ptr<platform::ui::BarButtonItem>> toolBarItems() override { return mode_->toolBarItems(); }

  KNDocumentModeCommenting& commenting() { return *mode_; }

 private:
  std::shared_ptr<KNDocumentModeCommenting> mode_;
  std::optional<KNModeRefusal> refusal_;
};

class KNReaderInkMode final : public KNDocumentModeProtocol {
 public:
  KNReaderInkMode(std::shared_ptr<KNDocumentModeCommentingInkTool> mode, KNCommentingModeScreen& screen)
      : mode_(std::move(mode)), screen_(screen) {}

  bool canEnterModeWithDocViewController(PKNDocumentViewControllerReader&) override { return true; }
  // The pen draws through the comment gestures, on while the mode is.
  void enterMode() override;
  void exitMode() override;
  const KNTool& tool() const override { return mode_->tool(); }
  std::shared_ptr<platform::ui::View> topBarView() override { return mode_->topBarView(); }
  std::vector<std::shared_ptr<platform::ui::BarButtonItem>> toolBarItems() override { return {}; }

  KNDocumentModeCommentingInkTool& ink() { return *mode_; }

 private:
  std::shared_ptr<KNDocumentModeCommentingInkTool> mode_;
  KNCommentingModeScreen& screen_;
};

}  // namespace app
