// The reader's screen of one open document: the base document screen with
// the reader's view manager, the standard top bar (tools, back, undo, the
// file's name) and the document modes, of which the viewing mode is the
// home: its toolbar, the lock button of a secured document and the bars'
// hiding. It answers the tool protocol as the viewer tool's screen; back at
// the root of the viewer closes the document.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/docscreen/kn_standard_top_bar_view_controller.h"
#include "app/tools/kn_tools_aware_protocol.h"
#include "viewer/ui/pkn_document_view_controller_base.h"

namespace app {

class KNDocumentModeProtocol;
class KNViewingMode;

class PKNDocumentViewControllerReader final : public folivo::PKNDocumentViewControllerBase,
                                              public KNToolPrimaryControllerProtocol,
                                              public KNStandardTopBarViewControllerDelegate {
 public:
  PKNDocumentViewControllerReader(folivo::KNDocument* document, folivo::KNDocLoaderManager* loader);
  ~PKNDocumentViewControllerReader() override;

  void ViewDidLoad() override;
  void ViewDidAppear(bool animated) override;
  void WillMoveToParent(platform::ui::ViewController* parent) override;

  // ---- Tool screen and top bar
  const KNTool& tool() const override;
  std::shared_ptr<platform::ui::View> topBarView() override;
  bool respondsToTopBarAction(KNTopBarAction action) const override;
  void topBarTools(platform::ui::View* sender) override;
  void topBarBack(platform::ui::View* sender) override;
  void topBarUndo(platform::ui::View* sender) override;
  std::optional<std::string> topBarLabelOverride() const override;
  const std::shared_ptr<KNStandardTopBarViewController>& topBarViewController() const { return top_bar_; }

  // ---- Modes
  KNViewingMode* viewingMode() const { return viewing_mode_.get(); }
  // A read-only file: the alert offering a copy, then the completion.
  void displayAlertIfReadOnlyFileWithCompletion(const std::function<void()>& completion) override;

 protected:
  std::unique_ptr<folivo::KNDocViewManager> makeViewManager(folivo::KNDocument* document,
                                                            folivo::KNDocLoaderManager* loader,
                                                            nq::IntegralSize screen) override;

 private:
  std::shared_ptr<KNStandardTopBarViewController> top_bar_;
  std::shared_ptr<KNViewingMode> viewing_mode_;
  bool referenced_ = false;
};

}  // namespace app
