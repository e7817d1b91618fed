// The first-time cards of the launch: Welcome, the tools and, where the
// scan tool is available, scanning. Each card is shown once per
// installation (a boolean a card, written when it is put into a deck);
// a card added in a later release is shown alone to users who saw the
// earlier ones, with a title worded for them. No deck for screen-reader
// users, under UI automation, or when the app was started to open a file
// handed over by the Dropbox app; the launch goes on from the completion,
// which runs exactly once.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/integration/kn_fte_card_deck.h"
#include "pods/building-blocks/prefs.h"

namespace app {

// The earlier release's onboarding, which had no keys of its own: read only.
extern const pods::BBPref<pods::PrefKind::kBoolean> hasShownOnboardingExperienceVersion1;

struct FTECardData {
  std::string preferenceName;
  std::string gradientImageName, cloudsImageName, circlesImageName, bobaImageName;
  std::string titleText;
  // Used instead when an earlier card of the full deck was seen before.
  std::string titleTextUpdateOverride;
  std::string messageText;
};

class KNFTEManager {
 public:
  static std::string preferenceKey_Welcome() { return "hasShownFTEScreen_Welcome"; }
  static std::string preferenceKey_ExploreTools() { return "hasShownFTEScreen_ExploreTools"; }
  static std::string preferenceKey_ScanToPDF() { return "hasShownFTEScreen_ScanToPDF"; }

  // Whether the launch came to open a file the Dropbox app handed over
  // (the Dropbox source answers; none installed: no).
  static void setLaunchedWithDropboxOpenURL(std::function<bool()> query);

  KNFTEManager();
  const std::vector<FTECardData>& cardsData() const { return cards_data_; }

  void presentIfAppropriateWithCompletion(std::function<void()> completion);
  // The due cards into the deck, each marked shown.
  void addCardsToDeck(KNFTECardDeck& deck);

 private:
  std::vector<FTECardData> cards_data_;
};

}  // namespace app
