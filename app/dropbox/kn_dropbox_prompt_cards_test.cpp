// The Dropbox prompts' cards on the recording back end: their parts and
// names, the card centred over the screen, pictures against references in
// testdata/ (FOLIVO_SNAPSHOT_DIR, when set, receives the pictures taken),
// each button acting only once its card is down, and a file list asking
// for the promotion as the app's start wires it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/browser/kn_dropbox_promotion_slot.h"
#include "app/browser/testing/list_screen_support.h"
#include "app/dropbox/kn_dropbox_file_system_manager.h"
#include "app/dropbox/kn_dropbox_prompt_account_added_view_controller.h"
#include "app/dropbox/kn_dropbox_prompt_promotion_view_controller.h"
#include "app/dropbox/testing/dropbox_fixture.h"
#include "app/files/kn_file_system_registry.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/notification_center.h"
#include "platform/image/image.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/window.h"

namespace app {
namespace dropbox_prompt_cards_test {
namespace {

namespace ui = platform::ui;
using Promotion = KNDropboxPromptPromotionViewController;
using AccountAdded = KNDropboxPromptAccountAddedViewController;

// Puts a card on a recorded window of 414 by 736, with the main loop driven by hand. Installs the
// app-wide pieces that the prompts consult, namely the key window, the file system registry and
// the promotion's screen hooks, and takes them out again after each test.
class DropboxPromptCards : public testing::DropboxFixture {
 protected:
  void SetUp() override {
    Install("");
    ui::Application::Shared().set_key_window(screen_.window());
    root_ = std::make_shared<ui::ViewController>();
    screen_.window()->set_root_view_controller(root_);
    // The promotion refuses to show unless the Dropbox manager is registered, so the registry is
    // emptied and given just that one.
    KNFileSystemRegistry::shared().resetForTesting();
    KNFileSystemRegistry::shared().registerFileSystemManager(std::make_shared<KNDropboxFileSystemManager>());
    // No question is installed for whether the root presents something, which counts as "no". The
    // second hook notes, each time the source switcher is asked for, whether a card was still up
    // at that moment.
    Promotion::setScreen({nullptr, [this] {
                            switcher_over_card_.push_back(root_->presented_view_controller() != nullptr);
                          }});
    m_.loop.RunUntilIdle();
  }
  void TearDown() override {
    // The installed hook captures this fixture, so it has to go before the fixture does. The
    // window, the registry and the hooks are shared by the whole process and would otherwise leak
    // into the next test.
    Promotion::setScreen({});
    screen_.window()->set_root_view_controller(nullptr);
    ui::Application::Shared().set_key_window(nullptr);
    KNFileSystemRegistry::shared().resetForTesting();
    DropboxFixture::TearDown();
  }
  template <class Card>
  Card* Shown() {
    // Gives the presentation time to finish. The result is null when nothing is presented or when
    // it is another kind of card, and the pointer is only borrowed: it must not be used once the
    // card is down.
    screen_.Wait(1);
    return dynamic_cast<Card*>(root_->presented_view_controller());
  }
  void Tap(ui::View& view) {
    // The tap is sent to a point in the window rather than to the view, so it takes the same route
    // as a finger.
    screen_.Tap(view.ConvertPointTo(view.bounds().Center(), nullptr));
    screen_.Wait(1);
  }
  // The picture taken against its reference: at most 1% of the pixels
  // part by more than 48 of 255 in a channel (anti-aliasing between builds).
  void Compare(const std::string& name) {
    screen_.Wait(1);
    const std::vector<std::uint8_t> png = screen_.SnapshotPng();
    // Written before the comparison, so the picture can be looked at even when the reference is
    // missing or differs.
    if (const char* out = std::getenv("FOLIVO_SNAPSHOT_DIR")) {
      std::filesystem::create_directories(out);
      std::ofstream(std::string(out) + "/" + name + ".png", std::ios::binary)
          .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    const std::string reference = std::string(FOLIVO_SOURCE_DIR) + "/app/dropbox/testdata/" + name + ".png";
    std::ifstream in(reference, std::ios::binary);
    // A failed ASSERT leaves Compare only; the test that called it carries on with its next line.
    ASSERT_TRUE(in) << reference;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const platform::Image expected = platform::Image::Decode(bytes.data(), bytes.size());
    const platform::Image taken = platform::Image::Decode(png.data(), png.size());
    // Equal sizes are required first, because the loop below uses offsets in one picture to read
    // the other.
    ASSERT_EQ(taken.width(), expected.width());
    ASSERT_EQ(taken.height(), expected.height());
    std::size_t parted = 0;
    for (std::size_t i = 0; i < taken.rgba().size(); i += 4) {
      int worst = 0;
      // The worst of red, green and blue decides for the pixel; alpha is left out. Values of 200
      // and 152 differ by 48 and still pass, 200 and 151 count as parted.
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(taken.rgba()[i + c] - expected.rgba()[i + c]));
      parted += worst > 48;
    }
    // The limit itself is excluded: of 10,000 pixels, 99 may part but not 100.
    EXPECT_LT(static_cast<double>(parted) / (taken.rgba().size() / 4), 0.01) << name;
  }
  // The card's middle, in the window.
  ui::Point Middle(ui::ViewController& card) {
    return card.view()->ConvertPointTo(card.view()->bounds().Center(), nullptr);
  }

  // Declared ahead of the back end, so the loop exists before the screen is made and is destroyed
  // after it.
  ui::testing::ManualMainLoop m_;
  ui::RecordingBackEnd screen_{{414, 736}};
  std::shared_ptr<ui::ViewController> root_;
  std::vector<bool> switcher_over_card_;
};

TEST_F(DropboxPromptCards, ThePromotionShowsItsPartsAndActsOnceItIsDown) {
  ASSERT_TRUE(Promotion::displayPromotionPromptIfAppropriate());
  Promotion* card = Shown<Promotion>();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->titleLabel().text(), KNString::IDS_DROPBOX_PROMO_TITLE());
  EXPECT_EQ(card->addButton().style(), pods::BBRectangleButton::kFilled);
  EXPECT_EQ(card->addButton().cornerRadius(), 4);
  EXPECT_EQ(card->addButton().horizontalEdgePad(), 25);
  EXPECT_EQ(card->view()->corner_radius(), 5);
  EXPECT_TRUE(card->view()->clips_to_bounds());
  EXPECT_TRUE(card->may_be_dismissed());
  EXPECT_EQ(card->closeButton().accessibility_label(), KNString::IDS_CLOSE_STR());
  EXPECT_FALSE(card->remindButton().hidden());
  // The middle of the 414 by 736 window is (207, 368), so the card has to be centred both ways.
  EXPECT_NEAR(Middle(*card).x, 207, 1);
  EXPECT_NEAR(Middle(*card).y, 368, 1);
  // Every part lies inside the card.
  for (ui::View* part : {static_cast<ui::View*>(&card->titleLabel()), static_cast<ui::View*>(&card->addButton()),
                         static_cast<ui::View*>(&card->remindButton()), static_cast<ui::View*>(&card->closeButton())})
    EXPECT_TRUE(part->frame().MinX() >= 0 && part->frame().MinY() >= 0 &&
                part->frame().MaxX() <= card->view()->bounds().MaxX() &&
                part->frame().MaxY() <= card->view()->bounds().MaxY())
        << part->DebugName();
  Compare("dropbox_promotion");
  Tap(card->remindButton());
  EXPECT_EQ(root_->presented_view_controller(), nullptr);
  // Remind me later takes one showing away, so the 2 here also tells that the count began at 3.
  EXPECT_EQ(dropboxPromptShowRemainingCount.get(), 2);

  // The last showing, a day on: no remind button; close opens the switcher
  // once the card is gone.
  dropboxPromptShowRemainingCount.set(1);
  dropboxPromptLastShownDate.set(platform::settings::Date{0});
  ASSERT_TRUE(Promotion::displayPromotionPromptIfAppropriate());
  card = Shown<Promotion>();
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(card->remindButton().hidden());
  Compare("dropbox_promotion_last");
  Tap(card->closeButton());
  EXPECT_EQ(root_->presented_view_controller(), nullptr);
  // One entry for the whole test: the switcher was not opened by the remind button, and close
  // opened it once, with no card left on the screen.
  EXPECT_EQ(switcher_over_card_, std::vector<bool>{false});
  EXPECT_EQ(dropboxPromptShowRemainingCount.get(), 0);
  // The count of 0 left by close is enough to refuse, however much time passes.
  EXPECT_FALSE(Promotion::displayPromotionPromptIfAppropriate());
}

TEST_F(DropboxPromptCards, TheAccountAddedPromptAnnouncesTheLinkAfterOK) {
  int done = 0;
  // Starts as true, so a completion that never ran would fail the check as well.
  bool card_up_at_completion = true;
  AccountAdded::displayAccountLinkedPromptWithCompletion([&] {
    ++done;
    card_up_at_completion = root_->presented_view_controller() != nullptr;
  });
  AccountAdded* card = Shown<AccountAdded>();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->titleLabel().text(), KNString::IDS_DROPBOX_PROMPT_ACCOUNT_CONNECT_TITLE());
  EXPECT_EQ(card->messageLabel().text(), KNString::IDS_DROPBOX_PROMPT_ACCOUNT_CONNECT_MESSAGE());
  EXPECT_EQ(card->okButton().current_title(), KNString::IDS_OK_STR());
  EXPECT_EQ(card->checkmarkImageView().mark(), DrawnMarkView::Mark::kCheck);
  EXPECT_NEAR(Middle(*card).y, 368, 1);
  Compare("dropbox_account_added");
  // Showing the card must not announce anything; only the tap on OK does.
  EXPECT_EQ(done, 0);
  Tap(card->okButton());
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(card_up_at_completion);

  // Without a screen to present over, the link is announced all the same.
  screen_.window()->set_root_view_controller(nullptr);
  AccountAdded::displayAccountLinkedPromptWithCompletion([&] { ++done; });
  m_.loop.RunUntilIdle();
  EXPECT_EQ(done, 2);
}

TEST_F(DropboxPromptCards, AFileListAsksForThePromotionAfterItAppearsAndWhenTheAppBecomesActive) {
  KNDropboxPromotionSlot::install([] { Promotion::displayPromotionPromptIfAppropriate(); });
  defaults_.SetBool("fileBrowserSourceSwitcherShown", true);  // not the first start
  KNFileListCollation collation{"en_US"};
  auto list = std::make_shared<testing::TestListScreen>(std::make_shared<testing::ScriptedContents>(),
                                                        testing::ListHooks{}, &collation);
  auto navigation = std::make_shared<ui::NavigationController>(list);
  screen_.window()->set_root_view_controller(navigation);
  // Half a second short of the delay nothing may show; the next step of one second ends half a
  // second past it, which pins the card's arrival to that window.
  m_.loop.AdvanceBy(KNDropboxPromotionSlot::kDelay - 0.5);
  EXPECT_EQ(navigation->presented_view_controller(), nullptr);  // not at once
  m_.loop.AdvanceBy(1);
  // The navigation controller is now the window's root, so the card is found there and not on
  // root_, which the fixture's Shown looks at.
  auto* card = dynamic_cast<Promotion*>(navigation->presented_view_controller());
  ASSERT_NE(card, nullptr);
  Tap(card->remindButton());
  EXPECT_EQ(navigation->presented_view_controller(), nullptr);
  EXPECT_EQ(dropboxPromptShowRemainingCount.get(), 2);

  // The same day the app becomes active again: the list asks, the card
  // declines; a day later it shows.
  platform::dispatch::NotificationCenter::Default().Post(ui::kDidBecomeActiveNotification);
  // The delay passes in full, so the missing card is a refusal, based on the date stored at the
  // first showing, and not a matter of waiting too little.
  m_.loop.AdvanceBy(KNDropboxPromotionSlot::kDelay + 0.5);
  EXPECT_EQ(navigation->presented_view_controller(), nullptr);
  dropboxPromptLastShownDate.set(platform::settings::Date{0});
  platform::dispatch::NotificationCenter::Default().Post(ui::kDidBecomeActiveNotification);
  m_.loop.AdvanceBy(KNDropboxPromotionSlot::kDelay + 0.5);
  EXPECT_NE(dynamic_cast<Promotion*>(navigation->presented_view_controller()), nullptr);

  // The slot outlives the test, so the hook is removed; the last card goes with its root
  // controller, and the loop is then run until nothing is pending.
  KNDropboxPromotionSlot::install(nullptr);
  screen_.window()->set_root_view_controller(nullptr);
  m_.loop.RunUntilIdle();
}

}  // namespace
}  // namespace dropbox_prompt_cards_test
}  // namespace app
