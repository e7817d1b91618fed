// The identity test server's sign-in page (tests/support/identity_service.py,
// its form shown) filled in as a user fills it in, once it shows in the
// app's sign-in sheet: the page clicked where it is blank, Tab to its first
// field (the user name), the user name typed, Tab, the password typed,
// Return. The toolkit's reader does not reach into the web page, so the
// page's state is read off the screen: its form drawn, the focus ring on
// the field that has the keyboard, the typed text drawn.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui-gtk/testing/accessible_tree.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "platform/ui/ui_test_support.h"
#include "tools/folivo-view/window_title.h"

namespace folivo::view::identity_page {

// What the identity test server's form takes.
constexpr char kUser[] = "user@example.org";
constexpr char kPassword[] = "pw-Puppet-42";
// The title of the sheet the page shows in.
inline const std::string kSheetTitle = walk::TitleOf("Sign In");

// Whether the rectangle (a node of the tree read with screen coordinates)
// lies within the sign-in sheet's X window. The tree reader places a
// window by the X window of its size: read before the sheet's window is
// mapped at that size or centred on the app's, the sheet's nodes stand in
// its own coordinates, where the sheet is not (and a click there is the
// modal sheet's to refuse).
inline bool InSignInSheet(double x, double y, double width, double height) {
  const std::optional<std::array<int, 4>> sheet = platform::ui::testing::WindowGeometry(kSheetTitle);
  if (!sheet) return false;
  const auto [left, top, across, down] = *sheet;
  return x >= left && y >= top && x + width <= left + across && y + height <= top + down;
}

// Fills in and sends the form of the sign-in page the app of process app
// shows (bus: the reader's environment, the app's session bus), typing
// user and password; filled() runs with the form filled in, before it is
// sent (a screenshot). Fails the test when the page does not show its
// form or a key does not reach it.
inline void SignInAsAUserDoes(pid_t app, const std::vector<std::string>& bus,
                              const std::function<void()>& filled = {},
                              const std::string& user = kUser,
                              const std::string& password = kPassword) {
  namespace a11y = platform::ui::gtk::testing;
  using platform::ui::testing::RunProgram;
  using platform::ui::testing::ScreenTopLeft;
  using platform::ui::testing::XServer;
  // The sheet's web view, where it stands on the screen: taken once it
  // lies within the sheet's window, and again once the screen is still,
  // when the window has settled.
  std::optional<a11y::Node> page;
  const auto placed = [&] {
    page.reset();
    for (const a11y::Node& n : a11y::ReadTree(app, true, bus))
      if (n.name == "Sign-in page" && n.width > 0 && n.height > 0 && InSignInSheet(n.x, n.y, n.width, n.height))
        page = n;
    return page.has_value();
  };
  int x = 0, y = 0, width = 0, height = 0;
  const auto take_place = [&] {
    x = static_cast<int>(page->x), y = static_cast<int>(page->y);
    width = static_cast<int>(page->width), height = static_cast<int>(page->height);
  };
  ASSERT_TRUE(XServer::Shared().WaitFor(placed, 300)) << "no sign-in sheet";
  take_place();
  const auto screen = [] { return ScreenTopLeft(1280, 1024); };
  // The page has loaded once its form's fields and button are drawn on
  // its white: dark pixels in its top band.
  const auto drawn = [&] {
    const platform::Image shot = screen();
    for (int j = y; j < y + std::min(height, 120); ++j)
      for (int i = x; i < x + width; ++i)
        if (platform::ui::testing::PixelAt(shot, i, j).r < 160) return true;
    return false;
  };
  ASSERT_TRUE(XServer::Shared().WaitFor(drawn, 600)) << "the sign-in page's form did not show";
  XServer::Shared().WaitStill(1280, 1024);
  ASSERT_TRUE(XServer::Shared().WaitFor(placed, 300)) << "the sign-in sheet went";
  take_place();
  ASSERT_TRUE(XServer::Shared().WaitFor(drawn, 600)) << "the sign-in page's form did not show where the sheet is";
  // Where the focus ring of the field that has the keyboard begins, left
  // to right in the page's top band (the form's fields stand in a row);
  // none while no field has it.
  const auto ring = [&](const platform::Image& shot) -> std::optional<int> {
    for (int i = x; i < x + width; ++i)
      for (int j = y; j < y + std::min(height, 120); ++j) {
        const platform::ui::testing::Rgb c = platform::ui::testing::PixelAt(shot, i, j);
        if (c.b > 150 && c.r < 120 && c.b - c.r > 80) return i;
      }
    return std::nullopt;
  };
  // Keys sent, then the page's state waited for: what it shows once they
  // have reached it.
  const auto send = [&](const std::vector<std::string>& xdotool,
                        const std::function<bool(const platform::Image&)>& shows,
                        const char* what) {
    RunProgram(xdotool);
    // The web engine draws in a process of its own, which a loaded machine
    // may keep waiting a while.
    return XServer::Shared().WaitFor([&] { return shows(screen()); }, 400)
               ? ::testing::AssertionSuccess()
               : ::testing::AssertionFailure() << what << " did not reach the sign-in page";
  };
  const auto changed = [&](const platform::Image& before) {
    return [&, before](const platform::Image& now) {
      return platform::ui::testing::RegionPsnr(now, before, x, y, width, height) < 99;
    };
  };
  // Below the form the page is blank: a click there gives the page the
  // keyboard and none of its fields.
  RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + width / 2),
              std::to_string(y + height - 20), "click", "1"});
  XServer::Shared().WaitStill(1280, 1024);
  // Tab: the first field, the user name, has the keyboard.
  std::optional<int> name_field;
  ASSERT_TRUE(send(
      {"xdotool", "key", "Tab"},
      [&](const platform::Image& now) { return (name_field = ring(now)).has_value(); },
      "Tab to the user name"));
  ASSERT_TRUE(send({"xdotool", "type", "--", user}, changed(screen()), "the user name"));
  // Tab: the field to its right, the password, has it.
  ASSERT_TRUE(send(
      {"xdotool", "key", "Tab"}, [&](const platform::Image& now) { return ring(now) > name_field; },
      "Tab to the password"));
  ASSERT_TRUE(send({"xdotool", "type", "--", password}, changed(screen()), "the password"));
  XServer::Shared().WaitStill(1280, 1024);
  if (filled) filled();
  RunProgram({"xdotool", "key", "Return"});
}

}  // namespace folivo::view::identity_page
