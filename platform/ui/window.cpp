#include "platform/ui/window.h"

#include <algorithm>

#include "platform/dispatch/executor.h"
#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/cell_list_view.h"
#include "platform/ui/drawing_renderer.h"
#include "platform/ui/control.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/popover_presentation_controller.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_input.h"

namespace platform::ui {

Window::Window(Size size, double scale) : View(Rect(0, 0, size.width, size.height)), scale_(scale > 0 ? scale : 1) {
  SetWindow(this);
  set_background_color(Color::White());
}

void Window::set_title(std::string title) {
  name_ = std::move(title);
  UpdateTitle();
}

void Window::set_subject(std::string subject) {
  subject_ = std::move(subject);
  UpdateTitle();
}

void Window::set_shows_subject(bool shows) {
  shows_subject_ = shows;
  UpdateTitle();
}

void Window::UpdateTitle() {
  std::string title = !shows_subject_ || subject_.empty() ? name_
                      : name_.empty()                     ? subject_
                                                          : subject_ + " \u2014 " + name_;
  if (title == title_) return;
  title_ = std::move(title);
  if (back_end_) back_end_->DidChangeTitle(*this);
}

Window::~Window() {
  for (const auto& r : participants_) r->window_ = nullptr;
  // The views leave while this is still a window.
  first_responder_ = nullptr;
  for (const auto& subview : subviews()) subview->SetWindow(nullptr);
}

bool View::BecomeFirstResponder() {
  Window* w = window();
  if (!w) return false;
  if (w->first_responder_ == this) return true;
  bool can = false;
  dispatch::RunReportingErrors(DebugName() + " first responder", [&] { can = CanBecomeFirstResponder(); });
  if (!can) return false;
  if (w->first_responder_ && !w->first_responder_->ResignFirstResponder()) return false;
  w->first_responder_ = this;
  dispatch::RunReportingErrors(DebugName() + " first responder", [&] { DidBecomeFirstResponder(); });
  w->UpdateInputViews();
  // While the keys are in use, the focus is where the typing goes (the
  // find bar's field Ctrl+F opened).
  if (w->keys_in_use_ && w->focused_view() != this && TakesKeyboardFocus()) w->SetFocus(this);
  return true;
}

bool View::ResignFirstResponder() {
  Window* w = window();
  if (!w || w->first_responder_ != this) return true;
  bool can = true;
  dispatch::RunReportingErrors(DebugName() + " first responder", [&] { can = CanResignFirstResponder(); });
  if (!can) return false;
  w->first_responder_ = nullptr;
  dispatch::RunReportingErrors(DebugName() + " first responder", [&] { DidResignFirstResponder(); });
  // A view taking over docks its own next.
  w->UpdateInputViews();
  return true;
}

bool View::IsFirstResponder() const {
  const Window* w = window();
  return w && w->first_responder_ == this;
}

void View::set_input_view(std::shared_ptr<View> view) {
  input_view_ = std::move(view);
  if (IsFirstResponder()) window()->UpdateInputViews();
}

void View::set_input_accessory_view(std::shared_ptr<View> view) {
  input_accessory_view_ = std::move(view);
  if (IsFirstResponder()) window()->UpdateInputViews();
}

Rect Window::keyboard_frame() const {
  double height = 0;
  if (docked_input_) height += docked_input_->frame().height();
  if (docked_accessory_) height += docked_accessory_->frame().height();
  return {0, bounds().height() - height, bounds().width(), height};
}

void Window::UpdateInputViews() {
  std::shared_ptr<View> input, accessory;
  if (first_responder_) {
    dispatch::RunReportingErrors(first_responder_->DebugName() + " input views", [&] {
      input = first_responder_->input_view();
      accessory = first_responder_->input_accessory_view();
    });
  }
  // A view cannot be docked inside itself.
  if (input && first_responder_->IsDescendantOf(input.get())) input.reset();
  if (accessory && first_responder_->IsDescendantOf(accessory.get())) accessory.reset();
  if (input == docked_input_ && accessory == docked_accessory_) return;
  for (const auto& old : {docked_input_, docked_accessory_})
    if (old && old != input && old != accessory && old->superview() == this) old->RemoveFromSuperview();
  docked_input_ = std::move(input);
  docked_accessory_ = std::move(accessory);
  if (docked_input_) AddSubview(docked_input_);
  if (docked_accessory_) AddSubview(docked_accessory_);
  PlaceInputViews();
  Rect frame = keyboard_frame();
  if (frame.height() <= 0) frame = {0, bounds().height(), bounds().width(), 0};
  dispatch::NotificationCenter::Default().Post(kKeyboardWillChangeFrameNotification, nullptr,
                                               {{kKeyboardFrameEndKey, frame}});
}

void Window::PlaceInputViews() {
  double bottom = bounds().height();
  if (docked_input_) {
    const double h = docked_input_->frame().height();
    docked_input_->set_frame({0, bottom - h, bounds().width(), h});
    bottom -= h;
  }
  if (docked_accessory_) {
    const double h = docked_accessory_->frame().height();
    docked_accessory_->set_frame({0, bottom - h, bounds().width(), h});
  }
}

void Window::set_root_view_controller(std::shared_ptr<ViewController> controller) {
  if (controller == root_) return;
  if (root_) {
    root_->BeginAppearance(false, false);
    if (root_->is_view_loaded()) root_->view()->RemoveFromSuperview();
    root_->EndAppearance(false, false);
  }
  root_ = std::move(controller);
  if (!root_) return;
  root_->UpdateTraits(root_traits());
  View* view = root_->view();
  view->set_frame(bounds());
  root_->BeginAppearance(true, false);
  InsertSubview(root_->shared_view(), 0);
  root_->EndAppearance(true, false);
}

void Window::Resize(Size size) {
  const bool changed = size != bounds().size;
  if (root_) {
    dispatch::RunReportingErrors("size transition", [&] { root_->ViewWillTransitionToSize(size); });
  }
  Rect b = bounds();
  b.size = size;
  set_bounds(b);
  set_center({size.width / 2, size.height / 2});
  if (root_) {
    root_->view()->set_frame(bounds());
    // The traits first: what is presented takes the place the new size
    // class gives it (a page sheet fills a compact window).
    root_->UpdateTraits(root_traits());
    ViewController* popover = nullptr;
    for (ViewController* presenter = root_.get(); presenter->presented_; presenter = presenter->presented_.get()) {
      ViewController& presented = *presenter->presented_;
      if (presented.view_) presented.view_->set_frame(presenter->PresentedFrame(presented, size));
      if (presented.dimming_) presented.dimming_->set_frame(Rect(0, 0, size.width, size.height));
      popover = presented.modal_presentation_style == PresentationStyle::kPopover ? &presented : nullptr;
    }
    // A popover on top points where its source no longer stands: a new
    // size closes it, as a desktop closes a window's menu, rather than
    // leave it open out of sight over what the next click meant.
    if (changed && popover && !popover->is_being_dismissed())
      popover->popover_presentation_controller()->WindowResized();
  }
  PlaceInputViews();
  if (back_end_) back_end_->DidResize(*this);
}

void Window::ScheduleLayout() {
  if (layout_scheduled_) return;
  auto self = std::static_pointer_cast<Window>(weak_from_this().lock());
  if (!self) return;  // laid out when drawn
  layout_scheduled_ = true;
  dispatch::MainLoop::Main().PostFor(
      self,
      [](Window& window) {
        window.layout_scheduled_ = false;
        window.LayoutIfNeeded();
        window.FocusPendingRegion();
      },
      "layout pass");
}

void Window::SetNeedsDisplay() {
  needs_display_ = true;
  if (back_end_) back_end_->SetNeedsDisplay(*this);
}

void Window::RequestDisplayFrame(std::function<void()> callback) {
  const bool first = frame_callbacks_.empty();
  frame_callbacks_.push_back(std::move(callback));
  if (first && back_end_) back_end_->RequestDisplayFrame(*this);
}

void Window::RunDisplayFrame() {
  std::vector<std::function<void()>> due;
  due.swap(frame_callbacks_);
  for (auto& callback : due) callback();
}

Drawing Window::Record() {
  LayoutIfNeeded();
  DrawContext context(bounds().size);
  DrawHierarchy(context);
  needs_display_ = false;
  return context.TakeDrawing();
}

platform::Image Window::Snapshot() { return RenderDrawing(Record(), scale_); }

// ---- Touches

std::vector<std::shared_ptr<GestureRecognizer>> Window::RecognizersFor(View* view) const {
  std::vector<std::shared_ptr<GestureRecognizer>> out;
  for (View* v = view; v; v = v->superview())
    for (const auto& r : v->gesture_recognizers())
      if (r->enabled()) out.push_back(r);
  return out;
}

void Window::ResetFinishedRecognizers() {
  std::vector<std::shared_ptr<GestureRecognizer>> kept;
  for (const auto& r : participants_) {
    const GestureState s = r->state();
    if (s == GestureState::kEnded || s == GestureState::kFailed || s == GestureState::kCancelled) {
      r->DoReset();
      r->window_ = nullptr;
    } else {
      kept.push_back(r);  // still waiting (a second tap)
    }
  }
  participants_ = std::move(kept);
  recognizer_touches_.clear();
}

namespace {

// A recogniser a control's own tap would stand against: one finger, one tap.
bool TakesOnlySingleTaps(const GestureRecognizer& r) {
  const auto* tap = dynamic_cast<const TapGestureRecognizer*>(&r);
  return tap && tap->number_of_taps_required == 1 && tap->number_of_touches_required == 1;
}

Window::TouchObserver& InstalledTouchObserver() {
  static Window::TouchObserver observer;
  return observer;
}

}  // namespace

void Window::SetTouchObserver(TouchObserver observer) { InstalledTouchObserver() = std::move(observer); }

void Window::HandleTouch(int id, TouchPhase phase, Point location, double timestamp, int type) {
  // The pointer takes over from the keyboard: no focus is left drawn.
  if (!pressing_by_key_ && phase == TouchPhase::kBegan) {
    SetFocus(nullptr);
    pressed_without_pointer_.clear();
    focus_pending_.reset();
    keys_in_use_ = screen_pending_ = false;
  }
  if (const TouchObserver& observer = InstalledTouchObserver(); observer && !pressing_by_key_) {
    TouchEvent event;
    event.timestamp = timestamp;
    for (const auto& [down_id, down] : touches_)
      if (down_id != id) event.touches.push_back(down);
    Touch touch;
    if (auto it = touches_.find(id); it != touches_.end()) touch = it->second;
    touch.id = id;
    touch.phase = phase;
    touch.previous_location = touches_.count(id) ? touch.location : location;
    touch.location = location;
    touch.timestamp = timestamp;
    touch.type = type;
    event.touches.push_back(touch);
    event.changed = {id};
    // A copy: the observer may replace itself.
    const TouchObserver call = observer;
    dispatch::RunReportingErrors("touch observer", [&] { call(*this, event); });
  }
  if (phase == TouchPhase::kBegan) {
    if (touches_.count(id)) return;  // already down
    if (touches_.empty()) {
      ResetFinishedRecognizers();
      cancelled_views_.clear();
    }
    View* hit = HitTest(location);
    if (!hit) return;
    Touch touch;
    touch.id = id;
    touch.phase = phase;
    touch.location = touch.previous_location = location;
    touch.timestamp = timestamp;
    touch.type = type;
    touch.view = hit;
    const bool again = timestamp - last_tap_time_ <= kMultiTapInterval &&
                       Distance(location, last_tap_location_) <= kMultiTapDistance;
    touch.tap_count = again ? last_tap_count_ + 1 : 1;
    touches_[id] = touch;
    touch_views_[id] = hit->shared_from_this();
    // The tap is the control's: a single tap of a view that holds the
    // control under the pointer (a button, a switch) does not take it, as
    // touch toolkits do. A text field leaves its holders their taps.
    View* control = nullptr;
    for (View* v = hit; v && !control; v = v->superview())
      if (dynamic_cast<Control*>(v) && !dynamic_cast<TextField*>(v)) control = v;
    for (const auto& r : RecognizersFor(hit)) {
      // Its delegate is still offered the touch (a coachmark that ends at
      // any touch watches there), as touch toolkits ask before the control.
      auto delegate = r->delegate_.lock();
      bool receive = true;
      dispatch::RunReportingErrors(r->Name() + " delegate",
                                   [&] { receive = !delegate || delegate->ShouldReceiveTouch(*r, touch); });
      if (!receive) continue;
      if (control && r->view() != control && control->IsDescendantOf(r->view()) && TakesOnlySingleTaps(*r))
        continue;
      if (std::find(participants_.begin(), participants_.end(), r) == participants_.end()) participants_.push_back(r);
      r->window_ = this;
      recognizer_touches_[r.get()].push_back(id);
    }
  } else {
    auto it = touches_.find(id);
    if (it == touches_.end()) return;
    Touch& touch = it->second;
    touch.previous_location = touch.location;
    touch.location = location;
    touch.phase = phase;
    touch.timestamp = timestamp;
    if (phase == TouchPhase::kEnded) {
      last_tap_location_ = location;
      last_tap_time_ = timestamp;
      last_tap_count_ = touch.tap_count;
    }
  }

  TouchEvent event;
  event.timestamp = timestamp;
  for (const auto& [touch_id, touch] : touches_) event.touches.push_back(touch);
  event.changed = {id};
  const auto participants = participants_;
  for (const auto& r : participants) {
    const auto& mine = recognizer_touches_[r.get()];
    if (std::find(mine.begin(), mine.end(), id) != mine.end()) r->Deliver(event, mine);
  }

  std::shared_ptr<View> view = touch_views_[id];
  if (view && std::find(cancelled_views_.begin(), cancelled_views_.end(), view.get()) == cancelled_views_.end()) {
    dispatch::RunReportingErrors(view->DebugName() + " touches", [&] {
      switch (phase) {
        case TouchPhase::kBegan: view->TouchesBegan(event); break;
        case TouchPhase::kMoved:
        case TouchPhase::kStationary: view->TouchesMoved(event); break;
        case TouchPhase::kEnded: view->TouchesEnded(event); break;
        case TouchPhase::kCancelled: view->TouchesCancelled(event); break;
      }
    });
  }
  if (phase == TouchPhase::kEnded || phase == TouchPhase::kCancelled) {
    touches_.erase(id);
    touch_views_.erase(id);
  }
}

void Window::GestureRecognized(GestureRecognizer& recognizer) {
  const auto participants = participants_;
  for (const auto& other : participants) {
    if (other.get() == &recognizer || !recognizer.CanPreventOrBePrevented(*other)) continue;
    if (other->IsActive()) other->SetState(GestureState::kCancelled);
    else if (other->state() == GestureState::kPossible) other->SetState(GestureState::kFailed);
  }
  if (!recognizer.cancels_touches_in_view) return;
  for (int id : recognizer_touches_[&recognizer]) {
    auto it = touch_views_.find(id);
    if (it == touch_views_.end() || !it->second) continue;
    View* view = it->second.get();
    if (std::find(cancelled_views_.begin(), cancelled_views_.end(), view) != cancelled_views_.end()) continue;
    cancelled_views_.push_back(view);
    TouchEvent event;
    event.timestamp = dispatch::MainLoop::Main().Now();
    for (const auto& [touch_id, touch] : touches_) {
      Touch t = touch;
      t.phase = TouchPhase::kCancelled;
      event.touches.push_back(t);
      event.changed.push_back(touch_id);
    }
    dispatch::RunReportingErrors(view->DebugName() + " touches", [&] { view->TouchesCancelled(event); });
  }
}

void Window::GestureStateChanged(GestureRecognizer& recognizer) {
  const auto participants = participants_;
  for (const auto& other : participants)
    if (other.get() != &recognizer) other->RequirementChanged(recognizer);
}

// ---- Scroll, keys, text

bool Window::HandleScroll(Point location, double dx, double dy) {
  for (View* v = HitTest(location); v; v = v->superview()) {
    bool taken = false;
    dispatch::RunReportingErrors(v->DebugName() + " scroll", [&] { taken = v->ScrollWheel(dx, dy); });
    if (taken) return true;
  }
  return false;
}

namespace {

// The controllers presented below c, and what they present in turn.
void CollectPresented(ViewController& c, std::vector<ViewController*>& out) {
  for (const auto& child : c.children()) CollectPresented(*child, out);
  if (ViewController* presented = c.presented_view_controller()) {
    out.push_back(presented);
    CollectPresented(*presented, out);
  }
}

}  // namespace

ViewController* Window::InnermostPresented() const {
  if (!root_) return nullptr;
  std::vector<ViewController*> presented;
  CollectPresented(*root_, presented);
  // What lies on top is what was added to the window last.
  for (auto view = subviews().rbegin(); view != subviews().rend(); ++view)
    for (ViewController* c : presented)
      if (c->is_view_loaded() && c->view() == view->get() && !c->is_being_dismissed()) return c;
  return nullptr;
}

ViewController* Window::InnermostSheet() const {
  ViewController* c = InnermostPresented();
  if (!c) return nullptr;
  // A full-screen presentation (a page of its own window, the camera) is
  // closed by Escape only where its screen says how.
  const PresentationStyle style = c->modal_presentation_style;
  const bool sheet = style == PresentationStyle::kFormSheet || style == PresentationStyle::kPageSheet ||
                     (style == PresentationStyle::kFullScreen && c->EscapeItem());
  return sheet ? c : nullptr;
}

// ---- Keyboard focus

namespace {

// Whether the view is on show to be acted on: it and its superviews shown,
// not faded out and taking touches, its middle within every view that
// clips it and within the window.
// Up to (not counting) up_to when given.
bool OnShowToAct(const View& view, const Window& window, const View* up_to = nullptr) {
  const Point middle = view.ConvertPointTo(view.bounds().Center(), nullptr);
  for (const View* v = &view; v && v != up_to; v = v->superview()) {
    if (v->hidden() || v->alpha() <= 0 || !v->user_interaction_enabled()) return false;
    if ((v->clips_to_bounds() || v == &window) && !v->bounds().Contains(v->ConvertPointFrom(middle, nullptr)))
      return false;
  }
  return true;
}

// The scroll view that has scrolled a view the focus scrolls into view
// out of sight, when that is all that keeps it from being on show; null
// otherwise.
ScrollView* ScrolledAway(const View& view, const Window& window) {
  if (!view.focus_scrolls_into_view()) return nullptr;
  for (View* v = view.superview(); v; v = v->superview())
    if (auto* scroll = dynamic_cast<ScrollView*>(v))
      return OnShowToAct(view, window, scroll) && OnShowToAct(*scroll, window) ? scroll : nullptr;
  return nullptr;
}

void CollectFocusable(View& view, const std::vector<const View*>& elsewhere, std::vector<View*>& out) {
  if (view.hidden() || view.alpha() <= 0 || !view.user_interaction_enabled()) return;
  if (std::find(elsewhere.begin(), elsewhere.end(), &view) != elsewhere.end()) return;
  if (view.TakesKeyboardFocus()) out.push_back(&view);
  for (const auto& subview : view.subviews()) CollectFocusable(*subview, elsewhere, out);
}

}  // namespace

View* Window::focused_view() const {
  const auto view = focused_.lock();
  return view && view->window() == this ? view.get() : nullptr;
}

void Window::SetFocus(View* view) {
  View* before = focused_view();
  if (view) keys_in_use_ = true;
  if (view == before) return;
  focused_ = view ? view->weak_from_this() : std::weak_ptr<View>();
  if (view && !OnShowToAct(*view, *this))
    if (ScrollView* scroll = ScrolledAway(*view, *this))
      scroll->ScrollRectToVisible(view->ConvertRectTo(view->bounds(), scroll), false);
  // A field the focus reaches takes the typing; one it leaves ends it.
  if (view && view->CanBecomeFirstResponder()) view->BecomeFirstResponder();
  else if (view && before && before->IsFirstResponder()) before->ResignFirstResponder();
  SetNeedsDisplay();
}

std::vector<View*> Window::FocusOrder() const {
  std::vector<View*> views;
  if (View* scope = FocusScope()) {
    CollectFocusable(*scope, {}, views);
  } else {
    // The window's own views: not what is on its way out over them.
    std::vector<ViewController*> all;
    if (root_) CollectPresented(*root_, all);
    std::vector<const View*> leaving;
    for (ViewController* c : all)
      if (c->is_view_loaded()) leaving.push_back(c->view());
    CollectFocusable(*const_cast<Window*>(this), leaving, views);
  }
  struct Placed {
    View* view;
    Rect frame;
  };
  std::vector<Placed> placed;
  for (View* v : views) {
    if (OnShowToAct(*v, *this)) {
      placed.push_back({v, v->ConvertRectTo(v->bounds(), nullptr)});
    } else if (const ScrollView* scroll = ScrolledAway(*v, *this)) {
      // Where it comes into view: a line of its own at the edge it went past.
      const Rect frame = v->ConvertRectTo(v->bounds(), nullptr);
      const Rect visible = scroll->ConvertRectTo(scroll->bounds(), nullptr);
      const double edge = frame.MidY() < visible.MinY() ? visible.MinY() : visible.MaxY();
      placed.push_back({v, {frame.x(), edge, frame.width(), 0}});
    }
  }
  std::stable_sort(placed.begin(), placed.end(),
                   [](const Placed& a, const Placed& b) { return a.frame.MidY() < b.frame.MidY(); });
  // Lines: a view whose middle lies within the line's height so far is on
  // it; each line left to right.
  std::vector<View*> order;
  for (std::size_t start = 0; start < placed.size();) {
    double bottom = placed[start].frame.MaxY();
    std::size_t end = start + 1;
    for (; end < placed.size() && placed[end].frame.MidY() < bottom; ++end)
      bottom = std::max(bottom, placed[end].frame.MaxY());
    std::stable_sort(placed.begin() + static_cast<std::ptrdiff_t>(start), placed.begin() + static_cast<std::ptrdiff_t>(end),
                     [](const Placed& a, const Placed& b) { return a.frame.MinX() < b.frame.MinX(); });
    for (std::size_t i = start; i < end; ++i) order.push_back(placed[i].view);
    start = end;
  }
  return order;
}

namespace {

// The frontmost view on show under (and with) view that holds the focus.
View* FrontmostHolder(View& view, const Window& window) {
  if (view.hidden() || view.alpha() <= 0) return nullptr;
  for (auto it = view.subviews().rbegin(); it != view.subviews().rend(); ++it)
    if (View* found = FrontmostHolder(**it, window)) return found;
  return view.holds_focus() ? &view : nullptr;
}

}  // namespace

View* Window::FocusScope() const {
  if (ViewController* presented = InnermostPresented()) return presented->view();
  return FrontmostHolder(*const_cast<Window*>(this), *this);
}

void Window::FocusInto(View& region) {
  focus_pending_.reset();
  View* now = focused_view();
  if (!now || FocusScope() != &region) return;
  View* into = nullptr;
  if (first_responder_ && first_responder_->IsDescendantOf(&region) && first_responder_->TakesKeyboardFocus())
    into = first_responder_;
  if (!into) {
    const std::vector<View*> order = FocusOrder();
    if (order.empty()) {
      focus_pending_ = region.weak_from_this();
      return;
    }
    into = order.front();
  }
  if (!now->IsDescendantOf(&region)) focus_given_.push_back({region.weak_from_this(), now->weak_from_this()});
  moving_focus_ = true;
  SetFocus(into);
  moving_focus_ = false;
}

void Window::ScreenShown(ViewController& screen) {
  // Shown again as what covered it went: the focus given back (to what
  // opened it) stays where it went.
  const bool again = newest_screen_.lock().get() == &screen;
  newest_screen_ = screen.weak_from_this();
  if (again && focused_view() && OnShowToAct(*focused_view(), *this)) {
    screen_pending_ = false;
    return;
  }
  screen_pending_ = keys_in_use_;
  if (screen_pending_) screen_pending_ = !FocusScreen(screen);
}

bool Window::FocusScreen(ViewController& screen) {
  if (!screen.is_view_loaded() || screen.view()->window() != this) return false;
  // A presentation or a panel over the screen keeps the focus.
  if (View* scope = FocusScope(); scope && !screen.view()->IsDescendantOf(scope)) return false;
  View* into = screen.PreferredFocusView();
  // The view the screen names, once it takes the focus (the pages once a
  // document shows them); else its first.
  if (into && (!into->IsDescendantOf(screen.view()) || !into->TakesKeyboardFocus() || !OnShowToAct(*into, *this)))
    return false;
  if (!into)
    for (View* v : FocusOrder())
      if (v->IsDescendantOf(screen.view())) {
        into = v;
        break;
      }
  if (!into) return false;
  moving_focus_ = true;
  SetFocus(into);
  moving_focus_ = false;
  return true;
}

void Window::FocusPendingRegion() {
  // A screen still to take the focus, or a focus whose view went: the
  // newest screen shown takes it.
  if (const auto screen = newest_screen_.lock();
      screen && keys_in_use_ && !focus_pending_.lock() &&
      (screen_pending_ || !focused_view() || !OnShowToAct(*focused_view(), *this)))
    if (FocusScreen(*screen)) screen_pending_ = false;
  const std::shared_ptr<View> region = focus_pending_.lock();
  if (!region) return;
  // Gone, hidden or under something else: nothing more to wait for.
  if (FocusScope() != region.get()) {
    if (region->window() != this || region->hidden()) focus_pending_.reset();
    return;
  }
  if (!FocusOrder().empty()) FocusInto(*region);
}

bool Window::MoveFocus(bool forward) {
  screen_pending_ = false;
  const std::vector<View*> order = FocusOrder();
  if (order.empty()) return false;
  // From the field typed in when the pointer put the focus there.
  View* now = focused_view() ? focused_view() : first_responder_;
  const auto at = std::find(order.begin(), order.end(), now);
  View* next = nullptr;
  if (at == order.end()) {
    // Into a presentation or a panel: the focus goes back where it was
    // once it goes.
    if (View* scope = FocusScope(); scope && now && !now->IsDescendantOf(scope))
      focus_given_.push_back({scope->weak_from_this(), now->weak_from_this()});
    next = forward ? order.front() : order.back();
  } else if (forward) {
    next = at + 1 == order.end() ? order.front() : *(at + 1);
  } else {
    next = at == order.begin() ? order.back() : *(at - 1);
  }
  moving_focus_ = true;
  SetFocus(next);
  moving_focus_ = false;
  return true;
}

void Window::WillRemoveSubview(View* subview) { GiveFocusBackFrom(subview); }

void Window::GiveFocusBackFrom(View* region) {
  std::shared_ptr<View> before;
  for (auto it = focus_given_.begin(); it != focus_given_.end();) {
    const auto presentation = it->presentation.lock();
    if (!presentation || presentation.get() == region) {
      if (presentation) before = it->before.lock();
      it = focus_given_.erase(it);
    } else {
      ++it;
    }
  }
  View* now = focused_view();
  if (!now || !now->IsDescendantOf(region)) return;
  const auto back_to = [&](const View* v) {
    return v && v->window() == this && !v->IsDescendantOf(region) && OnShowToAct(*v, *this);
  };
  if (!back_to(before.get())) {
    // None, or gone or hidden since: the newest view pressed without the
    // pointer that is still on show.
    before.reset();
    for (auto it = pressed_without_pointer_.rbegin(); it != pressed_without_pointer_.rend() && !before; ++it)
      if (auto v = it->lock(); back_to(v.get())) before = std::move(v);
  }
  // A focus given back is no choice of the user's: a search field it
  // lands on starts no search.
  moving_focus_ = true;
  SetFocus(before.get());
  moving_focus_ = false;
}

bool Window::PressView(View& view) {
  if (view.window() != this) return false;
  const Point middle = view.ConvertPointTo(view.bounds().Center(), nullptr);
  View* hit = HitTest(middle);
  if (!hit || !hit->IsDescendantOf(&view)) return false;
  // A touch of its own: never one of the pointer's, never a second tap of
  // one before it, not shown as the pointer's touches are.
  constexpr int kKeyTouch = 1 << 20;
  const double now = dispatch::MainLoop::Main().Now();
  constexpr std::size_t kPressesKept = 16;
  if (pressed_without_pointer_.size() == kPressesKept) pressed_without_pointer_.erase(pressed_without_pointer_.begin());
  pressed_without_pointer_.push_back(view.weak_from_this());
  pressing_by_key_ = true;
  last_tap_time_ = -1e9;
  HandleTouch(kKeyTouch, TouchPhase::kBegan, middle, now);
  HandleTouch(kKeyTouch, TouchPhase::kEnded, middle, now);
  last_tap_time_ = -1e9;
  pressing_by_key_ = false;
  return true;
}

bool Window::HandleKey(const std::string& key) {
  // A row with the keyboard's focus (a menu's, a popover's list): the
  // arrows move it among the rows, before anything else hears them.
  if (key == "Up" || key == "Down" || key == "Home" || key == "End")
    if (View* focused = focused_view())
      for (View* v = focused; v; v = v->superview())
        if (auto* list = dynamic_cast<CellListView*>(v->superview()); list && dynamic_cast<ListCell*>(v)) {
          if (list->keyboard_navigation) break;
          View* next = list->FocusableRowNear(*static_cast<ListCell*>(v), key);
          if (!next) return true;  // the first or the last: it stays
          moving_focus_ = true;
          SetFocus(next);
          moving_focus_ = false;
          return true;
        }
  // The Menu key acts on the view with the focus as a right click at its
  // middle does (a row's actions), whatever row a list has selected.
  if (key == "Menu")
    if (View* focused = focused_view(); focused && OnShowToAct(*focused, *this) &&
                                        HandleContextClick(focused->ConvertPointTo(focused->bounds().Center(), nullptr)))
      return true;
  ViewController* sheet = key == "Escape" ? InnermostSheet() : nullptr;
  // A panel that holds the focus hears Escape before what lies beside it.
  if (key == "Escape" && !InnermostPresented())
    if (View* holder = FocusScope(); holder && (!first_responder_ || !first_responder_->IsDescendantOf(holder))) {
      bool taken = false;
      dispatch::RunReportingErrors(holder->DebugName() + " key", [&] { taken = holder->KeyPressed(key); });
      if (taken) return true;
    }
  for (View* v = first_responder_; v; v = v->superview()) {
    if (sheet && !v->IsDescendantOf(sheet->view())) break;
    bool taken = false;
    dispatch::RunReportingErrors(v->DebugName() + " key", [&] { taken = v->KeyPressed(key); });
    if (taken) return true;
  }
  if (sheet) {
    const auto held = sheet->shared_from_this();
    dispatch::RunReportingErrors("Escape of " + sheet->title(), [&] { sheet->EscapePressed(); });
    return true;
  }
  if (key == "Tab" || key == "Shift+Tab") return MoveFocus(key == "Tab");
  if (key == " " || key == "Return")
    if (View* focused = focused_view(); focused && focused->PressedByKeys()) return PressView(*focused);
  return false;
}

bool Window::HandleContextClick(Point location) {
  View* hit = HitTest(location);
  for (View* v = hit; v; v = v->superview()) {
    bool taken = false;
    const Point local = v->ConvertPointFrom(location, nullptr);
    dispatch::RunReportingErrors(v->DebugName() + " context click", [&] { taken = v->ContextClicked(local); });
    if (taken) return true;
  }
  return false;
}

bool Window::HandleText(const std::string& text) {
  for (View* v = first_responder_; v; v = v->superview()) {
    bool taken = false;
    dispatch::RunReportingErrors(v->DebugName() + " text", [&] { taken = v->InsertText(text); });
    if (taken) return true;
  }
  return false;
}

TextInput* Window::text_input() const { return dynamic_cast<TextInput*>(first_responder_); }

bool Window::HandlePreedit(const std::string& text, std::size_t cursor) {
  TextInput* input = text_input();
  if (!input) return false;
  dispatch::RunReportingErrors(first_responder_->DebugName() + " preedit",
                               [&] { input->SetMarkedText(text, std::min(cursor, text.size())); });
  return true;
}

}  // namespace platform::ui
