/*
 * Keeps a tree of controllers, loads their views on demand, tells them when they appear or change
 * traits, and shows one controller over another. Present and Dismiss each work in two halves: the
 * first sets the links, flags and views and sends the "will" calls, and a main loop task from
 * Later sends the "did" calls and runs the completion. Between the halves transitioning_ is set,
 * and requests that arrive too early are kept in the controller they concern and run once it has
 * settled. Owning pointers run from parent to child and from presenter to presented; the pointers
 * back are raw and are cleared when the link ends.
 */
#include "platform/ui/view_controller.h"

#include <algorithm>
#include <utility>

#include "platform/dispatch/executor.h"
#include "platform/dispatch/main_loop.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/main_thread.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/popover_presentation_controller.h"
#include "platform/ui/window.h"

namespace platform::ui {
namespace {

// The backdrop behind a popover: a touch on it dismisses the popover,
// unless it lands on a passthrough view, which then takes it.
class PopoverBackdrop final : public View {
 public:
  PopoverBackdrop(const Rect& frame, std::weak_ptr<ViewController> presented)
      : View(frame), presented_(std::move(presented)) {}
  std::string DebugName() const override { return "PopoverBackdrop"; }
  // Gives the touch up, by returning null, only when the nearest view beneath that is hit is a
  // passthrough view. If the presented controller is gone or the backdrop has no superview, the
  // plain hit test decides.
  View* HitTest(Point point) override {
    View* self = View::HitTest(point);
    auto presented = presented_.lock();
    if (!self || !presented || !superview()) return self;
    auto* popover = presented->popover_presentation_controller();
    // What lies beneath the backdrop at the point.
    const auto& siblings = superview()->subviews();
    // Later siblings lie on top, so walking backwards from this view visits those beneath it,
    // nearest first. The popover's content is added after the backdrop and is not among them.
    auto me = std::find_if(siblings.begin(), siblings.end(), [&](const auto& v) { return v.get() == this; });
    for (auto it = std::make_reverse_iterator(me); it != siblings.rend(); ++it) {
      // The point goes from the backdrop's coordinates to the superview's, then through the
      // inverse of the sibling's transform into the sibling's own. The first sibling hit settles
      // the matter, and those further down are not asked.
      const Point inner = (*it)->TransformToSuperview().Inverted().Apply(ConvertPointTo(point, superview()));
      if (View* beneath = (*it)->HitTest(inner)) return popover->IsPassthrough(beneath) ? nullptr : this;
    }
    return this;
  }
  void TouchesBegan(const TouchEvent&) override {
    if (auto presented = presented_.lock()) presented->popover_presentation_controller()->TapOutside();
  }

 private:
  // Weak, because the controller owns this backdrop through dimming_ and a shared pointer back
  // would keep both alive.
  std::weak_ptr<ViewController> presented_;
};

// Without animation the work is still posted to the main loop rather than called here, so callers
// can finish their own step before the second half of a transition runs.
void Later(bool animated, std::function<void()> fn, const std::string& name) {
  auto& loop = dispatch::MainLoop::Main();
  if (animated) loop.PostAfter(ViewController::kTransitionDuration, std::move(fn), name);
  else loop.Post(std::move(fn), name);
}

}  // namespace

// Each axis is classed by itself, while the idiom goes by the shorter side: a window wide enough
// but too short is regular across, compact down, and still a phone. A side exactly at the
// threshold counts as regular.
TraitCollection TraitCollection::ForSize(Size size, double scale) {
  TraitCollection t;
  t.horizontal = size.width >= kRegularWidth ? SizeClass::kRegular : SizeClass::kCompact;
  t.vertical = size.height >= kRegularWidth ? SizeClass::kRegular : SizeClass::kCompact;
  t.idiom = std::min(size.width, size.height) >= kRegularWidth ? Idiom::kPad : Idiom::kPhone;
  t.display_scale = scale;
  return t;
}

ViewController::ViewController() { RequireMainThread("ViewController::ViewController"); }
ViewController::~ViewController() {
  // Children and the presented controller can be held elsewhere and outlive this one, so their raw
  // pointers back are cleared.
  for (const auto& child : children_) child->parent_ = nullptr;
  if (presented_) presented_->presenting_ = nullptr;
}

View* ViewController::view() { return shared_view().get(); }

// Loads the view at the first call. An override of LoadView must set the view before it asks for
// view(), which would otherwise start the load again.
const std::shared_ptr<View>& ViewController::shared_view() {
  if (!view_) {
    RequireMainThread("ViewController::view");
    dispatch::RunReportingErrors("loading the view of " + title_, [&] { LoadView(); });
    // Covers a LoadView that set no view, so callers get a view in any case.
    if (!view_) view_ = std::make_shared<View>();
    // Runs with view_ already set, so ViewDidLoad can use view() without loading again.
    dispatch::RunReportingErrors("view of " + title_ + " loaded", [&] { ViewDidLoad(); });
  }
  return view_;
}

void ViewController::LoadView() { view_ = std::make_shared<View>(); }

void ViewController::set_view(std::shared_ptr<View> view) { view_ = std::move(view); }

void ViewController::set_title(std::string title) {
  // The copy for the navigation item has to come before the move on the next line empties title.
  navigation_item_.title = title;
  title_ = std::move(title);
  if (auto* nav = navigation_controller()) nav->UpdateBars();
}

// ---- Containment

void ViewController::AddChild(std::shared_ptr<ViewController> child) {
  if (!child || child.get() == this) return;
  // Leaving the old parent first keeps a controller in one list of children at a time. Adding it
  // again to the same parent moves it to the end.
  child->RemoveFromParent();
  dispatch::RunReportingErrors("child controller moving", [&] { child->WillMoveToParent(this); });
  child->parent_ = this;
  children_.push_back(child);
  // The traits are passed on before DidMoveToParent, so the child already has its parent's traits
  // in that call.
  child->UpdateTraits(traits_);
  dispatch::RunReportingErrors("child controller moved", [&] { child->DidMoveToParent(this); });
}

void ViewController::RemoveFromParent() {
  ViewController* parent = parent_;
  if (!parent) return;
  // The parent's list may hold the last reference to this controller; self keeps it alive until
  // DidMoveToParent has returned.
  auto self = shared_from_this();
  dispatch::RunReportingErrors("child controller moving", [&] { WillMoveToParent(nullptr); });
  // Only the containment ends here: the controller's view is not taken out of its superview by
  // this method.
  auto& list = parent->children_;
  list.erase(std::remove(list.begin(), list.end(), self), list.end());
  parent_ = nullptr;
  dispatch::RunReportingErrors("child controller moved", [&] { DidMoveToParent(nullptr); });
}

// Finds the nearest navigation controller above this one; the search starts at the parent, so a
// navigation controller does not find itself.
NavigationController* ViewController::navigation_controller() const {
  for (ViewController* c = parent_; c; c = c->parent_)
    if (auto* nav = dynamic_cast<NavigationController*>(c)) return nav;
  return nullptr;
}

// ---- Appearance

void ViewController::BeginAppearance(bool appearing, bool animated) {
  // The controller hears first, then its children. Only children whose view is loaded and in a
  // superview are told, so this never loads a view.
  dispatch::RunReportingErrors("appearance of " + title_, [&] {
    if (appearing) ViewWillAppear(animated);
    else ViewWillDisappear(animated);
  });
  // Walks a copy, since the calls may add or remove children and so change children_ during the
  // loop.
  for (const auto& child : std::vector(children_))
    if (child->is_view_loaded() && child->view_->superview()) child->BeginAppearance(appearing, animated);
}

void ViewController::EndAppearance(bool appearing, bool animated) {
  dispatch::RunReportingErrors("appearance of " + title_, [&] {
    if (appearing) ViewDidAppear(animated);
    else ViewDidDisappear(animated);
  });
  // The window hears of the screen after its own ViewDidAppear and before its children's, and only
  // for a controller that takes the focus when shown.
  if (Window* w = appearing && takes_focus_when_shown_ ? window() : nullptr) w->ScreenShown(*this);
  for (const auto& child : std::vector(children_))
    if (child->is_view_loaded() && child->view_->superview()) child->EndAppearance(appearing, animated);
}

void ViewController::UpdateTraits(const TraitCollection& traits) {
  const TraitCollection previous = traits_;
  // Stored before the callback, which therefore reads the new traits from the controller and gets
  // the old ones as its argument.
  traits_ = traits;
  if (previous != traits)
    dispatch::RunReportingErrors("traits of " + title_, [&] { TraitCollectionDidChange(previous); });
  // Goes on even when nothing changed here, because a child or a presented controller may still
  // hold other traits.
  for (const auto& child : std::vector(children_)) child->UpdateTraits(traits);
  if (presented_) presented_->UpdateTraits(traits);
}

// ---- Presentation

PopoverPresentationController* ViewController::popover_presentation_controller() {
  // Made at the first request and owned by this controller, so the pointer returned must not
  // outlive it.
  if (!popover_) popover_ = std::make_shared<PopoverPresentationController>(*this);
  return popover_.get();
}

Rect ViewController::PresentedFrame(ViewController& presented, Size window) const {
  const Rect whole(0, 0, window.width, window.height);
  // A page sheet fills a compact window.
  if (traits_.horizontal == SizeClass::kCompact && presented.modal_presentation_style == PresentationStyle::kPageSheet)
    return whole;
  switch (presented.modal_presentation_style) {
    case PresentationStyle::kFullScreen:
    case PresentationStyle::kOverFullScreen:
      return whole;
    case PresentationStyle::kPageSheet: {
      // At most 704 wide, centered, and 20 below the top: a window of 1000 by 800 gives (148, 20,
      // 704, 780).
      const double w = std::min(window.width, 704.0);
      return {(window.width - w) / 2, 20, w, window.height - 20};
    }
    case PresentationStyle::kFormSheet: {
      Size size = presented.preferred_content_size();
      // A preferred size lacking either side is replaced as a whole. In a window of 1024 by 768
      // the default is placed at (242, 74); in a smaller window each side is cut to fit.
      if (size.width <= 0 || size.height <= 0) size = {540, 620};
      size = {std::min(size.width, window.width), std::min(size.height, window.height)};
      return {(window.width - size.width) / 2, (window.height - size.height) / 2, size.width, size.height};
    }
    case PresentationStyle::kPopover: {
      Size size = presented.preferred_content_size();
      if (size.width <= 0 || size.height <= 0) size = PopoverPresentationController::DefaultContentSize();
      return presented.popover_presentation_controller()->FrameInWindow(window, size);
    }
  }
  return whole;
}

void ViewController::Present(std::shared_ptr<ViewController> controller, bool animated,
                             std::function<void()> completion) {
  RequireMainThread("ViewController::Present");
  Window* w = window();
  // Only one request is held, and only while this controller is coming in. A second one, or one
  // made while it is leaving, goes on to the check below and is reported there.
  if (controller && w && transitioning_ && !being_dismissed_ && !presented_ && !dismissal_once_presented_ &&
      !presentation_once_presented_ && !controller->presenting_ && controller.get() != this) {
    // Asked while this controller still comes in: shown once it is in,
    // rather than the click that asked for it lost.
    presentation_once_presented_ = [weak = weak_from_this(), controller, animated,
                                    completion = std::move(completion)]() mutable {
      // The held request is stored in this very controller, so it refers to it weakly; a shared
      // pointer would keep the controller alive through itself.
      if (const auto self = weak.lock()) self->Present(std::move(controller), animated, std::move(completion));
    };
    return;
  }
  if (!controller || !w || presented_ || transitioning_ || controller->presenting_ || controller.get() == this) {
    // A refused presentation is reported rather than thrown, and its completion is not called.
    dispatch::ReportTaskError(
        "presentation by " + title_,
        std::make_exception_ptr(dispatch::InvariantError(
            "a controller presents only from a window, one at a time, something not already shown")));
    return;
  }
  // A popover in a compact width becomes what its delegate says.
  PresentationStyle style = controller->modal_presentation_style;
  if (style == PresentationStyle::kPopover) {
    auto* popover = controller->popover_presentation_controller();
    PopoverPresentationController::Delegate fallback;
    // A popover without a delegate uses the default answers of the base class; the fallback is
    // needed only within this block.
    auto* delegate = popover->delegate() ? popover->delegate() : &fallback;
    dispatch::RunReportingErrors("popover delegate", [&] {
      style = delegate->AdaptivePresentationStyle(w->root_traits());
      delegate->PrepareForPopoverPresentation(*popover);
    });
  }
  // The adapted style is written back because PresentedFrame and later Dismiss read it from the
  // controller. A popover turned into a full screen thus gets the whole window, and its presenter
  // is told when it appears again.
  controller->modal_presentation_style = style;
  // The links and traits are set before controller->view() below, so a view loaded there already
  // finds its presenter and the right size classes.
  presented_ = controller;
  controller->presenting_ = this;
  controller->UpdateTraits(traits_);
  const Size size = w->bounds().size;
  const Rect whole(0, 0, size.width, size.height);
  if (style == PresentationStyle::kPageSheet || style == PresentationStyle::kFormSheet) {
    controller->dimming_ = std::make_shared<View>(whole);
    controller->dimming_->set_background_color(Color::Gray(0, 0.4));
  } else if (style == PresentationStyle::kPopover) {
    controller->dimming_ = std::make_shared<PopoverBackdrop>(whole, controller);
  }
  // Added before the content, which therefore lies above it.
  if (controller->dimming_) w->AddSubview(controller->dimming_);
  View* content = controller->view();
  content->set_frame(PresentedFrame(*controller, size));
  // A popover's content ends at its frame: a list longer than the room
  // it was given scrolls within it rather than drawing on below it.
  if (style == PresentationStyle::kPopover) content->set_clips_to_bounds(true);
  // Opened from the keyboard (the focus on what asked for it), a menu or
  // a sheet takes the focus once it is in; an alert is the dialog's own.
  const bool by_keys = w->focused_view() && !dynamic_cast<AlertController*>(controller.get());
  w->AddSubview(controller->shared_view());
  // Only a full screen style makes the presenter disappear and later appear again; under the other
  // styles, kOverFullScreen included, it gets no appearance calls.
  const bool covers = style == PresentationStyle::kFullScreen;
  // Until the task below clears this, a Dismiss of the controller or a Present from it is put off.
  controller->transitioning_ = true;
  controller->BeginAppearance(true, animated);
  if (covers) BeginAppearance(false, animated);
  if (BackEnd* back_end = w->back_end()) back_end->DidPresent(*controller);
  Later(
      animated,
      dispatch::Weakly(shared_from_this(),
                       [controller, covers, animated, by_keys, completion = std::move(completion)](ViewController& self) {
                         // Cleared before EndAppearance, so that a Dismiss called from
                         // ViewDidAppear starts at once instead of being held.
                         controller->transitioning_ = false;
                         controller->EndAppearance(true, animated);
                         if (covers) self.EndAppearance(false, animated);
                         if (Window* shown = by_keys ? controller->view()->window() : nullptr)
                           shown->FocusInto(*controller->view());
                         if (completion) dispatch::RunReportingErrors("presentation completion", completion);
                         // Going again at once, it presents nothing more.
                         if (auto dismissal = std::exchange(controller->dismissal_once_presented_, nullptr)) {
                           controller->presentation_once_presented_ = nullptr;
                           dismissal();
                         } else if (auto presentation =
                                        std::exchange(controller->presentation_once_presented_, nullptr)) {
                           // The slot was emptied and transitioning_ cleared before this call, so
                           // the request is not put off a second time.
                           presentation();
                         }
                       }),
      "presentation");
}

// A child counts as covered when any container above it presents something. A presented controller
// on its way out no longer counts.
bool ViewController::covered_by_presentation() const {
  for (const ViewController* c = this; c; c = c->parent_)
    if (c->presented_ && !c->presented_->being_dismissed_) return true;
  return false;
}

// Can be called on either side: a controller that presents something dismisses that, otherwise it
// is dismissed itself. In a chain A, B, C, a call on B removes C and leaves B.
void ViewController::Dismiss(bool animated, std::function<void()> completion) {
  RequireMainThread("ViewController::Dismiss");
  ViewController* presenter = presented_ ? this : presenting_;
  if (presenter && presenter->presented_->transitioning_ && !presenter->presented_->being_dismissed_ &&
      !presenter->presented_->dismissal_once_presented_) {
    // Asked while it still comes in (an alert's button pressed at once):
    // the controller goes once it is in, rather than never (its dimming
    // left over the window), and the completion runs once it has gone, so
    // that what the completion presents next finds the way clear.
    ViewController& presented = *presenter->presented_;
    // Held by the controller it will dismiss, hence the weak pointer. If that controller is gone
    // or no longer shown by then, only the completion is left to run.
    presented.dismissal_once_presented_ = [weak = presented.weak_from_this(), animated,
                                           completion = std::move(completion)]() mutable {
      const auto controller = weak.lock();
      if (controller && controller->presenting_)
        controller->Dismiss(animated, std::move(completion));
      else if (completion)
        completion();
    };
    return;
  }
  if (presenter && presenter->presented_->being_dismissed_) {
    // Already on its way out: the completion runs once it has gone, so
    // that what it presents finds the way clear.
    if (completion) presenter->presented_->once_dismissed_.push_back(std::move(completion));
    return;
  }
  if (!presenter || presenter->presented_->transitioning_) {
    // With no transition to wait for, the completion is posted rather than called here, so it does
    // not run inside the caller's own step.
    if (completion) dispatch::MainLoop::Main().Post(std::move(completion), "dismissal completion");
    return;
  }
  // This shared pointer, copied into the task, keeps the controller alive after the presenter lets
  // go of it, so its last calls and completions can still run.
  std::shared_ptr<ViewController> controller = presenter->presented_;
  // What the dismissed controller presents goes with it.
  if (controller->presented_) controller->Dismiss(false);
  // Reads the style Present wrote back, so the presenter gets its appearance calls back exactly
  // when it was told to disappear.
  const bool covers = controller->modal_presentation_style == PresentationStyle::kFullScreen;
  // The two flags together mean going out; transitioning_ alone means coming in, which is how
  // Present and Dismiss tell the cases apart.
  controller->transitioning_ = true;
  controller->being_dismissed_ = true;
  controller->BeginAppearance(false, animated);
  if (covers) presenter->BeginAppearance(true, animated);
  Later(
      animated,
      dispatch::Weakly(presenter->shared_from_this(),
                       [controller, covers, animated, completion = std::move(completion)](ViewController& self) {
                         // The window and its back end are looked up while the view is still in
                         // place, as they are needed after it has been removed.
                         Window* w = controller->window();
                         BackEnd* back_end = w ? w->back_end() : nullptr;
                         controller->view_->RemoveFromSuperview();
                         if (controller->dimming_) controller->dimming_->RemoveFromSuperview();
                         controller->dimming_.reset();
                         controller->transitioning_ = false;
                         controller->being_dismissed_ = false;
                         controller->EndAppearance(false, animated);
                         // Both links are cut before the back end and the completions are called,
                         // so a completion can present something new from the same presenter.
                         self.presented_.reset();
                         controller->presenting_ = nullptr;
                         if (back_end) back_end->DidDismiss(*controller);
                         // The presenter is shown again with nothing over
                         // it: what its appearance opens (the source
                         // switcher after the welcome cards) finds the way
                         // clear, rather than waiting for a later one.
                         if (covers) self.EndAppearance(true, animated);
                         if (completion) dispatch::RunReportingErrors("dismissal completion", completion);
                         // The list is taken out before it is walked, so a callback that adds to
                         // once_dismissed_ does not disturb the loop. These run after the
                         // completion of the call that began the dismissal, in the order they were
                         // added.
                         for (auto& then : std::exchange(controller->once_dismissed_, {}))
                           dispatch::RunReportingErrors("dismissal completion", then);
                       }),
      "dismissal");
}

// Searches the left items, then the right, then the children depth first, and returns the first
// item that answers Escape. The item remains owned by its navigation item.
BarButtonItem* ViewController::EscapeItem() {
  for (const auto* items : {&navigation_item_.left_items, &navigation_item_.right_items})
    for (const auto& item : *items)
      if (item && item->answers_escape()) return item.get();
  for (const auto& child : children_)
    if (BarButtonItem* item = child->EscapeItem()) return item;
  return nullptr;
}

// An item that answers Escape takes the key; otherwise Dismiss closes what this controller
// presents, or the controller itself if it is presented.
void ViewController::EscapePressed() {
  // A greyed Cancel (a save under way) is not gone round by a dismissal.
  if (BarButtonItem* item = EscapeItem())
    item->Trigger();
  else
    Dismiss(true);
}

// Follows the presentations up from the root and stops below one that is being dismissed, since
// that one can present nothing more. One still coming in is returned, and Present on it waits
// until it is in. Null if there is no window or no root controller.
ViewController* FrontmostPresenter(Window* window) {
  ViewController* presenter = window ? window->root_view_controller() : nullptr;
  while (presenter && presenter->presented_view_controller() &&
         !presenter->presented_view_controller()->is_being_dismissed())
    presenter = presenter->presented_view_controller();
  return presenter;
}

}  // namespace platform::ui
