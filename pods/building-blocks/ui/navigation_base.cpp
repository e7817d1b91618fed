/*
 * Brackets each change of the navigation stack with calls to the delegate, and lets hit tests of
 * one event share their answer. Each stack operation looks up the delegate once, tells it what
 * will happen, changes the stack through the toolkit's base class and then tells it what did
 * happen. Controllers that leave are gathered before the change, because the stack no longer holds
 * them afterwards. The button and the bar meet only in the process-wide hit record, which the
 * button writes and both read.
 */
#include "pods/building-blocks/ui/navigation_base.h"

#include "platform/dispatch/main_loop.h"

namespace pods {

// Null when the delegate is gone or doesn't adopt the finer protocol, and callers then skip the
// notifications. The returned pointer keeps the delegate alive until the operation ends, even if a
// callback replaces it.
std::shared_ptr<BBPushPopNotifyingNavigationControllerDelegate> BBPushPopNotifyingNavigationController::Notified()
    const {
  return std::dynamic_pointer_cast<BBPushPopNotifyingNavigationControllerDelegate>(delegate.lock());
}

void BBPushPopNotifyingNavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                                                                bool animated) {
  const auto notified = Notified();
  // Taken before the list is moved from below. An empty list has no new top, so nothing is told.
  const std::shared_ptr<ViewController> last = controllers.empty() ? nullptr : controllers.back();
  if (notified && last) notified->willBecomeTopViewController(*this, *last, animated);
  SetViewControllers(std::move(controllers), animated);
  if (notified && last) notified->didBecomeTopViewController(*this, *last, animated);
}

void BBPushPopNotifyingNavigationController::pushViewController(std::shared_ptr<ViewController> controller,
                                                                bool animated) {
  const auto notified = Notified();
  if (notified) {
    notified->willPushViewController(*this, *controller, animated);
    notified->willBecomeTopViewController(*this, *controller, animated);
  }
  // Passed as a copy, not moved, because didPushViewController below still needs the controller.
  Push(controller, animated);
  if (notified) {
    // Asks the stack for its top after the push, so the delegate hears what is really there.
    if (ViewController* top = top_view_controller()) notified->didBecomeTopViewController(*this, *top, animated);
    notified->didPushViewController(*this, *controller, animated);
  }
}

std::shared_ptr<ViewController> BBPushPopNotifyingNavigationController::popViewControllerAnimated(bool animated) {
  const auto notified = Notified();
  // A copy of the stack, which keeps the leaving controller alive for the calls after the pop.
  const auto stack = view_controllers();
  const std::shared_ptr<ViewController> top = stack.empty() ? nullptr : stack.back();
  if (notified && top) {
    notified->willPopViewController(*this, *top, animated);
    // Only a controller beneath the top can be announced as the next one; a stack of one has none.
    if (stack.size() > 1) notified->willBecomeTopViewController(*this, *stack[stack.size() - 2], animated);
  }
  auto popped = Pop(animated);
  if (notified && top) {
    if (ViewController* now = top_view_controller()) notified->didBecomeTopViewController(*this, *now, animated);
    notified->didPopViewController(*this, *top, animated);
  }
  return popped;
}

namespace {

// The controllers above target (or above the first, without a target),
// topmost first.
std::vector<std::shared_ptr<ViewController>> Above(const std::vector<std::shared_ptr<ViewController>>& stack,
                                                   const ViewController* target) {
  std::vector<std::shared_ptr<ViewController>> above;
  // Counts down from the top and leaves i at the index in use. For a stack A, B, C, D and target B
  // it gives D, C; without a target it gives D, C, B.
  for (std::size_t i = stack.size(); i-- > 0;) {
    if (stack[i].get() == target || (!target && i == 0)) break;
    above.push_back(stack[i]);
  }
  return above;
}

}  // namespace

std::vector<std::shared_ptr<ViewController>> BBPushPopNotifyingNavigationController::popToViewController(
    ViewController* target, bool animated) {
  const auto notified = Notified();
  const auto above = Above(view_controllers(), target);
  // A null target changes nothing and tells nothing; the result is then empty.
  if (notified && target) {
    // All the leaving controllers are announced before the first one goes, and reported only after
    // the last has gone.
    for (const auto& c : above) notified->willPopViewController(*this, *c, animated);
    notified->willBecomeTopViewController(*this, *target, animated);
  }
  std::vector<std::shared_ptr<ViewController>> popped;
  if (target) {
    // Pops one at a time until the target is on top, so the result runs topmost first. The size
    // test ends the loop at the last controller.
    while (top_view_controller() && top_view_controller() != target && view_controllers().size() > 1)
      popped.push_back(Pop(animated));
  }
  if (notified && target) {
    if (ViewController* top = top_view_controller()) notified->didBecomeTopViewController(*this, *top, animated);
    for (const auto& c : above) notified->didPopViewController(*this, *c, animated);
  }
  return popped;
}

std::vector<std::shared_ptr<ViewController>> BBPushPopNotifyingNavigationController::popToRootViewControllerAnimated(
    bool animated) {
  const auto notified = Notified();
  const auto stack = view_controllers();
  // Without a target the first controller is left out. A stack of one therefore reports no pops,
  // only its root becoming the top.
  const auto above = Above(stack, nullptr);
  if (notified && !stack.empty()) {
    for (const auto& c : above) notified->willPopViewController(*this, *c, animated);
    notified->willBecomeTopViewController(*this, *stack.front(), animated);
  }
  auto popped = PopToRoot(animated);
  if (notified && !stack.empty()) {
    if (ViewController* top = top_view_controller()) notified->didBecomeTopViewController(*this, *top, animated);
    for (const auto& c : above) notified->didPopViewController(*this, *c, animated);
  }
  return popped;
}

BBNoSlopHitRecord& NoSlopHitRecord() {
  // Not destroyed at exit. Its shared pointer keeps the last winning view alive until another wins
  // or the record is reset.
  static auto* const record = new BBNoSlopHitRecord();
  return *record;
}

namespace {

double EventTime() {
  // Two hit tests count as the same event only if the loop's time is equal at both.
  return platform::dispatch::MainLoop::Main().Now();
}

}  // namespace

platform::ui::View* BBNoSlopUIButton::HitTest(platform::ui::Point point) { return HitTestAt(point, EventTime()); }

platform::ui::View* BBNoSlopUIButton::HitTestAt(platform::ui::Point point, double timestamp) {
  BBNoSlopHitRecord& record = NoSlopHitRecord();
  // The point isn't looked at here: within the event that was won, the recorded view answers even
  // for a point outside it. Testing the view keeps a fresh record, with time 0 and no view, from
  // answering an event at time 0.
  if (timestamp == record.timestamp && record.view) return record.view.get();
  platform::ui::View* hit = Button::HitTest(point);
  // A miss leaves the earlier record in place. A hit view must be owned by a shared_ptr, or
  // shared_from_this throws.
  if (hit) {
    record.timestamp = timestamp;
    record.view = hit->shared_from_this();
  }
  return hit;
}

platform::ui::View* BBNoSlopUINavigationBar::HitTest(platform::ui::Point point) {
  return HitTestAt(point, EventTime());
}

platform::ui::View* BBNoSlopUINavigationBar::HitTestAt(platform::ui::Point point, double timestamp) {
  BBNoSlopHitRecord& record = NoSlopHitRecord();
  // The bar reads the record but doesn't write it, so it yields only when the button was tested
  // first. After a win at 5.0 it returns the button at 5.0 and tests itself at 5.25.
  if (timestamp == record.timestamp && record.view) return record.view.get();
  return BarView::HitTest(point);
}

}  // namespace pods
