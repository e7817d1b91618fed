/*
 * Keeps one page's reflowed text on screen as a column of tile images. Activation gives the
 * viewport size and the page to the shared managers; after that the work happens in layout passes,
 * which size the content, drop unwanted tiles, ask for wanted ones and restack the views. Other
 * methods mostly change state and request such a pass. The managers are reached through a weak
 * controller pointer, so they can be null at any call. They count in pixels while views count in
 * points, hence the screen scale at each crossing.
 */
#include "viewer/ui/pkn_reflow_scroll_view.h"

#include <algorithm>
#include <cmath>

#include "platform/dispatch/notification_center.h"
#include "platform/ui/application.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/kn_reflow_view_manager.h"
#include "viewer/core/kn_tile_ios.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/viewer_assert.h"
#include "viewer/ui/kn_canvas_ios.h"
#include "viewer/ui/pkn_page_gesture_view.h"
#include "viewer/ui/pkn_render_views.h"

namespace folivo {

using platform::ui::Rect;
using platform::ui::Size;

// The gesture view and the observer are added here, not in the constructor, because registering
// the observer takes the finished shared pointer. Shared ownership is also needed later:
// layoutCreateNeededTiles calls shared_from_this.
std::shared_ptr<PKNReflowScrollView> PKNReflowScrollView::Make(const Rect& frame,
                                                               std::weak_ptr<PKNDocControllerProtocol> controller,
                                                               const nqdoc::PageID& page) {
  auto view = std::make_shared<PKNReflowScrollView>(frame, std::move(controller), page);
  view->viewForZooming_ = PKNPageGestureView::Make(Rect(), view->docController_);
  view->AddSubview(view->viewForZooming_);
  auto& center = platform::dispatch::NotificationCenter::Default();
  view->observations_.push_back(center.AddObserver<PKNReflowScrollView>(
      view, platform::ui::kDidReceiveMemoryWarningNotification, nullptr, nullptr,
      [](PKNReflowScrollView& v, const platform::dispatch::Notification&) {
        // A document being loaded again keeps nothing on screen.
        const auto controller = v.docController_.lock();
        KNDocLoaderManager* loader = controller ? controller->docLoaderManager() : nullptr;
        // A memory warning strips the view only when its document is inactive; in other states the
        // subviews stay.
        if (loader && loader->getDocument() && loader->getDocument()->getState() == DocumentState::Inactive) v.tearDown();
      }));
  return view;
}

PKNReflowScrollView::PKNReflowScrollView(const Rect& frame, std::weak_ptr<PKNDocControllerProtocol> controller,
                                         const nqdoc::PageID& page)
    : ScrollView(frame), docController_(std::move(controller)), pageID_(page) {
  // Must exist before updateBackgroundColor below, which dereferences it.
  scalingContainerView_ = std::make_shared<platform::ui::View>(frame);
  AddSubview(scalingContainerView_);
  updateBackgroundColor();
  shows_horizontal_scroll_indicator = false;
  set_accessibility_identifier("ReflowScrollView");
}

PKNReflowScrollView::~PKNReflowScrollView() = default;

// Null once the controller is gone or has no view manager; callers check for that.
KNDocViewManager* PKNReflowScrollView::manager() const {
  const std::shared_ptr<PKNDocControllerProtocol> controller = docController_.lock();
  return controller ? controller->docViewManager() : nullptr;
}

KNReflowViewManager* PKNReflowScrollView::reflowManager() const {
  KNDocViewManager* m = manager();
  return m ? m->getReflowViewManager() : nullptr;
}

// ---- Reading

void PKNReflowScrollView::setVisibleSize() {
  // The viewport is the bounds less the insets, in whole pixels. With bounds 390 by 844, insets of
  // 44 above and 34 below and a scale of 3, it is 1170 by 2298.
  KNDocViewManager* m = manager();
  if (!m) return;
  const double s = nq::getScreenScale();
  const platform::ui::EdgeInsets& inset = content_inset();
  m->getNavigationState()->setViewportSize(
      {static_cast<std::int32_t>((bounds().width() - inset.left - inset.right) * s),
       static_cast<std::int32_t>((bounds().height() - inset.top - inset.bottom) * s)});
}

void PKNReflowScrollView::activate() {
  KNDocViewManager* m = manager();
  // A second activation does nothing, so the viewport and the current page are not sent again.
  // Without a manager the view stays inactive and a later call can still succeed.
  if (!m || isActive_) return;
  isActive_ = true;
  setVisibleSize();
  // A page the navigation state doesn't know gives way to the current page, and if that is unknown
  // too, to the first one.
  if (m->getPageCount() > 0 && m->getNavigationState()->indexOf(pageID_) < 0) pageID_ = m->getCurrentPageID();
  if (m->getNavigationState()->indexOf(pageID_) < 0) pageID_ = m->getPageID(0);
  if (KNReflowViewManager* reflow = reflowManager()) reflow->setCurrentPage(pageID_);
  // Skipped when the page is already current, so activating it again causes no page change.
  if (m->getCurrentPageID() != pageID_) m->SetCurrentPageID(pageID_, false);
  SetNeedsLayout();
}

// Once inactive, priorityRect loses its two-screen margins, so the requested layout removes the
// tiles outside the bounds.
void PKNReflowScrollView::deactivate() {
  SetNeedsLayout();
  isActive_ = false;
}

void PKNReflowScrollView::setPendingScrollOffset(double fraction) {
  // The first position wins until a layout applies it. If 0.25 is waiting, a later 0 measured on a
  // half-built layout can't replace it.
  if (isPendingScrollForward_) return;
  pendingScrollOffset_ = fraction;
  isPendingScrollForward_ = true;
}

void PKNReflowScrollView::setContentInsetAndVisibleSize(const platform::ui::EdgeInsets& insets) {
  set_content_inset(insets);
  // An inactive view must not overwrite the viewport of the page being read; activate sends the
  // size with the insets then in force.
  if (manager() && isActive_) setVisibleSize();
}

// ---- Layout

Size PKNReflowScrollView::scrollableSize() {
  KNDocViewManager* m = manager();
  KNReflowViewManager* reflow = reflowManager();
  if (!m || !reflow) return bounds().size;
  const double s = nq::getScreenScale();
  const nq::IntegralSize screen = m->getScreenSize();
  const KNReflowInfo info = reflow->getReflowInfo(reflow->keyForPage(pageID_));
  // A height of 0 means the layout isn't known yet. At a scale of 2 with a screen of 1200 pixels,
  // a layout height of 3000 gives 1500 points, while 0 or 900 gives 600.
  const double height = info.height == 0 ? screen.height : std::trunc(std::max<double>(screen.height, info.height));
  return {screen.width / s, height / s};
}

Rect PKNReflowScrollView::priorityRect() {
  Rect rect = bounds();
  if (isActive_) {
    KNDocViewManager* m = manager();
    const double screen = m ? m->getScreenSize().height / nq::getScreenScale() : bounds().height();
    // Negative insets enlarge the rectangle. With a screen of 600 points and bounds from 1000 to
    // 1600, it runs from -200 to 2800, and the intersection below cuts it to start at 0.
    rect = rect.Inset({-2 * screen, 0, -2 * screen, 0});
  }
  const Size content = scrollableSize();
  return rect.Intersection({0, 0, content.width, content.height});
}

Size PKNReflowScrollView::adjustToScreenSizeLevelIfClose(Size size, Size screen) {
  // Absorbs what rounding to whole pixels leaves over: 599.5 against a screen of 600 becomes 600,
  // but 601.5 stays, so a page of one screen doesn't scroll by a fraction.
  if (std::abs(size.width - screen.width) <= 1) size.width = screen.width;
  if (std::abs(size.height - screen.height) <= 1) size.height = screen.height;
  return size;
}

void PKNReflowScrollView::LayoutSubviews() {
  ScrollView::LayoutSubviews();
  // The steps below use both managers without checking them again. During a pinch they would
  // resize and reset the very views being scaled.
  if (!manager() || !reflowManager() || actuallyZooming) return;
  // The order matters: sizing may also move the scroll offset, and both tile steps choose by the
  // area that results. Restacking comes last so that it includes new tiles.
  layoutUpdateContentSize();
  layoutRemoveScrolledAwayViewTiles();
  layoutCreateNeededTiles();
  layoutRefreshZOrder();
}

void PKNReflowScrollView::layoutUpdateContentSize() {
  KNDocViewManager* m = manager();
  const double s = nq::getScreenScale();
  // The screen size must be stored before scrollableSize reads it back.
  m->setScreenSize({static_cast<std::int32_t>(frame().width() * s), static_cast<std::int32_t>(frame().height() * s)});
  const nq::IntegralSize screen = m->getScreenSize();
  const Size wanted = adjustToScreenSizeLevelIfClose(scrollableSize(), {screen.width / s, screen.height / s});
  if (wanted != content_size()) set_content_size(wanted);
  if (isPendingScrollForward_ && pageHeightKnown()) {
    // On content of 3000 points with bounds of 600, a fraction of 0.5 scrolls to 1500, and 1.0 is
    // held at 2400. Content shorter than the bounds would give a negative offset, which becomes 0.
    double y = pendingScrollOffset_ * content_size().height;
    if (y >= content_size().height - bounds().height()) y = content_size().height - bounds().height();
    SetContentOffset({0, std::max(0.0, y)});
    isPendingScrollForward_ = false;
  }
  const Rect full{0, 0, content_size().width, content_size().height};
  // Nothing to do while the gesture view is unscaled and already covers the content. Otherwise
  // transforms are cleared before frames are set, so that no old scale distorts the new frames.
  if (viewForZooming_->transform().IsIdentity() && viewForZooming_->frame().size == full.size) return;
  viewForZooming_->set_transform({});
  viewForZooming_->set_frame(full);
  scalingContainerView_->set_transform({});
  scalingContainerView_->set_frame({0, 0, frame().width(), content_size().height});
}

bool PKNReflowScrollView::pageHeightKnown() {
  KNReflowViewManager* reflow = reflowManager();
  return reflow && reflow->getReflowInfo(reflow->keyForPage(pageID_)).height > 0;
}

bool PKNReflowScrollView::pageIsReflowed() {
  KNReflowViewManager* reflow = reflowManager();
  // Without a manager the page counts as reflowed.
  return !reflow || !reflow->getReflowInfo(reflow->keyForPage(pageID_)).notReflowable;
}

void PKNReflowScrollView::layoutRemoveScrolledAwayViewTiles() {
  const double font_size = reflowManager()->getFontSize();
  const bool reflowed = pageIsReflowed();
  const Rect priority = priorityRect();
  // The list is a copy, so removing views while walking it is fine; a removed view isn't touched
  // again, as it may be gone.
  for (PKNImageBackedRenderView* view : renderViews()) {
    // A reflow tile's zoom level carries its font size: after a change from 16 to 20, tiles of 16
    // are stale. Pages that can't be reflowed skip this test.
    const bool stale = reflowed && view->tileKey().mZoomLevel != font_size;
    if (stale || !view->frame().Intersects(priority) || !(view->tileKey().mPageID == pageID_)) view->RemoveFromSuperview();
  }
}

void PKNReflowScrollView::layoutCreateNeededTiles() {
  KNReflowLayoutCanvasIOS canvas(docController_, std::static_pointer_cast<PKNReflowScrollView>(shared_from_this()));
  const nq::IntegralRect rect = utils::pointRectToPixelRect(priorityRect());
  reflowManager()->drawVisibleTiles(canvas, pageID_, rect, rect);
}

void PKNReflowScrollView::layoutRefreshZOrder() {
  BringSubviewToFront(scalingContainerView_.get());
  // Raised after the container, so it ends on top and receives the touches.
  BringSubviewToFront(viewForZooming_.get());
  for (PKNImageBackedRenderView* view : renderViews())
    if (view->transform().IsIdentity()) scalingContainerView_->BringSubviewToFront(view);
}

// Returns a pointer the container owns; it is valid while the view stays a subview. The frame is
// used just for a new view, so a view that is found keeps its own.
PKNImageBackedRenderView* PKNReflowScrollView::guaranteeRenderViewWithFrame(const Rect& frame, const KNTileKey& key,
                                                                            std::int32_t state,
                                                                            const platform::ui::Image& image) {
  PKNImageBackedRenderView* found = nullptr;
  for (const auto& child : scalingContainerView_->subviews()) {
    auto* view = dynamic_cast<PKNRenderView*>(child.get());
    if (!view || !view->transform().IsIdentity() || !(view->tileKey() == key)) continue;
    found = dynamic_cast<PKNImageBackedRenderView*>(view);
    // A view with a matching key has to be image-backed, since the code below uses it as one.
    KN_ASSERT(found != nullptr);
    break;
  }
  std::shared_ptr<PKNImageBackedRenderView> made;
  if (!found) {
    made = PKNBaseRenderView::Make<PKNImageBackedRenderView>(frame, docController_, key);
    found = made.get();
  }
  const bool night = KNPrefs::shared().get_nightMode();
  found->set_background_color(night ? platform::ui::Color::Black() : platform::ui::Color::White());
  found->setPaintedState(state == kTileComplete ? kPaintedFully : kPaintedPartly);
  // Comparing the pixel storage avoids setting the same image again at each layout.
  if (image.shared_pixels() != found->contents().shared_pixels()) found->showImage(image, {0, 0, 1, 1});
  // Added after its colour, state and image are set, so it doesn't appear empty.
  if (made) scalingContainerView_->AddSubview(made);
  return found;
}

double PKNReflowScrollView::stripOffset(const KNTileKey& key) const {
  KNReflowViewManager* reflow = reflowManager();
  return reflow ? reflow->stripOffset(key.mPageID, key.mZoomLevel) / nq::getScreenScale() : 0;
}

std::vector<PKNImageBackedRenderView*> PKNReflowScrollView::renderViews() const {
  std::vector<PKNImageBackedRenderView*> views;
  for (const auto& child : scalingContainerView_->subviews())
    if (auto* view = dynamic_cast<PKNImageBackedRenderView*>(child.get())) views.push_back(view);
  return views;
}

void PKNReflowScrollView::updateBackgroundColor() {
  scalingContainerView_->set_background_color(KNPrefs::shared().get_nightMode() ? platform::ui::Color::Black()
                                                                                 : platform::ui::Color::White());
}

void PKNReflowScrollView::tearDown() {
  // A copy, because each removal changes the view's own list. The members still own the container
  // and the gesture view, so later calls find them.
  std::vector<std::shared_ptr<View>> all = subviews();
  for (const std::shared_ptr<View>& v : all) v->RemoveFromSuperview();
}

// ---- Events

bool PKNReflowScrollView::keyBelongsToLayout(const KNTileKey& key) {
  KNReflowViewManager* reflow = reflowManager();
  if (!reflow || !(key.mPageID == pageID_)) return false;
  // A page that can't be reflowed accepts tiles of any zoom level, matching the stale test in
  // layoutRemoveScrolledAwayViewTiles.
  return key.mZoomLevel == reflow->getFontSize() || !pageIsReflowed();
}

void PKNReflowScrollView::requestCanvasRedraw(const KNTileKey& key) {
  if (key.mTileType != kReflowTile || !keyBelongsToLayout(key)) return;
  // The view isn't painted from here: the next layout asks the manager for the tiles again and
  // picks up the new one.
  if (utils::pixelRectToPointRect(key.rect()).Intersects(priorityRect())) SetNeedsLayout();
}

void PKNReflowScrollView::rebuildPages() {
  // Removal has to be explicit: after a change of width alone, the old tiles still match in page
  // and font size, and layout would keep them.
  for (PKNImageBackedRenderView* view : renderViews()) view->RemoveFromSuperview();
  SetNeedsLayout();
}

}  // namespace folivo
