/*
 * Keeps up to three pages in a scroll view: the shown one and the neighbours held in before_ and
 * after_. Layout asks the data source for missing neighbours, gives each page its slot and rests
 * the scroll offset on the shown one. A turn starts in TurnPage or DidScroll, which set pending_
 * through BeginTransition, and ends in Settle, which reads the resting offset, swaps the pages and
 * calls Show, so that the next Layout renumbers the slots. While pending_ is set, Layout neither
 * asks for neighbours nor moves the offset.
 */
#include "platform/ui/page_view_controller.h"

#include <cmath>

#include "platform/dispatch/executor.h"

namespace platform::ui {

class PageViewController::ContainerView final : public View {
 public:
  explicit ContainerView(std::weak_ptr<PageViewController> owner) : owner_(std::move(owner)) {}
  std::string DebugName() const override { return "PageViewContainer"; }
  void LayoutSubviews() override {
    if (const auto o = owner_.lock()) o->Layout();
  }
  void DidMoveToWindow() override {
    if (const auto o = owner_.lock()) o->InWindow();
  }

 private:
  // Weak because the controller owns this view; a strong pointer back would keep both alive for
  // good.
  std::weak_ptr<PageViewController> owner_;
};

// A wheel turn or page key the page could not take turns the page.
class PageViewController::PagingScrollView final : public ScrollView {
 public:
  explicit PagingScrollView(std::weak_ptr<PageViewController> owner) : owner_(std::move(owner)) {
    paging_enabled = true;
    deceleration_rate = kDecelerationFast;
    shows_horizontal_scroll_indicator = false;
    shows_vertical_scroll_indicator = false;
    set_accessibility_identifier("PageViewScroll");
  }
  std::string DebugName() const override { return "PageViewScroll"; }
  bool ScrollWheel(double dx, double dy) override {
    const auto o = owner_.lock();
    if (!o) return false;
    // The rest of a fast spin goes to the page turning now, not to the
    // pages after it.
    if (o->is_turning()) return true;
    // Only movement along the paging axis counts; a sideways wheel turn over vertical pages gives
    // 0 and is left unhandled.
    const double d = o->orientation_ == NavigationOrientation::kVertical ? dy : dx;
    if (d == 0) return false;
    return o->TurnPage(d > 0 ? NavigationDirection::kForward : NavigationDirection::kReverse);
  }
  bool KeyPressed(const std::string& key) override {
    const auto o = owner_.lock();
    if (!o) return false;
    // During a turn the key is reported as handled but starts nothing, so a held key does not
    // queue up pages.
    if (key == "Page_Down") return o->is_turning() || o->TurnPage(NavigationDirection::kForward);
    if (key == "Page_Up") return o->is_turning() || o->TurnPage(NavigationDirection::kReverse);
    return false;
  }

 private:
  std::weak_ptr<PageViewController> owner_;
};

// A negative spacing counts as 0, so slots never overlap.
PageViewController::PageViewController(NavigationOrientation orientation, double inter_page_spacing)
    : orientation_(orientation), spacing_(std::max(0.0, inter_page_spacing)) {}

PageViewController::~PageViewController() = default;

void PageViewController::LoadView() {
  // The controller must already be owned by a shared_ptr when its view loads, as shared_from_this
  // needs one.
  const auto self = std::static_pointer_cast<PageViewController>(shared_from_this());
  auto root = std::make_shared<ContainerView>(self);
  // The scroll view is laid out longer than this view by the spacing; clipping hides that extra
  // strip.
  root->set_clips_to_bounds(true);
  scroll_ = std::make_shared<PagingScrollView>(self);
  scroll_->set_delegate(std::static_pointer_cast<ScrollView::Delegate>(self));
  root->AddSubview(scroll_);
  set_view(root);
}

void PageViewController::set_data_source(std::weak_ptr<DataSource> source) {
  data_source_ = std::move(source);
  // What the old source gave may not be what the new one gives.
  if (pending_) return;
  // The flag is cleared along with the neighbours, otherwise the layout requested below would not
  // ask the new source.
  Drop(before_);
  Drop(after_);
  neighbours_asked_ = false;
  if (is_view_loaded()) view()->SetNeedsLayout();
}

// ---- Showing

void PageViewController::SetViewControllers(Controllers controllers, NavigationDirection, bool,
                                            std::function<void(bool)> completion) {
  // Abandons a turn under way. It has to go before Show, whose Layout would otherwise take the
  // pages to be moving and leave the offset alone.
  pending_.reset();
  Drop(before_);
  Drop(after_);
  const std::shared_ptr<ViewController> next = controllers.empty() ? nullptr : controllers.front();
  // The controller shown again stays as it is (it does not appear twice).
  if (!shown_.empty() && shown_.front() != next) {
    std::shared_ptr<ViewController> old = shown_.front();
    // The old page hears its disappearance while it is still a child with its view in place; only
    // then is it dropped.
    if (appeared_) Appear(*old, false);
    Drop(old);
    // Lets InWindow announce the new page. When the same page is shown again the flag stays set,
    // so nothing is announced twice.
    appeared_ = false;
  }
  shown_.clear();
  if (next) Show(next);
  if (completion) completion(true);
}

void PageViewController::Show(std::shared_ptr<ViewController> controller) {
  shown_ = {controller};
  // A neighbour is not a child while it waits; it becomes one only here, when it is shown.
  if (controller->parent() != this) AddChild(controller);
  neighbours_asked_ = false;
  if (!is_view_loaded()) return;
  Layout();
  InWindow();
}

void PageViewController::Appear(ViewController& controller, bool appearing) {
  controller.BeginAppearance(appearing, false);
  controller.EndAppearance(appearing, false);
}

void PageViewController::InWindow() {
  if (!is_view_loaded() || shown_.empty()) return;
  const bool on_screen = view()->window() != nullptr;
  // Acts only on a change, so repeated calls from Show and from the container's window callback
  // give one appearance each way.
  if (on_screen == appeared_) return;
  appeared_ = on_screen;
  Appear(*shown_.front(), on_screen);
}

// Takes the caller's pointer by reference and clears it. The parent is checked because waiting
// neighbours have a view in the scroll view but are not children.
void PageViewController::Drop(std::shared_ptr<ViewController>& controller) {
  if (!controller) return;
  if (controller->parent() == this) controller->RemoveFromParent();
  if (controller->is_view_loaded()) controller->view()->RemoveFromSuperview();
  controller.reset();
}

// ---- Layout

double PageViewController::SlotLength() {
  const Size size = is_view_loaded() ? view()->bounds().size : Size{};
  return (orientation_ == NavigationOrientation::kVertical ? size.height : size.width) + spacing_;
}

double PageViewController::OffsetOfSlot(int slot) { return slot * SlotLength(); }

// The page gets the view's own size, not the slot's, which leaves the gap after it: with height
// 300 and spacing 4, slot 1 covers 304 to 604 and slot 2 starts at 608.
void PageViewController::Place(const std::shared_ptr<ViewController>& controller, int slot) {
  if (!controller) return;
  View* page = controller->view();
  if (page->superview() != scroll_.get()) scroll_->AddSubview(controller->shared_view());
  const Size size = view()->bounds().size;
  const double at = OffsetOfSlot(slot);
  page->set_frame(orientation_ == NavigationOrientation::kVertical ? Rect(0, at, size.width, size.height)
                                                                  : Rect(at, 0, size.width, size.height));
}

void PageViewController::Layout() {
  // Placing pages or asking the data source may lead back here; the nested call returns at once.
  if (laying_out_ || !is_view_loaded()) return;
  laying_out_ = true;
  const Size size = view()->bounds().size;
  const bool vertical = orientation_ == NavigationOrientation::kVertical;
  // Paging moves by the scroll view's own length, so that length must equal one slot, gap
  // included.
  scroll_->set_frame(vertical ? Rect(0, 0, size.width, size.height + spacing_)
                              : Rect(0, 0, size.width + spacing_, size.height));
  const bool moving = pending_ || scroll_->is_dragging() || scroll_->is_decelerating();
  if (!neighbours_asked_ && !moving && !shown_.empty()) {
    // Set before asking, so a null answer at the first or last page is not asked for again at
    // every layout.
    neighbours_asked_ = true;
    if (DataSource* source = data_source()) {
      ViewController& shown = *shown_.front();
      if (!before_)
        dispatch::RunReportingErrors("page before", [&] { before_ = source->ViewControllerBefore(*this, shown); });
      if (!after_)
        dispatch::RunReportingErrors("page after", [&] { after_ = source->ViewControllerAfter(*this, shown); });
    }
  }
  // Read only after the neighbours are fetched, since gaining before_ moves the shown page from
  // slot 0 to slot 1.
  const int shown_slot = ShownSlot();
  Place(before_, 0);
  if (!shown_.empty()) Place(shown_.front(), shown_slot);
  Place(after_, shown_slot + 1);
  const int slots = (before_ ? 1 : 0) + (shown_.empty() ? 0 : 1) + (after_ ? 1 : 0);
  const double length = std::max(1, slots) * SlotLength();
  scroll_->set_content_size(vertical ? Size{size.width, length} : Size{length, size.height});
  if (!moving) {
    const double at = OffsetOfSlot(shown_slot);
    scroll_->SetContentOffset(vertical ? Point{0, at} : Point{at, 0});
  }
  laying_out_ = false;
}

// ---- Turning

void PageViewController::BeginTransition(const std::shared_ptr<ViewController>& to) {
  pending_ = to;
  if (Delegate* d = delegate())
    dispatch::RunReportingErrors("page transition", [&] { d->WillTransitionTo(*this, {to}); });
}

bool PageViewController::TurnPage(NavigationDirection direction, bool animated) {
  if (pending_ || shown_.empty() || !is_view_loaded()) return false;
  // Fetches neighbours not asked for yet, so a turn requested before the first layout pass can
  // still find its target.
  Layout();
  const bool forward = direction == NavigationDirection::kForward;
  const std::shared_ptr<ViewController> target = forward ? after_ : before_;
  if (!target) return false;
  BeginTransition(target);
  // The delegate may have ended the turn (or shown another page).
  if (pending_ != target) return true;
  const double at = OffsetOfSlot(forward ? ShownSlot() + 1 : 0);
  const Point offset = orientation_ == NavigationOrientation::kVertical ? Point{0, at} : Point{at, 0};
  // An animated turn is finished by DidEndScrollingAnimation. With no distance to travel there is
  // nothing to animate, so Settle runs directly.
  if (animated && scroll_->content_offset() != offset) {
    scroll_->SetContentOffset(offset, true);
  } else {
    scroll_->SetContentOffset(offset);
    Settle();
  }
  return true;
}

// With 1000 points of content in a 300 point page the end offset is 700: 759 does nothing, 760
// turns forward, and -60 turns back from a start of 0.
bool PageViewController::PageScrolledPastEdge(ScrollView& page) {
  const bool vertical = orientation_ == NavigationOrientation::kVertical;
  const double at = vertical ? page.content_offset().y : page.content_offset().x;
  const double end = vertical ? page.MaximumOffset().y : page.MaximumOffset().x;
  const double start = vertical ? page.MinimumOffset().y : page.MinimumOffset().x;
  if (at >= end + kTurnPullDistance) return TurnPage(NavigationDirection::kForward);
  if (at <= start - kTurnPullDistance) return TurnPage(NavigationDirection::kReverse);
  return false;
}

void PageViewController::DidScroll(ScrollView& scroll) {
  // Offsets set by Layout or TurnPage also arrive here; only movement by the user may begin a
  // transition.
  if (!scroll.is_dragging() && !scroll.is_decelerating()) return;
  if (shown_.empty()) return;
  const double at = orientation_ == NavigationOrientation::kVertical ? scroll.content_offset().y
                                                                     : scroll.content_offset().x;
  const double from = OffsetOfSlot(ShownSlot());
  const std::shared_ptr<ViewController> toward = at > from + 0.5 ? after_ : at < from - 0.5 ? before_ : nullptr;
  // Dragging back across the shown page to the other side changes the target, and the delegate is
  // told of the new one.
  if (toward && toward != pending_) BeginTransition(toward);
}

void PageViewController::DidEndDragging(ScrollView&, bool will_decelerate) {
  if (!will_decelerate) Settle();
}

void PageViewController::Settle() {
  if (shown_.empty() || !is_view_loaded()) return;
  const double length = SlotLength();
  const double at = orientation_ == NavigationOrientation::kVertical ? scroll_->content_offset().y
                                                                     : scroll_->content_offset().x;
  const double slot = length > 0 ? std::round(at / length) : 0;
  // With slots of 304, an offset of 100 rounds to slot 0 but lies 100 points from it, so the turn
  // stays open until a later call.
  if (std::abs(at - slot * length) > 0.5) return;  // not at rest on a page
  const int index = static_cast<int>(slot);
  std::shared_ptr<ViewController> landed = index == ShownSlot() ? shown_.front()
                                           : index == 0 && before_ ? before_
                                           : index == ShownSlot() + 1 ? after_
                                                                      : nullptr;
  if (!landed) return;
  // A copy, because Show replaces shown_ before the delegate is told what was shown.
  const Controllers previous = shown_;
  pending_.reset();
  if (landed == shown_.front()) {
    if (Delegate* d = delegate())
      dispatch::RunReportingErrors("page transition", [&] { d->DidFinishAnimating(*this, true, previous, false); });
    return;
  }
  // The page turned away becomes the neighbour on its side; the other one
  // is asked for.
  const bool forward = landed == after_;
  std::shared_ptr<ViewController> old = previous.front();
  // Turning from page 1 to page 2 drops page 0, makes page 1 before_ and shows page 2 in slot 1,
  // so the offset goes from 608 to 304. The landed page's pointer is only reset, not dropped,
  // which keeps its view in the scroll view.
  std::shared_ptr<ViewController>& far = forward ? before_ : after_;
  Drop(far);
  (forward ? after_ : before_).reset();
  if (appeared_) Appear(*old, false);
  // The old page stops being a child but its view stays in the scroll view, ready as the
  // neighbour.
  old->RemoveFromParent();
  far = old;
  appeared_ = false;
  Show(landed);
  if (Delegate* d = delegate())
    dispatch::RunReportingErrors("page transition", [&] { d->DidFinishAnimating(*this, true, previous, true); });
}

}  // namespace platform::ui
