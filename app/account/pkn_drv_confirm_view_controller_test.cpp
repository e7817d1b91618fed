// The conversion card on the recording back end: its title, the file's
// name (the last path component only) and icon, the create button's look
// on a tablet and a phone; Cancel closes it without the completion, create
// closes it and only then runs the completion (none set: it just closes).
#include "app/account/pkn_drv_confirm_view_controller.h"

#include <gtest/gtest.h>

#include "app/strings/kn_string.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"

namespace app {
namespace {

namespace ui = platform::ui;

// Gives the card a screen to be presented over: a root controller in the key window of a recording
// back end, with a main loop that the tests advance by hand.
class DravoCard : public ::testing::Test {
 protected:
  void SetUp() override {
    root_->view()->set_frame({0, 0, 1024, 768});
    back_end_.window()->set_root_view_controller(root_);
    ui::Application::Shared().set_key_window(back_end_.window());
  }
  // The application object is shared between tests, so it must not keep pointing at this fixture's
  // window.
  void TearDown() override { ui::Application::Shared().set_key_window(nullptr); }

  // Members are destroyed in reverse order, so the loop declared first outlives the back end and
  // the controllers.
  ui::testing::ManualMainLoop main_;
  ui::RecordingBackEnd back_end_{{1024, 768}};
  std::shared_ptr<ui::ViewController> root_ = std::make_shared<ui::ViewController>();
};

TEST_F(DravoCard, ShowsTheFileAndTheButton) {
  for (const ui::Idiom idiom : {ui::Idiom::kPad, ui::Idiom::kPhone}) {
    // The card is made but not presented, so no navigation controller is involved. The traits are
    // set before label() is called, because that first access loads the view and ViewDidLoad reads
    // the idiom.
    auto card = PKNDRVConfirmViewController::make("/home/a/Documents/Reports/Budget 2026.docx", nullptr);
    ui::TraitCollection traits;
    traits.idiom = idiom;
    card->UpdateTraits(traits);
    EXPECT_EQ(card->label().text(), "Budget 2026.docx");
    EXPECT_EQ(card->title(), KNString::IDS_SWITCHER_ENTRY_DRAVO_TITLE());
    ASSERT_EQ(card->navigation_item().right_items.size(), 1u);
    EXPECT_EQ(card->navigation_item().right_items[0]->title(), KNString::IDS_CANCEL_STR());
    EXPECT_EQ(card->button().current_title(), KNString::IDS_DRAVO_BUTTON_TITLE());
    EXPECT_EQ(card->imageView().accessibility_label(), "Budget 2026.docx");
    EXPECT_FALSE(card->imageView().contents().empty());
    // On a phone the test requires just that the tablet radius was not applied; it does not fix
    // the value.
    if (idiom == ui::Idiom::kPad) EXPECT_EQ(card->button().corner_radius(), PKNDRVConfirmViewControllerConstants::buttonCornerRadius);
    else EXPECT_NE(card->button().corner_radius(), PKNDRVConfirmViewControllerConstants::buttonCornerRadius);
  }
}

TEST_F(DravoCard, CancelClosesWithoutTheCompletionCreateRunsItAfterClosing) {
  int conversions = 0;
  auto card = PKNDRVConfirmViewController::present("/tmp/x.pptx", [&] {
    EXPECT_EQ(root_->presented_view_controller(), nullptr);
    ++conversions;
  });
  // Presenting and dismissing are animated, so the loop has to advance before the root's presented
  // controller is checked.
  main_.loop.AdvanceBy(1);
  ASSERT_NE(root_->presented_view_controller(), nullptr);
  card->cancel();
  main_.loop.AdvanceBy(1);
  EXPECT_EQ(root_->presented_view_controller(), nullptr);
  EXPECT_EQ(conversions, 0);

  card = PKNDRVConfirmViewController::present("/tmp/x.pptx", [&] { ++conversions; });
  main_.loop.AdvanceBy(1);
  // Goes through the handler that ViewDidLoad registered. The count is still 0 right after the tap
  // and becomes 1 once the loop has advanced, which shows that the completion waits for the
  // dismissal.
  card->button().SendActions(ui::ControlEvent::kTouchUpInside);
  EXPECT_EQ(conversions, 0);
  main_.loop.AdvanceBy(1);
  EXPECT_EQ(conversions, 1);
  EXPECT_EQ(root_->presented_view_controller(), nullptr);

  // With a null completion create must still close the card; the count stays at the 1 left by the
  // card before.
  card = PKNDRVConfirmViewController::present("/tmp/x.pptx", nullptr);
  main_.loop.AdvanceBy(1);
  card->create();
  main_.loop.AdvanceBy(1);
  EXPECT_EQ(root_->presented_view_controller(), nullptr);
  EXPECT_EQ(conversions, 1);
}

}  // namespace
}  // namespace app
