// The scrollable, zoomable view in which pages are shown as tiles: one for
// the whole document in continuous mode, one a page in single-page mode.
// It keeps the toolkit's scroll view and the navigation state of the view
// manager in step both ways: the navigation state decides content size,
// zoom limits and page layout in device pixels; scrolling is written back
// as an offset in pixels. Each layout pass puts every visible page's
// thumbnail behind it as a placeholder, has the tile manager draw the
// visible rectangle through a layout canvas (one image-backed render view
// a tile key, reused), drops views scrolled away, removes transformed
// (stale) views once the fresh ones are painted, and restacks.
//
// Zooming: a pinch scales the existing views by transforms (no tiles are
// made meanwhile) over thumbnails, snaps to the standard levels and writes
// zoom and offset to the navigation state when it ends; a double tap zooms
// in from the fit zoom and back out from any other. Scrolling: the pan and
// scroll notifications, the spring back past the last page, content
// insets, keeping a rectangle visible above the keyboard, popovers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/observation.h"
#include "platform/ui/scroll_view.h"
#include "viewer/core/kn_tile_key.h"
#include "viewer/ui/pkn_accessible_page_element.h"
#include "viewer/ui/pkn_doc_view_handler.h"

namespace folivo {

class PKNPageGestureView;
class PKNRenderView;
class PKNSinglePageScalingRenderView;

// The names of the scroll view's notifications and its constants.
class PKNPanAndZoomScrollViewConstants {
 public:
  static constexpr char kClassName[] = "PKNPanAndZoomScrollViewConstants";
  static std::string notificationZoomBegin() { return name("notificationZoomBegin"); }
  static std::string notificationZoomEnd() { return name("notificationZoomEnd"); }
  static std::string notificationPanBegin() { return name("notificationPanBegin"); }
  static std::string notificationPanEnd() { return name("notificationPanEnd"); }
  static std::string notificationScrollDidEnd() { return name("notificationScrollDidEnd"); }
  static std::string notificationDidScrollToTop() { return name("notificationDidScrollToTop"); }
  static std::string notificationAnimatedScrollBegin() { return name("notificationAnimatedScrollBegin"); }
  static std::string notificationAnimatedScrollEnd() { return name("notificationAnimatedScrollEnd"); }
  static std::string notificationScrollViewDidEndDragging() { return name("notificationScrollViewDidEndDragging"); }
  static std::string notificationDocumentViewOrientationChanged() {
    return name("notificationDocumentViewOrientationChanged");
  }
  static constexpr double zoomAndScrollDuration = 0.5;
  static constexpr float scrollToVisibleInsetX = 20;
  static constexpr float scrollToVisibleInsetY = 20;

 private:
  static std::string name(const char* suffix) { return std::string(kClassName) + "." + suffix; }
};

// The single-page swipe view's notifications (this view posts the
// double-tap ones around its zooms) and its constants.
class PKNSideSwipeScrollViewConstants {
 public:
  static constexpr char kClassName[] = "PKNSideSwipeScrollViewConstants";
  static std::string notificationPageSwipeBegin() { return name("notificationPageSwipeBegin"); }
  static std::string notificationPageSwipeEnd() { return name("notificationPageSwipeEnd"); }
  static std::string notificationDoubleTapBegin() { return name("notificationDoubleTapBegin"); }
  static std::string notificationDoubleTapEnd() { return name("notificationDoubleTapEnd"); }
  // Its user info holds the fractional page index (float) under
  // kFractionalPageIndexKey.
  static std::string notificationSideSwipeScrollPageChanged() { return name("notificationSideSwipeScrollPageChanged"); }
  static constexpr char kFractionalPageIndexKey[] = "fractionalPageIndex";
  static constexpr double pageChangeFadeDuration = 0.3;
  static constexpr float padding = 10;

 private:
  static std::string name(const char* suffix) { return std::string(kClassName) + "." + suffix; }
};

// What a document screen asks of the view of its view mode.
class PKNDocumentViewModeControllerProtocol {
 public:
  virtual ~PKNDocumentViewModeControllerProtocol() = default;
  virtual void rebuildPages() = 0;
  virtual void dismissViewMode() = 0;
  virtual void willTransitionToNewSize() = 0;
  virtual void didTransitionToNewSize() = 0;
  virtual platform::ui::ScrollView* activeScrollView() = 0;
};

// Native views placed over a page: their rectangle on the canvas and
// whether they hide while the pages zoom.
class PKNPlatformView {
 public:
  virtual ~PKNPlatformView() = default;
  virtual nq::IntegralRect getKNRect(KNDocViewManager& manager) = 0;
  virtual bool shouldHideDuringZoom() = 0;
};
class PKNFloatingView {
 public:
  virtual ~PKNFloatingView() = default;
  virtual bool floats() = 0;
  virtual bool autoTransform() = 0;
};

// Views that edit text over a page: where their caret is (in their own
// space), kept in view while the user types.
class KNTextBasedView {
 public:
  virtual ~KNTextBasedView() = default;
  virtual platform::ui::Rect caretRect() const = 0;
};

class PKNPanAndZoomScrollView : public platform::ui::ScrollView,
                                public platform::ui::ScrollView::Delegate,
                                public KNDocViewHandlerProtocol,
                                public PKNDocumentViewModeControllerProtocol {
 public:
  // frame in points, page {null, -2} in continuous mode, offset in points.
  static std::shared_ptr<PKNPanAndZoomScrollView> Make(const platform::ui::Rect& frame,
                                                       std::weak_ptr<PKNDocControllerProtocol> controller,
                                                       const nqdoc::PageID& page, platform::ui::Point offset);
  PKNPanAndZoomScrollView(const platform::ui::Rect& frame, std::weak_ptr<PKNDocControllerProtocol> controller,
                          const nqdoc::PageID& page);
  ~PKNPanAndZoomScrollView() override;
  std::string DebugName() const override { return "PKNPanAndZoomScrollView"; }

  // ---- Lifecycle
  void DidMoveToSuperview() override;
  void activate();
  void deactivate() { active_ = false; }
  void detach();
  void resetFrame(const platform::ui::Rect& frame, const nqdoc::PageID& page);
  void didReceiveMemoryWarning();
  bool active() const { return active_; }
  const nqdoc::PageID& pageID() const { return pageID_; }
  bool actuallyZooming() const { return actuallyZooming_; }
  bool actuallyZoomingToRect() const { return actuallyZoomingToRect_; }
  bool suppressUpdateZoom() const { return suppressUpdateZoom_; }
  double zoomRatio() const { return zoomRatio_; }
  PKNPageGestureView* viewForZooming() const { return viewForZooming_.get(); }
  PKNDocViewHandler* docViewHandler() const { return docViewHandler_; }
  std::shared_ptr<PKNDocControllerProtocol> docController() const { return docController_.lock(); }

  // ---- View-mode controller
  void rebuildPages() override;
  void dismissViewMode() override { RemoveFromSuperview(); }
  void willTransitionToNewSize() override;
  void didTransitionToNewSize() override;
  platform::ui::ScrollView* activeScrollView() override { return this; }

  // ---- The screen reader's elements of the page (none in continuous
  // mode, none with the no-accessibility open option: then the subviews)
  PKNPageAccessibilityContainer& accessibility() { return accessibility_; }
  std::vector<std::shared_ptr<platform::ui::AccessibilityElement>> AccessibilityElements() override;
  bool AccessibilityScroll(platform::ui::AccessibilityScrollDirection direction) override;

  // ---- Events of the view manager
  void handlerWillBeDestroyed() override { docViewHandler_ = nullptr; }
  void didGoToPage(const nqdoc::PageID& page, bool) override { accessibility_.pageBecameCurrent(page); }
  void requestCanvasRedraw(const KNTileKey&) override { SetNeedsLayout(); }
  void updateZoom(double zoom, nq::IntegralSize galley_size, nq::IntegralPoint offset, bool animate) override;
  std::optional<std::int32_t> gesturePriority() override { return 1001; }
  std::optional<bool> wantsDoubleTapGesture(GestureID, const nqdoc::PageID&, KNPoint) override { return active_; }
  std::optional<GestureResponse> handleDoubleTapGesture(GestureID id, const nqdoc::PageID& page, KNPoint point,
                                                        bool handled_previously) override;
  void attachPlatformView(const KNPlatformView& view) override;
  void detachPlatformView(const KNPlatformView& view) override;
  void presentPopover(const KNPopoverRequest& request) override;

  // ---- Layout and render views
  void LayoutSubviews() override;
  void layoutUpdateContentSize();
  void layoutRemoveScrolledAwayViewTiles();
  void layoutCreateNeededTiles();
  void layoutStaleTransformedViews();
  void layoutRefreshZOrder();
  // The view showing the key, made or reused (frame in points).
  std::shared_ptr<PKNRenderView> guaranteeRenderView(const platform::ui::Rect& frame, const KNTileKey& key,
                                                     std::int32_t state, double zoom,
                                                     const platform::ui::Image& image);
  void updatePageViews() { SetNeedsLayout(); }
  bool hasUnzoomedRenderViewAtPoint(platform::ui::Point point) const;
  std::vector<platform::ui::View*> renderViews() const;
  std::vector<platform::ui::View*> zoomedRenderViews() const { return renderViewsThatAreZoomed(true); }
  std::vector<platform::ui::View*> unzoomedRenderViews() const { return renderViewsThatAreZoomed(false); }
  std::vector<platform::ui::View*> renderViewsThatAreZoomed(bool zoomed) const;
  std::vector<platform::ui::View*> thumbnailRenderViews() const;
  std::vector<platform::ui::View*> pknPlatformViews() const;
  std::vector<platform::ui::View*> floatingViews() const;
  PKNSinglePageScalingRenderView* scalingRenderView() const { return scalingRenderView_.get(); }
  // Within a point of the screen's size on an axis: the screen's.
  platform::ui::Size adjustToScreenSizeLevelIfClose(platform::ui::Size size) const;
  // Content size and offset clamped as the view's insets allow.
  platform::ui::Point normalizedContentOffset(platform::ui::Point offset) const;
  const std::map<platform::ui::View*, platform::ui::Rect>& viewLocations() const { return viewLocations_; }

  // ---- Zooming
  // Within 0.0001 of the fit, maximum or double-tap zoom: that zoom (the
  // later wins).
  double adjustToStandardZoomLevelIfClose(double zoom) const;
  void setZoomLevel(double zoom, platform::ui::Point center);
  void zoomOutToFitScreen(const platform::ui::Rect& rect);
  void zoomToRect(const platform::ui::Rect& rect, bool animated);
  void setupScalingRenderView();
  void setupScalingContinuousThumbnails();
  void tearDownScalingContinuousThumbnails();
  void cacheViewFractionalLocation(platform::ui::View* view);
  void transformViewsBasedOnNewContentRect(const platform::ui::Rect& rect);
  void correctForPlatformViewRoundingError();
  // Size transitions scale the overlays with the content.
  void setContentSizeTransitioning(platform::ui::Size size);

  // ---- Scrolling
  void setContentOffsetAnimated(platform::ui::Point offset, bool animated);
  void setContentInsetAndVisibleSize(const platform::ui::EdgeInsets& inset);
  // Scrolls so that the rectangle (in view's space) shows above the
  // keyboard.
  void scrollViewToVisible(platform::ui::View& view, const platform::ui::Rect& rect);
  void keyboardDidChangeFrame();
  bool KeyPressed(const std::string& key) override;

  // ---- Delegate of itself
  void DidScroll(platform::ui::ScrollView&) override;
  void WillBeginDragging(platform::ui::ScrollView&) override;
  void DidEndDragging(platform::ui::ScrollView&, bool will_decelerate) override;
  void WillBeginDecelerating(platform::ui::ScrollView&) override {}
  void DidEndDecelerating(platform::ui::ScrollView&) override;
  void DidScrollToTop(platform::ui::ScrollView&) override;
  void DidEndScrollingAnimation(platform::ui::ScrollView&) override;
  platform::ui::View* ViewForZooming(platform::ui::ScrollView&) override;
  void WillBeginZooming(platform::ui::ScrollView&, platform::ui::View*) override;
  void DidZoom(platform::ui::ScrollView&) override;
  void DidEndZooming(platform::ui::ScrollView&, platform::ui::View*, double scale) override;

 protected:
  void DidAddSubview(platform::ui::View* subview) override;
  void WillRemoveSubview(platform::ui::View* subview) override;

 private:
  KNDocViewManager* manager() const;
  bool zoomGroupsEnabled() const;
  // The navigation state's visible size: the bounds less the insets.
  void setVisibleSize();
  double screenScale() const;
  // The zoom this view shows: the navigation zoom when active, else its
  // page's fit zoom.
  double shownZoom() const;
  void removeViews(const std::vector<platform::ui::View*>& views);
  void makeGestureView();
  void observe();

  std::map<platform::ui::View*, platform::ui::Rect> viewLocations_;
  bool active_ = false;
  bool actuallyZooming_ = false;
  bool actuallyZoomingToRect_ = false;
  bool transitioningToNewSize_ = false;
  bool suppressUpdateZoom_ = false;
  std::weak_ptr<PKNDocControllerProtocol> docController_;
  std::shared_ptr<PKNPageGestureView> viewForZooming_;
  double zoomRatio_ = 0;
  std::shared_ptr<PKNSinglePageScalingRenderView> scalingRenderView_;
  PKNDocViewHandler* docViewHandler_ = nullptr;
  nqdoc::PageID pageID_;
  platform::ui::Rect lastScrollRectToVisibleRect_;
  std::vector<platform::dispatch::Observation> observations_;
  PKNPageAccessibilityContainer accessibility_{*this};

  // The views attached over the pages (editors, outlines) stay above the
  // render views: tiles that come are put under them, and raised render
  // views are followed by them.
  void raisePlatformViews();
  std::vector<std::weak_ptr<platform::ui::View>> platformViews_;
};

}  // namespace folivo
