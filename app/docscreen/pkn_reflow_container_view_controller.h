// Reading as reflowed text: a full-screen controller presented over the
// reader's document screen. It builds no second viewer: it borrows the
// screen's pages view, switches the view manager to reflow and shows a
// thin top bar with a close button; a tap on the text slides the bar away
// or back. Closing gives the pages view back and restores the view mode
// the document had. While it slides in, the document screen shows a
// dimmed still picture of its pages, so that nothing flashes.
//
// PKNReflowTopBarViewController is that bar: a close button that dismisses
// the container it sits in.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "viewer/ui/pkn_doc_view_handler.h"

namespace app {

class PKNDocumentViewControllerReader;

class PKNReflowTopBarViewController final : public platform::ui::ViewController {
 public:
  void LoadView() override;
  void ViewDidLoad() override;
  void handleButtonClick();
  platform::ui::Button* closeButton() const { return closeButton_.lock().get(); }

 private:
  std::weak_ptr<platform::ui::Button> closeButton_;
};

class PKNReflowContainerViewController final : public platform::ui::ViewController,
                                               public folivo::KNDocViewHandlerProtocol {
 public:
  static constexpr float topBarHeight = 44;
  static constexpr float snapshotOpacity = 0.3f;
  static constexpr double topBarAnimationDuration = 0.35;
  // The bar's grey, its hairline's grey.
  static platform::ui::Color topBarBackgroundColor() { return platform::ui::Color::Gray(242.0 / 255); }
  static platform::ui::Color topBarBorderColor() { return platform::ui::Color::Gray(190.0 / 255); }

  // Registers its handler with the screen's view manager, borrows the
  // pages view and switches the view to reflow.
  static std::shared_ptr<PKNReflowContainerViewController> initWithDocumentViewController(
      const std::shared_ptr<PKNDocumentViewControllerReader>& screen);

  void LoadView() override;
  void ViewDidLoad() override;
  bool prefersStatusBarHidden() const { return true; }
  // The presentation is over: the still picture goes.
  void presentedViewComplete();
  // The dimmed picture of the pages, made on first use.
  platform::ui::View& snapshotView();
  bool hasSnapshotView() const { return snapshotView_ != nullptr; }
  void updateTopBarWithVisibility(bool visible);
  // Gives the pages view back and restores the view mode (only while the
  // screen still has its view manager).
  void ViewDidDisappear(bool animated) override;

  // ---- Events of the view manager
  void handlerWillBeDestroyed() override { docViewHandler_ = nullptr; }
  std::optional<bool> isGestureHandlingEnabledForViewMode(folivo::PDFViewMode) override { return true; }
  std::optional<bool> wantsTapGesture(folivo::GestureID, const nqdoc::PageID&, folivo::KNPoint, bool) override {
    return true;
  }
  std::optional<folivo::GestureResponse> handleTapGesture(folivo::GestureID, const nqdoc::PageID&, folivo::KNPoint,
                                                          bool handled_previously) override;

  // ---- What the tests look at
  std::int32_t previousViewMode() const { return previousViewMode_; }
  const std::shared_ptr<PKNReflowTopBarViewController>& topBarViewController() const { return topBarViewController_; }
  platform::ui::View* topBarView() const { return topBarView_.get(); }
  platform::ui::View* topBarBottomBorderView() const { return topBarBottomBorderView_.get(); }
  folivo::PKNDocViewHandler* docViewHandler() const { return docViewHandler_; }

 private:
  PKNReflowContainerViewController() = default;

  std::int32_t previousViewMode_ = 4;
  std::weak_ptr<PKNDocumentViewControllerReader> documentViewController_;
  std::shared_ptr<PKNReflowTopBarViewController> topBarViewController_;
  std::shared_ptr<platform::ui::View> snapshotView_;
  folivo::PKNDocViewHandler* docViewHandler_ = nullptr;
  std::shared_ptr<platform::ui::View> topBarView_;
  std::shared_ptr<platform::ui::View> topBarBottomBorderView_;
  std::shared_ptr<platform::ui::View> pagesView_;
  // The bar's top at the container's top (shown) or its bottom there
  // (hidden); the pages' top follows the bar's bottom.
  platform::ui::View::Pin* topBarViewTop_ = nullptr;
  platform::ui::View::Pin* pagesViewTop_ = nullptr;
};

}  // namespace app
