// The base table and picture-picker screens: only the automatic row height
// becomes 44; force-dismiss-modals closes them only when they allow it; a
// phone's picker ignores force-dismiss-popovers, a tablet's does not; its
// bars lose their tint when made black, and its navigation bar casts a shadow.
#include "viewer/ui/pkn_base_ui_table_view_controller.h"

#include <gtest/gtest.h>

#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/ui/pkn_base_ui.h"
#include "viewer/ui/pkn_base_ui_image_picker_controller.h"

namespace folivo {
namespace {

// The app of these tests, with a fixed answer to isTablet(). The picker's answer to the popovers
// notice depends on that value, so it is set before the app is registered and does not change
// during a scene.
class IdiomApp final : public folivo::testing::TestApp {
 public:
  explicit IdiomApp(bool tablet) : tablet_(tablet) {}
  bool isTablet() override { return tablet_; }

 private:
  bool tablet_;
};

// One root controller on a 400 by 300 screen with its own registered app, a phone unless told
// otherwise. Tests present on root and read the outcome through presents().
struct ScreenScene {
  explicit ScreenScene(bool tablet = false) {
    KNApp::Register(new IdiomApp(tablet));
    screen.window()->set_root_view_controller(root);
  }
  // The order matters: a screen still up is dismissed and the loop advanced to let that finish
  // while the app is still registered; only then is the app destroyed. The next scene registers
  // its own.
  ~ScreenScene() {
    if (root->presented_view_controller()) root->Dismiss(false);
    m.loop.AdvanceBy(1);
    KNApp::Destroy();
  }
  // Not a plain query: it advances the loop first, so that a presentation or dismissal just asked
  // for has taken effect before root is read.
  bool presents() {
    m.loop.AdvanceBy(1);
    return root->presented_view_controller() != nullptr;
  }
  // Declared first, so the loop exists before the screen and the controllers and outlives them
  // when the scene is destroyed.
  platform::ui::testing::ManualMainLoop m;
  platform::ui::RecordingBackEnd screen{{400, 300}};
  std::shared_ptr<platform::ui::ViewController> root = std::make_shared<platform::ui::ViewController>();
};

TEST(BaseTableScreen, OnlyTheAutomaticRowHeightBecomes44) {
  struct Row {
    double set, loaded;
  };
  // 68 and 30 lie on either side of 44, so a rule that merely raised small heights or capped large
  // ones would fail here too.
  for (const Row row : {Row{platform::ui::TableView::kAutomaticDimension, 44}, Row{68, 68}, Row{30, 30}}) {
    ScreenScene s;
    auto table = std::make_shared<PKNBaseUITableViewController>(row.set);
    // tableView() asks for view() first, so the height read here is the one after loading.
    EXPECT_EQ(table->tableView().row_height, row.loaded);
  }
  EXPECT_EQ(PKNBaseUITableViewControllerConstants::cellHeight(), 68);
  EXPECT_EQ(PKNBaseUITableViewControllerConstants::zeroHeightForHeaderFooter(), 1e-9f);
  const platform::ui::Color selected = PKNBaseUITableViewControllerConstants::cellSelectedColor();
  // 0xF5 is 245, so the component is about 0.9608; the tolerance leaves room for rounding.
  EXPECT_NEAR(selected.red, 0xF5 / 255.0, 1e-6);
  EXPECT_NEAR(selected.blue, 0xF5 / 255.0, 1e-6);
  EXPECT_EQ(selected.alpha, 1);
}

TEST(BaseTableScreen, ForceDismissModalsClosesItOnlyWhenAllowed) {
  for (const bool allowed : {false, true}) {
    ScreenScene s;
    auto table = std::make_shared<PKNBaseUITableViewController>();
    table->dismissOnForceDismissUIElement = allowed;
    s.root->Present(table, false);
    ASSERT_TRUE(s.presents());
    // The popovers notice must leave the table up for both values of allowed, so a closing seen
    // further down comes from the modals notice.
    UIApplicationKNUtils::forceDismissPopovers();
    EXPECT_TRUE(s.presents());
    UIApplicationKNUtils::forceDismissModals();
    EXPECT_EQ(s.presents(), !allowed) << allowed;
  }
}

TEST(BaseImagePicker, APhoneIgnoresThePopoversNoticeATabletDoesNot) {
  struct Row {
    bool tablet, allowed;
    bool after_popovers, after_modals;
  };
  // The second row is gone after the popovers notice already, so its last false just says that it
  // stays gone. The third shows that a tablet's picker which does not allow it outlasts both
  // notices.
  const Row rows[] = {
      {false, true, true, false},
      {true, true, false, false},
      {true, false, true, true},
  };
  for (const Row& row : rows) {
    ScreenScene s(row.tablet);
    auto picker = std::make_shared<PKNBaseUIImagePickerController>(std::make_shared<platform::ui::ViewController>());
    picker->dismissOnForceDismissUIElement = row.allowed;
    s.root->Present(picker, false);
    ASSERT_TRUE(s.presents());
    EXPECT_EQ(picker->navigation_bar()->tint_color(), platform::ui::Color::Black());
    UIApplicationKNUtils::forceDismissPopovers();
    EXPECT_EQ(s.presents(), row.after_popovers);
    UIApplicationKNUtils::forceDismissModals();
    EXPECT_EQ(s.presents(), row.after_modals);
  }
  EXPECT_EQ(PKNBaseUIImagePickerControllerConstants::shadowOpacity(), 0.65f);
}

// Each bar switched to the black style loses its black tint; a switch back
// leaves the tint alone. The bars' observers never keep the picker alive.
TEST(BaseImagePicker, ABlackBarLosesItsTintAndTheNavigationBarCastsTheShadow) {
  using Style = platform::ui::BarView::Style;
  ScreenScene s(false);
  auto picker = std::make_shared<PKNBaseUIImagePickerController>(std::make_shared<platform::ui::ViewController>());
  s.root->Present(picker, false);
  platform::ui::BarView* bar = picker->navigation_bar();
  platform::ui::BarView* toolbar = picker->toolbar();
  const auto black = platform::ui::Color::Black();
  ASSERT_EQ(toolbar->tint_color(), black);
  const auto& shadow = bar->shadow();
  EXPECT_EQ(shadow.offset, (platform::ui::Size{0, 1}));
  EXPECT_EQ(shadow.radius, 4.0);
  EXPECT_EQ(shadow.opacity, 0.65f);
  EXPECT_EQ(toolbar->shadow().opacity, 0.0f);

  const auto green = platform::ui::Color::Rgb(0, 1, 0);
  // Green goes on the view above the bar, where the bar's own black hides it. Once the black is
  // cleared the bar takes the green, which tells a cleared tint from one set to another colour.
  bar->superview()->set_tint_color(green);
  ASSERT_EQ(bar->tint_color(), black);
  bar->set_bar_style(Style::kBlack);
  EXPECT_EQ(bar->tint_color(), green);
  // The toolbar keeps its black: a change of style touches the tint of that one bar.
  EXPECT_EQ(toolbar->tint_color(), black);
  // The bar has no tint of its own by now, so it gets a blue one to show that the switch back to
  // the default style does not clear it.
  bar->set_tint_color(platform::ui::Color::Rgb(0, 0, 1));
  bar->set_bar_style(Style::kDefault);
  EXPECT_EQ(bar->tint_color(), platform::ui::Color::Rgb(0, 0, 1));
  toolbar->set_bar_style(Style::kBlack);
  EXPECT_EQ(toolbar->tint_color(), green);

  auto alone = std::make_shared<PKNBaseUIImagePickerController>(std::make_shared<platform::ui::ViewController>());
  // Loads the view without presenting the picker, so alone stays the test's one strong reference
  // to it.
  alone->view();
  const auto kept = alone->navigation_bar()->shared_from_this();
  const std::weak_ptr<PKNBaseUIImagePickerController> weak = alone;
  alone.reset();
  EXPECT_TRUE(weak.expired());
  // The bar outlives its picker here, so the change of style must pass without reaching for the
  // destroyed controller.
  static_cast<platform::ui::BarView&>(*kept).set_bar_style(Style::kBlack);
}

}  // namespace
}  // namespace folivo
