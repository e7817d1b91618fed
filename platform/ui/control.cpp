/*
 * Turns the phases of a touch into highlight changes and action calls. A touch down highlights,
 * moves keep the highlight in step with the finger, and the lift combines that highlight with its
 * own position to choose the inside or outside events. The state setters each ask for a redraw.
 */
#include "platform/ui/control.h"

#include "platform/dispatch/executor.h"
#include "platform/ui/touch.h"

namespace platform::ui {

void Control::SendActions(ControlEvent event) {
  auto it = actions_.find(event);
  if (it == actions_.end()) return;
  const auto actions = it->second;  // an action may add or remove actions
  for (const Action& action : actions)
    dispatch::RunReportingErrors(DebugName() + " action", [&] { action(*this); });
}

void Control::set_enabled(bool enabled) {
  enabled_ = enabled;
  // The touch handlers except cancel return early while disabled, so a control disabled in
  // mid-touch would otherwise stay highlighted.
  if (!enabled) highlighted_ = false;
  SetNeedsDisplay();
}

void Control::set_highlighted(bool highlighted) {
  highlighted_ = highlighted;
  SetNeedsDisplay();
}

void Control::set_selected(bool selected) {
  selected_ = selected;
  SetNeedsDisplay();
}

void Control::TouchesBegan(const TouchEvent& event) {
  if (!enabled_) return;
  set_highlighted(true);
  SendActions(ControlEvent::kTouchDown);
}

void Control::TouchesMoved(const TouchEvent& event) {
  if (!enabled_) return;
  // The negative inset grows the bounds by 20 on each side, so a 100 by 44 button tracks over 140
  // by 84.
  for (const Touch* t : event.ChangedTouches()) set_highlighted(bounds().Inset(-20, -20).Contains(t->LocationIn(this)));
}

void Control::TouchesEnded(const TouchEvent& event) {
  if (!enabled_) return;
  const bool was = highlighted_;
  set_highlighted(false);
  bool inside = false;
  for (const Touch* t : event.ChangedTouches()) inside = inside || bounds().Inset(-20, -20).Contains(t->LocationIn(this));
  if (inside && was) {
    TappedInside();
    SendActions(ControlEvent::kTouchUpInside);
    SendActions(ControlEvent::kPrimaryAction);
  } else {
    SendActions(ControlEvent::kTouchUpOutside);
  }
}

void Control::TouchesCancelled(const TouchEvent& event) { set_highlighted(false); }

}  // namespace platform::ui
