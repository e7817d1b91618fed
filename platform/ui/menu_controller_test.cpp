// The edit menu: it offers only what the first responder (or a superview
// of it) performs, sits above its target (below when asked or without
// room), a tap on an item hides it and performs the action, and without
// a target in a window or anything to offer it shows nothing.
#include "platform/ui/menu_controller.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/window.h"

namespace platform::ui {
namespace {

// Performs a fixed set of actions and records those it is sent, so a test can tell which view of
// the chain got the command.
class Responder : public View {
 public:
  explicit Responder(std::set<std::string> actions) : View(Rect(0, 0, 400, 600)), actions_(std::move(actions)) {}
  bool CanBecomeFirstResponder() const override { return true; }
  bool CanPerformAction(const std::string& action) const override { return actions_.count(action) != 0; }
  void PerformAction(const std::string& action) override { performed.push_back(action); }
  std::vector<std::string> performed;

 private:
  std::set<std::string> actions_;
};

// The child performs copy: and define:, the parent only paste:, and nobody cut:, so one item list
// covers an action found at once, one found further up and one not found. The child is first
// responder, which is where the menu's search begins.
struct MenuScene {
  testing::ManualMainLoop m;
  RecordingBackEnd screen{{400, 600}};
  std::shared_ptr<Responder> parent = std::make_shared<Responder>(std::set<std::string>{"paste:"});
  std::shared_ptr<Responder> child = std::make_shared<Responder>(std::set<std::string>{"copy:", "define:"});
  MenuController& menu = MenuController::Shared();
  MenuScene() {
    screen.window()->AddSubview(parent);
    parent->AddSubview(child);
    child->BecomeFirstResponder();
    menu.set_menu_items({{"Copy", "copy:"}, {"Cut", "cut:"}, {"Paste", "paste:"}, {"Define", "define:"}});
    menu.set_arrow_direction(MenuController::Arrow::kDefault);
  }
  // The menu is shared by the whole process, so what a test set must not reach the next one. This
  // body runs before the members are destroyed, so the menu is hidden while its window still
  // exists.
  ~MenuScene() {
    menu.SetMenuVisible(false);
    menu.set_menu_items({});
    menu.SetTargetRect({}, nullptr);
  }
};

std::vector<std::string> Titles(const std::vector<MenuItem>& items) {
  std::vector<std::string> titles;
  for (const MenuItem& item : items) titles.push_back(item.title);
  return titles;
}

TEST(MenuController, OffersWhatTheRespondersPerformAndATapPerformsIt) {
  MenuScene s;
  s.menu.SetTargetRect(Rect(100, 200, 80, 20), s.child);
  s.menu.SetMenuVisible(true);
  ASSERT_TRUE(s.menu.menu_visible());
  // Cut is left out because no responder performs it; the others keep the order of the item list,
  // whichever view performs them.
  EXPECT_EQ(Titles(s.menu.offered_items()), (std::vector<std::string>{"Copy", "Paste", "Define"}));
  EXPECT_EQ(s.screen.menu_log(), std::vector<std::string>{"menu Copy|Paste|Define"});
  // The second item's button, tapped.
  View* menu_view = s.menu.menu_view();
  ASSERT_NE(menu_view, nullptr);
  ASSERT_EQ(menu_view->subviews().size(), 3u);
  // The button's bounds are turned into window coordinates, because the tap is given as a point of
  // the screen and not of the menu.
  const Rect paste = menu_view->subviews()[1]->ConvertRectTo(menu_view->subviews()[1]->bounds(), nullptr);
  s.screen.Tap({paste.MidX(), paste.MidY()});
  EXPECT_FALSE(s.menu.menu_visible());
  EXPECT_EQ(s.menu.menu_view(), nullptr);
  // The child was both target and first responder, yet the action goes to the parent, the first
  // view up the chain that can perform it.
  EXPECT_EQ(s.parent->performed, std::vector<std::string>{"paste:"});
  EXPECT_TRUE(s.child->performed.empty());
  EXPECT_EQ(s.screen.menu_log().back(), "hide menu");
}

TEST(MenuController, SitsAboveItsTargetUnlessAskedOrWithoutRoom) {
  struct Row {
    Rect target;
    MenuController::Arrow asked;
    MenuController::Arrow shown;
  };
  const double h = MenuController::kHeight + MenuController::kArrowSize;
  // The menu is 36 + 8 = 44 high. A target at 200 leaves 156 above, well over the margin of 4; one
  // at 10 leaves -34, so the default turns to below, while asking for kDown keeps the menu above
  // regardless.
  const Row rows[] = {
      {Rect(100, 200, 80, 20), MenuController::Arrow::kDefault, MenuController::Arrow::kDown},
      {Rect(100, 200, 80, 20), MenuController::Arrow::kUp, MenuController::Arrow::kUp},
      {Rect(100, 10, 80, 20), MenuController::Arrow::kDefault, MenuController::Arrow::kUp},
      {Rect(100, 10, 80, 20), MenuController::Arrow::kDown, MenuController::Arrow::kDown},
  };
  // A new scene for each row hides the last menu and restores the shared controller's settings.
  for (const Row& row : rows) {
    MenuScene s;
    s.menu.set_arrow_direction(row.asked);
    s.menu.SetTargetRect(row.target, s.child);
    s.menu.SetMenuVisible(true);
    ASSERT_NE(s.menu.menu_view(), nullptr);
    EXPECT_EQ(s.menu.shown_arrow(), row.shown);
    const Rect frame = s.menu.menu_view()->frame();
    EXPECT_DOUBLE_EQ(frame.size.height, h);
    if (row.shown == MenuController::Arrow::kDown)
      EXPECT_DOUBLE_EQ(frame.MaxY(), row.target.MinY());
    else
      EXPECT_DOUBLE_EQ(frame.MinY(), row.target.MaxY());
    // Centred on the target, within the window.
    EXPECT_NEAR(frame.MidX(), row.target.MidX(), 1);
  }
}

TEST(MenuController, NothingToOfferOrNoTargetShowsNothing) {
  MenuScene s;
  s.menu.set_menu_items({{"Cut", "cut:"}});
  s.menu.SetTargetRect(Rect(10, 300, 10, 10), s.child);
  s.menu.SetMenuVisible(true);
  EXPECT_FALSE(s.menu.menu_visible());
  s.menu.set_menu_items({{"Copy", "copy:"}});
  // Copy could be performed here, so the missing window alone keeps the menu from showing.
  auto loose = std::make_shared<View>(Rect(0, 0, 10, 10));  // in no window
  s.menu.SetTargetRect(Rect(0, 0, 5, 5), loose);
  s.menu.SetMenuVisible(true);
  EXPECT_FALSE(s.menu.menu_visible());
  EXPECT_TRUE(s.screen.menu_log().empty());
  // With no menu visible even index 0 is refused.
  EXPECT_FALSE(s.menu.ChooseItem(0));
}

TEST(MenuController, AnnouncementsReachTheKeyWindowsBackEnd) {
  testing::ManualMainLoop m;
  RecordingBackEnd screen{{100, 100}};
  // No window is key yet, so this one must not turn up in the log checked at the end.
  Application::Shared().Announce("before any key window");
  Application::Shared().set_key_window(screen.window());
  Application::Shared().Announce("Menu shown");
  // The shared application outlives this test's screen, so the window is let go before the screen
  // is destroyed.
  Application::Shared().set_key_window(nullptr);
  EXPECT_EQ(screen.announcements(), std::vector<std::string>{"Menu shown"});
}

}  // namespace
}  // namespace platform::ui
