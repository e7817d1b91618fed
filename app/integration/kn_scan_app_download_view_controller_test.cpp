// The scan app's promotion: the six rows of its layout table, the badge
// asset in the app's language, no promotion without a store page, and
// its three ends: download opens the store page and closes, not now
// closes and then runs the app's own scan, close only closes.
#include "app/integration/kn_scan_app_download_view_controller.h"

#include <gtest/gtest.h>

#include "app/files/testing/local_files_environment.h"
#include "app/integration/kn_app_scan_promotion.h"
#include "app/integration/kn_zfk_target.h"
#include "app/strings/kn_string.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"

namespace app {
namespace {

namespace ui = platform::ui;
using Promotion = KNScanAppDownloadViewController;

// Fixture that shows the promotion over root_ on a recorded 1024 by 768 screen. Each test drives
// the loop m_ and the screen by hand, so nothing moves on until it waits or advances them. The
// skip action writes to the fixture, so a test that shows the screen several times reads
// accumulated results.
class ScanPromotion : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::LocalFilesEnvironment::shared();
    ui::Application::Shared().set_key_window(screen_.window());
    root_ = std::make_shared<ui::ViewController>();
    screen_.window()->set_root_view_controller(root_);
    m_.loop.RunUntilIdle();
  }
  // The store page setting lives in the process-wide defaults. Left there, it would make the
  // availability test, which starts by expecting no promotion, depend on the order the tests run
  // in.
  void TearDown() override {
    ui::Application::Shared().set_key_window(nullptr);
    platform::settings::UserDefaults::Standard().RemoveObject(kScanAppStorePageSetting);
  }
  std::shared_ptr<Promotion> Show() {
    // The action notes what it finds at the moment it runs: true while root_ still presents
    // something, false once the screen has gone. A plain counter could not tell the two orders
    // apart.
    auto promotion = Promotion::scanAppDownloadViewControllerWithSkipDownloadAction([this] {
      skipped_while_shown_.push_back(root_->presented_view_controller() != nullptr);
    });
    root_->Present(promotion, false);
    screen_.Wait(1);
    return promotion;
  }

  ui::testing::ManualMainLoop m_;
  ui::RecordingBackEnd screen_{{1024, 768}};
  std::shared_ptr<ui::ViewController> root_;
  // One entry per run of the skip action, so the size counts the runs and the value tells the
  // order.
  std::vector<bool> skipped_while_shown_;
};

// Row choice checked as a pure function of traits, height and orientation, with no screen shown.
// The two regular by compact cases are both portrait and differ only in height: 568 takes the
// small text and four lines with tighter gaps, 667 the regular text. Where the change lies between
// those two heights is not pinned here.
TEST_F(ScanPromotion, TheLayoutRows) {
  using Row = Promotion::LayoutRow;
  const auto compact = ui::SizeClass::kCompact, regular = ui::SizeClass::kRegular;
  const std::string small_text = KNString::IDS_SCAN_APP_DOWNLOAD_MESSAGE_COMPACT();
  const std::string regular_text = KNString::IDS_SCAN_APP_DOWNLOAD_MESSAGE_REGULAR();
  struct Case {
    ui::SizeClass vertical, horizontal;
    double height;
    ui::Orientation orientation;
    Row row;
  };
  const std::vector<Case> cases = {
      {compact, compact, 320, ui::Orientation::kLandscapeLeft, {22, 13, 5, 0.17, 0.034, 0.046, 0.061, std::nullopt}},
      {compact, regular, 414, ui::Orientation::kLandscapeRight, {30, 19, 5, 0.17, 0.034, 0.046, 0.061, std::nullopt}},
      {regular, compact, 568, ui::Orientation::kPortrait, {22, 13, 4, 0.08, 0.04, 0.035, 0.04, small_text}},
      {regular, compact, 667, ui::Orientation::kPortrait, {22, 13, 4, 0.1, 0.045, 0.04, 0.06, regular_text}},
      {regular, regular, 1024, ui::Orientation::kPortraitUpsideDown, {34, 25, 5, 0.1, 0.048, 0.06, 0.09, std::nullopt}},
      {regular, regular, 768, ui::Orientation::kLandscapeLeft, {30, 19, 3, 0.09, 0.048, 0.05, 0.06, std::nullopt}},
  };
  for (const Case& c : cases) {
    ui::TraitCollection traits;
    traits.vertical = c.vertical;
    traits.horizontal = c.horizontal;
    // The six heights all differ, so the height printed on a failure is enough to name the case.
    EXPECT_EQ(Promotion::layoutRowFor(traits, c.height, c.orientation), c.row) << c.height;
  }
}

TEST_F(ScanPromotion, GapsFollowTheMessageViewsHeight) {
  auto promotion = Show();
  // The expected row is looked up from the live traits and screen, so this test checks how a row
  // is applied, while the table test checks which row is picked.
  const auto row = Promotion::layoutRowFor(promotion->trait_collection(), ui::Screen::Main().bounds().height(),
                                           ui::Screen::Main().orientation());
  // The gaps are fractions of the message view's height, so the layout has to run before they are
  // read: a fraction of 0.1 in a view 500 high is a gap of 50.
  promotion->view()->LayoutSubviews();
  const double height = promotion->messageView().bounds().height();
  // With a height of zero both gap checks would compare 0 with 0 and pass without showing
  // anything.
  ASSERT_GT(height, 0);
  EXPECT_DOUBLE_EQ(promotion->topGap(), row.top_gap * height);
  EXPECT_DOUBLE_EQ(promotion->bottomGap(), row.bottom_gap * height);
  EXPECT_EQ(promotion->titleLabel().font().size(), row.title_size);
  EXPECT_EQ(promotion->descriptionLabel().number_of_lines(), row.description_lines);
  EXPECT_EQ(promotion->titleLabel().text(), KNString::IDS_SCAN_APP_DOWNLOAD_TITLE());
  EXPECT_EQ(promotion->skipDownloadButton().current_title(), KNString::IDS_SCAN_APP_NOT_NOW_BUTTON_STR());
  EXPECT_TRUE(promotion->may_be_dismissed());
}

// The language code goes into the asset name whole: "zh-Hans" keeps its script part and is not cut
// to "zh".
TEST_F(ScanPromotion, TheBadgeIsInTheAppsLanguage) {
  EXPECT_EQ(Promotion::downloadBadgeImageNameForLanguage("de"), "Download_on_the_App_Store_Badge_de_135x40");
  EXPECT_EQ(Promotion::downloadBadgeImageNameForLanguage("zh-Hans"), "Download_on_the_App_Store_Badge_zh-Hans_135x40");
}

// The answer changes from false to true within one test, so availability has to be read from the
// setting at each call and not remembered.
TEST_F(ScanPromotion, WithoutAStorePageThereIsNoPromotion) {
  EXPECT_FALSE(Promotion::isPromotionAvailable());
  platform::settings::UserDefaults::Standard().SetObject(kScanAppStorePageSetting,
                                                         platform::settings::Value("https://example.org/scan"));
  EXPECT_TRUE(Promotion::isPromotionAvailable());
}

// The three ends run one after another on the same fixture, and the recorded addresses and skip
// runs carry over. After the download there is one address and no skip; after not now, one of
// each; close must leave both counts at one.
TEST_F(ScanPromotion, ItsThreeEnds) {
  platform::settings::UserDefaults::Standard().SetObject(kScanAppStorePageSetting,
                                                         platform::settings::Value("https://example.org/scan"));
  Show()->downloadButton().SendActions(ui::ControlEvent::kTouchUpInside);
  screen_.Wait(1);
  EXPECT_EQ(screen_.opened_urls(), std::vector<std::string>{"https://example.org/scan"});
  EXPECT_EQ(root_->presented_view_controller(), nullptr);
  EXPECT_TRUE(skipped_while_shown_.empty());

  Show()->skipDownloadButton().SendActions(ui::ControlEvent::kTouchUpInside);
  // The skip action is due only after the screen has closed, so the loop's clock is moved on
  // before the result is read.
  m_.loop.AdvanceBy(2);
  screen_.Wait(1);
  EXPECT_EQ(root_->presented_view_controller(), nullptr);
  // Run once, after the screen had gone.
  EXPECT_EQ(skipped_while_shown_, std::vector<bool>{false});

  Show()->closeButton().SendActions(ui::ControlEvent::kTouchUpInside);
  m_.loop.AdvanceBy(2);
  screen_.Wait(1);
  EXPECT_EQ(root_->presented_view_controller(), nullptr);
  EXPECT_EQ(skipped_while_shown_.size(), 1u);
  EXPECT_EQ(screen_.opened_urls().size(), 1u);
}

// The scan tool's questions as the app answers them: the screen is due
// only with a store page and the remote switch on, and is shown over the
// controller it is asked from; no scan app is there without a handler of
// its scheme.
TEST_F(ScanPromotion, TheDownloadScreenIsDueWithAStorePageAndTheRemoteSwitchOn) {
  KNAppScanPromotion promotion;
  EXPECT_FALSE(promotion.isScanAppInstalled());
  struct Case {
    const char* label;
    bool page, switch_on, due;
  };
  // All four combinations of page and switch, so that neither condition alone can make the screen
  // due.
  const Case cases[] = {{"neither", false, false, false},
                        {"a page, the switch off", true, false, false},
                        {"the switch on, no page", false, true, false},
                        {"both", true, true, true}};
  auto& defaults = platform::settings::UserDefaults::Standard();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The page is removed explicitly because the row before may have set it: "the switch on, no
    // page" follows a row that has one.
    if (c.page) defaults.SetObject(kScanAppStorePageSetting, platform::settings::Value("https://example.org/scan"));
    else defaults.RemoveObject(kScanAppStorePageSetting);
    // The whole dictionary is replaced, so no switch value survives from the row before.
    featureSwitches.set(platform::settings::Dictionary{
        {KNZFKTarget::SCAN_APP_INTEGRATION_FEATURE(), platform::settings::Value(c.switch_on)}});
    EXPECT_EQ(promotion.shouldShowScanAppDownloadScreen(), c.due);
  }
  int skipped = 0;
  promotion.presentScanAppDownloadFromViewController(*root_, [&] { ++skipped; });
  screen_.Wait(1);
  // The cast also proves that the presented controller is the promotion itself; the assertion
  // stops the test before a null pointer would be used.
  auto* shown = dynamic_cast<Promotion*>(root_->presented_view_controller());
  ASSERT_NE(shown, nullptr);
  shown->skipDownloadButton().SendActions(ui::ControlEvent::kTouchUpInside);
  m_.loop.AdvanceBy(2);
  screen_.Wait(1);
  EXPECT_EQ(skipped, 1);
  // TearDown removes only the store page, so the switches are cleared here for the tests that
  // follow.
  featureSwitches.set(std::nullopt);
}

}  // namespace
}  // namespace app
