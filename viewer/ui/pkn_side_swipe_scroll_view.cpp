/*
 * Turns a scroll offset into a small set of live page views. LayoutSubviews() is the centre: it
 * reads the offset, works out which slots are on screen, retires the page views outside them,
 * fills the gaps from the recycled ones and decides which view is active. Jumps, keys and wheel
 * turns only move the offset or ask the manager for a page, and the layout that follows does the
 * rest. The manager is looked up through a weak controller on each use, and when it is gone the
 * methods do nothing or return an empty result. The two pan delegates decide whether a drag moves
 * the page or the slots.
 */
#include "viewer/ui/pkn_side_swipe_scroll_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/dispatch/notification_center.h"
#include "platform/ui/window.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/viewer_assert.h"

namespace folivo {

namespace {

using platform::ui::Point;
using platform::ui::Rect;
using SwipeConstants = PKNSideSwipeScrollViewConstants;

void postSwipeNotice(const std::string& name, platform::dispatch::Notification::UserInfo info = {}) {
  platform::dispatch::NotificationCenter::Default().Post(name, nullptr, std::move(info));
}

// The swipe's pan: it runs together with the page views' pans, and begins
// only for a mostly sideways drag that the active page cannot follow
// itself (at its fit zoom, or zoomed and pulled past its edge), so that a
// zoomed page pans before it turns.
class SwipePanDelegate : public platform::ui::GestureRecognizer::Delegate {
 public:
  explicit SwipePanDelegate(PKNSideSwipeScrollView* view) : view_(view) {}
  bool ShouldBegin(platform::ui::GestureRecognizer& recognizer) override {
    auto* pan = dynamic_cast<platform::ui::PanGestureRecognizer*>(&recognizer);
    if (!pan) return true;
    // Measured in the superview, because this view's own content moves under the finger as it
    // scrolls.
    const Point t = pan->TranslationIn(view_->superview());
    if (std::abs(t.x) < std::abs(t.y)) return false;
    PKNPanAndZoomScrollView* page = view_->activePanAndZoomScrollView();
    if (!page) return true;
    constexpr double kSlack = 0.5;
    const double x = page->content_offset().x;
    // A leftward drag (negative x) asks for the next page, so the page must already be at its
    // right end. With a range of 0 to 1024, an offset of 1023.6 lets the swipe begin and 500
    // leaves the drag to the page. The half point absorbs rounding in the offset.
    return t.x < 0 ? x >= page->MaximumOffset().x - kSlack : x <= page->MinimumOffset().x + kSlack;
  }
  bool ShouldRecognizeSimultaneously(platform::ui::GestureRecognizer&,
                                     platform::ui::GestureRecognizer& other) override {
    // Only other pans may run alongside; a pinch does not share its touches with the swipe on this
    // delegate's word.
    return dynamic_cast<platform::ui::PanGestureRecognizer*>(&other) != nullptr;
  }

 private:
  PKNSideSwipeScrollView* view_;
};

// A page's own pan: it begins only along an axis the page has room to
// scroll (a page at its fit zoom leaves a sideways drag to the swipe), and
// runs together with its pinch and with the swipe.
class PagePanDelegate : public platform::ui::GestureRecognizer::Delegate {
 public:
  bool ShouldBegin(platform::ui::GestureRecognizer& recognizer) override {
    auto* pan = dynamic_cast<platform::ui::PanGestureRecognizer*>(&recognizer);
    auto* page = dynamic_cast<platform::ui::ScrollView*>(recognizer.view());
    if (!pan || !page) return true;
    const Point t = pan->TranslationIn(page->superview());
    const Point lo = page->MinimumOffset(), hi = page->MaximumOffset();
    // A tie counts as sideways, as it does in the swipe's delegate. At fit zoom both x limits are
    // equal, so a sideways drag is refused here, while a vertical one still begins if the page is
    // taller than its view.
    return std::abs(t.x) >= std::abs(t.y) ? hi.x > lo.x : hi.y > lo.y;
  }
  bool ShouldRecognizeSimultaneously(platform::ui::GestureRecognizer&, platform::ui::GestureRecognizer&) override {
    return true;
  }
};

}  // namespace

// ---- Making

PKNSideSwipeScrollView::PKNSideSwipeScrollView(const Rect& frame, std::weak_ptr<PKNDocControllerProtocol> controller)
    : ScrollView(Rect(frame.x() - SwipeConstants::padding, frame.y(), frame.width() + 2 * SwipeConstants::padding,
                      frame.height())),
      docController_(std::move(controller)),
      lastInterfaceOrientation_(platform::ui::Screen::Main().orientation()) {}

std::shared_ptr<PKNSideSwipeScrollView> PKNSideSwipeScrollView::Make(
    const Rect& frame, std::weak_ptr<PKNDocControllerProtocol> controller, const nqdoc::PageID& page) {
  // The set-up below needs a shared pointer to the view, which does not exist while the
  // constructor runs; a view built directly has no delegate, handler or observers.
  auto view = std::make_shared<PKNSideSwipeScrollView>(frame, std::move(controller));
  view->paging_enabled = true;
  // A page turn settles quickly.
  view->deceleration_rate = kDecelerationFast;
  view->set_delegate(std::static_pointer_cast<platform::ui::ScrollView::Delegate>(view));
  // No page view exists yet, so the first layout learns which page to show from this offset alone.
  view->SetContentOffset({view->pageIDToOffset(page), 0});
  view->docViewHandler_ = registerDocViewHandler(view, view->manager());
  view->observe();
  // One or two fingers swipe; the page views zoom (this view does not).
  view->pan_gesture_recognizer().maximum_number_of_touches = 2;
  view->pinch_gesture_recognizer().set_enabled(false);
  view->swipeDelegate_ = std::make_shared<SwipePanDelegate>(view.get());
  view->pan_gesture_recognizer().set_delegate(view->swipeDelegate_);
  return view;
}

PKNSideSwipeScrollView::~PKNSideSwipeScrollView() {
  // The field is cleared before the delete, so a call back into handlerWillBeDestroyed() finds it
  // already null. If the handler went first, that callback has nulled the field and the delete
  // does nothing.
  PKNDocViewHandler* handler = docViewHandler_;
  docViewHandler_ = nullptr;
  delete handler;
}

// Both notices only flip scroll_enabled. turnBy() and ScrollWheel() test the same flag, so
// switching the gestures off stops page turns by key and wheel as well as by finger.
void PKNSideSwipeScrollView::observe() {
  auto& center = platform::dispatch::NotificationCenter::Default();
  const auto self = std::static_pointer_cast<PKNSideSwipeScrollView>(shared_from_this());
  using Note = platform::dispatch::Notification;
  observations_.push_back(center.AddObserver<PKNSideSwipeScrollView>(
      self, "notificationDisableGestures_0", nullptr, nullptr,
      [](PKNSideSwipeScrollView& v, const Note&) { v.disableNavigationGestures(); }));
  observations_.push_back(center.AddObserver<PKNSideSwipeScrollView>(
      self, "notificationEnableGestures_0", nullptr, nullptr,
      [](PKNSideSwipeScrollView& v, const Note&) { v.enableNavigationGestures(); }));
}

KNDocViewManager* PKNSideSwipeScrollView::manager() const {
  const std::shared_ptr<PKNDocControllerProtocol> controller = docController_.lock();
  return controller ? controller->docViewManager() : nullptr;
}

// Returns -1 for an empty page or a missing manager. The geometry helpers raise that to slot 0,
// while the layout treats it as out of range and retires the view.
std::int32_t PKNSideSwipeScrollView::indexOf(const nqdoc::PageID& page) const {
  KNDocViewManager* m = manager();
  return m && !page.empty() ? m->getPageIndex(page) : -1;
}

// ---- Page mapping

float PKNSideSwipeScrollView::offsetToFractionalPageIndex(double x) const {
  const double w = bounds().width();
  return w > 0 ? static_cast<float>(x / w) : 0.0f;
}

nqdoc::PageID PKNSideSwipeScrollView::offsetToPageID(double x) const {
  KNDocViewManager* m = manager();
  const double fraction = offsetToFractionalPageIndex(x);
  // Truncated towards zero: a bounce before the first page reads index 0.
  const auto index = static_cast<std::int32_t>(fraction);
  // With slots 1044 wide, -5 truncates to index 0, but -1044 gives -1 and an empty page; so does
  // 1044 in a one-page document.
  if (!m || index < 0 || index >= m->getPageCount()) return {};
  return m->getPageID(index);
}

double PKNSideSwipeScrollView::pageIDToOffset(const nqdoc::PageID& page) const {
  return std::max(0, indexOf(page)) * bounds().width();
}

Rect PKNSideSwipeScrollView::frameForPanAndZoomScrollViewForPage(const nqdoc::PageID& page) const {
  const double w = bounds().width(), p = SwipeConstants::padding;
  // For index 3, slots of 1044 and a padding of 10, the frame starts at 3142 and is 1024 wide.
  // Neighbouring pages are therefore 20 points apart.
  return Rect(p + std::max(0, indexOf(page)) * w, bounds().y(), w - 2 * p, bounds().height());
}

// ---- Pan-and-zoom views

std::vector<PKNPanAndZoomScrollView*> PKNSideSwipeScrollView::panAndZoomScrollViews() const {
  // The result is a copy, so callers may remove views from the superview while looping over it.
  // The pointers do not own the views.
  std::vector<PKNPanAndZoomScrollView*> views;
  for (const auto& v : subviews())
    if (auto* page = dynamic_cast<PKNPanAndZoomScrollView*>(v.get())) views.push_back(page);
  return views;
}

PKNPanAndZoomScrollView* PKNSideSwipeScrollView::activePanAndZoomScrollView() const {
  for (PKNPanAndZoomScrollView* page : panAndZoomScrollViews())
    if (page->active()) return page;
  return nullptr;
}

nqdoc::PageID PKNSideSwipeScrollView::activePageID() const {
  PKNPanAndZoomScrollView* page = activePanAndZoomScrollView();
  return page ? page->pageID() : nqdoc::PageID{};
}

std::shared_ptr<PKNPanAndZoomScrollView> PKNSideSwipeScrollView::dequeueRecycledPage() {
  if (recycledPages_.empty()) return nullptr;
  auto it = recycledPages_.begin();
  // The pointer is copied out before the erase, which would otherwise drop the set's reference to
  // the view. Which view comes out is unspecified; resetFrame() gives it its new page.
  std::shared_ptr<PKNPanAndZoomScrollView> page = *it;
  recycledPages_.erase(it);
  return page;
}

void PKNSideSwipeScrollView::createSubScrollViewForPage(const nqdoc::PageID& page) {
  const Rect frame = frameForPanAndZoomScrollViewForPage(page);
  std::shared_ptr<PKNPanAndZoomScrollView> view = dequeueRecycledPage();
  if (view)
    view->resetFrame(frame, page);
  else
    view = PKNPanAndZoomScrollView::Make(frame, docController_, page, {0, 0});
  KN_ASSERT(view);
  if (!pagePanDelegate_) pagePanDelegate_ = std::make_shared<PagePanDelegate>();
  // One delegate serves all the page views: it keeps no state and finds its page through the
  // recognizer. The new view is not activated here; the end of the layout pass decides that.
  view->pan_gesture_recognizer().set_delegate(pagePanDelegate_);
  AddSubview(view);
}

void PKNSideSwipeScrollView::rebuildPages() {
  // Dropped, not recycled: the pages they showed may be gone.
  for (PKNPanAndZoomScrollView* page : panAndZoomScrollViews()) page->RemoveFromSuperview();
  SetNeedsLayout();
}

// ---- Layout

void PKNSideSwipeScrollView::LayoutSubviews() {
  ScrollView::LayoutSubviews();
  KNDocViewManager* m = manager();
  if (!m) return;
  const double w = bounds().width();
  const std::int32_t count = m->getPageCount();
  const platform::ui::Size size{count * w, content_size().height};
  if (size != content_size()) set_content_size(size);
  if (count <= 0 || w <= 0) return;

  nqdoc::PageID first, last;
  const platform::ui::Orientation orientation = platform::ui::Screen::Main().orientation();
  // Taken from the view, not the offset, because an offset from before a resize misleads. Page 3
  // at 3132 in slots of 1044 would, in slots of 788, span slots 3 and 4; the branch below moves it
  // to 3 * 788 = 2364 instead.
  const nqdoc::PageID active = activePageID();
  if (transitioningToNewSize_ || orientation != lastInterfaceOrientation_) {
    lastInterfaceOrientation_ = orientation;
    SetContentOffset({std::max(0, indexOf(active)) * w, 0});
    first = last = active.empty() ? offsetToPageID(content_offset().x) : active;
    if (first.empty()) first = last = m->getPageID(0);
  } else {
    const double x = content_offset().x;
    // Past either end (a bounce, or an offset a deletion left beyond the
    // new last page) the nearest page stands in: no view is made for an
    // index the document does not have.
    const auto clamped = [&](double at) {
      const auto index = static_cast<std::int32_t>(std::floor(offsetToFractionalPageIndex(at)));
      return m->getPageID(std::clamp(index, 0, count - 1));
    };
    first = clamped(x);
    // The last point inside the viewport. At rest on page 3, x is 3132 and 4175 / 1044 still
    // floors to 3; without the -1 it would reach 4 and a neighbour would be built for a page at
    // rest.
    last = clamped(x + w - 1);
  }
  const std::int32_t first_index = indexOf(first), last_index = indexOf(last);

  for (PKNPanAndZoomScrollView* page : panAndZoomScrollViews()) {
    const std::int32_t index = indexOf(page->pageID());
    if (index >= first_index && index <= last_index) continue;
    page->deactivate();
    // The set takes its reference before the superview gives up its own, so the view outlives its
    // removal.
    recycledPages_.insert(std::static_pointer_cast<PKNPanAndZoomScrollView>(page->shared_from_this()));
    page->RemoveFromSuperview();
  }

  // Read again after the retiring loop, so that a view just recycled is not mistaken for one on
  // screen.
  const std::vector<PKNPanAndZoomScrollView*> shown = panAndZoomScrollViews();
  for (std::int32_t index = first_index; index <= last_index; ++index) {
    const nqdoc::PageID page = m->getPageID(index);
    const auto it = std::find_if(shown.begin(), shown.end(),
                                 [&](PKNPanAndZoomScrollView* v) { return v->pageID() == page; });
    if (it == shown.end()) {
      createSubScrollViewForPage(page);
      continue;
    }
    // A surviving view can still need moving: a new width shifts the slots, and so does a change
    // of its page's index.
    const Rect frame = frameForPanAndZoomScrollViewForPage(page);
    if ((*it)->frame() != frame) (*it)->set_frame(frame);
  }

  const std::vector<PKNPanAndZoomScrollView*> views = panAndZoomScrollViews();
  // A swipe between neighbours keeps the active view until it settles.
  const nqdoc::PageID kept = activePageID();
  // Between pages 3 and 4 the first index is 3, so an active view on either is at most one away
  // and stays. After a jump the old active view has been retired, kept is empty, and the first
  // view is activated.
  if (views.size() != 1 && !kept.empty() && std::abs(indexOf(kept) - first_index) < 2) return;
  if (views.empty()) return;
  PKNPanAndZoomScrollView* chosen = views.front();
  if (chosen->active()) return;
  // Deactivated first, so that two views are not active together; activePanAndZoomScrollView()
  // returns just the first active one it meets.
  if (PKNPanAndZoomScrollView* previous = activePanAndZoomScrollView()) previous->deactivate();
  chosen->activate();
}

// ---- Going to a page

void PKNSideSwipeScrollView::didGoToPage(const nqdoc::PageID& page, bool animate) {
  if (!manager() || page == activePageID()) return;
  const double target = pageIDToOffset(page);
  // The test is strict: with slots of 1044, going from page 0 to 2 is exactly 2088 and scrolls,
  // while 0 to 3 fades. In a fade the offset jumps at once, under the fading view.
  const bool fade = animate && std::abs(target - content_offset().x) > 2 * bounds().width();
  if (fade) {
    // The view may be gone when the first fade ends, so the completion holds it weakly.
    const std::weak_ptr<View> weak = weak_from_this();
    View::Animate(SwipeConstants::pageChangeFadeDuration, [this] { set_alpha(0); },
                  [weak](bool) {
                    if (auto self = weak.lock())
                      View::Animate(SwipeConstants::pageChangeFadeDuration, [&self] { self->set_alpha(1); });
                  });
  }
  SetContentOffset({target, 0}, animate && !fade);
  // Without animation the layout runs now, so the target's page view is in place when the call
  // returns.
  if (!animate) LayoutIfNeeded();
}

// ---- Size transitions

void PKNSideSwipeScrollView::willTransitionToNewSize() {
  if (!manager()) return;
  // Set before the layout below, which then centres on the active page instead of on the offset.
  transitioningToNewSize_ = true;
  const double w = bounds().width();
  if (w > 0) {
    // Rounds to the nearest slot: 2864 in slots of 788 gives 3258 / 788, so index 4. If page 3 is
    // still active, the layout then returns the offset to 2364.
    const auto index = static_cast<std::int64_t>((content_offset().x + w / 2) / w);
    SetContentOffset({static_cast<double>(index) * w, content_offset().y});
  }
  SetNeedsLayout();
  LayoutIfNeeded();
  for (PKNPanAndZoomScrollView* page : panAndZoomScrollViews()) page->willTransitionToNewSize();
}

void PKNSideSwipeScrollView::didTransitionToNewSize() {
  if (!manager()) return;
  // The pages finish while the flag is still set. Recording the orientation afterwards keeps the
  // next layout from taking the finished turn for a new one.
  for (PKNPanAndZoomScrollView* page : panAndZoomScrollViews()) page->didTransitionToNewSize();
  transitioningToNewSize_ = false;
  lastInterfaceOrientation_ = platform::ui::Screen::Main().orientation();
}

// ---- Delegate of itself

void PKNSideSwipeScrollView::WillBeginDragging(platform::ui::ScrollView&) {
  if (!manager()) return;
  // Text being typed over the page gives up the keyboard.
  if (platform::ui::Window* w = window(); w && w->first_responder()) w->first_responder()->ResignFirstResponder();
  postSwipeNotice(SwipeConstants::notificationPageSwipeBegin());
  // The two notices end at different times: the pan's when the fingers lift, in DidEndDragging(),
  // the swipe's in DidEndDecelerating().
  postSwipeNotice(PKNPanAndZoomScrollViewConstants::notificationPanBegin());
  KNPrefs& prefs = KNPrefs::shared();
  if (pan_gesture_recognizer().NumberOfTouches() == 1)
    prefs.set_oneFingerScrollCount(prefs.get_oneFingerScrollCount() + 1);
  else
    prefs.set_twoFingerScrollCount(prefs.get_twoFingerScrollCount() + 1);
}

void PKNSideSwipeScrollView::DidEndDragging(platform::ui::ScrollView&, bool) {
  if (manager()) postSwipeNotice(PKNPanAndZoomScrollViewConstants::notificationPanEnd());
}

// With to_end only the sign of pages counts. A move that would stay on the current page, such as
// Page Up on the first, returns false, so the key is reported as not handled.
bool PKNSideSwipeScrollView::turnBy(std::int32_t pages, bool to_end) {
  KNDocViewManager* m = manager();
  if (!m || !scroll_enabled || m->getPageCount() <= 0) return false;
  const std::int32_t last = m->getPageCount() - 1, index = m->getCurrentPageIndex();
  const std::int32_t to = to_end ? (pages < 0 ? 0 : last) : std::clamp(index + pages, 0, last);
  if (to == index) return false;
  // The view does not scroll itself here; the manager's page change comes back through
  // didGoToPage().
  m->SetCurrentPageID(m->getPageID(to), true);
  return true;
}

bool PKNSideSwipeScrollView::KeyPressed(const std::string& key) {
  if (key == "Home" || key == "End") return turnBy(key == "Home" ? -1 : 1, true);
  if (key == "Page_Up" || key == "Page_Down") return turnBy(key == "Page_Up" ? -1 : 1, false);
  return false;
}

bool PKNSideSwipeScrollView::ScrollWheel(double dx, double dy) {
  // A mostly sideways movement is left to the ordinary scrolling.
  if (dy == 0 || std::abs(dx) > std::abs(dy)) return ScrollView::ScrollWheel(dx, dy);
  KNDocViewManager* m = manager();
  if (!m || !scroll_enabled) return false;
  // A turn under way (the view not yet at the current page) takes the
  // wheel's turns that follow it: a spun wheel turns one page, not the
  // whole document.
  if (is_dragging() || is_decelerating() || content_offset().x != pageIDToOffset(m->getCurrentPageID())) {
    // Clearing the sum keeps steps made during a turn from counting towards the next one.
    wheel_ = 0;
    return true;
  }
  // Turned back the other way: the distance starts again.
  if ((wheel_ > 0) != (dy > 0)) wheel_ = 0;
  wheel_ += dy;
  // Three steps of 16 reach 48 and the third turns the page. A single step of 100 also turns just
  // one, because the surplus is dropped with the reset below.
  if (std::abs(wheel_) < kWheelTurn) return true;
  const bool down = wheel_ > 0;
  wheel_ = 0;
  turnBy(down ? 1 : -1, false);
  // Taken even when turnBy() found no further page, so the wheel does not pass on at either end of
  // the document.
  return true;
}

void PKNSideSwipeScrollView::DidEndDecelerating(platform::ui::ScrollView&) {
  if (manager()) postSwipeNotice(SwipeConstants::notificationPageSwipeEnd());
}

void PKNSideSwipeScrollView::DidScroll(platform::ui::ScrollView&) {
  // Offsets set by code, such as a jump or a layout correction, are not reported; only a drag and
  // its settling are.
  if (!manager() || !(is_dragging() || is_decelerating())) return;
  // The index is sent as a float: 3654 in slots of 1044 is 3.5, and a bounce before the first page
  // gives a negative value.
  postSwipeNotice(SwipeConstants::notificationSideSwipeScrollPageChanged(),
                  {{SwipeConstants::kFractionalPageIndexKey, offsetToFractionalPageIndex(content_offset().x)}});
}

}  // namespace folivo
