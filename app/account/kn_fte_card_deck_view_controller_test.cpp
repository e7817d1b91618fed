// The first-run deck on the recording back end at widths 0, 320 and
// 1024: the cards side by side, the dots (none for one card, faded for the
// cards out of view, cross-fading halfway), clicks that page back and on
// and stop at either end, the illustration's parallax, the narrow fonts,
// the button only on the card given a text, a resize that keeps the card
// in view, and no page index from a deck without width.
#include "app/account/kn_fte_card_deck_view_controller.h"

#include <gtest/gtest.h>

#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"

namespace app {
namespace {

namespace ui = platform::ui;

class Deck : public ::testing::Test {
 protected:
  std::shared_ptr<KNFTECardDeckViewController> Make(int cards, double width, double height = 640) {
    auto deck = KNFTECardDeckViewController::make();
    ui::TraitCollection traits;
    traits.horizontal = width >= 700 ? ui::SizeClass::kRegular : ui::SizeClass::kCompact;
    deck->UpdateTraits(traits);
    std::vector<std::shared_ptr<KNFTECardViewController>> list;
    for (int i = 0; i < cards; ++i) {
      auto card = std::make_shared<KNFTECardViewController>();
      card->setTitleText("Title " + std::to_string(i));
      card->setMessageText("Message " + std::to_string(i));
      list.push_back(card);
    }
    deck->setViewControllers(list);
    deck->scrollView().set_frame({0, 0, width, height});
    deck->scrollView().LayoutIfNeeded();
    return deck;
  }
  std::vector<double> Alphas(KNFTECardDeckViewController& deck) {
    std::vector<double> out;
    for (const auto& dot : deck.pageIndicatorStackView().subviews()) out.push_back(std::round(dot->alpha() * 100) / 100);
    return out;
  }
  void Scroll(KNFTECardDeckViewController& deck, double x) {
    deck.scrollView().SetContentOffset({x, 0}, false);
    deck.scrollView().LayoutIfNeeded();
  }

  ui::testing::ManualMainLoop main_;
};

TEST_F(Deck, CardsDotsAndParallaxAtEachWidth) {
  for (double width : {320.0, 1024.0}) {
    SCOPED_TRACE(width);
    auto deck = Make(3, width);
    EXPECT_EQ(deck->scrollView().content_size(), ui::Size(3 * width, 640));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(deck->viewControllers()[i]->view()->frame(), ui::Rect(i * width, 0, width, 640));
    EXPECT_EQ(deck->pageIndicatorStackView().subviews().size(), 3u);
    EXPECT_FALSE(deck->pageIndicatorStackView().hidden());
    EXPECT_EQ(Alphas(*deck), (std::vector<double>{1, 0.3, 0.3}));
    EXPECT_DOUBLE_EQ(deck->pageIndicatorStackView().center().x, width / 2);
    EXPECT_DOUBLE_EQ(deck->pageIndicatorStackView().center().y, 640 * 0.6 + 15);
    EXPECT_DOUBLE_EQ(deck->viewControllers()[1]->bobaCenterOffset(), width / 2);
    // Halfway between the first two cards both dots are at 0.65.
    Scroll(*deck, width / 2);
    EXPECT_EQ(Alphas(*deck), (std::vector<double>{0.65, 0.65, 0.3}));
    EXPECT_DOUBLE_EQ(deck->viewControllers()[0]->bobaCenterOffset(), -width / 4);
    EXPECT_DOUBLE_EQ(deck->pageIndicatorStackView().center().x, width);
  }
}

TEST_F(Deck, OneCardNoDotsNoCardsNoContentAndNoWidthNoPage) {
  auto one = Make(1, 375);
  EXPECT_TRUE(one->pageIndicatorStackView().hidden());
  auto none = Make(0, 375);
  EXPECT_TRUE(none->pageIndicatorStackView().hidden());
  EXPECT_EQ(none->scrollView().content_size(), ui::Size());
  // At zero width there is no page to compute: the first, and no
  // division by the width anywhere.
  auto flat = Make(3, 0);
  EXPECT_EQ(flat->pageIndex(), 0u);
  flat->ViewWillTransitionToSize({0, 640});
  flat->scrollView().LayoutIfNeeded();
  for (double alpha : Alphas(*flat)) EXPECT_TRUE(std::isfinite(alpha));
  flat->scrollView().set_frame({0, 0, 400, 640});
  flat->scrollView().LayoutIfNeeded();
  EXPECT_EQ(flat->scrollView().content_offset(), ui::Point());
}

TEST_F(Deck, ClicksPageAndStopAtTheEnds) {
  auto deck = Make(3, 400);
  deck->tap({100, 300});  // left half of the first card
  main_.loop.AdvanceBy(1);
  EXPECT_EQ(deck->scrollView().content_offset().x, 0);
  deck->tap({300, 300});
  main_.loop.AdvanceBy(1);
  EXPECT_EQ(deck->scrollView().content_offset().x, 400);
  deck->tap({700, 300});
  main_.loop.AdvanceBy(1);
  EXPECT_EQ(deck->scrollView().content_offset().x, 800);
  deck->tap({1100, 300});  // right half of the last card
  main_.loop.AdvanceBy(1);
  EXPECT_EQ(deck->scrollView().content_offset().x, 800);
  deck->tap({850, 300});
  main_.loop.AdvanceBy(1);
  EXPECT_EQ(deck->scrollView().content_offset().x, 400);
  EXPECT_EQ(deck->pageIndex(), 1u);
}

TEST_F(Deck, AResizeKeepsTheCardInView) {
  auto deck = Make(4, 768, 1024);
  Scroll(*deck, 2 * 768);
  deck->ViewWillTransitionToSize({1024, 768});
  deck->scrollView().set_frame({0, 0, 1024, 768});
  deck->scrollView().LayoutIfNeeded();
  EXPECT_EQ(deck->scrollView().content_offset().x, 2 * 1024);
  EXPECT_EQ(deck->pageIndex(), 2u);
}

TEST_F(Deck, CardFontsAndButton) {
  struct Case {
    double width;
    double title, message;
    bool narrow;
  };
  for (const Case& c : {Case{320, 15, 11, true}, Case{375, 24, 17, false}}) {
    SCOPED_TRACE(c.width);
    auto deck = Make(2, c.width);
    auto& card = *deck->viewControllers()[0];
    card.view()->LayoutIfNeeded();
    EXPECT_EQ(card.narrowLayout(), c.narrow);
    EXPECT_EQ(card.titleLabel().font().size(), c.title);
    EXPECT_EQ(card.messageLabel().font().size(), c.message);
    EXPECT_EQ(card.button().font().size(), c.message);
  }
  auto deck = Make(2, 375);
  auto& first = *deck->viewControllers()[0];
  auto& last = *deck->viewControllers()[1];
  int closed = 0;
  last.setButtonText("Get Started");
  last.setButtonTapped([&] { ++closed; });
  first.setButtonText("");
  EXPECT_TRUE(first.button().hidden());
  EXPECT_FALSE(last.button().hidden());
  last.view()->LayoutIfNeeded();
  EXPECT_DOUBLE_EQ(last.button().corner_radius(), last.button().frame().height() / 2);
  last.button().SendActions(ui::ControlEvent::kTouchUpInside);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(first.titleLabel().text(), "Title 0");
}

}  // namespace
}  // namespace app
