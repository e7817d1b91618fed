/*
 * Holds the process-wide factory behind make(), install() and installed(), with the recorder as
 * the fallback.
 */
#include "app/integration/kn_fte_card_deck.h"

namespace app {

namespace {

std::function<std::shared_ptr<KNFTECardDeck>()>& Factory() {
  // Allocated once and never freed, so it stays usable during static destruction.
  static auto* factory = new std::function<std::shared_ptr<KNFTECardDeck>()>;
  return *factory;
}

}  // namespace

std::shared_ptr<KNFTECardDeck> KNFTECardDeck::make() {
  // A factory that returns null also ends in the recorder, although installed() still says true.
  if (const auto& factory = Factory())
    if (auto deck = factory()) return deck;
  return std::make_shared<KNFTECardDeckRecorder>();
}

bool KNFTECardDeck::installed() { return static_cast<bool>(Factory()); }

void KNFTECardDeck::install(std::function<std::shared_ptr<KNFTECardDeck>()> factory) { Factory() = std::move(factory); }

}  // namespace app
