/*
 * Builds one first-run card from four picture layers, two labels and a button, and computes their
 * frames by hand in layoutCard. The root view calls that method on each layout pass, so setters
 * that affect the layout only store a value and ask for a new pass. Accessors load the view first,
 * which lets a card be filled before it is shown. The deck reports how far the card is from the
 * visible page, and the front picture is shifted by half of that.
 */
#include "app/account/kn_fte_card_view_controller.h"

#include <algorithm>

namespace app {

namespace ui = platform::ui;

namespace {

class CardView final : public ui::View {
 public:
  explicit CardView(KNFTECardViewController& card) : card_(card) {}
  void LayoutSubviews() override { card_.layoutCard(); }

 private:
  // A plain reference, because the card owns this view.
  KNFTECardViewController& card_;
};

// Keeps the picture's own colours instead of letting it be drawn as a template in the tint colour.
ui::Image untinted(const ui::Image& image) { return image.WithRenderingMode(ui::ImageRenderingMode::kAlwaysOriginal); }

}  // namespace

void KNFTECardViewController::LoadView() {
  auto root = std::make_shared<CardView>(*this);
  root->set_frame({0, 0, 375, 667});
  root->set_background_color(ui::Color::White());
  gradient_ = std::make_shared<ui::View>();
  clouds_ = std::make_shared<ui::View>();
  circles_ = std::make_shared<ui::View>();
  boba_ = std::make_shared<ui::View>();
  title_ = std::make_shared<ui::Label>();
  message_ = std::make_shared<ui::Label>();
  button_ = std::make_shared<pods::BBRectangleButton>();
  title_->set_font(ui::Font::Bold(24));
  title_->set_alignment(ui::TextAlignment::kCenter);
  title_->set_number_of_lines(0);
  title_->set_is_accessibility_element(true);
  title_->set_accessibility_traits(ui::View::kAccessibilityTraitHeader);
  message_->set_font(ui::Font::System(17));
  message_->set_alignment(ui::TextAlignment::kCenter);
  message_->set_number_of_lines(0);
  message_->set_text_color(ui::Color::Gray(0.3));
  message_->set_is_accessibility_element(true);
  button_->set_font(ui::Font::Bold(17));
  button_->set_accessibility_identifier("FTECardButton");
  // The order is back to front: each layer lies over the one before, and the texts and the button,
  // added later, over them all.
  for (const auto& layer : {gradient_, clouds_, circles_, boba_}) {
    layer->set_user_interaction_enabled(false);
    root->AddSubview(layer);
  }
  root->AddSubview(title_);
  root->AddSubview(message_);
  root->AddSubview(button_);
  set_view(root);
}

void KNFTECardViewController::ViewDidLoad() {
  ViewController::ViewDidLoad();
  gradient_->set_content_mode(ui::ContentMode::kScaleToFill);
  clouds_->set_content_mode(ui::ContentMode::kScaleAspectFit);
  circles_->set_content_mode(ui::ContentMode::kScaleAspectFit);
  boba_->set_content_mode(ui::ContentMode::kScaleAspectFit);
  // Stays hidden until setButtonText gives it a text that is not empty.
  button_->set_hidden(true);
  button_->setStyle(pods::BBRectangleButton::kFilled);
  // The card owns the button, so a strong capture in its action would be a cycle. shared_from_this
  // also needs the card to be held by a shared pointer before its view loads.
  std::weak_ptr<KNFTECardViewController> weak = std::static_pointer_cast<KNFTECardViewController>(shared_from_this());
  button_->AddAction(ui::ControlEvent::kTouchUpInside, [weak](ui::Control&) {
    if (auto card = weak.lock()) card->buttonTapped();
  });
}

void KNFTECardViewController::layoutCard() {
  const ui::Rect b = view()->bounds();
  const double w = b.width(), h = b.height();
  narrow_ = w <= narrowWidth;
  // In regular width the fonts stay as they were last set, at first 24 and 17 from LoadView. The
  // fonts come before the frames because the button's width is measured with its font.
  if (trait_collection().horizontal == ui::SizeClass::kCompact) {
    title_->set_font(ui::Font::Bold(narrow_ ? 15 : 24));
    message_->set_font(ui::Font::System(narrow_ ? 11 : 17));
    button_->set_font(ui::Font::Bold(narrow_ ? 11 : 17));
  }
  // The pictures fill the upper part; the texts and the button below.
  const double art = h * 0.6;
  gradient_->set_frame({0, 0, w, art});
  clouds_->set_frame({0, 0, w, art});
  circles_->set_frame({w * 0.1, art * 0.1, w * 0.8, art * 0.8});
  // Inset by a fifth on each side, then shifted sideways for the parallax.
  boba_->set_frame({w * 0.2 + boba_center_offset_, art * 0.2, w * 0.6, art * 0.6});
  const double side = narrow_ ? 16 : 32;
  // Never negative: at width 0 the margins alone would give 0 - 2 * 16 = -32. At 375 the texts get
  // 375 - 64 = 311 points.
  const double text_width = std::max(0.0, w - 2 * side);
  title_->set_frame({side, art + 36, text_width, narrow_ ? 22.0 : 32.0});
  // Hangs from the title's frame, so the title must be placed first.
  message_->set_frame({side, title_->frame().MaxY() + 8, text_width, narrow_ ? 48.0 : 72.0});
  const double button_height = narrow_ ? 32 : 44;
  // Two font sizes on either side of the text: 34 points each at size 17.
  const double inset = 2 * button_->font().size();
  const double button_width = std::min(text_width, button_->font().Width(button_->current_title()) + 2 * inset);
  // The button sits 32 points above the bottom edge unless the message reaches too far down. At
  // height 667 the message ends at 548.2, so the top is max(564.2, 591) = 591.
  button_->set_frame({(w - button_width) / 2, std::max(message_->frame().MaxY() + 16, h - button_height - 32), button_width,
                      button_height});
  // A pill.
  button_->set_corner_radius(button_height / 2);
}

ui::View& KNFTECardViewController::gradientImageView() { view(); return *gradient_; }
ui::View& KNFTECardViewController::cloudsImageView() { view(); return *clouds_; }
ui::View& KNFTECardViewController::circlesImageView() { view(); return *circles_; }
ui::View& KNFTECardViewController::bobaImageView() { view(); return *boba_; }
ui::Label& KNFTECardViewController::titleLabel() { view(); return *title_; }
ui::Label& KNFTECardViewController::messageLabel() { view(); return *message_; }
pods::BBRectangleButton& KNFTECardViewController::button() { view(); return *button_; }

void KNFTECardViewController::setGradientImage(const ui::Image& image) { gradientImageView().set_contents(untinted(image)); }
void KNFTECardViewController::setCloudsImage(const ui::Image& image) { cloudsImageView().set_contents(untinted(image)); }
void KNFTECardViewController::setCirclesImage(const ui::Image& image) { circlesImageView().set_contents(untinted(image)); }
void KNFTECardViewController::setBobaImage(const ui::Image& image) { bobaImageView().set_contents(untinted(image)); }

void KNFTECardViewController::setTitleText(const std::string& text) {
  // The accessor loads the view, so title_ can be used directly on the next line.
  titleLabel().set_text(text);
  title_->set_accessibility_label(text);
}

void KNFTECardViewController::setMessageText(const std::string& text) {
  messageLabel().set_text(text);
  message_->set_accessibility_label(text);
}

void KNFTECardViewController::setButtonText(const std::string& text) {
  button().SetTitle(text);
  button_->set_accessibility_label(text);
  button_->set_hidden(text.empty());
  // The button's width depends on its text, so the card needs a new layout.
  view()->SetNeedsLayout();
}

void KNFTECardViewController::buttonTapped() {
  // The block is optional. The deck's Escape and Return keys call this method directly, so the
  // check covers them as well as a press.
  if (button_tapped_block_) button_tapped_block_();
}

void KNFTECardViewController::scrolledOffCenter(double offset) {
  // A card 400 points to the right has its front picture another 200 to the right; the shift
  // reaches 0 as the card comes to rest.
  boba_center_offset_ = offset * 0.5;
  view()->SetNeedsLayout();
}

}  // namespace app
