/*
 * Shows document pages in a scroll view that pans and pinches, and keeps its offset, zoom and
 * content size in step with the document view manager. Layout takes the content size from the
 * manager, drops tiles that left the bounds, has missing ones drawn and restores the stacking
 * order. Scrolls and finished zooms are written to the manager, updateZoom applies its values the
 * other way, and suppressUpdateZoom_ keeps a write from echoing back. While a zoom runs layout
 * stands still, and the existing views are transformed from cached fractional positions until
 * DidEndZooming hands over the result. Views measure in points and the manager in pixels, so
 * values cross by the screen scale.
 */
#include "viewer/ui/pkn_pan_and_zoom_scroll_view.h"

#include <algorithm>
#include <cmath>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/popover_presentation_controller.h"
#include "platform/ui/view_controller.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/kn_tile_ios.h"
#include "viewer/core/kn_tile_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/viewer_assert.h"
#include "viewer/ui/kn_canvas_ios.h"
#include "viewer/ui/kn_ui_utils.h"
#include "viewer/ui/pkn_app.h"
#include "viewer/ui/pkn_page_gesture_view.h"
#include "viewer/ui/pkn_render_views.h"
#include "viewer/ui/pkn_scroll_into_view.h"
#include "viewer/ui/pkn_side_swipe_scroll_view.h"

namespace folivo {

using platform::ui::AffineTransform;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::Size;
using platform::ui::View;
using Constants = PKNPanAndZoomScrollViewConstants;

namespace {

void post(const std::string& name, const void* sender = nullptr) {
  platform::dispatch::NotificationCenter::Default().Post(name, sender);
}

// The cast comes before the static keyboard questions: they are asked only when the registered
// application really is a PKNApp. An input accessory bar on its own counts as a keyboard too.
bool keyboardShown() {
  return KNApp::IsRegistered() && dynamic_cast<PKNApp*>(&KNApp::Get()) && (PKNApp::keyboardVisible() || PKNApp::onlyInputAccessoryViewVisible());
}

// A uniform positive scale multiplies a and b alike and cancels out, so the angle can be read from
// a scaled view: a = 0, b = 2 gives a quarter turn just as a = 0, b = 1 does.
double rotationOf(const AffineTransform& t) { return std::atan2(t.b, t.a); }

// Builds the transform afresh from a total scale and angle, so repeated zoom steps replace each
// other instead of piling up.
AffineTransform scaledAndTurned(double scale, double angle) {
  return AffineTransform::Scale(scale, scale).Then(AffineTransform::Rotation(angle));
}

// The factor a view's own scale rules multiply the computed one by.
double baseScaleOf(View* view) {
  auto* render = dynamic_cast<PKNBaseRenderView*>(view);
  return render ? render->baseTransformScale() : 1.0;
}

// Floating views may opt out of automatic transforms; any other view, including one that is no
// floating view at all, answers false.
bool keepsItsTransform(View* view) {
  auto* floating = dynamic_cast<PKNFloatingView*>(view);
  return floating && !floating->autoTransform();
}

}  // namespace

// ---- Making and lifecycle

PKNPanAndZoomScrollView::PKNPanAndZoomScrollView(const Rect& frame, std::weak_ptr<PKNDocControllerProtocol> controller,
                                                 const nqdoc::PageID& page)
    : ScrollView(frame), docController_(std::move(controller)), pageID_(page) {}

// The delegate and the observers need a shared pointer to the view, which does not exist inside
// the constructor, so the set-up is done here. In continuous mode the offset is set while the view
// is still inactive: DidScroll then returns early and the starting offset is not written back to
// the manager. In the other modes the view stays inactive until activate is called.
std::shared_ptr<PKNPanAndZoomScrollView> PKNPanAndZoomScrollView::Make(const Rect& frame,
                                                                       std::weak_ptr<PKNDocControllerProtocol> controller,
                                                                       const nqdoc::PageID& page, Point offset) {
  auto view = std::make_shared<PKNPanAndZoomScrollView>(frame, std::move(controller), page);
  view->set_delegate(std::static_pointer_cast<platform::ui::ScrollView::Delegate>(view));
  KNDocViewManager* m = view->manager();
  const bool continuous = m && m->getViewMode() == PDFViewMode::Continuous;
  if (continuous) view->SetContentOffset(offset);
  view->makeGestureView();
  if (continuous) view->activate();
  view->observe();
  // Two fingers scroll too.
  view->pan_gesture_recognizer().maximum_number_of_touches = 2;
  return view;
}

// The member is cleared before the delete, so that code reached while the handler is being
// destroyed finds no handler instead of a half-destroyed one.
PKNPanAndZoomScrollView::~PKNPanAndZoomScrollView() {
  PKNDocViewHandler* handler = docViewHandler_;
  docViewHandler_ = nullptr;
  delete handler;
}

// Called after construction because it needs shared_from_this. The callbacks capture nothing and
// receive the view as an argument, so they do not add an owner that would keep it alive.
void PKNPanAndZoomScrollView::observe() {
  auto& center = platform::dispatch::NotificationCenter::Default();
  const auto self = std::static_pointer_cast<PKNPanAndZoomScrollView>(shared_from_this());
  observations_.push_back(center.AddObserver<PKNPanAndZoomScrollView>(
      self, platform::ui::kDidReceiveMemoryWarningNotification, nullptr, nullptr,
      [](PKNPanAndZoomScrollView& v, const platform::dispatch::Notification&) { v.didReceiveMemoryWarning(); }));
  observations_.push_back(center.AddObserver<PKNPanAndZoomScrollView>(
      self, "notificationDisableGestures_0", nullptr, nullptr,
      [](PKNPanAndZoomScrollView& v, const platform::dispatch::Notification&) { v.scroll_enabled = false; }));
  observations_.push_back(center.AddObserver<PKNPanAndZoomScrollView>(
      self, "notificationEnableGestures_0", nullptr, nullptr,
      [](PKNPanAndZoomScrollView& v, const platform::dispatch::Notification&) { v.scroll_enabled = true; }));
  // On the main loop's next turn: the keyboard watcher has taken the new
  // frame by then.
  observations_.push_back(center.AddObserver<PKNPanAndZoomScrollView>(
      self, kKeyboardWillChangeFrameNotification, nullptr, &platform::dispatch::MainQueue(),
      [](PKNPanAndZoomScrollView& v, const platform::dispatch::Notification&) { v.keyboardDidChangeFrame(); }));
}

// Replaces any earlier gesture view. The new one starts with an empty frame and takes no touches
// by position until layoutUpdateContentSize has stretched it over the content.
void PKNPanAndZoomScrollView::makeGestureView() {
  if (viewForZooming_) viewForZooming_->RemoveFromSuperview();
  viewForZooming_ = PKNPageGestureView::Make(Rect(), docController_);
  AddSubview(viewForZooming_);
}

// Null once the controller is gone or detach has run. The entry points test for this, which turns
// a view that outlived its document into one that does nothing.
KNDocViewManager* PKNPanAndZoomScrollView::manager() const {
  const std::shared_ptr<PKNDocControllerProtocol> controller = docController_.lock();
  return controller ? controller->docViewManager() : nullptr;
}

double PKNPanAndZoomScrollView::screenScale() const { return nq::getScreenScale(); }

std::vector<std::shared_ptr<platform::ui::AccessibilityElement>>
PKNPanAndZoomScrollView::AccessibilityElements() {
  if (accessibility_.suppressPDFAccessibilityElements()) return ScrollView::AccessibilityElements();
  return accessibility_.accessibilityElements();
}

bool PKNPanAndZoomScrollView::AccessibilityScroll(platform::ui::AccessibilityScrollDirection direction) {
  if (accessibility_.suppressPDFAccessibilityElements())
    return ScrollView::AccessibilityScroll(direction);
  return accessibility_.accessibilityScroll(direction);
}

// Zooming needs groups 0 and 1 together; disabling either of them is enough to stop it.
bool PKNPanAndZoomScrollView::zoomGroupsEnabled() const {
  KNDocViewManager* m = manager();
  return m && m->isGestureGroupEnabled(0) && m->isGestureGroupEnabled(1);
}

// An inactive view, such as a neighbouring page waiting to be swiped in, is drawn at the minimum
// scale computed for its own page, whatever zoom the active page has. Without a manager the answer
// is 0.
double PKNPanAndZoomScrollView::shownZoom() const {
  KNDocViewManager* m = manager();
  if (!m) return 0;
  return active_ ? m->getZoom() : m->getNavigationState()->computeMinimumScale(pageID_);
}

// Runs both on entering and on leaving a superview. On entering, the handler is registered once
// and a fresh gesture view is made; on leaving, all subviews go and the handler is deleted, so
// nothing of the old document screen reaches a view that is no longer shown.
void PKNPanAndZoomScrollView::DidMoveToSuperview() {
  ScrollView::DidMoveToSuperview();
  KNDocViewManager* m = manager();
  if (m && superview()) {
    if (!docViewHandler_)
      docViewHandler_ = registerDocViewHandler(std::static_pointer_cast<PKNPanAndZoomScrollView>(shared_from_this()), m);
    makeGestureView();
    return;
  }
  // A copy of the list, because each removal changes the view's own.
  std::vector<std::shared_ptr<View>> all = subviews();
  for (const std::shared_ptr<View>& v : all) v->RemoveFromSuperview();
  PKNDocViewHandler* handler = docViewHandler_;
  docViewHandler_ = nullptr;
  delete handler;
}

// Repeated calls do nothing. The viewport size is set before the page is made current, so that
// whatever is computed for the new page already uses this view's size.
void PKNPanAndZoomScrollView::activate() {
  KNDocViewManager* m = manager();
  if (!m || active_) return;
  active_ = true;
  setVisibleSize();
  if (m->getViewMode() != PDFViewMode::Continuous) {
    m->SetCurrentPageID(pageID_, false);
    updatePageViews();
  }
  SetNeedsLayout();
}

// The viewport is the bounds without the insets, in whole pixels: 400 points wide with 10 on each
// side at scale 2 gives 760. Fractions of a pixel are cut off.
void PKNPanAndZoomScrollView::setVisibleSize() {
  KNDocViewManager* m = manager();
  if (!m) return;
  const double s = screenScale();
  const platform::ui::EdgeInsets& i = content_inset();
  m->getNavigationState()->setViewportSize({static_cast<std::int32_t>((bounds().width() - i.left - i.right) * s),
                                            static_cast<std::int32_t>((bounds().height() - i.top - i.bottom) * s)});
}

// Afterwards manager() is null, so later scroll, zoom and layout callbacks return without touching
// the document.
void PKNPanAndZoomScrollView::detach() {
  active_ = false;
  docController_.reset();
}

// Prepares the view for reuse with another page. All zoom and transition flags are dropped, since
// one left set would block layout or updateZoom for the new page. Whether the view is active is
// left as it was.
void PKNPanAndZoomScrollView::resetFrame(const Rect& frame, const nqdoc::PageID& page) {
  set_frame(frame);
  pageID_ = page;
  actuallyZooming_ = actuallyZoomingToRect_ = transitioningToNewSize_ = suppressUpdateZoom_ = false;
  lastScrollRectToVisibleRect_ = Rect();
}

// Only removes the views; the layout requested at the end creates them again from the current
// tiles.
void PKNPanAndZoomScrollView::rebuildPages() {
  std::vector<View*> views = renderViews();
  const std::vector<View*> thumbnails = thumbnailRenderViews();
  views.insert(views.end(), thumbnails.begin(), thumbnails.end());
  removeViews(views);
  SetNeedsLayout();
}

void PKNPanAndZoomScrollView::willTransitionToNewSize() {
  if (!manager()) return;
  transitioningToNewSize_ = true;
  SetContentOffset(content_offset());
}

void PKNPanAndZoomScrollView::didTransitionToNewSize() {
  if (!manager()) return;
  transitioningToNewSize_ = false;
  // The elements' frames change with the size.
  accessibility_.setAccessibilityElementsNeedUpdate(true);
  SetNeedsLayout();
}

// Gives up the subviews only while the document is inactive. In any other state, or when there is
// no document to ask, the pages on screen stay.
void PKNPanAndZoomScrollView::didReceiveMemoryWarning() {
  const std::shared_ptr<PKNDocControllerProtocol> controller = docController_.lock();
  KNDocLoaderManager* loader = controller ? controller->docLoaderManager() : nullptr;
  KNDocument* document = loader ? loader->getDocument() : nullptr;
  if (!document || document->getState() != DocumentState::Inactive) return;
  std::vector<std::shared_ptr<View>> all = subviews();
  for (const std::shared_ptr<View>& v : all) v->RemoveFromSuperview();
}

// A view that is no longer a direct child is skipped, so a list may name the same view twice or
// contain one that was already taken out.
void PKNPanAndZoomScrollView::removeViews(const std::vector<View*>& views) {
  for (View* v : views) {
    KN_ASSERT(v != nullptr);
    if (v->superview() == this) {
      // Held until it is out: removal may drop the last owner.
      std::shared_ptr<View> keep = v->shared_from_this();
      v->RemoveFromSuperview();
    }
  }
}

// ---- Derived lists

std::vector<View*> PKNPanAndZoomScrollView::renderViews() const {
  std::vector<View*> out;
  for (const std::shared_ptr<View>& v : subviews())
    if (dynamic_cast<PKNRenderView*>(v.get())) out.push_back(v.get());
  // The scaling view is listed even when it is not a subview, and can therefore appear twice in
  // the result; callers such as removeViews have to bear that.
  if (scalingRenderView_) out.push_back(scalingRenderView_.get());
  return out;
}

std::vector<View*> PKNPanAndZoomScrollView::renderViewsThatAreZoomed(bool zoomed) const {
  std::vector<View*> out;
  for (View* v : renderViews()) {
    // The scaling view counts as zoomed even while its transform is still the identity, as it is
    // right after a pinch begins. Otherwise it would be taken for a fresh tile.
    const bool is_zoomed = v == scalingRenderView_.get() || !v->transform().IsIdentity();
    if (is_zoomed == zoomed) out.push_back(v);
  }
  return out;
}

std::vector<View*> PKNPanAndZoomScrollView::thumbnailRenderViews() const {
  std::vector<View*> out;
  for (const std::shared_ptr<View>& v : subviews())
    if (dynamic_cast<PKNThumbnailRenderView*>(v.get())) out.push_back(v.get());
  return out;
}

std::vector<View*> PKNPanAndZoomScrollView::pknPlatformViews() const {
  std::vector<View*> out;
  for (const std::shared_ptr<View>& v : subviews())
    if (dynamic_cast<PKNPlatformView*>(v.get())) out.push_back(v.get());
  return out;
}

std::vector<View*> PKNPanAndZoomScrollView::floatingViews() const {
  std::vector<View*> out;
  // Only floating views that currently report themselves as floating are included, so the result
  // can change without any view being added or removed.
  for (const std::shared_ptr<View>& v : subviews())
    if (auto* f = dynamic_cast<PKNFloatingView*>(v.get()); f && f->floats()) out.push_back(v.get());
  return out;
}

bool PKNPanAndZoomScrollView::hasUnzoomedRenderViewAtPoint(Point point) const {
  for (View* v : unzoomedRenderViews()) {
    KN_ASSERT(dynamic_cast<PKNRenderView*>(v) != nullptr);
    if (v->frame().Contains(point)) return true;
  }
  return false;
}

// ---- Geometry helpers

Size PKNPanAndZoomScrollView::adjustToScreenSizeLevelIfClose(Size size) const {
  // Each axis is snapped on its own when it is within one point of the screen: a content width of
  // 767.5 on a 768 point screen becomes 768. Pixel rounding would otherwise leave a sliver of
  // content to scroll.
  KNDocViewManager* m = manager();
  if (!m) return size;
  const double s = screenScale();
  const Size screen{m->getScreenSize().width / s, m->getScreenSize().height / s};
  if (std::abs(size.width - screen.width) <= 1.0) size.width = screen.width;
  if (std::abs(size.height - screen.height) <= 1.0) size.height = screen.height;
  return size;
}

// Limits an offset to the range that shows content. With content 1000 wide and 400 visible, 700
// becomes 600; with content only 300 wide the upper limit is -100, which the final max lifts to 0.
// That is why the lower limit has to come last. Before any content size is known the offset is
// returned unchanged.
Point PKNPanAndZoomScrollView::normalizedContentOffset(Point p) const {
  const Size c = content_size();
  if (c.width == 0 && c.height == 0) return p;
  const platform::ui::EdgeInsets& i = content_inset();
  const double visible_w = bounds().width() - i.left - i.right, visible_h = bounds().height() - i.top - i.bottom;
  if (p.x >= c.width - visible_w) p.x = c.width - visible_w;
  if (p.y >= c.height - visible_h) p.y = c.height - visible_h;
  p.x = std::max(p.x, 0.0);
  p.y = std::max(p.y, 0.0);
  return p;
}

// ---- Layout

void PKNPanAndZoomScrollView::LayoutSubviews() {
  ScrollView::LayoutSubviews();
  // A zoom in progress (a pinch, or an animated zoom stepping the content
  // on the main loop) owns the content size and the views' transforms.
  if (!manager() || actuallyZooming_ || actuallyZoomingToRect_) return;
  // The order matters: the content size and the zoom ratio come first because tiles are placed by
  // them, stale views are judged only after their replacements have been requested, and the
  // stacking order is settled once all views exist.
  layoutUpdateContentSize();
  if (transitioningToNewSize_) post(Constants::notificationDocumentViewOrientationChanged());
  layoutRemoveScrolledAwayViewTiles();
  layoutCreateNeededTiles();
  layoutStaleTransformedViews();
  layoutRefreshZOrder();
}

// Relies on LayoutSubviews having checked the manager. It ends by relating the two zoom scales:
// zoomRatio_ is the scroll view's scale divided by the document's zoom. After a finished pinch to
// zoom 2 the scroll view is reset to 1, so the ratio is 0.5, and a maximum document zoom of 4
// becomes a scroll view maximum of 2.
void PKNPanAndZoomScrollView::layoutUpdateContentSize() {
  KNDocViewManager* m = manager();
  const double s = screenScale();
  m->setScreenSize({static_cast<std::int32_t>(frame().width() * s), static_cast<std::int32_t>(frame().height() * s)});
  KNDocViewNavigationState& nav = *m->getNavigationState();
  // The view's size may have changed since it was activated (the window
  // laid it out): the visible size follows it.
  if (active_) setVisibleSize();
  // An inactive page has no size in the manager's current state, so its size is computed at its
  // own fitting scale, the one shownZoom also gives.
  const nq::IntegralSize pixels =
      active_ ? m->getContentSize() : nav.getContentSizeAtZoom(pageID_, nav.computeMinimumScale(pageID_));
  const Size points{pixels.width / s, pixels.height / s};
  if (points != content_size()) set_content_size(adjustToScreenSizeLevelIfClose(points));
  const Size content = content_size();
  // Resets the gesture view when it is still stretched by a pinch or no longer covers the content.
  // The transform goes first, because a frame set under a scaling transform would be scaled as
  // well.
  if (viewForZooming_ && (!viewForZooming_->transform().IsIdentity() || viewForZooming_->frame().size != content)) {
    viewForZooming_->set_transform(AffineTransform::Identity());
    viewForZooming_->set_frame(Rect(0, 0, content.width, content.height));
    // The zoom a transform showed is now in the content itself.
    ResetZoomScale(1);
  }
  // Computed after the possible reset above; with the old scale every later conversion between
  // scroll view scale and document zoom would be off by the pinch factor. A zoom of 0 falls back
  // to a ratio of 1.
  zoomRatio_ = m->getZoom() > 0 ? zoom_scale() / m->getZoom() : 1;
  minimum_zoom_scale = m->getMinimumScale() * zoomRatio_;
  maximum_zoom_scale = m->getMaximumScale() * zoomRatio_;
}

// Tiles are dropped as soon as they no longer touch the bounds. The scaling view has an owner of
// its own in scalingRenderView_, so it is released separately once it is both out of the hierarchy
// and out of sight.
void PKNPanAndZoomScrollView::layoutRemoveScrolledAwayViewTiles() {
  std::vector<View*> gone;
  for (View* v : renderViews())
    if (!v->frame().Intersects(bounds())) gone.push_back(v);
  removeViews(gone);
  if (scalingRenderView_ && !scalingRenderView_->superview() &&
      !scalingRenderView_->frame().Intersects(bounds()))
    scalingRenderView_.reset();
}

// Works in two passes: every page in view first gets a thumbnail placeholder at the back, then the
// tile manager draws the real tiles over them through a layout canvas. A page therefore shows
// something while its tiles are still being rendered.
void PKNPanAndZoomScrollView::layoutCreateNeededTiles() {
  KNDocViewManager* m = manager();
  const std::shared_ptr<PKNDocControllerProtocol> controller = docController_.lock();
  if (!m || !controller) return;
  const double zoom = shownZoom(), s = screenScale();
  // The pages in view: this view's own in single-page mode.
  nqdoc::PageID first = pageID_, last = pageID_;
  if (m->getViewMode() != PDFViewMode::SinglePage) {
    first = m->getPageIDAtOffset(static_cast<std::int32_t>(bounds().MinY() * s));
    last = m->getPageIDAtOffset(static_cast<std::int32_t>(bounds().MaxY() * s));
  }
  const std::vector<nqdoc::PageID>& pages = m->getPageIDs();
  const auto from = std::find(pages.begin(), pages.end(), first);
  const auto to = std::find(pages.begin(), pages.end(), last);
  // When the last page is not found the walk goes on to the end of the document; when the first is
  // not found, or the two are out of order, no placeholder is made.
  if (from != pages.end() && (to == pages.end() || from <= to)) {
    for (auto it = from; it != pages.end(); ++it) {
      const KNTileKey key = thumbnailKeyOf(*controller, *it);
      const Rect frame = utils::pixelRectToPointRect(m->getPageBoundsAtZoom(*it, zoom));
      const std::shared_ptr<KNTile> thumbnail = thumbnailOf(*controller, *it, false);
      std::int32_t state = kTileNoStorage;
      platform::ui::Image image;
      // Without a finished thumbnail the placeholder is still created, with an empty image, so the
      // page area shows the background colour.
      if (thumbnail) {
        state = thumbnail->getTileState();
        if (state == kTileComplete) image = tileImage(thumbnail);
      }
      const std::shared_ptr<PKNRenderView> placeholder = guaranteeRenderView(frame, key, state, zoom, image);
      SendSubviewToBack(placeholder.get());
      if (it == to) break;
    }
  }
  KNTileManager* tiles = controller->tileManager();
  if (!tiles) return;
  // Origin and size are truncated separately, so the size in pixels does not change with the
  // scroll position. At scale 1, x = 10.6 and width 100.6 give 10 to 110; truncating the right
  // edge itself would give 111 and a rectangle one pixel wider.
  const nq::IntegralRect visible{static_cast<std::int32_t>(bounds().x() * s), static_cast<std::int32_t>(bounds().y() * s),
                                 static_cast<std::int32_t>(bounds().x() * s) + static_cast<std::int32_t>(bounds().width() * s),
                                 static_cast<std::int32_t>(bounds().y() * s) + static_cast<std::int32_t>(bounds().height() * s)};
  const nq::IntegralRect screen{0, 0, visible.xMax - visible.xMin, visible.yMax - visible.yMin};
  KNLayoutCanvasIOS canvas(docController_, std::static_pointer_cast<PKNPanAndZoomScrollView>(shared_from_this()));
  // An inactive view draws only its own page, whatever mode the document is in.
  const PDFViewMode mode = active_ ? m->getViewMode() : PDFViewMode::SinglePage;
  tiles->drawTiles(canvas, visible, screen, pageID_, mode, true, zoom);
}

// Finds the unzoomed view that already shows this tile key, or makes one, then brings its colour,
// painted state and image up to date. Called again for the same tile it reuses the view, so layout
// can ask for every tile on each pass.
std::shared_ptr<PKNRenderView> PKNPanAndZoomScrollView::guaranteeRenderView(const Rect& frame, const KNTileKey& key,
                                                                           std::int32_t state, double,
                                                                           const platform::ui::Image& image) {
  std::shared_ptr<PKNImageBackedRenderView> view;
  for (View* v : unzoomedRenderViews()) {
    auto* backed = dynamic_cast<PKNImageBackedRenderView*>(v);
    if (backed && backed->tileKey() == key) {
      view = std::static_pointer_cast<PKNImageBackedRenderView>(backed->shared_from_this());
      break;
    }
  }
  if (!view) view = PKNBaseRenderView::Make<PKNImageBackedRenderView>(frame, docController_, key);
  const bool night = KNApp::IsRegistered() && KNApp::Get().showsNightColours();
  view->set_background_color(night ? platform::ui::Color::Black() : platform::ui::Color::White());
  view->setPaintedState(state == kTileComplete ? kPaintedFully : kPaintedPartly);
  // Compared by pixel storage and not by content, which makes the usual case of an unchanged image
  // cheap.
  if (image.shared_pixels() != view->contents().shared_pixels()) {
    Rect contents(0, 0, 1, 1);
    if (key.mTileType == kPageTile && key.mTileSize.width > 0 && key.mTileSize.height > 0) {
      // A tile clipped at the page's edge shows only its valid part.
      const double s = screenScale();
      // The part of the image to show, as a fraction of the tile. A 512 pixel tile at scale 2 is
      // 256 points; with a frame 128 points wide only the left half, 0 to 0.5, is shown, where the
      // whole image would be squeezed.
      contents = Rect(0, 0, frame.width() / (key.mTileSize.width / s), frame.height() / (key.mTileSize.height / s));
    }
    view->showImage(image, contents);
  }
  if (!view->superview()) {
    // Under the views attached over the pages, whatever lies above them.
    std::size_t below = subviews().size();
    for (std::size_t i = 0; i < subviews().size(); ++i)
      if (std::any_of(platformViews_.begin(), platformViews_.end(),
                      [&](const std::weak_ptr<View>& p) { return p.lock() == subviews()[i]; })) {
        // The first attached platform view marks the spot. If none is attached, the index stays at
        // the number of subviews and the tile goes on top.
        below = i;
        break;
      }
    InsertSubview(view, below);
  }
  // A partly drawn tile goes behind when the page has a finished thumbnail, which covers the gaps,
  // and in front when there is nothing better to show.
  if (state == kTilePartial) {
    const std::shared_ptr<PKNDocControllerProtocol> controller = docController_.lock();
    const std::shared_ptr<KNTile> thumbnail = controller ? thumbnailOf(*controller, key.mPageID, false) : nullptr;
    if (thumbnail && thumbnail->getTileState() == kTileComplete)
      SendSubviewToBack(view.get());
    else
      BringSubviewToFront(view.get());
  }
  return view;
}

// Views left over from a zoom stay, scaled, until the tiles replacing them are painted; removing
// them earlier would flash an empty page. A leftover that was itself never fully painted has
// nothing worth keeping and goes at once.
void PKNPanAndZoomScrollView::layoutStaleTransformedViews() {
  KNDocViewManager* m = manager();
  const std::shared_ptr<PKNDocControllerProtocol> controller = docController_.lock();
  for (View* v : zoomedRenderViews()) {
    auto* stale = dynamic_cast<PKNPaintedStateProtocol*>(v);
    KN_ASSERT(stale != nullptr);
    if (stale->paintedState() != kPaintedFully) {
      removeViews({v});
      continue;
    }
    bool waiting = false;
    for (View* u : unzoomedRenderViews()) {
      auto* fresh = dynamic_cast<PKNPaintedStateProtocol*>(u);
      KN_ASSERT(fresh != nullptr);
      // Thumbnails are ignored here: an unfinished placeholder must not hold the old view back.
      // Only an unfinished real tile that overlaps it does.
      if (fresh->paintedTileKey().mTileType != kThumbnailTile && u->frame().Intersects(v->frame()) &&
          fresh->paintedState() != kPaintedFully) {
        waiting = true;
        break;
      }
    }
    if (waiting) continue;
    KNTileManager* tiles = controller ? controller->tileManager() : nullptr;
    if (!m || !tiles) continue;
    const nq::IntegralRect visible = utils::pointRectToPixelRect(bounds());
    // The check above sees only tiles that already have views. This one asks the tile manager
    // whether the whole visible area is covered, including tiles that have not been given a view
    // yet.
    if (tiles->areTilesComplete(visible, m->getCurrentPageID(), m->getViewMode(), true, m->getZoom()) == kDrawComplete) {
      removeViews({v});
      if (v == scalingRenderView_.get()) scalingRenderView_.reset();
    }
  }
}

// Every call brings views to the front, so the groups raised later end up higher: the gesture view
// lowest, then fresh tiles, the scaling view, other zoomed leftovers, attached platform views, the
// document's own platform views and floating views on top. Raising a list in its existing order
// keeps the order within it, so placeholders stay beneath their tiles.
void PKNPanAndZoomScrollView::layoutRefreshZOrder() {
  const auto raise = [this](const std::vector<View*>& views) {
    for (View* v : views) {
      KN_ASSERT(v != nullptr);
      if (v->superview() == this) BringSubviewToFront(v);
    }
  };
  if (viewForZooming_) raise({viewForZooming_.get()});
  raise(unzoomedRenderViews());
  if (scalingRenderView_) raise({scalingRenderView_.get()});
  std::vector<View*> zoomed = zoomedRenderViews();
  zoomed.erase(std::remove(zoomed.begin(), zoomed.end(), scalingRenderView_.get()), zoomed.end());
  raise(zoomed);
  raisePlatformViews();
  raise(pknPlatformViews());
  raise(floatingViews());
}

void PKNPanAndZoomScrollView::raisePlatformViews() {
  // Raises and tidies in one pass: entries whose view is gone or has moved to another parent are
  // dropped. detachPlatformView relies on this and leaves its entry behind.
  std::erase_if(platformViews_, [this](const std::weak_ptr<platform::ui::View>& weak) {
    const std::shared_ptr<platform::ui::View> view = weak.lock();
    if (!view || view->superview() != this) return true;
    BringSubviewToFront(view.get());
    return false;
  });
}

// ---- Navigation state to view and back

void PKNPanAndZoomScrollView::updateZoom(double, nq::IntegralSize galley, nq::IntegralPoint offset, bool animate) {
  // Ignored while this view is itself writing to the manager, as the value coming back would be
  // its own, truncated to pixels, and would disturb the scroll in progress.
  if (!manager() || !active_ || suppressUpdateZoom_) return;
  const double s = screenScale();
  // A zero from the manager does not overwrite a negative offset, as when the content is pulled
  // down past its start. At scale 2 a current offset of -30 points is kept as -60 pixels, while a
  // current offset of 40 gives 0. Any other value is used as given.
  const auto keep = [&](std::int32_t given, double current) {
    if (given != 0) return static_cast<double>(given);
    const double now = static_cast<double>(static_cast<std::int32_t>(current * s));
    return now < 0 ? now : 0.0;
  };
  const Point target{keep(offset.x, content_offset().x), keep(offset.y, content_offset().y)};
  const Size size{galley.width / s, galley.height / s};
  if (content_size() == size && content_offset() == Point{target.x / s, target.y / s}) return;
  // The tiles on screen belong to the old size or position; the layout requested in apply creates
  // the new ones.
  removeViews(renderViews());
  const auto apply = [this, size, target, s] {
    set_content_size(adjustToScreenSizeLevelIfClose(size));
    Point o = normalizedContentOffset({target.x / s, target.y / s});
    // normalizedContentOffset has lifted negative offsets to 0; this puts the negative one back,
    // so a view resting above its start does not jump.
    if (o.x <= 0) o.x = std::min(o.x, content_offset().x);
    if (o.y <= 0) o.y = std::min(o.y, content_offset().y);
    // Moving one point away first makes the next call a real change, even when the target equals
    // the offset the view already has.
    if (transitioningToNewSize_) SetContentOffset({o.x, o.y + 1});
    SetContentOffset(o);
    SetNeedsLayout();
  };
  if (animate)
    View::Animate(Constants::zoomAndScrollDuration, apply);
  else
    apply();
  correctForPlatformViewRoundingError();
}

void PKNPanAndZoomScrollView::DidScroll(platform::ui::ScrollView&) {
  KNDocViewManager* m = manager();
  // During a pinch the offset belongs to an unfinished zoom, so it is not reported here;
  // DidEndZooming writes offset and zoom together.
  if (!active_ || !m || actuallyZooming_) return;
  // Writing the offset can lead back into updateZoom, which would then set the offset again in the
  // middle of the user's scroll. The flag covers just this one call.
  suppressUpdateZoom_ = true;
  const Point o = normalizedContentOffset(content_offset());
  const double s = screenScale();
  m->setScrollOffset({static_cast<std::int32_t>(o.x * s), static_cast<std::int32_t>(o.y * s)});
  suppressUpdateZoom_ = false;
  SetNeedsLayout();
}

// ---- Platform views and popovers

void PKNPanAndZoomScrollView::attachPlatformView(const KNPlatformView& view) {
  if (!active_ || !view) return;
  AddSubview(view);
  // Held weakly: the superview keeps it alive, and this list only remembers which subviews came in
  // this way, for stacking and for placing tiles beneath them.
  platformViews_.push_back(view);
}

void PKNPanAndZoomScrollView::detachPlatformView(const KNPlatformView& view) {
  if (!active_ || !view) return;
  // The focus is given up while the view is still in the hierarchy, so a keyboard it had opened
  // does not stay behind.
  view->ResignFirstResponder();
  view->RemoveFromSuperview();
}

void PKNPanAndZoomScrollView::presentPopover(const KNPopoverRequest& request) {
  if (!active_ || !request.controller) return;
  // The style is chosen before the popover controller is asked for, and the anchor is set before
  // presenting, since a popover needs both when it appears.
  request.controller->modal_presentation_style = platform::ui::PresentationStyle::kPopover;
  platform::ui::PopoverPresentationController* popover = request.controller->popover_presentation_controller();
  popover->set_source_view(shared_from_this());
  popover->set_source_rect(Rect(request.x, request.y, request.width, request.height));
  // Zero means no preference and leaves the popover's own default in place.
  if (request.arrowDirections != 0) popover->permitted_arrow_directions = static_cast<int>(request.arrowDirections);
  if (platform::ui::ViewController* top = utils::topPresentingViewController())
    top->Present(request.controller, request.animated);
}

// ---- Zooming

double PKNPanAndZoomScrollView::adjustToStandardZoomLevelIfClose(double zoom) const {
  // Snaps to the minimum, maximum or double-tap zoom when within 0.0001, so 1.00004 becomes
  // exactly 1 if that is the minimum. Dividing by zoomRatio_ leaves such small errors, and
  // handleDoubleTapGesture compares zooms with ==.
  KNDocViewManager* m = manager();
  if (!m) return zoom;
  for (const double level : {m->getMinimumScale(), m->getMaximumScale(), m->getDoubleTapZoom()})
    if (std::abs(zoom - level) <= 0.0001) zoom = level;
  return zoom;
}

platform::ui::View* PKNPanAndZoomScrollView::ViewForZooming(platform::ui::ScrollView&) {
  // Returning no view is what refuses the zoom: the scroll view has nothing to scale when the view
  // is inactive or either zoom group is disabled.
  return manager() && active_ && zoomGroupsEnabled() ? viewForZooming_.get() : nullptr;
}

void PKNPanAndZoomScrollView::zoomToRect(const Rect& rect, bool animated) {
  // Set before the zoom starts, so that the first DidZoom already leaves the offset to the scroll
  // view and layout keeps out. DidEndZooming clears it.
  actuallyZoomingToRect_ = true;
  ZoomToRect(rect, animated);
}

void PKNPanAndZoomScrollView::WillBeginZooming(platform::ui::ScrollView&, View*) {
  KNDocViewManager* m = manager();
  // A second begin during the same zoom is ignored; otherwise the set-up would be repeated on
  // views already transformed and the gesture counted twice.
  if (!m || actuallyZooming_ || !zoomGroupsEnabled()) return;
  actuallyZooming_ = true;
  for (View* v : floatingViews()) v->set_hidden(true);
  for (View* v : pknPlatformViews()) {
    auto* platform_view = dynamic_cast<PKNPlatformView*>(v);
    KN_ASSERT(platform_view != nullptr);
    if (platform_view->shouldHideDuringZoom())
      v->set_hidden(true);
    else
      cacheViewFractionalLocation(v);
  }
  if (m->getViewMode() == PDFViewMode::SinglePage)
    setupScalingRenderView();
  else
    setupScalingContinuousThumbnails();
  post(Constants::notificationPanBegin());
  post(Constants::notificationZoomBegin());
  KNPrefs::shared().set_twoFingerZoomCount(KNPrefs::shared().get_twoFingerZoomCount() + 1);
}

// Replaces all tiles of the page by one view that can be scaled as a whole. It covers the content
// without the gutters: 820 by 1020 points with gutters of 10 give a view of 800 by 1000 at 10,10.
// The visible part is passed relative to that view, not to the content.
void PKNPanAndZoomScrollView::setupScalingRenderView() {
  KNDocViewManager* m = manager();
  if (!m) return;
  const double s = screenScale();
  const double gx = m->getHorizontalGutter() / s, gy = m->getVerticalGutter() / s;
  const Rect area(gx, gy, content_size().width - 2 * gx, content_size().height - 2 * gy);
  const Rect visible = area.Intersection(bounds());
  removeViews(renderViews());
  KNTileKey key;
  key.mPos = {static_cast<std::int32_t>(area.x() * s), static_cast<std::int32_t>(area.y() * s)};
  key.mZoomLevel = m->getZoom();
  key.mPageID = m->getCurrentPageID();
  key.mTileSize = {static_cast<std::int32_t>(area.width() * s), static_cast<std::int32_t>(area.height() * s)};
  key.mTileType = kPageTile;
  scalingRenderView_ = PKNSinglePageScalingRenderView::Make(
      area, docController_, key,
      Rect(visible.x() - area.x(), visible.y() - area.y(), visible.width(), visible.height()));
  AddSubview(scalingRenderView_);
  SendSubviewToBack(scalingRenderView_.get());
}

// Gives continuous mode thumbnails to show for pages that come into view as the user pinches out.
// The range is the current page and its neighbours, widened in each direction until the pages
// beyond would fill a screen at the fitting scale.
void PKNPanAndZoomScrollView::setupScalingContinuousThumbnails() {
  KNDocViewManager* m = manager();
  const std::shared_ptr<PKNDocControllerProtocol> controller = docController_.lock();
  if (!m || !controller || m->getViewMode() != PDFViewMode::Continuous) return;
  KNDocViewNavigationState& nav = *m->getNavigationState();
  const int c = std::max(0, m->getCurrentPageIndex()), n = m->getPageCount();
  if (n <= 0) return;
  const double screen_height = m->getScreenSize().height;
  const double fit = nav.computeMinimumScale(m->getPageID(c));
  const auto h = [&](int i) { return nav.getPageDisplayHeight(m->getPageID(i), fit); };
  int first = std::max(c - 1, 0), last = std::min(c + 1, n - 1);
  for (double l = h(last); l <= screen_height && last < n - 1;) l += h(++last);
  for (std::int64_t v = static_cast<std::int64_t>(h(first)); v <= screen_height && first > 0;)
    v += static_cast<std::int64_t>(h(--first));
  // At most 20 pages, trimmed alike from both ends, but never past the
  // current page and its neighbours (near the start or the end the trim
  // would leave the page being pinched without a placeholder).
  if (last - first >= 20) {
    // For pages 0 to 29 with page 2 current, k is -20 and u is 9, so both ends move in by 5 and
    // leave 5 to 24. That misses the current page, so the range is slid back to start at 1 and
    // becomes 1 to 20, the same count.
    const int k = std::max(first + 1 - last, -20);
    const int u = last + k - first;
    first += u / 2 + 1;
    last -= u / 2 + 1;
    const int count = last - first;
    if (first > std::max(c - 1, 0)) {
      first = std::max(c - 1, 0);
      last = first + count;
    } else if (last < std::min(c + 1, n - 1)) {
      last = std::min(c + 1, n - 1);
      first = last - count;
    }
  }
  const double s = screenScale();
  for (int i = first; i <= last; ++i) {
    const KNTileKey key = thumbnailKeyOf(*controller, m->getPageID(i));
    const double w = key.mTileSize.width / s, hgt = key.mTileSize.height / s;
    auto view = PKNBaseRenderView::Make<PKNThumbnailRenderView>(Rect(0, 0, w, hgt), docController_, key);
    const nq::IntegralRect bounds = nav.getPageBounds(m->getPageID(i), PDFViewMode::Continuous, m->getZoom());
    // The view keeps the thumbnail's own size and is enlarged by its transform: a page 1200 pixels
    // wide with a 300 pixel thumbnail gives 4. The centre below is computed from the enlarged
    // size.
    const double k = key.mTileSize.width > 0 ? static_cast<double>(bounds.xMax - bounds.xMin) / key.mTileSize.width : 1;
    // Recorded because the cached fractional size uses the untransformed bounds;
    // transformViewsBasedOnNewContentRect multiplies this factor back in. Both it and the centre
    // have to be set before AddSubview, which caches the location.
    view->setBaseTransformScale(k);
    view->set_transform(AffineTransform::Scale(k, k));
    view->set_center({bounds.xMin / s + w * k / 2, bounds.yMin / s + hgt * k / 2});
    AddSubview(view);
    SendSubviewToBack(view.get());
  }
}

void PKNPanAndZoomScrollView::tearDownScalingContinuousThumbnails() { removeViews(thumbnailRenderViews()); }

void PKNPanAndZoomScrollView::DidZoom(platform::ui::ScrollView&) {
  KNDocViewManager* m = manager();
  if (!m) return;
  const double fit = m->getMinimumScale();
  // The zoom relative to the fitting one. Dividing by zoomRatio_ turns the scroll view's scale
  // into a document zoom: a scale of 0.8 with ratio 1 and fit 1 gives 0.8, a pinch to below fit,
  // which the controller may take over.
  const double r = zoomRatio_ > 0 && fit > 0 ? zoom_scale() / zoomRatio_ / fit : 1;
  if (r < 1) {
    bool cancel = false;
    if (const std::shared_ptr<PKNDocControllerProtocol> c = docController_.lock()) c->excessPinchHappened(r, &cancel);
    if (cancel) {
      if (View* parent = superview()) {
        // Holds the view while it is out of the hierarchy. Taking it out and putting it back runs
        // DidMoveToSuperview twice, which clears the subviews and builds a new handler and gesture
        // view.
        std::shared_ptr<View> self = shared_from_this();
        RemoveFromSuperview();
        parent->AddSubview(self);
      }
      return;
    }
  }
  if (!active_ || zoomRatio_ <= 0) return;
  const double z = adjustToStandardZoomLevelIfClose(zoom_scale() / zoomRatio_);
  KNDocViewNavigationState& nav = *m->getNavigationState();
  const nq::IntegralSize pixels = nav.getContentSizeAtZoom(nqdoc::PageID{}, z);
  const nq::IntegralSize gutters = nav.computeGuttersAtZoom(z);
  const double s = screenScale();
  const Size old = content_size();
  set_content_size(adjustToScreenSizeLevelIfClose({pixels.width / s, pixels.height / s}));
  const Size now = content_size();
  // Half of what the content shrank by, and 0 when it grew. From 800 to 600 points wide dx is 100,
  // and moving the offset back by that much keeps the middle of the page in place.
  const double dx = std::max(0.0, (old.width - now.width) / 2), dy = std::max(0.0, (old.height - now.height) / 2);
  const double gx = gutters.width / s, gy = gutters.height / s;
  if (m->getViewMode() == PDFViewMode::SinglePage && scalingRenderView_) {
    scalingRenderView_->set_center({pixels.width / s / 2, pixels.height / s / 2});
    // Measured against the bounds, which a transform does not change, so each step gives the total
    // scale and not an increment on the previous one.
    const double k = (now.width - 2 * gx) / scalingRenderView_->bounds().width();
    scalingRenderView_->set_transform(AffineTransform::Scale(k, k));
  }
  // A rectangle zoom steers the offset itself, so the correction is left to pinches.
  if (!actuallyZoomingToRect_ && (dx > 0 || dy > 0))
    set_bounds(Rect(content_offset() - Point{dx, dy}, bounds().size));
  transformViewsBasedOnNewContentRect(Rect(gx, gy, now.width - 2 * gx, now.height - 2 * gy));
}

void PKNPanAndZoomScrollView::transformViewsBasedOnNewContentRect(const Rect& rect) {
  // In single-page mode the scaling view has just been moved, and its frame is where the page
  // really is; in the other modes the gutterless content rectangle serves.
  const Rect target = manager() && manager()->getViewMode() == PDFViewMode::SinglePage && scalingRenderView_
                          ? scalingRenderView_->frame()
                          : rect;
  for (const auto& [view, f] : viewLocations_) {
    if (keepsItsTransform(view) || view->bounds().width() <= 0) continue;
    // Cached width 0.25 of a 400 point content is a view 100 wide. At a content width of 800 this
    // gives 800 * 0.25 / 100 = 2, times the base scale, so a thumbnail with base scale 4 is now
    // drawn at 8.
    const double k = target.width() * f.width() / view->bounds().width() * baseScaleOf(view);
    view->set_transform(scaledAndTurned(k, rotationOf(view->transform())));
    view->set_center({target.x() + target.width() * f.x(), target.y() + target.height() * f.y()});
  }
}

void PKNPanAndZoomScrollView::DidEndZooming(platform::ui::ScrollView&, View*, double) {
  // Cleared before the checks, so a zoom that ends after the manager has gone does not leave the
  // flag set.
  actuallyZoomingToRect_ = false;
  KNDocViewManager* m = manager();
  if (!m || !zoomGroupsEnabled() || zoomRatio_ <= 0) return;
  actuallyZooming_ = false;
  // Stays set until the end, because writing zoom and offset can call updateZoom, which would
  // remove the tiles and move the content while this method is still cleaning up.
  suppressUpdateZoom_ = true;
  const Point o = normalizedContentOffset(content_offset());
  const double s = screenScale();
  const double z = adjustToStandardZoomLevelIfClose(zoom_scale() / zoomRatio_);
  m->setZoomAndScrollOffset({static_cast<std::int32_t>(o.x * s), static_cast<std::int32_t>(o.y * s)}, z);
  SetNeedsLayout();
  tearDownScalingContinuousThumbnails();
  // Has to follow the write above: the exact rectangles come from the manager and are right only
  // once it has the new zoom.
  correctForPlatformViewRoundingError();
  for (View* v : pknPlatformViews()) {
    auto* platform_view = dynamic_cast<PKNPlatformView*>(v);
    KN_ASSERT(platform_view != nullptr);
    if (platform_view->shouldHideDuringZoom()) v->set_hidden(false);
  }
  for (View* v : floatingViews()) v->set_hidden(false);
  post(Constants::notificationZoomEnd());
  post(Constants::notificationPanEnd());
  post(PKNSideSwipeScrollViewConstants::notificationDoubleTapEnd());
  suppressUpdateZoom_ = false;
}

// Toggles between the fitting zoom and the double-tap zoom; from any zoom other than fit it goes
// back to fit. Without a manager the gesture is still reported as handled.
std::optional<GestureResponse> PKNPanAndZoomScrollView::handleDoubleTapGesture(GestureID, const nqdoc::PageID& page,
                                                                               KNPoint point, bool) {
  KNDocViewManager* m = manager();
  if (!m) return GestureResponse::HandledAndStop;
  m->zoomToParagraph(point, page);
  const double t = m->getDoubleTapZoom(), fit = m->getMinimumScale();
  post(PKNSideSwipeScrollViewConstants::notificationDoubleTapBegin());
  const double s = screenScale();
  // An exact comparison works because DidEndZooming stores zooms that have been snapped to the
  // standard levels.
  if (m->getZoom() == fit) {
    setZoomLevel(t, {point.x / s, point.y / s});
  } else {
    // Back out to fit: an animated zoom, as a rectangle's is.
    actuallyZoomingToRect_ = true;
    // The scroll view expects its own scale, so the document zoom is multiplied by zoomRatio_: a
    // fit of 1 at ratio 0.5 is a scale of 0.5.
    SetZoomScale(fit * zoomRatio_, true);
  }
  return GestureResponse::HandledAndStop;
}

void PKNPanAndZoomScrollView::setZoomLevel(double zoom, Point c) {
  KNDocViewManager* m = manager();
  if (!m || zoom_scale() <= 0) return;
  // The new zoom relative to the current one. The test below is written so that it rejects NaN as
  // well as zero and negative values.
  const double k = zoomRatio_ * zoom / zoom_scale();
  if (!(k > 0)) return;
  const double s = screenScale();
  const nq::IntegralSize g_old = m->getNavigationState()->computeGuttersAtZoom(m->getZoom());
  const nq::IntegralSize g_new = m->getNavigationState()->computeGuttersAtZoom(zoom);
  const double w = bounds().width(), h = bounds().height();
  // The part of the content that will fill the view. With a 400 point view and k = 2 it is 200
  // wide, so around c.x = 300 it starts at 200. Gutters do not grow with the pages, so their
  // difference is taken off: 10 points before and after give 10 - 10 / 2 = 5, and the start
  // becomes 195.
  const Rect rect(c.x - (w / k) / 2 - (g_old.width / s - g_new.width / s / k),
                  c.y - (h / k) / 2 - (g_old.height / s - g_new.height / s / k), w / k, h / k);
  zoomToRect(rect, true);
}

void PKNPanAndZoomScrollView::zoomOutToFitScreen(const Rect& r) {
  KNDocViewManager* m = manager();
  if (!m || r.IsEmpty()) return;
  const double s = screenScale();
  // The tighter of the two axes decides. A rectangle of 800 by 300 points on a 400 by 600 screen
  // gives 0.5 from the width; a factor of 1 or more means it already fits, and nothing is zoomed
  // in.
  const double k = std::min(m->getScreenSize().height / s / r.height(), m->getScreenSize().width / s / r.width());
  if (k >= 1) return;
  setZoomLevel(k * m->getZoom(), r.Center());
}

// Stores centre and size as fractions of the content without gutters, so they stay valid while the
// content is scaled. With content 420 wide and gutters of 10, a centre at x = 110 is stored as
// 0.25. With no usable area an earlier entry is left as it was.
void PKNPanAndZoomScrollView::cacheViewFractionalLocation(View* view) {
  KNDocViewManager* m = manager();
  if (!m || !view) return;
  const double s = screenScale();
  const nq::IntegralSize g = m->getNavigationState()->computeGuttersAtZoom(m->getZoom());
  const double gx = g.width / s, gy = g.height / s;
  const double w = content_size().width - 2 * gx, h = content_size().height - 2 * gy;
  if (!(w > 0) || !(h > 0)) return;
  viewLocations_[view] = Rect((view->center().x - gx) / w, (view->center().y - gy) / h, view->bounds().width() / w,
                              view->bounds().height() / h);
}

// Scaling by fractions and truncating to pixels lets platform views drift from their place in the
// document. Each one that differs gets its frame from the manager again, with just its rotation
// kept, and is cached anew so the next zoom starts from the exact position.
void PKNPanAndZoomScrollView::correctForPlatformViewRoundingError() {
  KNDocViewManager* m = manager();
  if (!m) return;
  for (View* v : pknPlatformViews()) {
    const Rect exact = utils::pixelRectToPointRect(dynamic_cast<PKNPlatformView*>(v)->getKNRect(*m));
    if (v->frame() == exact) continue;
    v->set_transform(AffineTransform::Rotation(rotationOf(v->transform())));
    v->set_frame(exact);
    cacheViewFractionalLocation(v);
  }
}

void PKNPanAndZoomScrollView::setContentSizeTransitioning(Size size) {
  const Size old = content_size();
  // The size is applied in every case; only the adjustment of the views below depends on a
  // transition being under way between two different, non-empty sizes.
  set_content_size(size);
  KNDocViewManager* m = manager();
  if (!m || !transitioningToNewSize_ || !(old.width > 0 && old.height > 0 && size.width > 0 && size.height > 0) ||
      old == size)
    return;
  if (m->getViewMode() == PDFViewMode::SinglePage && scalingRenderView_ && zoomRatio_ > 0) {
    const Rect f = scalingRenderView_->frame();
    // The longer side of the page decides: a frame of 300 by 400 is fitted by height, so a new
    // height of 800 gives a factor of 2.
    const double factor = f.width() > f.height() ? size.width / f.width() : size.height / f.height();
    const double z = adjustToStandardZoomLevelIfClose(factor * zoom_scale() / zoomRatio_);
    const nq::IntegralSize pixels = m->getNavigationState()->getContentSizeAtZoom(m->getCurrentPageID(), z);
    const double s = screenScale();
    const double gx = m->getNavigationState()->computeGuttersAtZoom(z).width / s;
    scalingRenderView_->set_center({pixels.width / s / 2, pixels.height / s / 2});
    const double k = (pixels.width / s - 2 * gx) / scalingRenderView_->bounds().width();
    scalingRenderView_->set_transform(AffineTransform::Scale(k, k));
  } else {
    const double h = size.width / old.width;
    for (const std::shared_ptr<View>& v : subviews()) {
      if (keepsItsTransform(v.get())) continue;
      const double k = h * baseScaleOf(v.get());
      v->set_transform(v->transform().Then(AffineTransform::Scale(k, k)));
      v->set_center(v->center() * h);
    }
  }
  correctForPlatformViewRoundingError();
}

void PKNPanAndZoomScrollView::DidAddSubview(View* subview) {
  // Render views and platform views are recorded on arrival, so a view added in the middle of a
  // zoom is carried along by the next step.
  if (manager() && (dynamic_cast<PKNBaseRenderView*>(subview) || dynamic_cast<PKNPlatformView*>(subview)))
    cacheViewFractionalLocation(subview);
}

// The cache is keyed by plain pointers, so the entry has to go before the view can be destroyed;
// transformViewsBasedOnNewContentRect would otherwise use a dead one.
void PKNPanAndZoomScrollView::WillRemoveSubview(View* subview) { viewLocations_.erase(subview); }

// ---- Scrolling

void PKNPanAndZoomScrollView::WillBeginDragging(platform::ui::ScrollView&) {
  if (!manager()) return;
  post(Constants::notificationPanBegin());
  KNPrefs& prefs = KNPrefs::shared();
  // Any number of touches other than one is counted as a two-finger scroll.
  if (pan_gesture_recognizer().NumberOfTouches() == 1)
    prefs.set_oneFingerScrollCount(prefs.get_oneFingerScrollCount() + 1);
  else
    prefs.set_twoFingerScrollCount(prefs.get_twoFingerScrollCount() + 1);
}

void PKNPanAndZoomScrollView::DidEndDragging(platform::ui::ScrollView&, bool) {
  if (!manager()) return;
  post(Constants::notificationPanEnd());
  // The only notification here that names its sender, so an observer can tell which page's scroll
  // view was let go.
  post(Constants::notificationScrollViewDidEndDragging(), this);
}

void PKNPanAndZoomScrollView::DidEndDecelerating(platform::ui::ScrollView&) {
  if (manager()) post(Constants::notificationScrollDidEnd());
}

void PKNPanAndZoomScrollView::DidScrollToTop(platform::ui::ScrollView&) { post(Constants::notificationDidScrollToTop()); }

void PKNPanAndZoomScrollView::setContentOffsetAnimated(Point offset, bool animated) {
  // Announced only when there is a distance to cover; an animated request for the present offset
  // starts nothing that could later be reported as ended.
  if (animated && offset != content_offset()) post(Constants::notificationAnimatedScrollBegin());
  SetContentOffset(offset, animated);
}

bool PKNPanAndZoomScrollView::KeyPressed(const std::string& key) {
  // One page of single-page mode: Home and End go to the document's first
  // and last page, as the swipe view holding the page takes them.
  const bool page_keys = key == "Page_Up" || key == "Page_Down" || key == "Home" || key == "End";
  auto* swipe = dynamic_cast<PKNSideSwipeScrollView*>(superview());
  if (swipe && (key == "Home" || key == "End")) return swipe->KeyPressed(key);
  // The page keys scroll as the toolkit's do, announced as animated
  // scrolls; at the page's edge they turn it.
  const bool taken = ScrollView::KeyPressed(key);
  if (taken) post(Constants::notificationAnimatedScrollBegin());
  return taken || (swipe && page_keys && swipe->KeyPressed(key));
}

void PKNPanAndZoomScrollView::DidEndScrollingAnimation(platform::ui::ScrollView&) {
  KNDocViewManager* m = manager();
  if (!m) return;
  post(Constants::notificationAnimatedScrollEnd());
  // While a keyboard is up the content may have to stand beyond its end to keep the text above the
  // keys, so it is not pulled back.
  if (keyboardShown() || m->getPageCount() <= 0) return;
  // Pulled back when scrolled past the end of the last page.
  const nqdoc::PageID last = m->getPageID(m->getPageCount() - 1);
  const double s = screenScale();
  const double end = (static_cast<double>(m->getPageTop(last)) + m->getPageDisplayHeight(last) + m->getVerticalGutter()) / s;
  // With the end at 2000, an offset of 1500 and a height of 600 the overshoot is 100, and the view
  // scrolls back to 1400. That scroll ends here again with an overshoot of 0, which stops the
  // cycle.
  const double overshoot = content_offset().y + bounds().height() - end;
  if (overshoot > 0) setContentOffsetAnimated({content_offset().x, content_offset().y - overshoot}, true);
}

void PKNPanAndZoomScrollView::setContentInsetAndVisibleSize(const platform::ui::EdgeInsets& inset) {
  // Set first, because setVisibleSize reads the inset back to work out the viewport.
  set_content_inset(inset);
  if (active_) setVisibleSize();
}

void PKNPanAndZoomScrollView::keyboardDidChangeFrame() {
  if (keyboardShown()) findFirstResponderAndMakeVisible(*this);
}

// Scrolls by the least distance that shows the rectangle, given in the view's own coordinates. An
// empty default rectangle means there is nothing to show and is ignored.
void PKNPanAndZoomScrollView::scrollViewToVisible(View& view, const Rect& rect) {
  if (rect == Rect()) return;
  const Rect r = view.ConvertRectTo(rect, this);
  Rect b = bounds();
  if (keyboardShown()) {
    const Rect keyboard = PKNApp::keyboardFrameInViewCoordinates(*this);
    // The space under the keyboard does not count as visible, so the area ends at the keyboard's
    // upper edge if that is higher than the bounds' own.
    b.size.height = std::min(b.height(), keyboard.y() - b.y());
  }
  if (b.Contains(r.origin) && r.MaxX() <= b.MaxX() && r.MaxY() <= b.MaxY()) {
    SetContentOffset(content_offset(), true);
    return;
  }
  auto* text = dynamic_cast<KNTextBasedView*>(&view);
  const bool fits = r.width() <= b.width() && r.height() <= b.height();
  // When a whole text view is to be shown but is larger than the space, its caret is shown
  // instead, with some room around it. The method calls itself with that smaller rectangle, which
  // then takes the ordinary path.
  if (text && !fits && rect == view.bounds()) {
    const Rect caret = text->caretRect();
    const double ix = Constants::scrollToVisibleInsetX, iy = Constants::scrollToVisibleInsetY;
    scrollViewToVisible(view, Rect(caret.x() - ix, caret.y() - iy, caret.width() + 2 * ix, caret.height() + 2 * iy));
    return;
  }
  // The shift along one axis. In a visible range of 0 to 400, an item at 500 to 560 gives 160, so
  // its end just shows; one at 100 to 700 does not fit and gives 100, which puts its start at the
  // edge. In a range of 100 to 500 an item at 50 to 90 gives -50.
  const auto along = [](double r0, double r1, double b0, double b1) {
    if (r1 - r0 > b1 - b0) return r0 - b0;
    if (r1 > b1) return r1 - b1;
    if (r0 < b0) return r0 - b0;
    return 0.0;
  };
  const double dx = along(r.MinX(), r.MaxX(), b.MinX(), b.MaxX());
  const double dy = along(r.MinY(), r.MaxY(), b.MinY(), b.MaxY());
  setContentOffsetAnimated(content_offset() + Point{dx, dy}, true);
}

}  // namespace folivo
