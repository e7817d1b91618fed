/*
 * Delays a picker's popover until the page is still and its target can be seen. Two scroll view
 * notifications maintain a flag that present() reads: it either leaves a request for the end of
 * the scroll, calls the subclass's presentNow(), or posts itself again on the main loop. The retry
 * holds the input weakly, so the input must be owned by a shared_ptr.
 */
#include "viewer/forms/kn_ui_autoscroll_aware_input.h"

#include "platform/dispatch/main_loop.h"
#include "pods/building-blocks/invariant.h"
#include "viewer/core/kn_app.h"
#include "viewer/ui/pkn_pan_and_zoom_scroll_view.h"

KNUIAutoscrollAwareInput::KNUIAutoscrollAwareInput() {
  using Constants = folivo::PKNPanAndZoomScrollViewConstants;
  observers_.addManagedObserverForName(Constants::notificationAnimatedScrollBegin(),
                                       [this](const platform::dispatch::Notification&) { animatedScrollBegin(); });
  observers_.addManagedObserverForName(Constants::notificationAnimatedScrollEnd(),
                                       [this](const platform::dispatch::Notification&) { animatedScrollEnd(); });
}

KNUIAutoscrollAwareInput::~KNUIAutoscrollAwareInput() = default;

bool KNUIAutoscrollAwareInput::inKeyboardArea() {
  return !(folivo::KNApp::IsRegistered() && folivo::KNApp::Get().isTablet());
}

void KNUIAutoscrollAwareInput::present() {
  if (!inPopover()) return;
  // Tested before the target's sight, so a target visible in mid-scroll still waits. Several calls
  // during one scroll set the same flag and lead to one presentNow().
  if (currently_animating_scrolling_) {
    present_after_animation_ends_ = true;
    return;
  }
  if (isTargetVisible()) {
    presentNow();
    return;
  }
  // Not every turn: a target that never comes into sight would keep the
  // loop busy.
  platform::dispatch::MainLoop::Main().PostAfter(
      kRetryInterval,
      [weak = weak_from_this()] {
        // Runs every check again, so a scroll that began during the wait turns the retry into a
        // request for its end.
        if (auto self = weak.lock()) self->present();
      },
      "present a picker");
}

void KNUIAutoscrollAwareInput::presentNow() {
  pods::BrokenInvariant("a picker input shows itself its own way");
}

bool KNUIAutoscrollAwareInput::dismissNow() { pods::BrokenInvariant("a picker input hides itself its own way"); }

bool KNUIAutoscrollAwareInput::isInputVisible() { pods::BrokenInvariant("a picker input knows whether it shows"); }

bool KNUIAutoscrollAwareInput::isTargetVisible() {
  pods::BrokenInvariant("a picker input knows whether its field is in sight");
}

void KNUIAutoscrollAwareInput::animatedScrollBegin() { currently_animating_scrolling_ = true; }

void KNUIAutoscrollAwareInput::animatedScrollEnd() {
  currently_animating_scrolling_ = false;
  if (present_after_animation_ends_) {
    // Cleared first, so a second end notification finds no request left.
    present_after_animation_ends_ = false;
    presentNow();
  }
}
