/*
 * Drives one page's reflow scroll view from three sides: view lifecycle, view manager events and
 * scroll delegate calls. Whatever changes the layout follows one pattern: first save the reading
 * position as a fraction, then let the font size or tiles change, and let the scroll view apply
 * the fraction once the new height is known. In the other direction, scrolling reports the offset
 * in pixels to the reflow manager. The scroll view is null until the view loads, and the managers
 * are reached through a weak pager pointer, so most methods check these before acting.
 */
#include "viewer/ui/pkn_reflow_scroll_view_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/popover_presentation_controller.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_reflow_view_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/ui/kn_ui_utils.h"
#include "viewer/ui/pkn_reflow_page_view_controller.h"
#include "viewer/ui/pkn_reflow_scroll_view.h"
#include "viewer/ui/pkn_toast.h"
#include "viewer/ui/pv_analytics.h"
#include "viewer/ui/pv_string.h"

namespace folivo {

namespace {

void track(std::string_view event) { PVAnalytics::shared().trackEvent(std::string(event)); }

}  // namespace

PKNReflowScrollViewController::PKNReflowScrollViewController(const nqdoc::PageID& page,
                                                             std::weak_ptr<PKNReflowPageViewController> pager)
    : pageID_(page), pageViewController_(std::move(pager)) {}

std::shared_ptr<PKNReflowScrollViewController> PKNReflowScrollViewController::initWithPageID(
    const nqdoc::PageID& page, const std::shared_ptr<PKNReflowPageViewController>& pageViewController) {
  auto controller = std::make_shared<PKNReflowScrollViewController>(page, pageViewController);
  // Registration needs a shared pointer to the controller, so it can't happen in the constructor.
  // The handler is kept as a raw pointer and deleted by the destructor.
  controller->docViewHandler_ = registerDocViewHandler(controller, controller->manager());
  return controller;
}

PKNReflowScrollViewController::~PKNReflowScrollViewController() {
  if (scrollView_) scrollView_->tearDown();
  PKNDocViewHandler* handler = docViewHandler_;
  // Cleared before the delete, so the member doesn't point to a handler being destroyed. If the
  // handler went first, handlerWillBeDestroyed has already set it to null and the delete does
  // nothing.
  docViewHandler_ = nullptr;
  delete handler;
}

// Each link from pager to document controller to view manager may be missing, and any gap gives
// null.
KNDocViewManager* PKNReflowScrollViewController::manager() const {
  const auto pager = pageViewController_.lock();
  const auto controller = pager ? pager->docController() : nullptr;
  return controller ? controller->docViewManager() : nullptr;
}

KNReflowViewManager* PKNReflowScrollViewController::reflowManager() const {
  KNDocViewManager* m = manager();
  return m ? m->getReflowViewManager() : nullptr;
}

bool PKNReflowScrollViewController::live() const { return manager() != nullptr; }

// ---- View

void PKNReflowScrollViewController::LoadView() {
  const auto pager = pageViewController_.lock();
  // The frame starts empty and is set later by whoever lays out this view.
  scrollView_ = PKNReflowScrollView::Make({}, pager ? pager->docController() : nullptr, pageID_);
  scrollView_->set_delegate(std::static_pointer_cast<platform::ui::ScrollView::Delegate>(
      std::static_pointer_cast<PKNReflowScrollViewController>(shared_from_this())));
  set_view(scrollView_);
  // Settings of a page that scrolls one way, indicator on the right.
  scrollView_->shows_vertical_scroll_indicator = true;
  scrollView_->shows_horizontal_scroll_indicator = false;
  scrollView_->deceleration_rate = platform::ui::ScrollView::kDecelerationNormal;
  scrollView_->set_clips_to_bounds(true);
  scrollView_->bounces = true;
  updateBackgroundColor();
  // The view isn't active yet, so this picks the top or the end by the page's place relative to
  // the active page.
  calcPendingScrollOffset();
  updateZoomLimits();
}

void PKNReflowScrollViewController::updateZoomLimits() {
  KNReflowViewManager* reflow = reflowManager();
  if (!reflow || !scrollView_) return;
  // The limits belong to a key that includes the font size and width, so they are fetched again
  // when a layout arrives and when a pinch begins.
  const KNReflowInfoKey key = reflow->keyForPage(pageID_);
  scrollView_->maximum_zoom_scale = reflow->getMaximumFontScale(key);
  scrollView_->minimum_zoom_scale = reflow->getMinimumFontScale(key);
}

void PKNReflowScrollViewController::updateBackgroundColor() {
  // Night mode can be toggled before the view is loaded; LoadView then sets the colour itself.
  if (!scrollView_) return;
  scrollView_->set_background_color(PKNReflowPageViewController::backgroundColor());
  scrollView_->updateBackgroundColor();
}

void PKNReflowScrollViewController::ViewDidAppear(bool animated) {
  ViewController::ViewDidAppear(animated);
  if (!live()) return;
  // Activation comes first because the toast is refused while the scroll view is inactive.
  becomeActive();
  showDidNotReflowToastIfAppropriate();
}

void PKNReflowScrollViewController::ViewWillTransitionToSize(platform::ui::Size size) {
  ViewController::ViewWillTransitionToSize(size);
  if (!live()) return;
  screenSizeChanged({});
}

void PKNReflowScrollViewController::screenSizeChanged(nq::IntegralSize) {
  if (!scrollView_) return;
  // Must precede rebuildPages: the content size still belongs to the old layout, so the offset and
  // the height match. The new size itself isn't needed here, as layout reads it from the frame.
  calcPendingScrollOffset();
  scrollView_->rebuildPages();
}

// ---- Reading position

void PKNReflowScrollViewController::calcPendingScrollOffset() {
  if (!scrollView_) return;
  const double s = nq::getScreenScale();
  if (scrollView_->isActive()) {
    // Both values are cut to whole pixels. At a scale of 2, an offset of 750 points in 3000 gives
    // 1500 / 6000 = 0.25; if the new layout is 4000 points high, the view scrolls to 1000. A
    // height below one pixel would divide by zero, so it falls through to the rule for inactive
    // pages.
    const auto height = static_cast<std::int64_t>(scrollView_->content_size().height * s);
    if (height >= 1) {
      const auto offset = static_cast<std::int64_t>(scrollView_->content_offset().y * s);
      prevContentOffsetFraction_ = static_cast<double>(offset) / static_cast<double>(height);
      // The view ignores this while an earlier fraction is waiting, though
      // prevContentOffsetFraction_ is updated all the same.
      scrollView_->setPendingScrollOffset(prevContentOffsetFraction_);
      return;
    }
  }
  const auto pager = pageViewController_.lock();
  // Positions come from the document's page map: none once it closed.
  if (!pager || !pager->hasDocument()) return;
  const nqdoc::PageID active = pager->activePageID();
  double fraction = 0;
  if (PKNReflowPageViewController::isResolvable(active))
    fraction = PKNReflowPageViewController::positionOf(pageID_) < PKNReflowPageViewController::positionOf(active) ? 1.0
                                                                                                                  : 0.0;
  scrollView_->setPendingScrollOffset(fraction);
}

void PKNReflowScrollViewController::becomeActive() {
  // Asking for the view loads it if needed, which creates the scrollView_ used on the next line.
  view();
  scrollView_->activate();
  // Activation starts the manager's page at its top; a page that waited at
  // its end (or anywhere else) says where the reader is.
  notifyScrollOffset();
}

void PKNReflowScrollViewController::notifyScrollOffset() {
  KNReflowViewManager* reflow = reflowManager();
  // Pages waiting beside the active one must not overwrite the reader's position.
  if (!reflow || !scrollView_ || !scrollView_->isActive()) return;
  reflow->setReflowPosition(static_cast<std::int32_t>(scrollView_->content_offset().y * nq::getScreenScale()));
}

// ---- The cannot-reflow toast

void PKNReflowScrollViewController::showDidNotReflowToastIfAppropriate() {
  KNReflowViewManager* reflow = reflowManager();
  if (!pageViewController_.lock() || !reflow) return;
  const KNReflowInfo info = reflow->getReflowInfo(reflow->keyForPage(pageID_));
  // The layout isn't known yet, so the question is put off: reflowInfoReady shows the toast if the
  // page turns out not to be reflowable.
  if (info.height == 0) {
    isPendingShowToast_ = true;
    return;
  }
  if (!info.notReflowable) return;
  isReflowable_ = false;
  showDidNotReflowToast();
  track(PVAnalytics::REFLOW_PAGE_TOO_COMPLEX);
}

void PKNReflowScrollViewController::showDidNotReflowToast() {
  const auto pager = pageViewController_.lock();
  KNDocViewManager* m = manager();
  // Returning here leaves isPendingShowToast_ as it was, so a toast that was put off can still
  // appear with a later layout result.
  if (!pager || !m || m->getViewMode() != PDFViewMode::Reflow || !scrollView_ || !scrollView_->isActive()) return;
  // Removes a toast left by a previous page, so that turning pages quickly doesn't pile them up.
  PKNToast::dismissActiveToastsOfStyle(PKNToast::kStyleInstructional);
  const std::shared_ptr<PKNToast> toast = PKNToast::initWithText(viewerString("IDS_CANNOT_REFLOW_TOAST"));
  toast->style = PKNToast::kStyleInstructional;
  // Shown in the pager's view rather than the page's, so it doesn't scroll with the text.
  toast->showInView(*pager->view());
  isPendingShowToast_ = false;
}

// ---- Events

void PKNReflowScrollViewController::requestCanvasRedraw(const KNTileKey& key) {
  // Events arrive for tiles of other pages too; this page passes on its own.
  if (scrollView_ && key.mPageID == pageID_) scrollView_->requestCanvasRedraw(key);
}

void PKNReflowScrollViewController::reflowInfoReady(const KNReflowInfoKey& key, const KNReflowInfo& info) {
  KNReflowViewManager* reflow = reflowManager();
  if (!live() || !reflow || !scrollView_) return;
  const KNReflowInfoKey current = reflow->keyForPage(pageID_);
  // Drops results that come too late: a layout for font size 14 that arrives when the size is
  // already 16 says nothing about the present height.
  if (!(key.page == current.page) || key.fontSize != current.fontSize || key.width != current.width) return;
  if (info.notReflowable) {
    isReflowable_ = false;
    if (isPendingShowToast_) showDidNotReflowToast();
  }
  updateZoomLimits();
  calcPendingScrollOffset();
  scrollView_->SetNeedsLayout();
}

void PKNReflowScrollViewController::reflowFontSizeChanged(double) {
  if (!scrollView_) return;
  // Saved before the tiles go. After a double tap or a pinch a fraction is already waiting, and
  // this call doesn't replace it.
  calcPendingScrollOffset();
  scrollView_->rebuildPages();
  notifyScrollOffset();
}

std::optional<bool> PKNReflowScrollViewController::wantsDoubleTapGesture(GestureID, const nqdoc::PageID& page,
                                                                         KNPoint) {
  return page == pageID_ && scrollView_ && scrollView_->isActive();
}

std::optional<GestureResponse> PKNReflowScrollViewController::handleDoubleTapGesture(GestureID,
                                                                                     const nqdoc::PageID& page, KNPoint,
                                                                                     bool) {
  KNReflowViewManager* reflow = reflowManager();
  // With the managers gone there is nothing to toggle, yet the tap is still consumed.
  if (!live() || !reflow) return GestureResponse::HandledAndStop;
  if (!(page == pageID_)) return GestureResponse::Handled;
  // Has to come before the toggle, which changes the font size and with it the height the offset
  // is measured against.
  calcPendingScrollOffset();
  reflow->toggleFontSize();
  track(PVAnalytics::REFLOW_INCREMENT_FONT);
  return GestureResponse::HandledAndStop;
}

void PKNReflowScrollViewController::presentPopover(const KNPopoverRequest& request) {
  // Every page's controller can receive the request; the check for the active one keeps it from
  // being presented more than once.
  if (!scrollView_ || !scrollView_->isActive() || !request.controller) return;
  request.controller->modal_presentation_style = platform::ui::PresentationStyle::kPopover;
  platform::ui::PopoverPresentationController* popover = request.controller->popover_presentation_controller();
  popover->set_source_view(scrollView_);
  popover->set_source_rect({request.x, request.y, request.width, request.height});
  // Zero means no preference and leaves the popover's own setting.
  if (request.arrowDirections != 0) popover->permitted_arrow_directions = static_cast<int>(request.arrowDirections);
  if (platform::ui::ViewController* top = utils::topPresentingViewController())
    top->Present(request.controller, request.animated);
}

// ---- Scrolling and zooming

void PKNReflowScrollViewController::DidScroll(platform::ui::ScrollView&) {
  if (live()) notifyScrollOffset();
}

void PKNReflowScrollViewController::DidEndDragging(platform::ui::ScrollView& scroll, bool) {
  if (const auto pager = pageViewController_.lock()) pager->PageScrolledPastEdge(scroll);
}

platform::ui::View* PKNReflowScrollViewController::ViewForZooming(platform::ui::ScrollView&) {
  // Scales the container that holds the tiles, not the gesture view that the scroll view calls
  // viewForZooming.
  return scrollView_ ? scrollView_->scalingContainerView() : nullptr;
}

void PKNReflowScrollViewController::WillBeginZooming(platform::ui::ScrollView&, platform::ui::View*) {
  // A second start during the same pinch is ignored, so the position saved at the first one
  // stands.
  if (!live() || scrollView_->actuallyZooming) return;
  updateZoomLimits();
  calcPendingScrollOffset();
  // Set last; from here layout stands still, so the saved fraction can't be applied before the
  // pinch ends.
  scrollView_->actuallyZooming = true;
}

void PKNReflowScrollViewController::DidZoom(platform::ui::ScrollView&) {
  if (!scrollView_) return;
  platform::ui::View* container = scrollView_->scalingContainerView();
  const platform::ui::Size content = scrollView_->content_size();
  const platform::ui::Size bounds = scrollView_->bounds().size;
  // Centres content smaller than the bounds: a width of 300 in 400 gives 150 + 50 = 200, the
  // middle of the bounds. For larger content the second term is 0 and the centre is that of the
  // content.
  container->set_center({content.width / 2 + std::max(0.0, (bounds.width - content.width) / 2),
                         content.height / 2 + std::max(0.0, (bounds.height - content.height) / 2)});
}

void PKNReflowScrollViewController::DidEndZooming(platform::ui::ScrollView&, platform::ui::View*, double scale) {
  KNReflowViewManager* reflow = reflowManager();
  if (!live() || !reflow) return;
  // Layout has to be allowed again before the font changes, or the pass that follows would do
  // nothing.
  scrollView_->actuallyZooming = false;
  reflow->scaleFontSize(scale);
  track(scale > 1 ? PVAnalytics::REFLOW_SCALE_FONT_UP : PVAnalytics::REFLOW_SCALE_FONT_DOWN);
  // The text is laid out again at the new size: the picture scaled meanwhile
  // goes back to its own size.
  platform::ui::View* container = scrollView_->scalingContainerView();
  // Both the container's transform and the zoom scale go back, otherwise tiles of the new font
  // size would be shown enlarged once more and the next pinch would start from the old scale.
  container->set_transform({});
  scrollView_->ResetZoomScale(1);
  const platform::ui::Size content = scrollView_->content_size();
  // Undoes the shift DidZoom may have added: content of 400 by 3000 puts the centre at 200, 1500.
  container->set_center({content.width / 2, content.height / 2});
  scrollView_->SetNeedsLayout();
}

}  // namespace folivo
