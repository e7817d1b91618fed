// The scan promotion with fake answers for the scan app, the remote switch
// and the network, and the managed configuration through the settings
// store: the kind's four rules, the banner and download-screen rules, the
// download screen's count, the analytics texts, and the banner's content,
// buttons and refreshing.
#include "app/account/kn_scan_promotion_utils.h"

#include <gtest/gtest.h>

#include "app/account/kn_scan_banner_view.h"
#include "app/analytics/kn_zfk_analytics.h"
#include "app/browser/pkn_file_list_view_controller.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/notification_center.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/analytics_client.h"
#include "pods/building-blocks/zfk_analytics.h"
#include "pods/emm/emm_application.h"
#include "tests/support/testing.h"

namespace app {
namespace {

namespace settings = platform::settings;

// Runs the shared promotion object against answers the tests can change. SetUp() installs a
// recording analytics client, the managed switches and an environment whose functions read the
// fixture's fields; a test then sets a field such as remote_ or calls Manage() and asks again.
// Since the promotion object, settings and analytics are shared by the process, TearDown() puts
// back consent and the feature set and clears the rest. Events are checked as whole ordered lists
// through events(), so an extra event fails as well as a missing one.
class ScanPromotion : public ::testing::Test {
 protected:
  void SetUp() override {
    KNZFKAnalytics::ResetSharedForTesting();
    KNZFKAnalytics::SetCohortDraw([] { return 1; });
    // Saved before it is overwritten, for TearDown().
    consented_before_ = pods::userOptInStatus.get();
    pods::userOptInStatus.set(true);
    analytics_ = KNZFKAnalytics::Make(client_);
    // Must be read before installAtStart() replaces it.
    previous_features_ = pods::EMMApplication::shared().feature();
    KNEMMFeatureTrevix::installAtStart();
    auto& defaults = settings::UserDefaults::Standard();
    // With the stored values gone, the preferences read their declared defaults: 3 showings left,
    // banner not dismissed, button not tapped.
    for (const auto* key : {scanAppDownloadScreenDisplayRemainingCount.name().c_str(),
                            scanBannerVersion2Dismissed.name().c_str(), analyticsScanBannerScanButtonTapped.name().c_str()})
      defaults.RemoveObject(key);
    Manage(true, true);
    Fake();
    // Drops whatever the set-up itself recorded, so the tests count from an empty list.
    client_->clear();
  }
  void TearDown() override {
    settings::UserDefaults::Standard().RemoveObject(pods::EMMFeature::managedConfigurationKey);
    pods::EMMApplication::shared().setFeature(previous_features_);
    // The fake answers capture this fixture. Left in the shared object, they would be called after
    // it is destroyed.
    KNScanPromotionUtils::shared().setEnvironment({});
    KNZFKAnalytics::ResetSharedForTesting();
    KNZFKAnalytics::SetCohortDraw(nullptr);
    pods::userOptInStatus.set(consented_before_);
  }
  // The administrator's scan switches.
  static void Manage(bool scan_to_pdf, bool scan_app) {
    // Replaces the whole managed dictionary, so each call states both switches and nothing lingers
    // from the one before.
    settings::Dictionary managed{{KNEMMFeatureTrevix::scanToPDFFeature, settings::Value(scan_to_pdf)},
                                 {KNEMMFeatureTrevix::scanAppIntegrationFeature, settings::Value(scan_app)}};
    settings::UserDefaults::Standard().SetObject(pods::EMMFeature::managedConfigurationKey, settings::Value(managed));
  }
  void Fake() {
    KNScanPromotionUtils::Environment environment;
    // The functions read the fields when asked, so changing a field is enough and the environment
    // need not be set again. The tablet answer stays unset and therefore reads as no.
    environment.isScanAppInstalled = [this] { return installed_; };
    environment.scanAppIntegrationFeatureEnabled = [this] { return remote_; };
    environment.updatedScanAppIntegrationFeatureSwitchInThisSession = [this] { return updated_; };
    environment.networkReachable = [this] { return reachable_; };
    environment.presentDownloadScreen = [this](platform::ui::ViewController&, std::function<void()> skip) {
      ++download_screens_;
      // Kept rather than run, so a test decides when the user skips.
      skip_ = std::move(skip);
    };
    environment.handleScanToPDFWorkflow = [this] { ++scans_; };
    KNScanPromotionUtils::shared().setEnvironment(environment);
  }
  std::vector<std::string> events() const { return client_->names("trackAction"); }

  platform::ui::testing::ManualMainLoop main_;
  std::shared_ptr<pods::RecordingAnalyticsClient> client_ = std::make_shared<pods::RecordingAnalyticsClient>();
  std::shared_ptr<KNZFKAnalytics> analytics_;
  std::shared_ptr<pods::EMMFeature> previous_features_;
  bool consented_before_ = false;
  bool installed_ = false, remote_ = false, updated_ = true, reachable_ = true;
  int download_screens_ = 0, scans_ = 0;
  std::function<void()> skip_;
};

TEST_F(ScanPromotion, TheKindByItsFourRules) {
  struct Case {
    const char* why;
    bool remote, installed, reachable, managed_scan_app;
    std::int64_t remaining;
    KNScanBannerPromotionType kind;
    bool can_install, download_screen;
  };
  const auto kScanTool = KNScanBannerPromotionTypeScanTool;
  // The defaults make the rows readable as steps: from "installable, count left", taking away the
  // count, the network or the managed switch each falls back to the scanner. With the count at 0
  // installing is still possible, yet the download screen is not due.
  for (const Case& c : std::vector<Case>{
           {"remote switch off", false, false, true, true, 3, kScanTool, true, false},
           {"remote off, installed", false, true, true, true, 3, kScanTool, false, false},
           {"installable, count left", true, false, true, true, 3, KNScanBannerPromotionTypeDownloadScanApp, true, true},
           {"installable, count spent", true, false, true, true, 0, kScanTool, true, false},
           {"no network", true, false, false, true, 3, kScanTool, false, false},
           {"managed off, not installed", true, false, true, false, 3, kScanTool, false, false},
           {"installed, allowed", true, true, true, true, 3, KNScanBannerPromotionTypeOpenScanApp, false, false},
           {"installed, managed off", true, true, true, false, 3, kScanTool, false, false},
       }) {
    SCOPED_TRACE(c.why);
    remote_ = c.remote;
    installed_ = c.installed;
    reachable_ = c.reachable;
    Manage(true, c.managed_scan_app);
    // Set in every row because preferences persist; otherwise the row with 0 would carry over into
    // the next ones.
    scanAppDownloadScreenDisplayRemainingCount.set(c.remaining);
    const KNScanPromotionUtils& utils = KNScanPromotionUtils::shared();
    EXPECT_EQ(utils.scanBannerPromotionType(), c.kind);
    EXPECT_EQ(utils.canInstallScanApp(), c.can_install);
    EXPECT_EQ(utils.shouldShowScanAppDownloadScreen(), c.download_screen);
  }
}

TEST_F(ScanPromotion, ByDefaultTheBannerOffersTheBuiltInScanner) {
  // Replaces the fakes with an empty environment. The network then comes from the real monitor,
  // but the remote switch reads off, so its answer cannot change the results below.
  KNScanPromotionUtils::shared().setEnvironment({});
  EXPECT_EQ(KNScanPromotionUtils::shared().scanBannerPromotionType(), KNScanBannerPromotionTypeScanTool);
  EXPECT_FALSE(KNScanPromotionUtils::shared().shouldShowScanAppDownloadScreen());
  // Still needs the managed switch that SetUp() turned on; the environment's defaults alone would
  // not be enough.
  EXPECT_TRUE(KNScanPromotionUtils::shared().canShowBanner());
}

TEST_F(ScanPromotion, WhenTheBannerMayShow) {
  KNScanPromotionUtils& utils = KNScanPromotionUtils::shared();
  EXPECT_TRUE(utils.canShowBanner());
  // From here one condition is broken at a time and restored before the next, so each refusal has
  // a single cause.
  updated_ = false;
  EXPECT_FALSE(utils.canShowBanner());
  EXPECT_EQ(utils.bannerView(), nullptr);
  updated_ = true;
  Manage(false, true);
  EXPECT_FALSE(utils.canShowBanner());
  Manage(true, true);
  // Without a feature set both managed questions read off, although the stored dictionary still
  // allows them.
  pods::EMMApplication::shared().setFeature(nullptr);
  EXPECT_FALSE(utils.canShowBanner());
  EXPECT_FALSE(utils.canInstallScanApp());
  // Has to come before the dismissal is set; otherwise the missing feature set would explain the
  // refusal by itself.
  KNEMMFeatureTrevix::installAtStart();
  scanBannerVersion2Dismissed.set(true);
  EXPECT_FALSE(utils.canShowBanner());
  // bannerView() gave up before its tracking call, so the refused banner left no event.
  EXPECT_TRUE(events().empty());
}

TEST_F(ScanPromotion, TheDownloadScreenCountsDown) {
  // The other conditions already hold after SetUp(); the remote switch is the one that starts off.
  remote_ = true;
  KNScanPromotionUtils& utils = KNScanPromotionUtils::shared();
  platform::ui::ViewController from;
  int skipped = 0;
  // The rule is asked before each showing, at counts 3, 2 and 1, and must still say yes at 1.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(utils.shouldShowScanAppDownloadScreen());
    utils.presentScanAppDownloadFromViewController(from, [&] { ++skipped; });
  }
  EXPECT_EQ(download_screens_, 3);
  EXPECT_EQ(scanAppDownloadScreenDisplayRemainingCount.get(), 0);
  EXPECT_FALSE(utils.shouldShowScanAppDownloadScreen());
  // Calling an empty function would throw, so the test stops here if none was handed over.
  ASSERT_TRUE(skip_);
  skip_();
  // Three callbacks were passed in, but skip_ holds the last one alone, and it ran once.
  EXPECT_EQ(skipped, 1);
  EXPECT_EQ(events(), std::vector<std::string>(3, "Scan:Scan Promotion:Scan Promotion Shown"));
}

TEST_F(ScanPromotion, AnalyticsTextsByKind) {
  struct Case {
    bool remote, installed;
    std::string shown, closed;
  };
  // Two flags are enough to reach each kind, because the count, network and managed switch keep
  // their favourable values. In the last row the scanner's banner is shown while the app is
  // installed, so the closing text says "Installed" although the shown text speaks of the
  // component.
  for (const Case& c : std::vector<Case>{
           {true, false, "Scan:Scan Promotion:Learn More Banner Shown", "Scan:Scan Promotion:Learn More Banner Closed"},
           {true, true, "Scan:Scan Promotion:Scan Now Banner Shown For Scan App",
            "Scan:Scan Promotion:Scan Now Banner Closed When Scan App Installed"},
           {false, false, "Scan:Scan Promotion:Scan Now Banner Shown For Scan Component",
            "Scan:Scan Promotion:Scan Now Banner Closed When Scan App Not Installed"},
           {false, true, "Scan:Scan Promotion:Scan Now Banner Shown For Scan Component",
            "Scan:Scan Promotion:Scan Now Banner Closed When Scan App Installed"},
       }) {
    SCOPED_TRACE(c.shown);
    remote_ = c.remote;
    installed_ = c.installed;
    // Each row compares the full list, so the previous row's two events have to go.
    client_->clear();
    KNScanPromotionUtils::shared().trackAnalyticsForBannerShown();
    KNScanPromotionUtils::shared().trackAnalyticsForBannerClosed();
    EXPECT_EQ(events(), (std::vector<std::string>{c.shown, c.closed}));
  }
}

TEST_F(ScanPromotion, TheBannerItsContentAndButtons) {
  // Remote switch on, app not installed, count 3 and network up: the download kind.
  remote_ = true;
  auto banner = KNScanPromotionUtils::shared().bannerView();
  ASSERT_TRUE(banner);
  EXPECT_EQ(events(), std::vector<std::string>{"Scan:Scan Promotion:Learn More Banner Shown"});
  EXPECT_EQ(banner->cameraIconName(), "S_ScanCamera_22");
  EXPECT_EQ(banner->bannerTitleLabel->text(), KNString::IDS_SCAN_APP_PROMOTIONAL_BANNER_TITLE());
  // The phone text, since the environment gives no tablet answer.
  EXPECT_EQ(banner->bannerDescriptionLabel->text(), KNString::IDS_SCAN_APP_PROMOTIONAL_BANNER_MESSAGE_IPHONE_REGULAR());
  EXPECT_EQ(banner->scanButton->accessibility_label(), KNString::IDS_LEARN_MORE_BUTTON_STR());
  EXPECT_EQ(banner->closeButton->accessibility_label(), KNString::IDS_CLOSE_STR());
  EXPECT_EQ(banner->scanButton->cornerRadius(), 18);
  EXPECT_EQ(banner->scanButton->style(), pods::BBRectangleButton::kFilled);

  // The network goes: the lists' next showing turns it into the scanner's banner.
  reachable_ = false;
  // Changing the field tells the banner nothing; this notification is what makes it ask again.
  platform::dispatch::NotificationCenter::Default().Post(PKNFileListViewController::notificationBannerWillAppear());
  main_.loop.AdvanceBy(1);
  EXPECT_EQ(banner->cameraIconName(), "Icon_R7Scan");
  EXPECT_EQ(banner->bannerTitleLabel->text(), KNString::IDS_SCAN_PROMOTIONAL_BANNER_TITLE());
  EXPECT_EQ(banner->bannerDescriptionLabel->text(), KNString::IDS_SCAN_PROMOTIONAL_BANNER_MESSAGE_REGULAR());
  EXPECT_EQ(banner->scanButton->accessibility_label(), KNString::IDS_SCAN_PROMOTIONAL_BANNER_BUTTON_OTHER_STR());
  // The count is still 3, so the refresh kept its observer.
  EXPECT_TRUE(banner->observingBannerWillAppear());
  // The count spent, the observer stops after its next refresh.
  scanAppDownloadScreenDisplayRemainingCount.set(0);
  platform::dispatch::NotificationCenter::Default().Post(PKNFileListViewController::notificationBannerWillAppear());
  main_.loop.AdvanceBy(1);
  EXPECT_FALSE(banner->observingBannerWillAppear());

  // The buttons do not depend on the observers: the tap still reaches the scan action after
  // refreshing has stopped.
  banner->scanButton->SendActions(platform::ui::ControlEvent::kTouchUpInside);
  EXPECT_EQ(scans_, 1);
  EXPECT_TRUE(analyticsScanBannerScanButtonTapped.get());

  int removals = 0;
  auto token = platform::dispatch::NotificationCenter::Default().AddObserver(
      PKNFileListViewController::notificationBottomBannerRemoval(), nullptr, nullptr,
      [&](const platform::dispatch::Notification&) { ++removals; });
  // Removes the "Learn More" event from the banner's creation, leaving the closing event alone in
  // the list.
  client_->clear();
  banner->closeButton->SendActions(platform::ui::ControlEvent::kTouchUpInside);
  main_.loop.AdvanceBy(1);
  EXPECT_EQ(removals, 1);
  EXPECT_TRUE(scanBannerVersion2Dismissed.get());
  // The closing text follows the present state, with network gone and count 0, not the kind the
  // banner was created with.
  EXPECT_EQ(events(), std::vector<std::string>{"Scan:Scan Promotion:Scan Now Banner Closed When Scan App Not Installed"});
  // The stored dismissal outlasts this banner and stops the next one from being made.
  EXPECT_EQ(KNScanPromotionUtils::shared().bannerView(), nullptr);
}

}  // namespace
}  // namespace app
