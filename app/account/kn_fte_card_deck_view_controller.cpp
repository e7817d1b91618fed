/*
 * Derives the card frames, the parallax and the dots from the scroll offset, all in layoutDeck,
 * which runs in the scroll view's layout and again on each scroll callback. Clicks and arrow keys
 * only set the offset, and the layout follows from it. A size change notes the current page, and
 * the next layout that has cards and a width scrolls back to it. Cards and dots are replaced
 * together, because the layout pairs them by index.
 */
#include "app/account/kn_fte_card_deck_view_controller.h"

#include <algorithm>
#include <cmath>

#include "pods/building-blocks/ui/view_controller_utilities.h"

namespace app {

namespace ui = platform::ui;
using Deck = KNFTECardDeckViewController;

namespace {

class DeckScrollView final : public ui::ScrollView {
 public:
  explicit DeckScrollView(Deck& deck) : deck_(deck) {}
  std::string DebugName() const override { return "KNFTECardDeck"; }
  void LayoutSubviews() override {
    ScrollView::LayoutSubviews();
    deck_.layoutDeck();
  }

 private:
  // A plain reference: the deck owns this view, and a shared pointer back would keep both alive
  // for ever.
  Deck& deck_;
};

}  // namespace

// The constructor is private, so std::make_shared cannot be used.
std::shared_ptr<Deck> Deck::make() { return std::shared_ptr<Deck>(new Deck); }

void Deck::LoadView() {
  scroll_view_ = std::make_shared<DeckScrollView>(*this);
  scroll_view_->set_frame({0, 0, 375, 667});
  scroll_view_->bounces = false;
  scroll_view_->paging_enabled = true;
  scroll_view_->shows_horizontal_scroll_indicator = false;
  scroll_view_->shows_vertical_scroll_indicator = false;
  scroll_view_->set_accessibility_identifier("FTECardDeck");
  dots_ = std::make_shared<ui::View>();
  dots_->set_user_interaction_enabled(false);
  dots_->set_hidden(true);
  scroll_view_->AddSubview(dots_);
  set_view(scroll_view_);
}

void Deck::ViewDidLoad() {
  ViewController::ViewDidLoad();
  auto me = std::static_pointer_cast<Deck>(shared_from_this());
  // An aliasing pointer: it shares the deck's ownership but points to its Delegate base.
  scroll_view_->set_delegate(std::shared_ptr<ui::ScrollView::Delegate>(me, this));
  auto tap = std::make_shared<ui::TapGestureRecognizer>();
  tap->AddTarget<Deck>(me, [](Deck& deck, ui::GestureRecognizer& recognizer) {
    deck.tap(recognizer.LocationIn(deck.scroll_view_.get()));
  });
  scroll_view_->AddGestureRecognizer(tap);
}

ui::ScrollView& Deck::scrollView() {
  // Called for its effect: it loads the view if need be, and scroll_view_ is null until then.
  view();
  return *scroll_view_;
}

ui::View& Deck::pageIndicatorStackView() {
  view();
  return *dots_;
}

void Deck::setViewControllers(std::vector<std::shared_ptr<KNFTECardViewController>> cards) {
  view();
  for (const auto& card : cards_) pods::removeViewAndControllerFromParent(*card);
  while (!dots_->subviews().empty()) dots_->subviews().back()->RemoveFromSuperview();
  cards_ = std::move(cards);
  for (const auto& card : cards_) {
    pods::addChildViewAndController(*this, card, *scroll_view_);
    auto dot = std::make_shared<ui::View>(ui::Rect(0, 0, pageIndicatorSize, pageIndicatorSize));
    dot->set_background_color(pageIndicatorColor());
    dot->set_corner_radius(pageIndicatorSize / 2);
    dots_->AddSubview(dot);
  }
  dots_->set_accessibility_label(std::to_string(cards_.size()));
  scroll_view_->SetNeedsLayout();
}

std::size_t Deck::pageIndex() {
  const double w = scrollView().bounds().width();
  // A deck without width has no page to speak of.
  if (!(w > 0)) return 0;
  // The fraction is cut off: at width 400, offset 399 is page 0 and 600 is page 1. There is no
  // upper limit here; the callers that need one clamp to the last card.
  const double index = scroll_view_->content_offset().x / w;
  return index > 0 && std::isfinite(index) ? static_cast<std::size_t>(index) : 0;
}

void Deck::layoutDeck() {
  const ui::Rect b = scroll_view_->bounds();
  const double w = b.width(), h = b.height();
  const std::size_t n = cards_.size();
  if (n > 0 && w > 0) {
    // Set only when it changes: a new content size asks for another
    // layout, and this runs in the layout.
    const ui::Size content{w * static_cast<double>(n), h};
    if (scroll_view_->content_size() != content) scroll_view_->set_content_size(content);
    // Done once the content has its new width. Page 2 kept from width 768 goes to offset 2048 at
    // width 1024. The page is cleared before the offset is set, since the scroll callback can
    // enter this method again.
    if (page_to_keep_) {
      const std::size_t page = std::min(*page_to_keep_, n - 1);
      page_to_keep_.reset();
      scroll_view_->SetContentOffset({static_cast<double>(page) * w, 0}, false);
    }
    // Read again, as the offset may just have changed; the origin of the bounds is the offset.
    const ui::Rect visible = scroll_view_->bounds();
    for (std::size_t i = 0; i < n; ++i) {
      ui::View* card_view = cards_[i]->view();
      card_view->set_frame({static_cast<double>(i) * w, 0, w, h});
      // The card's distance from the visible page: at width 400 and offset 200, card 0 gets -200
      // and card 1 gets 200.
      cards_[i]->scrolledOffCenter(card_view->frame().x() - visible.x());
    }
    // Three dots take 3 * 6 + 2 * 11 = 40 points.
    const double row_width =
        static_cast<double>(n) * pageIndicatorSize + static_cast<double>(n - 1) * pageIndicatorSpacing;
    scroll_view_->BringSubviewToFront(dots_.get());
    dots_->set_frame({0, 0, row_width, pageIndicatorSize});
    // Centred on the visible part, so the row stays put while the cards slide under it.
    dots_->set_center({visible.MidX(), visible.MaxY() * backgroundImageFraction + pageIndicatorBackroundImageOffset});
    for (std::size_t i = 0; i < n; ++i) {
      ui::View& dot = *dots_->subviews()[i];
      dot.set_frame({static_cast<double>(i) * (pageIndicatorSize + pageIndicatorSpacing), 0, pageIndicatorSize,
                     pageIndicatorSize});
      const ui::Rect shown = visible.Intersection(cards_[i]->view()->frame());
      const double v = shown.IsEmpty() ? 0 : shown.width();
      // The alpha grows with the share of the card in view: half a card gives 0.3 + 0.5 * 0.7 =
      // 0.65.
      dot.set_alpha(pageIndicatorMinAlpha + (v / w) * (1 - pageIndicatorMinAlpha));
    }
  }
  dots_->set_hidden(n < 2);
}

void Deck::tap(ui::Point location) {
  ui::ScrollView& scroll = scrollView();
  const ui::Point o = scroll.content_offset();
  const double w = scroll.bounds().width();
  const double content = scroll.content_size().width;
  double target;
  // The location is in content points, like the bounds' middle. At width 400 and offset 400 the
  // middle is 600, so a click at 700 pages on to 800, where three cards end.
  if (location.x < scroll.bounds().MidX()) target = std::max(o.x - w, 0.0);
  else target = o.x + w < content - w ? o.x + w : std::max(0.0, content - w);
  scroll.SetContentOffset({target, o.y}, true);
}

bool Deck::handleKey(const std::string& key) {
  if (cards_.empty()) return false;
  if (key == "Escape" || key == "Return" || key == "KP_Enter") {
    // The last card's action runs whichever card is in view.
    cards_.back()->buttonTapped();
    return true;
  }
  if (key != "Left" && key != "Right") return false;
  ui::ScrollView& scroll = scrollView();
  const double w = scroll.bounds().width();
  // Without a width there is nowhere to turn to, but the key still counts as handled.
  if (!(w > 0)) return true;
  const std::size_t index = pageIndex();
  const std::size_t to = key == "Left" ? (index > 0 ? index - 1 : 0) : std::min(index + 1, cards_.size() - 1);
  // At once: a key pressed while a turn ran would count from where that
  // turn had got to.
  scroll.SetContentOffset({static_cast<double>(to) * w, scroll.content_offset().y}, false);
  return true;
}

void Deck::ViewWillTransitionToSize(ui::Size size) {
  ViewController::ViewWillTransitionToSize(size);
  // Must be read before the bounds change, since the index is the old offset over the old width.
  page_to_keep_ = pageIndex();
  scroll_view_->SetNeedsLayout();
}

}  // namespace app
