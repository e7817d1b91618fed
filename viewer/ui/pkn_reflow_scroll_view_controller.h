// One page of the reflow mode: the controller of a reflow scroll view of
// one page inside the reflow page view controller. It connects the view to
// the view manager's events (tiles painted, the page's layout height
// known, the font size changed, night mode), keeps the reading position as
// a fraction of the page's height across layouts of another height, tells
// the reflow manager where the reader is, toggles the font size on a double
// tap and picks the nearest one at the end of a pinch, and tells the
// reader when the page could not be reflowed.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/scroll_view.h"
#include "platform/ui/view_controller.h"
#include "viewer/ui/pkn_doc_view_handler.h"

namespace folivo {

class KNDocViewManager;
class KNReflowViewManager;
class PKNReflowPageViewController;
class PKNReflowScrollView;

class PKNReflowScrollViewController final : public platform::ui::ViewController,
                                            public platform::ui::ScrollView::Delegate,
                                            public KNDocViewHandlerProtocol {
 public:
  // Registered with the page view controller's view manager.
  static std::shared_ptr<PKNReflowScrollViewController> initWithPageID(
      const nqdoc::PageID& page, const std::shared_ptr<PKNReflowPageViewController>& pageViewController);
  PKNReflowScrollViewController(const nqdoc::PageID& page, std::weak_ptr<PKNReflowPageViewController> pager);
  ~PKNReflowScrollViewController() override;

  const nqdoc::PageID& pageID() const { return pageID_; }
  // Null until the view is loaded.
  PKNReflowScrollView* scrollView() const { return scrollView_.get(); }
  std::shared_ptr<PKNReflowPageViewController> pageViewController() const { return pageViewController_.lock(); }
  PKNDocViewHandler* docViewHandler() const { return docViewHandler_; }
  double prevContentOffsetFraction() const { return prevContentOffsetFraction_; }
  bool isPendingShowToast() const { return isPendingShowToast_; }
  bool isReflowable() const { return isReflowable_; }

  // ---- View controller
  void LoadView() override;
  void ViewDidAppear(bool animated) override;
  void ViewWillTransitionToSize(platform::ui::Size size) override;

  // The reading position to restore at the next layout: where the reader
  // is, as a fraction of the height, on the active page; the end of a page
  // before the active one, the top of one after it.
  void calcPendingScrollOffset();
  void notifyScrollOffset();
  // Makes the page's scroll view the active one, where it is scrolled to.
  void becomeActive();
  void showDidNotReflowToastIfAppropriate();
  void showDidNotReflowToast();
  void updateBackgroundColor();

  // ---- Events of the view manager
  void handlerWillBeDestroyed() override { docViewHandler_ = nullptr; }
  void requestCanvasRedraw(const KNTileKey& key) override;
  void nightModeToggled(bool) override { updateBackgroundColor(); }
  void reflowInfoReady(const KNReflowInfoKey& key, const KNReflowInfo& info) override;
  void reflowFontSizeChanged(double font_size) override;
  // A window resized on the desktop: what a size transition does.
  void screenSizeChanged(nq::IntegralSize) override;
  std::optional<std::int32_t> gesturePriority() override { return 1001; }
  std::optional<bool> isGestureHandlingEnabledForViewMode(PDFViewMode mode) override {
    return mode == PDFViewMode::Reflow;
  }
  std::optional<bool> wantsDoubleTapGesture(GestureID, const nqdoc::PageID& page, KNPoint) override;
  std::optional<GestureResponse> handleDoubleTapGesture(GestureID, const nqdoc::PageID& page, KNPoint,
                                                        bool handled_previously) override;
  void presentPopover(const KNPopoverRequest& request) override;

  // ---- Scroll view delegate
  void DidScroll(platform::ui::ScrollView&) override;
  // A drag pulled past the page's end or start turns the page (desktop).
  void DidEndDragging(platform::ui::ScrollView&, bool will_decelerate) override;
  platform::ui::View* ViewForZooming(platform::ui::ScrollView&) override;
  void WillBeginZooming(platform::ui::ScrollView&, platform::ui::View* view) override;
  void DidEndZooming(platform::ui::ScrollView&, platform::ui::View* view, double scale) override;
  void DidZoom(platform::ui::ScrollView&) override;

 private:
  KNDocViewManager* manager() const;
  KNReflowViewManager* reflowManager() const;
  // The page view controller is there and its document still has a view
  // manager.
  bool live() const;
  void updateZoomLimits();

  nqdoc::PageID pageID_;
  std::shared_ptr<PKNReflowScrollView> scrollView_;
  std::weak_ptr<PKNReflowPageViewController> pageViewController_;
  PKNDocViewHandler* docViewHandler_ = nullptr;
  double prevContentOffsetFraction_ = 0;
  bool isPendingShowToast_ = false;
  bool isReflowable_ = true;
};

}  // namespace folivo
