// The first-time cards: the four decks the stored state gives (a new
// installation, the earlier release's onboarding, the first two seen,
// all seen), no deck and no key for screen-reader users or under UI
// automation, the scan card left out while scanning is off and shown
// alone with the update title once it is on, the last card's button
// closing the deck and going on at once, exactly once.
#include "app/integration/kn_fte_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/files/kn_emm_feature_trevix.h"
#include "app/files/testing/local_files_environment.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tool_flows.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/application.h"

namespace app {
namespace {

namespace fs = std::filesystem;

class ScanFlow final : public KNToolFlows {
 public:
  bool scanFlowAvailable() const override { return true; }
};

const std::vector<std::string> kKeys = {"hasShownFTEScreen_Welcome", "hasShownFTEScreen_ExploreTools",
                                        "hasShownFTEScreen_ScanToPDF", "hasShownOnboardingExperienceVersion1"};

class FirstTimeCards : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::LocalFilesEnvironment::shared();
    installed_ = KNEMMFeatureTrevix::installAtStart();
    previous_flows_ = KNToolFlows::install(std::make_shared<ScanFlow>());
    Administer("{}");
    Forget();
    KNFTECardDeck::install([this] {
      deck_ = std::make_shared<KNFTECardDeckRecorder>();
      return deck_;
    });
  }
  void TearDown() override {
    KNFTECardDeck::install(nullptr);
    KNToolFlows::install(previous_flows_);
    platform::ui::Application::Shared().set_screen_reader_running(false);
    unsetenv("UIAutomationRunning");
    Forget();
    Administer("{}");
  }
  static void Forget() {
    for (const auto& key : kKeys) platform::settings::UserDefaults::Standard().RemoveObject(key);
  }
  static void Administer(const std::string& json) {
    auto& defaults = platform::settings::UserDefaults::Standard();
    const std::string file = defaults.location().managed_files.at(0);
    fs::create_directories(fs::path(file).parent_path());
    std::ofstream(file) << json;
    defaults.CheckForOutsideChanges();
  }
  static bool Stored(const std::string& key) { return platform::settings::UserDefaults::Standard().BoolForKey(key); }
  // The titles of the deck shown at a launch; ends counts the completions.
  std::vector<std::string> Launch() {
    deck_.reset();
    KNFTEManager manager;
    manager.presentIfAppropriateWithCompletion([this] { ++ends_; });
    std::vector<std::string> titles;
    if (deck_)
      for (const auto& card : deck_->cards()) titles.push_back(card.title);
    return titles;
  }

  std::shared_ptr<KNEMMFeatureTrevix> installed_;
  std::shared_ptr<KNToolFlows> previous_flows_;
  std::shared_ptr<KNFTECardDeckRecorder> deck_;
  int ends_ = 0;
};

TEST_F(FirstTimeCards, TheStoredStateDecidesTheDeck) {
  using Titles = std::vector<std::string>;
  struct Row {
    const char* label;
    std::vector<std::string> stored;
    Titles titles;
  };
  const std::vector<Row> rows = {
      {"a new installation", {},
       {KNString::IDS_FTE_WELCOME_TITLE(), KNString::IDS_FTE_TOOLS_TITLE(), KNString::IDS_FTE_SCAN_TITLE()}},
      {"the earlier onboarding", {"hasShownOnboardingExperienceVersion1"}, {KNString::IDS_FTE_SCAN_UPDATE_TITLE()}},
      {"the first two seen",
       {"hasShownFTEScreen_Welcome", "hasShownFTEScreen_ExploreTools"},
       {KNString::IDS_FTE_SCAN_UPDATE_TITLE()}},
      {"all seen", {"hasShownFTEScreen_Welcome", "hasShownFTEScreen_ExploreTools", "hasShownFTEScreen_ScanToPDF"}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Forget();
    for (const auto& key : row.stored) platform::settings::UserDefaults::Standard().SetBool(key, true);
    ends_ = 0;
    EXPECT_EQ(Launch(), row.titles);
    for (const auto& key : {kKeys[0], kKeys[1], kKeys[2]}) EXPECT_TRUE(Stored(key)) << key;
    if (row.titles.empty()) {
      // Nothing due: the launch goes on at once, nothing shown.
      EXPECT_EQ(ends_, 1);
      EXPECT_TRUE(deck_->requests().empty());
      continue;
    }
    EXPECT_EQ(deck_->requests(), std::vector<std::string>{"present"});
    EXPECT_EQ(ends_, 0);
    const auto& cards = deck_->cards();
    for (std::size_t i = 0; i + 1 < cards.size(); ++i) EXPECT_TRUE(cards[i].button_text.empty());
    EXPECT_EQ(cards.back().button_text, KNString::IDS_FTE_BUTTON_STR());
    // The button closes the deck (animated) and the launch goes on at once.
    cards.back().button_action();
    EXPECT_EQ(deck_->requests(), (std::vector<std::string>{"present", "dismiss animated"}));
    EXPECT_EQ(ends_, 1);
    cards.back().button_action();
    EXPECT_EQ(ends_, 1);
  }
}

TEST_F(FirstTimeCards, ScreenReaderUsersAndUIAutomationSeeNoDeckAndKeepTheirCardsDue) {
  platform::ui::Application::Shared().set_screen_reader_running(true);
  EXPECT_TRUE(Launch().empty());
  EXPECT_EQ(ends_, 1);
  platform::ui::Application::Shared().set_screen_reader_running(false);
  setenv("UIAutomationRunning", "YES", 1);
  EXPECT_TRUE(Launch().empty());
  EXPECT_EQ(ends_, 2);
  unsetenv("UIAutomationRunning");
  KNFTEManager::setLaunchedWithDropboxOpenURL([] { return true; });
  EXPECT_TRUE(Launch().empty());
  EXPECT_EQ(ends_, 3);
  KNFTEManager::setLaunchedWithDropboxOpenURL(nullptr);
  for (const auto& key : kKeys) EXPECT_FALSE(Stored(key)) << key;
  EXPECT_EQ(Launch().size(), 3u);
}

TEST_F(FirstTimeCards, TheScanCardWaitsForScanningAndComesAloneWithTheUpdateTitle) {
  Administer(R"({"com.quendal.configuration.service.scanToPDF": "NO"})");
  EXPECT_EQ(Launch(), (std::vector<std::string>{KNString::IDS_FTE_WELCOME_TITLE(), KNString::IDS_FTE_TOOLS_TITLE()}));
  EXPECT_FALSE(Stored("hasShownFTEScreen_ScanToPDF"));
  Administer("{}");
  EXPECT_EQ(Launch(), std::vector<std::string>{KNString::IDS_FTE_SCAN_UPDATE_TITLE()});
  EXPECT_TRUE(Stored("hasShownFTEScreen_ScanToPDF"));
}

}  // namespace
}  // namespace app
