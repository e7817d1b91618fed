/*
 * Drives the shared Screen, Device and Application objects and checks what they post, return and
 * pass on. Screen, device and life cycle tests listen at the default notification center and
 * compare what was heard with an exact list or count, so an extra post fails as surely as a lost
 * one. The URL and notification tests put a recording back end's window in as key window and
 * compare what reached it with what the application answered. These objects outlive a test, so
 * those that change the screen, key window or click handler set them back at the end.
 */
#include "platform/ui/application.h"

#include <gtest/gtest.h>

#include "platform/screen_size.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"

namespace platform::ui {
namespace {

TEST(Screen, FeedsTheEnginesMainScreenSize) {
  Screen::Main().Configure({1024, 768}, 2, Orientation::kLandscapeRight);
  EXPECT_EQ(platform::mainScreenSize().width, 1024);
  EXPECT_EQ(platform::mainScreenSize().height, 768);
  // Native bounds are in pixels and upright whatever the orientation: 1024x768 points at scale 2
  // in landscape give 768 * 2 = 1536 wide and 1024 * 2 = 2048 high.
  EXPECT_EQ(Screen::Main().native_bounds(), Rect(0, 0, 1536, 2048));
  Screen::Main().Configure({1920, 1080}, 1);
}

// Only a new orientation is news; it comes with the one before it.
TEST(Screen, AnOrientationChangeIsPostedWithThePreviousOrientation) {
  testing::ManualMainLoop m;
  // Set before the observer is added, so the starting orientation is known and its own change is
  // not recorded.
  Screen::Main().Configure({1920, 1080}, 1, Orientation::kLandscapeLeft);
  std::vector<long> before;
  auto observation = dispatch::NotificationCenter::Default().AddObserver(
      kDidChangeStatusBarOrientationNotification, &Screen::Main(), nullptr, [&](const dispatch::Notification& n) {
        const long* previous = n.Info<long>(kStatusBarOrientationUserInfoKey);
        ASSERT_NE(previous, nullptr);
        before.push_back(*previous);
      });
  // A new size, and two lines on a new scale, under an unchanged orientation add nothing to the
  // list; only the turns to portrait and to landscape right do.
  Screen::Main().Configure({1280, 720}, 1, Orientation::kLandscapeLeft);
  Screen::Main().Configure({1080, 1920}, 1, Orientation::kPortrait);
  Screen::Main().Configure({1080, 1920}, 2, Orientation::kPortrait);
  Screen::Main().Configure({1920, 1080}, 1, Orientation::kLandscapeRight);
  EXPECT_EQ(before, (std::vector<long>{4, 1}));  // landscape left, then portrait
  Screen::Main().Configure({1920, 1080}, 1);
}

// The device reports turns only while someone asks, however many ask.
TEST(Device, TurnsArePostedOnlyWhileAsked) {
  testing::ManualMainLoop m;
  int turns = 0;
  auto observation = dispatch::NotificationCenter::Default().AddObserver(
      kDeviceOrientationDidChangeNotification, &Device::Current(), nullptr,
      [&](const dispatch::Notification&) { ++turns; });
  Device& device = Device::Current();
  // Were this counted as minus one, the two Begin calls would leave one asker, the first End none,
  // and the later turn to portrait would be missed: 1 instead of 2.
  device.EndGeneratingOrientationNotifications();  // unpaired: nothing
  Screen::Main().Configure({1080, 1920}, 1, Orientation::kPortrait);
  device.BeginGeneratingOrientationNotifications();
  device.BeginGeneratingOrientationNotifications();
  Screen::Main().Configure({1920, 1080}, 1, Orientation::kLandscapeLeft);
  device.EndGeneratingOrientationNotifications();
  // One of the two askers is left, so this turn still counts.
  Screen::Main().Configure({1080, 1920}, 1, Orientation::kPortrait);
  device.EndGeneratingOrientationNotifications();
  EXPECT_FALSE(device.generates_orientation_notifications());
  // Runs before the count is read, so a turn posted after the last End would show as a third.
  Screen::Main().Configure({1920, 1080}, 1);
  EXPECT_EQ(turns, 2);
}

TEST(Application, LifeCycleAndMemoryWarningsArePostedInOrder) {
  testing::ManualMainLoop m;
  std::vector<std::string> heard;
  auto observation = dispatch::NotificationCenter::Default().AddObserver(
      "", &Application::Shared(), nullptr, [&](const dispatch::Notification& n) { heard.push_back(n.name); });
  Application& app = Application::Shared();
  // Each state change passes through two notifications, one for leaving the old state and one for
  // reaching the new: with the warning and two screen reader changes, seven names in all.
  app.SetState(Application::State::kBackground);
  app.SetState(Application::State::kActive);
  app.ReceiveMemoryWarning();
  app.set_screen_reader_running(true);
  app.set_screen_reader_running(false);
  EXPECT_EQ(heard, (std::vector<std::string>{kWillResignActiveNotification, kDidEnterBackgroundNotification,
                                             kWillEnterForegroundNotification, kDidBecomeActiveNotification,
                                             kDidReceiveMemoryWarningNotification,
                                             kScreenReaderStatusDidChangeNotification,
                                             kScreenReaderStatusDidChangeNotification}));
}

TEST(Application, OpensUrlsThroughTheKeyWindowsBackEnd) {
  testing::ManualMainLoop m;
  RecordingBackEnd screen({320, 480});
  Application& app = Application::Shared();
  EXPECT_FALSE(app.OpenUrl("https://example.org/"));  // no key window
  app.set_key_window(screen.window());
  EXPECT_TRUE(app.OpenUrl("https://example.org/"));
  // The back end records a URL even when it refuses it, so the list below holds both while the
  // second call returns false. The attempt without a key window is absent from it.
  screen.set_opens_urls(false);
  EXPECT_FALSE(app.OpenUrl("mailto:someone@example.org"));
  EXPECT_EQ(screen.opened_urls(), (std::vector<std::string>{"https://example.org/", "mailto:someone@example.org"}));
  // The next test begins by expecting a send to fail for want of a key window.
  app.set_key_window(nullptr);
}

// Notifications go through the key window's back end; a click finds the
// user info of the one sent last under its id, and an id no longer kept
// (or never sent, or refused by the desktop) reaches no handler.
TEST(Application, NotificationsAreSentThroughTheBackEndAndClicksFindTheirUserInfo) {
  testing::ManualMainLoop m;
  RecordingBackEnd screen({320, 480});
  Application& app = Application::Shared();
  std::vector<std::string> clicked;
  app.set_notification_click_handler([&](const SystemNotification& n) { clicked.push_back(n.id + ":" + n.user_info.at("k")); });
  EXPECT_FALSE(app.SendNotification({"none", "T", "B", {{"k", "v"}}}));  // no key window
  app.set_key_window(screen.window());
  EXPECT_TRUE(app.SendNotification({"a", "Folivo", "First", {{"k", "1"}}}));
  // The same id again is a second notification to the back end but replaces the user info kept for
  // "a", so a click gives "a:2", not "a:1".
  EXPECT_TRUE(app.SendNotification({"a", "Folivo", "Again", {{"k", "2"}}}));
  screen.set_takes_notifications(false);
  EXPECT_FALSE(app.SendNotification({"refused", "Folivo", "No", {{"k", "3"}}}));
  screen.set_takes_notifications(true);
  // Stops the test here on a wrong count, as the next line indexes the second entry. The refused
  // notification is not among the recorded ones.
  ASSERT_EQ(screen.notifications().size(), 2u);
  EXPECT_EQ(screen.notifications()[1].body, "Again");
  for (const char* id : {"a", "none", "refused", "b"}) app.NotificationClicked(id);
  EXPECT_EQ(clicked, (std::vector<std::string>{"a:2"}));
  // The oldest are forgotten past the kept number.
  for (std::size_t i = 0; i < Application::kKeptNotifications; ++i)
    ASSERT_TRUE(app.SendNotification({"n" + std::to_string(i), "Folivo", "x", {{"k", std::to_string(i)}}}));
  clicked.clear();
  // As many new ids as are kept have pushed "a" out, while "n0", the oldest of them, just fits.
  // Keeping one fewer would lose "n0:0".
  app.NotificationClicked("a");
  app.NotificationClicked("n0");
  EXPECT_EQ(clicked, (std::vector<std::string>{"n0:0"}));
  // The handler holds a reference to this test's local list, so it must not stay on the shared
  // application.
  app.set_notification_click_handler(nullptr);
  app.set_key_window(nullptr);
}

}  // namespace
}  // namespace platform::ui
