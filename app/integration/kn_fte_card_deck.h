// The deck of first-time cards as the first-run manager fills and shows
// it: full-screen pages of four artwork layers, a title and a message, a
// button on the last. The service screens install the real deck; until
// they do, a recorder keeps the cards and notes what was asked of it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace app {

class KNFTECardDeck {
 public:
  struct Card {
    std::string gradient_image, clouds_image, circles_image, boba_image;
    std::string title, message;
    // Empty: the card shows no button.
    std::string button_text;
    std::function<void()> button_action;
  };

  virtual ~KNFTECardDeck() = default;
  // A new deck of the installed kind (the recorder until one is).
  static std::shared_ptr<KNFTECardDeck> make();
  // null: the recorder again.
  static void install(std::function<std::shared_ptr<KNFTECardDeck>()> factory);
  // Whether a deck of the service screens is installed (else the recorder).
  static bool installed();

  virtual void setViewControllers(std::vector<Card> cards) { cards_ = std::move(cards); }
  std::vector<Card>& cards() { return cards_; }
  // Over the frontmost screen, without animation.
  virtual void present() = 0;
  virtual void dismiss(bool animated) = 0;

 private:
  std::vector<Card> cards_;
};

class KNFTECardDeckRecorder final : public KNFTECardDeck {
 public:
  void present() override { requests_.push_back("present"); }
  void dismiss(bool animated) override { requests_.push_back(animated ? "dismiss animated" : "dismiss"); }
  const std::vector<std::string>& requests() const { return requests_; }

 private:
  std::vector<std::string> requests_;
};

}  // namespace app
