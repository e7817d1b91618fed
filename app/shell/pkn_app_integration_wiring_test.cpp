// The app integration reached from the running app: a URL of the scan
// app's request goes through the delegate's handlers to the integration
// (only with the scan app as its sender), its document opens once the
// launch is over, the root screen shows the strip back to the scan app for
// it, and the launch asks for fresh remote switches and the first-time
// cards once a deck exists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/browser/kn_file_browser_view_controller.h"
#include "app/files/kn_document_viewer.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/kn_shell_services.h"
#include "app/files/pkn_file_info_utils.h"
#include "app/integration/kn_app_integration_utils.h"
#include "app/integration/kn_fte_card_deck.h"
#include "app/integration/kn_fte_manager.h"
#include "app/integration/kn_zfk_target.h"
#include "app/shell/kn_root_view_controller.h"
#include "app/browser/kn_file_browser_view_controller.h"
#include "app/shell/pkn_app_delegate.h"
#include "app/shell/pkn_app_launch_services.h"
#include "app/shell/testing/shell_doubles.h"
#include "app/tools/kn_home_tool_screen.h"
#include "app/tools/kn_viewer_tool_screen.h"
#include "platform/dispatch/notification_center.h"
#include "platform/files/files.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/recording_back_end.h"
#include "pods/building-blocks/file_utilities.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/emm/emm_application.h"

namespace app {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
using testing::HomePage;
using testing::NoReachability;

const std::string kScanApp = "com.quendal.scan.ios";
const std::string kGroup = "group.com.quendal.wiring";

// The services of a test: the frame as the root screen; cards when due.
class WiringServices final : public PKNLaunchServicesRecorder {
 public:
  std::shared_ptr<ui::ViewController> createRootViewController() override {
    return std::make_shared<KNRootViewController>();
  }
};

// Keeps the document it was asked to open as the open one.
class OpeningViewer final : public KNDocumentViewer {
 public:
  void loadAndOpenDocWithFileInfo(const PKNFileInfoPtr& info, std::uint32_t) override { open = info; }
  bool documentOpened() const override { return open != nullptr; }
  bool documentOpenPending() const override { return false; }
  PKNFileInfoPtr currentDocFileInfo() const override { return open; }
  void closeDocument() override { open = nullptr; }
  PKNFileInfoPtr open;
};

class Wiring : public ::testing::Test {
 protected:
  void SetUp() override {
    // Where the file model puts files: the Documents folder it found first.
    documents_ = pods::BBDocumentsDirectoryPath();
    fs::create_directories(documents_);
    features_ = KNEMMFeatureTrevix::installAtStart();
    KNFileSystemRegistry::shared().resetForTesting();
    KNDocumentViewer::install(viewer_);
    KNHomeToolScreen::install([this] { return home_; });
    container_ = platform::files::ApplicationGroupContainer(kGroup);
    ASSERT_FALSE(container_.empty());
  }
  void TearDown() override {
    if (delegate_) delegate_->waitUntilIdle();
    delegate_.reset();
    loop_.RunUntilIdle();
    KNDocumentViewer::install(nullptr);
    KNHomeToolScreen::install(nullptr);
    KNFileSystemRegistry::shared().resetForTesting();
    for (const auto& entry : fs::directory_iterator(documents_))
      if (entry.path().filename().string().rfind("wiring", 0) == 0) fs::remove(entry.path());
    pods::EMMApplication::shared().enableStateChanged().WaitUntilIdle();
    ui::Application::Shared().set_key_window(nullptr);
  }
  PKNAppDelegate& Launch() {
    delegate_ = std::make_shared<PKNAppDelegate>(screen_.window(), services_, std::make_shared<NoReachability>());
    delegate_->applicationDidFinishLaunchingWithOptions({});
    platform::dispatch::NotificationCenter::Default().Post(ui::kDidBecomeActiveNotification);
    loop_.RunUntilIdle();
    return *delegate_;
  }
  std::string InContainer(const std::string& name, const std::string& text) {
    const fs::path path = fs::path(container_) / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  static std::string Request(const std::string& name, const std::string& extra = "") {
    return "com.quendal.Folivo.openFromSharedContainer://open?appGroupID=" + kGroup + "&relativePath=" + name + extra;
  }
  static platform::settings::Dictionary From(const std::optional<std::string>& sender) {
    platform::settings::Dictionary options;
    if (sender) options[PKNAppDelegate::kOpenURLOptionsSourceApplicationKey] = platform::settings::Value(*sender);
    return options;
  }

  pods::testing::TestFolders folders_;
  std::shared_ptr<platform::ManualClock> clock_ = std::make_shared<platform::ManualClock>();
  platform::dispatch::MainLoop loop_{platform::dispatch::MakeManualDriver(clock_)};
  platform::dispatch::MainLoop::ScopedMain main_{loop_};
  ui::RecordingBackEnd screen_{{1024, 768}};
  std::shared_ptr<WiringServices> services_ = std::make_shared<WiringServices>();
  std::shared_ptr<OpeningViewer> viewer_ = std::make_shared<OpeningViewer>();
  std::shared_ptr<HomePage> home_ = std::make_shared<HomePage>();
  std::shared_ptr<KNEMMFeatureTrevix> features_;
  std::string documents_, container_;
  std::shared_ptr<PKNAppDelegate> delegate_;
};

TEST_F(Wiring, OnlyTheScanAppsRequestIsTakenByTheIntegration) {
  PKNAppDelegate& delegate = Launch();
  struct Case {
    const char* label;
    std::optional<std::string> sender;
    bool taken;
  };
  const Case cases[] = {
      {"the scan app", kScanApp, true},
      {"no sender (the desktop names none)", std::nullopt, false},
      {"another application", "com.quendal.scan.ios.evil", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    viewer_->open = nullptr;
    const std::string name = "wiring" + std::to_string(n++) + ".pdf";
    const std::string source = InContainer(name, "%PDF-1.4 wiring\n");
    EXPECT_TRUE(delegate.applicationOpenURL(Request(name), From(c.sender)));
    loop_.RunUntilIdle();
    // Taken: moved into Documents and opened there. Not taken: it reaches
    // the open-file handler, which opens only files.
    EXPECT_EQ(fs::exists(source), !c.taken);
    EXPECT_EQ(fs::exists(documents_ + "/" + name), c.taken);
    ASSERT_EQ(viewer_->open != nullptr, c.taken);
    if (c.taken) {
      EXPECT_EQ(viewer_->open->path(), documents_ + "/" + name);
    }
  }
}

TEST_F(Wiring, TheRootShowsTheStripBackForTheDocumentTheScanAppHandedOver) {
  PKNAppDelegate& delegate = Launch();
  KNRootViewController& root = *delegate.rootViewController();
  bool tapped = false;
  // Nothing handed over: no strip.
  EXPECT_FALSE(KNShellServices::shared().showTopAuxiliaryBarWithAction([&] { tapped = true; }));
  viewer_->open = PKNFileInfoUtils::fileInfoForPath(InContainer("wiring-other.pdf", "%PDF-1.4\n"), std::nullopt);
  EXPECT_FALSE(KNShellServices::shared().showTopAuxiliaryBarWithAction([&] { tapped = true; }));

  InContainer("wiring-back.pdf", "%PDF-1.4 back\n");
  delegate.applicationOpenURL(Request("wiring-back.pdf", "&returnTitleBar=Back%20to%20Scan&returnURL=" + kScanApp +
                                                             "://done"),
                              From(kScanApp));
  loop_.RunUntilIdle();
  ASSERT_NE(viewer_->open, nullptr);
  EXPECT_TRUE(KNShellServices::shared().showTopAuxiliaryBarWithAction([&] { tapped = true; }));
  ASSERT_NE(root.topBarViewController(), nullptr);
  EXPECT_EQ(root.topBarViewController()->barTitle(), "Back to Scan");
  EXPECT_EQ(root.topAuxiliaryBarOuterHeight.constant, KNTopAuxiliaryBarViewController::height());
  root.topBarViewController()->tapped();
  EXPECT_TRUE(tapped);
  // The file model names the file on the way back: an open document of
  // another name is not the one to leave.
  KNShellServices::shared().returnToSourceAppForFile("wiring-other.pdf");
  KNShellServices::shared().returnToSourceAppForFile("wiring-back.pdf");
  // The document screen takes the strip away with it.
  KNShellServices::shared().hideTopAuxiliaryBar();
  EXPECT_EQ(root.topBarViewController(), nullptr);
  EXPECT_EQ(root.topAuxiliaryBarOuterHeight.constant, 0);
}

// A document's open report names the list it was opened from: the file
// browser's active source.
TEST_F(Wiring, TheOpenReportNamesTheFileBrowsersActiveSource) {
  Launch();
  loop_.RunUntilIdle();
  const std::shared_ptr<KNFileBrowserViewController> browser = KNFileBrowserViewController::shared();
  const std::shared_ptr<KNFileBrowserSourceProtocol> before = browser->activeSource();
  browser->setActiveSource(KNFileBrowserSourceSectionRecent::shared()->sources().front());
  loop_.RunUntilIdle();
  EXPECT_EQ(KNShellServices::shared().activeFileListAnalyticsType(), std::optional<std::string>("Recent"));
  if (before) browser->setActiveSource(before);
}

// The file model's prompts (the Dropbox promotion) stay away while the
// tool switcher is open.
TEST_F(Wiring, TheFileModelSeesWhetherTheToolSwitcherIsOpen) {
  PKNAppDelegate& delegate = Launch();
  loop_.RunUntilIdle();
  EXPECT_FALSE(KNShellServices::shared().toolsMenuVisible());
  delegate.showToolsMenu();
  loop_.AdvanceBy(1);  // past the slide
  EXPECT_TRUE(KNShellServices::shared().toolsMenuVisible());
  delegate.hideToolsMenu();
  loop_.AdvanceBy(1);
  EXPECT_FALSE(KNShellServices::shared().toolsMenuVisible());
}

TEST_F(Wiring, TheDocumentScreensWayBackShowsTheHomeTool) {
  PKNAppDelegate& delegate = Launch();
  KNRootViewController& root = *delegate.rootViewController();
  delegate.activateTool(KNTool::organizePages());
  loop_.RunUntilIdle();
  ASSERT_EQ(root.activeTool(), &KNTool::organizePages());
  KNShellServices::shared().activateHomeTool();
  loop_.RunUntilIdle();
  EXPECT_EQ(root.activeTool(), &KNTool::home());
}

TEST_F(Wiring, TheLaunchAsksForTheRemoteSwitches) {
  // A switch stored on is settled for the run without a request; the
  // scan app's switch is added off on first use.
  featureSwitches.set(platform::settings::Dictionary{
      {KNZFKTarget::SCAN_APP_INTEGRATION_FEATURE(), platform::settings::Value(true)}});
  PKNAppLaunchServices services;
  services.updateFeatureSwitchesOnAppLaunch();
  EXPECT_TRUE(KNZFKTarget::shared()->updatedScanAppIntegrationFeatureSwitchInThisSession());
  EXPECT_TRUE(KNZFKTarget::shared()->scanAppIntegrationFeatureEnabled());
  featureSwitches.set(std::nullopt);
}

TEST_F(Wiring, TheCardsWaitForADeckAndHoldTheLaunchWhileShown) {
  const std::string keys[] = {KNFTEManager::preferenceKey_Welcome(), KNFTEManager::preferenceKey_ExploreTools(),
                              KNFTEManager::preferenceKey_ScanToPDF()};
  auto& defaults = platform::settings::UserDefaults::Standard();
  for (const auto& key : keys) defaults.RemoveObject(key);
  PKNAppLaunchServices services;
  // No deck screen yet: the launch goes on and no card counts as seen.
  int continued = 0;
  services.presentFirstTimeExperience([&] { ++continued; });
  EXPECT_EQ(continued, 1);
  for (const auto& key : keys) EXPECT_FALSE(defaults.ObjectForKey(key).has_value()) << key;
  // With a deck: shown, and the launch goes on once its last button is pressed.
  std::shared_ptr<KNFTECardDeckRecorder> deck;
  KNFTECardDeck::install([&] { return deck = std::make_shared<KNFTECardDeckRecorder>(); });
  services.presentFirstTimeExperience([&] { ++continued; });
  ASSERT_NE(deck, nullptr);
  EXPECT_EQ(deck->requests(), std::vector<std::string>{"present"});
  EXPECT_EQ(continued, 1);
  ASSERT_FALSE(deck->cards().empty());
  deck->cards().back().button_action();
  EXPECT_EQ(continued, 2);
  KNFTECardDeck::install(nullptr);
  for (const auto& key : keys) defaults.RemoveObject(key);
}

}  // namespace
}  // namespace app
