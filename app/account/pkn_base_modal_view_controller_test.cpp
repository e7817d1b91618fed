// The modal base on the recording back end: its sheet's size on a tablet
// and a phone, and the external-open gate it holds while on screen.
#include "app/account/pkn_base_modal_view_controller.h"

#include <gtest/gtest.h>

#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/window.h"

namespace app {
namespace {

namespace ui = platform::ui;

struct ModalBase : ::testing::Test {
  // The modal presents itself over the frontmost screen, so the tests need a key window with a
  // root controller.
  ModalBase() {
    ui::Application::Shared().set_key_window(screen.window());
    screen.window()->set_root_view_controller(root);
  }
  // This body runs before the members are destroyed, so the application lets go of the window
  // while the screen that owns it still exists.
  ~ModalBase() override { ui::Application::Shared().set_key_window(nullptr); }
  void Settle() {
    // Four steps of 0.5 move the manual clock on by 2 seconds, enough for the presentations and
    // dismissals here to finish.
    for (int i = 0; i < 4; ++i) main.loop.AdvanceBy(0.5);
  }
  ui::testing::ManualMainLoop main;
  ui::RecordingBackEnd screen{{1024, 768}};
  std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
};

TEST_F(ModalBase, ASheetOfTheAskedSizeOnATabletTheToolkitsOnAPhone) {
  struct Case {
    bool tablet;
    ui::Size asked, shown;
  };
  // Both cases ask for 400 by 300. The phone's sheet comes out at 540 by 620, which shows that the
  // asked size was not applied.
  for (const Case& c : {Case{true, {400, 300}, {400, 300}}, Case{false, {400, 300}, {540, 620}}}) {
    auto screen_shown = std::make_shared<PKNBaseModalViewController>();
    screen_shown->isTablet = [&c] { return c.tablet; };
    int completions = 0;
    auto stack = screen_shown->presentInNavigationControllerWithSize(c.asked, [&] { ++completions; });
    Settle();
    EXPECT_EQ(completions, 1) << c.tablet;
    ASSERT_EQ(root->presented_view_controller(), stack.get()) << c.tablet;
    EXPECT_EQ(stack->modal_presentation_style, ui::PresentationStyle::kFormSheet);
    EXPECT_EQ(stack->top_view_controller(), screen_shown.get());
    EXPECT_EQ(stack->view()->frame().size.width, c.shown.width) << c.tablet;
    EXPECT_EQ(stack->view()->frame().size.height, c.shown.height) << c.tablet;
    // The next case presents over the same root, so this sheet has to be gone first.
    root->Dismiss(false);
    Settle();
  }
}

TEST_F(ModalBase, FilesFromOtherProgramsWaitWhileItIsUp) {
  auto modal = std::make_shared<PKNBaseModalViewController>();
  modal->isTablet = [] { return true; };
  EXPECT_FALSE(folivo::PKNPreventExternalOpen::isPrevented());
  modal->presentInNavigationControllerWithSize({500, 500});
  Settle();
  // Looks for this very modal among the holders, which is stronger than asking whether anything at
  // all holds the gate.
  EXPECT_TRUE(folivo::PKNPreventExternalOpen::preventingObjects().holds(modal.get()));
  root->Dismiss(true);
  Settle();
  EXPECT_EQ(root->presented_view_controller(), nullptr);
  // The test still owns the modal here, so it was the disappearance that released the gate and not
  // the destructor.
  EXPECT_FALSE(folivo::PKNPreventExternalOpen::isPrevented());
}

}  // namespace
}  // namespace app
