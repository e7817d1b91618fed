// The first-run deck: full-screen cards side by side in a paging scroll
// view, a row of page dots over the lower part of the pictures that marks
// the visible card (the others fade to 0.3, two dots cross-fade during a
// swipe), and a click on the left or right half that pages back or on
// (a click on the last card's button is the button's).
// Resizing keeps the visible card in view. It shows what the first-run
// manager gives it and stores nothing.
//
// Main loop only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/account/kn_fte_card_view_controller.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view_controller.h"

namespace app {

class KNFTECardDeckViewController : public platform::ui::ViewController, public platform::ui::ScrollView::Delegate {
 public:
  static constexpr double pageIndicatorSize = 6;
  static constexpr double pageIndicatorSpacing = 11;
  static platform::ui::Color pageIndicatorColor() { return platform::ui::Color::Rgb(0, 0x64 / 255.0, 0xDC / 255.0); }
  static constexpr double pageIndicatorMinAlpha = 0.3;
  static constexpr double backgroundImageFraction = 0.6;
  static constexpr double pageIndicatorBackroundImageOffset = 15;

  static std::shared_ptr<KNFTECardDeckViewController> make();

  const std::vector<std::shared_ptr<KNFTECardViewController>>& viewControllers() const { return cards_; }
  void setViewControllers(std::vector<std::shared_ptr<KNFTECardViewController>> cards);
  platform::ui::ScrollView& scrollView();
  platform::ui::View& pageIndicatorStackView();
  // The card in view, from the offset (0 while the deck has no width).
  std::size_t pageIndex();
  void tap(platform::ui::Point location);
  // The deck's keys: Escape and Return close it as the last card's button
  // does (the launch goes on), Left and Right turn the cards. False for any
  // other key.
  bool handleKey(const std::string& key);

  void LoadView() override;
  void ViewDidLoad() override;
  void ViewWillTransitionToSize(platform::ui::Size size) override;
  void DidScroll(platform::ui::ScrollView&) override { layoutDeck(); }
  void layoutDeck();

 private:
  KNFTECardDeckViewController() = default;
  std::vector<std::shared_ptr<KNFTECardViewController>> cards_;
  std::shared_ptr<platform::ui::ScrollView> scroll_view_;
  std::shared_ptr<platform::ui::View> dots_;
  std::optional<std::size_t> page_to_keep_;
};

}  // namespace app
