/*
 * Shows a child view controller over a dark curtain, centred in the space the keyboard leaves
 * free, and takes it away again. The child is wrapped and the wrapper added to the parent; the
 * wrapper's first ViewDidAppear then brings the child in, at once or by a slide from below.
 * Keyboard notices and size changes both end in centredChildFrame, which reads the stored keyboard
 * height, so they centre the child by one rule. The wrapper must be owned by a shared pointer,
 * because the slides and the posted work take their references from it. Removal starts from the
 * child, whose parent has to be the wrapper.
 */
#include "viewer/ui/pv_modal_view_controller.h"

#include <algorithm>
#include <utility>

#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"
#include "pods/building-blocks/invariant.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "viewer/core/kn_app.h"
#include "viewer/ui/pkn_document_view_controller_base.h"

namespace folivo {

namespace {

using platform::ui::Rect;
using platform::ui::View;

// The wrapper's view: the curtain always covers it.
class ModalView final : public View {
 public:
  void LayoutSubviews() override {
    // Relies on the curtain being the first subview. LoadView adds it before any child view, and
    // that order must stay.
    if (!subviews().empty()) subviews().front()->set_frame(bounds());
  }
};

// Keeps the frame's size and moves only its origin: 400 x 300 in an area of 1000 x 500 lands at
// {300, 100}. A frame larger than the area sticks out equally on both sides.
Rect CentredIn(const Rect& area, const Rect& frame) {
  return Rect(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2,
              frame.width(), frame.height());
}

}  // namespace

std::shared_ptr<PVModalViewController> PVModalViewController::initWithChildController(
    std::shared_ptr<platform::ui::ViewController> child, std::uint64_t animation, std::function<void()> completion) {
  // The observers need a shared pointer to the controller, which does not exist inside its
  // constructor, so they are registered here. A wrapper built directly would not follow the
  // keyboard.
  auto controller = std::make_shared<PVModalViewController>(std::move(child), animation, std::move(completion));
  auto& centre = platform::dispatch::NotificationCenter::Default();
  using Note = platform::dispatch::Notification;
  const auto changed = [](PVModalViewController& c, const Note& note) { c.keyboardChanged(note); };
  controller->keyboard_will_show_ =
      centre.AddObserver<PVModalViewController>(controller, kKeyboardWillShowNotification, nullptr, nullptr, changed);
  controller->keyboard_will_hide_ =
      centre.AddObserver<PVModalViewController>(controller, kKeyboardWillHideNotification, nullptr, nullptr, changed);
  return controller;
}

PVModalViewController::PVModalViewController(std::shared_ptr<platform::ui::ViewController> child,
                                             std::uint64_t animation, std::function<void()> completion)
    : child_(std::move(child)), animation_(animation), completion_(std::move(completion)) {}

void PVModalViewController::LoadView() {
  auto view = std::make_shared<ModalView>();
  curtain_ = std::make_shared<View>();
  curtain_->set_background_color(platform::ui::Color::Black());
  // The alpha is the curtain's own. The child is added beside the curtain and not inside it, so it
  // is not faded too.
  curtain_->set_alpha(PVModalViewControllerConstants::curtainAlpha());
  view->AddSubview(curtain_);
  set_view(view);
}

// Used as the y just below the window, where slides start and end; 0 while there is no window.
double PVModalViewController::windowHeight() const {
  platform::ui::Window* shown_in = window();
  return shown_in ? shown_in->bounds().height() : 0;
}

Rect PVModalViewController::keyboardFrame() {
  platform::ui::Window* shown_in = window();
  if (!shown_in) return {};
  const Rect screen = shown_in->bounds();
  // In a window 800 high with a 300 high keyboard, the top is at 500. The height given runs past
  // the window's bottom, but boundsNotObscuredByKeyboard uses only the top.
  const Rect in_window(screen.x(), screen.height() - keyboard_height_, screen.width(), screen.height());
  // Converted because the wrapper's view need not fill the window or start at its origin.
  return view()->ConvertRectFrom(in_window, shown_in);
}

Rect PVModalViewController::boundsNotObscuredByKeyboard() {
  Rect free = view()->bounds();
  if (keyboard_height_ > 0) {
    const double keyboard_top = keyboardFrame().y();
    // With the keyboard's top at 500, bounds 800 high shrink to 500. If the top is at or above the
    // view's own top, nothing would be left, so the full bounds are used; the same happens without
    // a window.
    if (keyboard_top > free.y()) free = Rect(free.x(), free.y(), free.width(), keyboard_top - free.y());
  }
  return free;
}

Rect PVModalViewController::centredChildFrame() {
  return CentredIn(boundsNotObscuredByKeyboard(), child_->view()->frame());
}

void PVModalViewController::ViewDidAppear(bool animated) {
  ViewController::ViewDidAppear(animated);
  // The child is brought in once, however often the wrapper appears.
  if (shown_ || !child_) return;
  shown_ = true;
  const Rect frame = centredChildFrame();
  if (animation_ != kPVModalAnimationSlide) {
    pods::addChildViewAndController(*this, child_, *view(), frame);
    // Cleared before it is called, so the completion cannot run a second time.
    if (completion_) std::exchange(completion_, nullptr)();
    return;
  }
  AddChild(child_);
  // Starts just under the window's bottom edge, already at its final x, so the slide is purely
  // vertical.
  child_->view()->set_frame(Rect(frame.x(), windowHeight(), frame.width(), frame.height()));
  view()->AddSubview(child_->shared_view());
  // The slide does not keep the wrapper alive. If the wrapper goes before the end, neither the
  // move notice nor the completion is delivered.
  const std::weak_ptr<PVModalViewController> weak = std::static_pointer_cast<PVModalViewController>(shared_from_this());
  View::Animate(
      PVModalViewControllerConstants::slideUpSlideDownAnimationDuration(),
      [child = child_, frame] { child->view()->set_frame(frame); },
      [weak](bool) {
        const auto self = weak.lock();
        if (!self) return;
        self->child_->DidMoveToParent(self.get());
        if (self->completion_) std::exchange(self->completion_, nullptr)();
      });
}

void PVModalViewController::ViewWillTransitionToSize(platform::ui::Size size) {
  ViewController::ViewWillTransitionToSize(size);
  // The new size holds on the next turn of the main loop.
  platform::dispatch::MainLoop::Main().Post(
      [weak = std::weak_ptr<PVModalViewController>(
           std::static_pointer_cast<PVModalViewController>(shared_from_this()))] {
        const auto self = weak.lock();
        if (!self || !self->child_ || !self->child_->is_view_loaded()) return;
        // The wrapper must fill its parent first, since the child's centred frame is worked out
        // from the wrapper's bounds.
        if (View* parent = self->view()->superview()) self->view()->set_frame(parent->bounds());
        const Rect frame = self->centredChildFrame();
        View::Animate(platform::ui::ViewController::kTransitionDuration,
                      [child = self->child_, frame] { child->view()->set_frame(frame); });
      },
      "modal child re-centred");
}

void PVModalViewController::keyboardChanged(const platform::dispatch::Notification& note) {
  if (note.name == kKeyboardWillShowNotification) {
    const auto* end = note.Info<Rect>(platform::ui::kKeyboardFrameEndKey);
    // The frame is read through this pointer next, so a show notice must carry it.
    pods::CheckInvariant(end != nullptr, "a keyboard notice without its end frame");
    // The smaller side, whichever way the screen is turned.
    keyboard_height_ = std::min(end->width(), end->height());
  } else {
    pods::CheckInvariant(note.name == kKeyboardWillHideNotification, "a notice that is not the keyboard's");
    keyboard_height_ = 0;
  }
  // The height is already stored by now, so a child that is not up yet is still placed clear of
  // the keyboard when it appears.
  if (!child_ || !child_->is_view_loaded() || !child_->view()->superview()) return;
  const Rect frame = centredChildFrame();
  View::Animate(PVModalViewControllerConstants::keyboardShowHideAdjustmentAnimationDuration(),
                [child = child_, frame] { child->view()->set_frame(frame); });
}

void PVModalViewController::removeFromParentViewControllerWithAnimation(std::uint64_t animation,
                                                                        std::function<void()> completion) {
  // Held until the wrapper is gone: its parent may hold the last reference.
  const auto self = std::static_pointer_cast<PVModalViewController>(shared_from_this());
  // The captured self also travels into the slide's end callback, so the wrapper lives until its
  // removal is done. The completion runs after the removal.
  const auto remove = [self, completion = std::move(completion)] {
    pods::removeViewAndControllerFromParent(*self);
    if (completion) completion();
  };
  // Without a slide, or with no loaded child view to move, the removal and the completion both
  // happen before this method returns.
  if (animation != kPVModalAnimationSlide || !child_ || !child_->is_view_loaded()) {
    remove();
    return;
  }
  const Rect frame = child_->view()->frame();
  // The mirror of the entrance: same x and size, with the top at the window's bottom edge.
  const Rect below(frame.x(), windowHeight(), frame.width(), frame.height());
  View::Animate(
      PVModalViewControllerConstants::slideUpSlideDownAnimationDuration(),
      [child = child_, below] { child->view()->set_frame(below); }, [remove](bool) { remove(); });
}

void addModalChildViewController(platform::ui::ViewController& parent,
                                 std::shared_ptr<platform::ui::ViewController> child, std::uint64_t animation,
                                 std::function<void()> completion) {
  pods::CheckInvariant(KNApp::IsRegistered() && KNApp::Get().isTablet(), "a modal child outside the tablet idiom");
  // The wrapper is the child's parent from its first showing on, which is what the removal
  // function below depends on.
  auto wrapper = PVModalViewController::initWithChildController(std::move(child), animation, std::move(completion));
  pods::addChildViewAndController(parent, wrapper);
  // Added to a parent already on screen, the wrapper hears no appearance
  // of its own: it shows the child now.
  if (parent.window()) wrapper->ViewDidAppear(false);
}

void removeModalChildViewControllerFromParentViewControllerWithAnimation(platform::ui::ViewController& child,
                                                                        std::uint64_t animation,
                                                                        std::function<void()> completion) {
  pods::CheckInvariant(KNApp::IsRegistered() && KNApp::Get().isTablet(), "a modal child outside the tablet idiom");
  platform::ui::ViewController* parent = child.parent();
  // A child without a parent is not being shown, so nothing is removed and the completion is not
  // called.
  if (!parent) return;
  auto* wrapper = dynamic_cast<PVModalViewController*>(parent);
  // Guards the dereference below: a child that was added to a parent directly, without the
  // wrapper, cannot be removed this way.
  pods::CheckInvariant(wrapper != nullptr, "a modal child whose parent is not its wrapper");
  wrapper->removeFromParentViewControllerWithAnimation(animation, std::move(completion));
}

}  // namespace folivo
