// The touch rings of folivo-view with "visualizeTouches" on, under the
// tests' X server and a session bus of the test's own: a press shows a
// ring (a white ring with a grey edge) under the pointer, the ring follows
// a drag, and it fades away once the button is let go; a second press
// later takes a ring again. Without the preference no ring shows. The
// screenshots are written where FOLIVO_VIEW_TEST_SCREENSHOTS names.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/settings/user_defaults.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/ui_test_support.h"
#include "tests/support/testing.h"
#include "tools/folivo-view/window_test_session.h"
#include "tools/folivo-view/window_title.h"

namespace folivo::view {
namespace {

namespace fs = std::filesystem;
using platform::ui::testing::ChangedEnvironment;
using platform::ui::testing::FindProgram;
using platform::ui::testing::PixelAt;
using platform::ui::testing::Rgb;
using platform::ui::testing::RunProgram;
using platform::ui::testing::ScreenTopLeft;
using platform::ui::testing::StartProgram;
using platform::ui::testing::XServer;

const std::string kAppProgram = FOLIVO_VIEW_EXECUTABLE;

class TouchRings : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::Shared().running()) GTEST_SKIP() << "no X server (Xvfb, xdotool and import needed)";
    if (FindProgram("dbus-daemon").empty()) GTEST_SKIP() << "no dbus-daemon for a session bus";
    XServer::Shared().Export();
    home_ = dir_.path() / "home";
    window_test_session::MakeHome(home_, {"Documents", ".config/folivo"}, dir_.path() / "run");
    ASSERT_NO_FATAL_FAILURE(window_test_session::StartSessionBus(dir_.path(), {}, bus_, address_));
  }
  void TearDown() override { window_test_session::EndProcesses({&app_, &bus_}); }
  // The app with the preference as given, its window at the screen's origin.
  void StartApp(bool visualize) {
    {
      platform::settings::UserDefaults settings({(home_ / ".config/folivo/settings.sqlite").string(), {}});
      settings.SetObject("visualizeTouches", platform::settings::Value(visualize));
    }
    const std::vector<std::string> env =
        window_test_session::AppEnvironment(home_, dir_.path() / "run", address_, {.accessible = false});
    app_ = StartProgram({kAppProgram}, ChangedEnvironment(env), (dir_.path() / "out").string(),
                        (dir_.path() / "err").string());
    ASSERT_GT(app_, 0);
    window_ = XServer::Shared().WaitForWindow(walk::AnyAppTitle(), 1200);
    ASSERT_FALSE(window_.empty()) << Err();
    RunProgram({"xdotool", "windowmove", "--sync", window_, "0", "0"});
    RunProgram({"xdotool", "windowfocus", "--sync", window_});
    ASSERT_TRUE(XServer::Shared().WaitFor([&] { return Shot().width() > 0 && PixelAt(Shot(), 10, 10).r > 0; }));
    // A first start opens the browser's source switcher by itself; clicks
    // on the empty list close it (each leaves a ring that fades).
    for (int i = 0; i < 3; ++i) {
      RunProgram({"xdotool", "mousemove", "--sync", "900", "700", "click", "1"});
      XServer::Shared().WaitStill();
    }
    RunProgram({"xdotool", "mousemove", "--sync", "1100", "300"});
    ASSERT_TRUE(XServer::Shared().WaitFor([&] { return GreyAround(Shot(), 900, 700) == 0; }, 300));
  }
  const platform::Image& Shot() {
    shot_ = ScreenTopLeft(1280, 1024);
    return shot_;
  }
  void Save(const std::string& name) {
    if (const char* shots = std::getenv("FOLIVO_VIEW_TEST_SCREENSHOTS"))
      RunProgram({"import", "-window", "root", (fs::path(shots) / name).string()});
  }
  // The ring's grey edge: grey pixels 9 to 15 points from the centre.
  static int GreyAround(const platform::Image& shot, int cx, int cy) {
    if (shot.width() == 0) return -1;
    int grey = 0;
    for (int y = cy - 16; y <= cy + 16; ++y)
      for (int x = cx - 16; x <= cx + 16; ++x) {
        const double r = std::hypot(x - cx, y - cy);
        if (r < 9 || r > 15 || x < 0 || y < 0) continue;
        const Rgb p = PixelAt(shot, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
        const bool even = std::abs(p.r - p.g) < 12 && std::abs(p.g - p.b) < 12;
        if (even && p.r > 80 && p.r < 200) ++grey;
      }
    return grey;
  }
  // Whether a ring shows at the point: its edge all round, its middle clear.
  bool RingAt(const platform::Image& shot, int cx, int cy) {
    if (GreyAround(shot, cx, cy) < 40) return false;
    const Rgb middle = PixelAt(shot, static_cast<std::uint32_t>(cx), static_cast<std::uint32_t>(cy));
    return !(middle.r > 80 && middle.r < 200 && middle.r == middle.g && middle.g == middle.b);
  }
  std::string Err() { return folivo::testing::ReadIfPresent(dir_.path() / "err"); }

  folivo::testing::TemporaryDirectory dir_;
  fs::path home_;
  std::string address_;
  pid_t bus_ = 0;
  pid_t app_ = 0;
  std::string window_;
  platform::Image shot_;
};

TEST_F(TouchRings, ARingFollowsThePointerWhileItIsDownAndFadesAfter) {
  ASSERT_NO_FATAL_FAILURE(StartApp(true));
  EXPECT_FALSE(RingAt(Shot(), 800, 500));
  // Down: a ring under the pointer.
  RunProgram({"xdotool", "mousemove", "--sync", "800", "500", "mousedown", "1"});
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return RingAt(Shot(), 800, 500); }, 300)) << Err();
  Save("touch-rings-down.png");
  // Dragged: the ring goes along, nothing stays behind.
  for (int x : {820, 850, 880, 910, 940}) RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x), "540"});
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return RingAt(Shot(), 940, 540) && !RingAt(shot_, 800, 500); }, 300));
  Save("touch-rings-dragged.png");
  // Up: it fades away.
  RunProgram({"xdotool", "mouseup", "1"});
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return GreyAround(Shot(), 940, 540) == 0; }, 300));
  Save("touch-rings-up.png");
  // The ring is free again: the next press takes one.
  RunProgram({"xdotool", "mousemove", "--sync", "700", "450", "mousedown", "1"});
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return RingAt(Shot(), 700, 450); }, 300));
  RunProgram({"xdotool", "mouseup", "1"});
  EXPECT_TRUE(XServer::Shared().WaitFor([&] { return GreyAround(Shot(), 700, 450) == 0; }, 300));
  // The app went on as before: the window is there and said nothing.
  EXPECT_EQ(kill(app_, 0), 0);
  EXPECT_EQ(Err(), "");
}

TEST_F(TouchRings, WithoutThePreferenceNoRingShows) {
  ASSERT_NO_FATAL_FAILURE(StartApp(false));
  RunProgram({"xdotool", "mousemove", "--sync", "800", "500", "mousedown", "1"});
  // The press is handled (the app stays), and for a while no ring comes.
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(RingAt(Shot(), 800, 500));
  Save("touch-rings-off.png");
  RunProgram({"xdotool", "mouseup", "1"});
  EXPECT_EQ(kill(app_, 0), 0);
}

}  // namespace
}  // namespace folivo::view
