/*
 * Decides at launch which first-time cards are due and hands them to a deck. The constructor
 * builds the full ordered list, presentIfAppropriateWithCompletion rules out launches that get no
 * deck, and addCardsToDeck drops the cards whose stored boolean is set. The completion runs either
 * directly, when there is nothing to show, or from the last card's button.
 */
#include "app/integration/kn_fte_manager.h"

#include "app/files/kn_shell_services.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tool_catalogue.h"
#include "platform/ui/application.h"

namespace app {

const pods::BBPref<pods::PrefKind::kBoolean> hasShownOnboardingExperienceVersion1{
    "hasShownOnboardingExperienceVersion1", false};

namespace {

std::function<bool()>& DropboxQuery() {
  static auto* query = new std::function<bool()>;
  return *query;
}

bool Shown(const std::string& key) { return pods::BBPref<pods::PrefKind::kBoolean>(key, false).get(); }
void MarkShown(const std::string& key) { pods::BBPref<pods::PrefKind::kBoolean>(key, false).set(true); }

}  // namespace

void KNFTEManager::setLaunchedWithDropboxOpenURL(std::function<bool()> query) { DropboxQuery() = std::move(query); }

KNFTEManager::KNFTEManager() {
  cards_data_.push_back({preferenceKey_Welcome(), "fte_welcomescreen_gradient", "fte_welcomescreen_clouds",
                         "fte_welcomescreen_circles", "fte_welcomescreen_boba", KNString::IDS_FTE_WELCOME_TITLE(), "",
                         KNString::IDS_FTE_WELCOME_DESCRIPTION()});
  cards_data_.push_back({preferenceKey_ExploreTools(), "fte_exploretool_gradient", "fte_exploretool_clouds",
                         "fte_exploretool_circles", "fte_exploretool_boba", KNString::IDS_FTE_TOOLS_TITLE(), "",
                         KNString::IDS_FTE_TOOLS_DESCRIPTION()});
  // Decided when the manager is constructed. While scanning is unsupported the card is not in the
  // list, so its key stays unset and a manager made later can still show it.
  if (KNToolScanToPDF::shared().supportedOnThisDevice())
    cards_data_.push_back({preferenceKey_ScanToPDF(), "fte_scan_gradient", "fte_scan_clouds", "fte_scan_circles",
                           "fte_scan_boba", KNString::IDS_FTE_SCAN_TITLE(), KNString::IDS_FTE_SCAN_UPDATE_TITLE(),
                           KNString::IDS_FTE_SCAN_DESCRIPTION()});
}

void KNFTEManager::presentIfAppropriateWithCompletion(std::function<void()> completion) {
  // Captures the completion by reference, so it serves only the early returns, before the
  // completion is moved into the button's action.
  auto done = [&completion] {
    if (completion) completion();
  };
  // These checks must come before addCardsToDeck, which marks cards as shown: a launch that
  // returns here leaves every card due for a later one.
  if (platform::ui::Application::Shared().screen_reader_running() || KNShellServices::shared().runningUIAutomation()) {
    done();
    return;
  }
  if (const auto& dropbox = DropboxQuery(); dropbox && dropbox()) {
    done();
    return;
  }
  const std::shared_ptr<KNFTECardDeck> deck = KNFTECardDeck::make();
  // Carries the older flag over to the two cards it covers. It has to happen before the deck is
  // filled; the scan key is left alone, so that card can still come.
  if (hasShownOnboardingExperienceVersion1.get()) {
    MarkShown(preferenceKey_Welcome());
    MarkShown(preferenceKey_ExploreTools());
    pods::BBPrefs::shared().synchronize();
  }
  addCardsToDeck(*deck);
  if (deck->cards().empty()) {
    done();
    return;
  }
  // The button goes on the card stored in the deck, and before present(). Its action holds the
  // deck weakly, because the deck owns the card and a strong pointer would keep it alive for good.
  KNFTECardDeck::Card& last = deck->cards().back();
  last.button_text = KNString::IDS_FTE_BUTTON_STR();
  // The launch goes on at once: it does not wait for the deck to be gone.
  last.button_action = [weak = std::weak_ptr<KNFTECardDeck>(deck), completion = std::move(completion)]() mutable {
    if (auto deck = weak.lock()) deck->dismiss(true);
    // Taking the completion out before the call leaves nothing for a second tap to run.
    if (auto once = std::move(completion)) once();
  };
  deck->present();
}

void KNFTEManager::addCardsToDeck(KNFTECardDeck& deck) {
  std::vector<KNFTECardDeck::Card> cards;
  for (std::size_t j = 0; j < cards_data_.size(); ++j) {
    const FTECardData& data = cards_data_[j];
    if (Shown(data.preferenceName)) continue;
    const std::size_t k = cards.size();
    KNFTECardDeck::Card card;
    card.gradient_image = data.gradientImageName;
    card.clouds_image = data.cloudsImageName;
    card.circles_image = data.circlesImageName;
    card.boba_image = data.bobaImageName;
    // j is the place in the full list, k the place in this deck; they differ once an earlier card
    // was skipped. With all three due, the scan card has j = 2 and k = 2 and keeps its normal
    // title; with the first two seen, k = 0 and the update title is used.
    card.title = !data.titleTextUpdateOverride.empty() && k != j ? data.titleTextUpdateOverride : data.titleText;
    card.message = data.messageText;
    cards.push_back(std::move(card));
    // Shown from the moment it is in a deck: an interrupted deck is not shown again.
    MarkShown(data.preferenceName);
  }
  pods::BBPrefs::shared().synchronize();
  deck.setViewControllers(std::move(cards));
}

}  // namespace app
