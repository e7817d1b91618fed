// The screen and the application: what the platform told the app about
// the device and its state. Screen: scale, bounds in points, native bounds
// in pixels and orientation; it feeds the main screen size the engine
// reads. Application: the key window and its root controller, opening URLs
// through the back end, the idle timer, the status bar, the screen-reader
// flag, the memory-warning and life-cycle notifications (posted on the
// default notification center with the application as sender), and the
// app's notices in the desktop's notification area.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/dispatch/notification_center.h"
#include "platform/ui/geometry.h"
#include "platform/ui/window.h"

namespace platform::ui {

enum class Orientation { kPortrait, kPortraitUpsideDown, kLandscapeLeft, kLandscapeRight };

// The interface orientation's number: 1 portrait, 2 upside down, 3
// landscape right, 4 landscape left.
long OrientationNumber(Orientation orientation);

class Screen {
 public:
  static Screen& Main();
  double scale() const { return scale_; }
  // Points, as the current orientation shows them.
  Rect bounds() const { return {0, 0, size_.width, size_.height}; }
  // Pixels, portrait.
  Rect native_bounds() const;
  Orientation orientation() const { return orientation_; }
  // Sets the size (points, as shown) and the scale; the engine's main
  // screen size follows. A new orientation is posted as a status-bar
  // orientation change, with the previous one in its user information.
  void Configure(Size size, double scale, Orientation orientation = Orientation::kLandscapeLeft);

 private:
  Size size_ = {1920, 1080};
  double scale_ = 1;
  Orientation orientation_ = Orientation::kLandscapeLeft;
};

// The device: whether it reports its turns. Begin and end calls pair up
// (several users may ask at once); while at least one asks, a turn of the
// main screen is also posted as a device-orientation change, the device as
// sender.
class Device {
 public:
  static Device& Current();
  void BeginGeneratingOrientationNotifications() { ++orientation_requests_; }
  // An end without a begin does nothing.
  void EndGeneratingOrientationNotifications() {
    if (orientation_requests_ > 0) --orientation_requests_;
  }
  bool generates_orientation_notifications() const { return orientation_requests_ > 0; }
  // Begins not yet ended.
  int orientation_requests() const { return orientation_requests_; }

 private:
  int orientation_requests_ = 0;
};

inline constexpr const char kDeviceOrientationDidChangeNotification[] = "DeviceOrientationDidChangeNotification";
inline constexpr const char kDidReceiveMemoryWarningNotification[] = "ApplicationDidReceiveMemoryWarningNotification";
inline constexpr const char kDidBecomeActiveNotification[] = "ApplicationDidBecomeActiveNotification";
inline constexpr const char kWillResignActiveNotification[] = "ApplicationWillResignActiveNotification";
inline constexpr const char kDidEnterBackgroundNotification[] = "ApplicationDidEnterBackgroundNotification";
inline constexpr const char kWillEnterForegroundNotification[] = "ApplicationWillEnterForegroundNotification";
inline constexpr const char kWillTerminateNotification[] = "ApplicationWillTerminateNotification";
inline constexpr const char kScreenReaderStatusDidChangeNotification[] = "ScreenReaderStatusDidChangeNotification";
// Sent by the main screen (as sender) when its orientation changed; the
// previous orientation's number (a long) under kStatusBarOrientationUserInfoKey.
inline constexpr const char kDidChangeStatusBarOrientationNotification[] =
    "ApplicationDidChangeStatusBarOrientationNotification";
inline constexpr const char kStatusBarOrientationUserInfoKey[] = "UIApplicationStatusBarOrientationUserInfoKey";

// A notice of the app's for the desktop's notification area. One sent
// again under the same id replaces the first; the user info comes back
// with a click on it.
struct SystemNotification {
  std::string id{};
  std::string title{};
  std::string body{};
  std::map<std::string, std::string> user_info{};
};

class Application {
 public:
  enum class State { kActive, kInactive, kBackground };
  static Application& Shared();

  Window* key_window() const { return key_window_.get(); }
  void set_key_window(std::shared_ptr<Window> window) { key_window_ = std::move(window); }
  ViewController* root_view_controller() const { return key_window_ ? key_window_->root_view_controller() : nullptr; }

  // Through the key window's back end; false without one or when it
  // cannot open the URL.
  bool OpenUrl(const std::string& url);
  // Hands the text to the key window's back end for the screen reader to
  // speak (a notice, a menu shown); nothing without a key window.
  void Announce(const std::string& text);
  // Through the key window's back end: false without one or when the
  // desktop takes no notifications. The last notifications sent are kept
  // (kKeptNotifications of them) so that a click finds its user info.
  bool SendNotification(const SystemNotification& notification);
  static constexpr std::size_t kKeptNotifications = 64;
  // The back end's, on the main loop: the user clicked the notification
  // sent under id. The handler gets it (nothing for an id not kept).
  void NotificationClicked(const std::string& id);
  void set_notification_click_handler(std::function<void(const SystemNotification&)> handler) {
    notification_click_handler_ = std::move(handler);
  }
  bool idle_timer_disabled = false;
  bool status_bar_hidden = false;
  bool screen_reader_running() const { return screen_reader_; }
  void set_screen_reader_running(bool running);
  State state() const { return state_; }
  // Life-cycle changes post their notifications.
  void SetState(State state);
  void TerminateSoon();
  void ReceiveMemoryWarning();

 private:
  std::shared_ptr<Window> key_window_;
  std::deque<SystemNotification> sent_notifications_;
  std::function<void(const SystemNotification&)> notification_click_handler_;
  bool screen_reader_ = false;
  State state_ = State::kActive;
};

}  // namespace platform::ui
