/*
 * Keeps the process-wide screen, device and application objects and tells observers of their
 * changes through the default notification center. Setters that store a value compare it with the
 * old one where a notification depends on it, so setting the same orientation, state or
 * screen-reader flag again posts nothing. Requests to the desktop go through the key window's back
 * end and do nothing, or return false, without one.
 */
#include "platform/ui/application.h"

#include <utility>

#include "platform/screen_size.h"

namespace platform::ui {

// The numbers don't follow the enum's order: landscape right is 3 though declared after left, so a
// cast plus one would swap the two.
long OrientationNumber(Orientation orientation) {
  switch (orientation) {
    case Orientation::kPortrait: return 1;
    case Orientation::kPortraitUpsideDown: return 2;
    case Orientation::kLandscapeRight: return 3;
    case Orientation::kLandscapeLeft: return 4;
  }
  return 1;
}

Screen& Screen::Main() {
  static Screen screen;
  return screen;
}

Rect Screen::native_bounds() const {
  // The shorter side is the width whatever the orientation: 1920 by 1080 points at scale 2 gives
  // 2160 by 3840 pixels.
  const double w = std::min(size_.width, size_.height) * scale_, h = std::max(size_.width, size_.height) * scale_;
  return {0, 0, w, h};
}

void Screen::Configure(Size size, double scale, Orientation orientation) {
  size_ = size;
  // Zero, a negative scale or a NaN becomes 1.
  scale_ = scale > 0 ? scale : 1;
  const Orientation before = std::exchange(orientation_, orientation);
  // The engine gets the new size and scale before anything is posted, so observers of a turn
  // already read the new values.
  platform::setMainScreenSize(size.width, size.height);
  platform::setMainScreenScale(scale_);
  if (before == orientation) return;
  dispatch::NotificationCenter::Default().Post(kDidChangeStatusBarOrientationNotification, this,
                                               {{kStatusBarOrientationUserInfoKey, OrientationNumber(before)}});
  if (Device::Current().generates_orientation_notifications())
    dispatch::NotificationCenter::Default().Post(kDeviceOrientationDidChangeNotification, &Device::Current());
}

Device& Device::Current() {
  static Device device;
  return device;
}

Application& Application::Shared() {
  static Application application;
  return application;
}

void Application::Announce(const std::string& text) {
  if (key_window_ && key_window_->back_end()) key_window_->back_end()->Announce(text);
}

bool Application::SendNotification(const SystemNotification& notification) {
  BackEnd* back_end = key_window_ ? key_window_->back_end() : nullptr;
  if (!back_end || !back_end->SendNotification(notification)) return false;
  // Dropping the earlier entry of this id keeps ids unique and moves a resent notification to the
  // newest end. A 65th distinct id pushes out the oldest.
  std::erase_if(sent_notifications_, [&](const SystemNotification& sent) { return sent.id == notification.id; });
  sent_notifications_.push_back(notification);
  while (sent_notifications_.size() > kKeptNotifications) sent_notifications_.pop_front();
  return true;
}

void Application::NotificationClicked(const std::string& id) {
  for (const SystemNotification& sent : sent_notifications_)
    if (sent.id == id) {
      // A copy: the handler may send another notification.
      const SystemNotification clicked = sent;
      if (notification_click_handler_) notification_click_handler_(clicked);
      // The loop must end here, as a notification sent by the handler changes the deque and
      // invalidates its iterators.
      return;
    }
}

bool Application::OpenUrl(const std::string& url) {
  BackEnd* back_end = key_window_ ? key_window_->back_end() : nullptr;
  return back_end && back_end->OpenUrl(url);
}

void Application::set_screen_reader_running(bool running) {
  if (running == screen_reader_) return;
  screen_reader_ = running;
  dispatch::NotificationCenter::Default().Post(kScreenReaderStatusDidChangeNotification, this);
}

// The "will" notifications go out while state_ still holds the old state, the "did" ones after it
// changed. From background to active, observers get will-enter-foreground, then did-become-active;
// from background to inactive, just the first.
void Application::SetState(State state) {
  if (state == state_) return;
  auto& center = dispatch::NotificationCenter::Default();
  const State old = state_;
  if (old == State::kActive) center.Post(kWillResignActiveNotification, this);
  if (state == State::kBackground) {
    state_ = state;
    center.Post(kDidEnterBackgroundNotification, this);
    return;
  }
  if (old == State::kBackground) center.Post(kWillEnterForegroundNotification, this);
  state_ = state;
  if (state == State::kActive) center.Post(kDidBecomeActiveNotification, this);
}

// Only announces the end; state_ stays as it is.
void Application::TerminateSoon() { dispatch::NotificationCenter::Default().Post(kWillTerminateNotification, this); }

void Application::ReceiveMemoryWarning() {
  dispatch::NotificationCenter::Default().Post(kDidReceiveMemoryWarningNotification, this);
}

}  // namespace platform::ui
