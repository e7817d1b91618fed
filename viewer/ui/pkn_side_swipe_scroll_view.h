// The view of single-page mode: a horizontally paging scroll view with one
// slot a page, each slot as wide as the view. The page in a slot is shown
// by its own pan-and-zoom scroll view, which zooms and pans that page;
// only the pages that intersect the viewport have one, and the views of
// pages that scroll away serve the next pages that come in, so a swipe
// through a long document keeps one or two of them alive.
//
// One of them is active (its page is the document's current page): after
// a swipe to a neighbour the previous page's view stays active until the
// swipe settles on one page. The view is widened by a padding on each
// side, so neighbouring pages show a gap while the user swipes and a page
// at rest fills exactly the frame the view was made with.
#pragma once

#include <memory>
#include <unordered_set>
#include <vector>

#include "platform/dispatch/observation.h"
#include "platform/ui/application.h"
#include "platform/ui/scroll_view.h"
#include "viewer/ui/pkn_doc_view_handler.h"
#include "viewer/ui/pkn_pan_and_zoom_scroll_view.h"

namespace folivo {

class PKNSideSwipeScrollView : public platform::ui::ScrollView,
                               public platform::ui::ScrollView::Delegate,
                               public KNDocViewHandlerProtocol,
                               public PKNDocumentViewModeControllerProtocol {
 public:
  // frame in points (before the padding), showing page.
  static std::shared_ptr<PKNSideSwipeScrollView> Make(const platform::ui::Rect& frame,
                                                      std::weak_ptr<PKNDocControllerProtocol> controller,
                                                      const nqdoc::PageID& page);
  PKNSideSwipeScrollView(const platform::ui::Rect& frame, std::weak_ptr<PKNDocControllerProtocol> controller);
  ~PKNSideSwipeScrollView() override;
  std::string DebugName() const override { return "PKNSideSwipeScrollView"; }

  // ---- Page mapping (x in points of the content)
  float offsetToFractionalPageIndex(double x) const;
  // {null, -2} when no page has the index.
  nqdoc::PageID offsetToPageID(double x) const;
  double pageIDToOffset(const nqdoc::PageID& page) const;
  platform::ui::Rect frameForPanAndZoomScrollViewForPage(const nqdoc::PageID& page) const;

  // ---- Pan-and-zoom views
  std::vector<PKNPanAndZoomScrollView*> panAndZoomScrollViews() const;
  PKNPanAndZoomScrollView* activePanAndZoomScrollView() const;
  nqdoc::PageID activePageID() const;
  std::size_t recycledPageCount() const { return recycledPages_.size(); }

  // ---- Gestures of group 0
  void disableNavigationGestures() { scroll_enabled = false; }
  void enableNavigationGestures() { scroll_enabled = true; }

  // ---- View-mode controller
  void rebuildPages() override;
  void dismissViewMode() override { RemoveFromSuperview(); }
  void willTransitionToNewSize() override;
  void didTransitionToNewSize() override;
  platform::ui::ScrollView* activeScrollView() override { return activePanAndZoomScrollView(); }
  bool transitioningToNewSize() const { return transitioningToNewSize_; }

  // ---- Events of the view manager
  void handlerWillBeDestroyed() override { docViewHandler_ = nullptr; }
  void didGoToPage(const nqdoc::PageID& page, bool animate) override;
  void updateZoom(double, nq::IntegralSize, nq::IntegralPoint, bool) override { SetNeedsLayout(); }

  // ---- Layout
  void LayoutSubviews() override;

  // ---- Keys and the wheel the page's own view leaves: Home and End go to
  // the first and last page, Page Up and Page Down turn one; a wheel notch
  // up or down turns one (a touchpad's small steps add up to a notch).
  bool KeyPressed(const std::string& key) override;
  bool ScrollWheel(double dx, double dy) override;
  // The wheel's distance that turns a page: one notch of the back ends.
  static constexpr double kWheelTurn = 48;

  // ---- Delegate of itself
  void WillBeginDragging(platform::ui::ScrollView&) override;
  void DidEndDragging(platform::ui::ScrollView&, bool will_decelerate) override;
  void DidEndDecelerating(platform::ui::ScrollView&) override;
  void DidScroll(platform::ui::ScrollView&) override;

 private:
  KNDocViewManager* manager() const;
  std::int32_t indexOf(const nqdoc::PageID& page) const;
  std::shared_ptr<PKNPanAndZoomScrollView> dequeueRecycledPage();
  void createSubScrollViewForPage(const nqdoc::PageID& page);
  void observe();

  bool turnBy(std::int32_t pages, bool to_end);

  bool transitioningToNewSize_ = false;
  // The wheel's distance since the last turn (signed: down is positive).
  double wheel_ = 0;
  std::weak_ptr<PKNDocControllerProtocol> docController_;
  PKNDocViewHandler* docViewHandler_ = nullptr;
  std::unordered_set<std::shared_ptr<PKNPanAndZoomScrollView>> recycledPages_;
  platform::ui::Orientation lastInterfaceOrientation_;
  // Lets the page views' pans run with this view's, so that a swipe over
  // a page at its edge turns it.
  std::shared_ptr<platform::ui::GestureRecognizer::Delegate> swipeDelegate_;
  std::shared_ptr<platform::ui::GestureRecognizer::Delegate> pagePanDelegate_;
  std::vector<platform::dispatch::Observation> observations_;
};

}  // namespace folivo
