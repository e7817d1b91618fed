/*
 * Builds and lays out the card shared by the Dropbox prompts. A subclass makes its parts with the
 * factory methods, adds them to the view and hands them over as a column; one routine then both
 * measures that column and places it, so the preferred height and the real layout cannot drift
 * apart. Each layout pass of the card's view calls back into the controller, which places the
 * parts, updates the preferred size and centres the card.
 */
#include "app/dropbox/kn_dropbox_prompt_card.h"

#include <algorithm>

#include "app/strings/kn_string.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/path.h"

namespace app {

namespace ui = platform::ui;

namespace {

// The card's own view: its layout asks the controller first.
class PromptCardView final : public ui::View {
 public:
  // The view keeps a plain reference to the controller that owns it, so it must not be laid out
  // after that controller is gone.
  explicit PromptCardView(KNDropboxPromptCard& controller) : controller_(controller) {}
  std::string DebugName() const override { return "KNDropboxPromptCardView"; }
  void LayoutSubviews() override { controller_.viewWillLayoutSubviews(); }

 private:
  KNDropboxPromptCard& controller_;
};

// Two strokes corner to corner in the middle of the button.
class CrossView final : public ui::View {
 public:
  // Interaction is off so that taps reach the button underneath, and the button alone carries the
  // accessibility label.
  explicit CrossView(ui::Color color) : color_(color) {
    set_background_color(ui::Color::Clear());
    set_user_interaction_enabled(false);
    set_is_accessibility_element(false);
  }
  void Draw(ui::DrawContext& context, const ui::Rect&) override {
    const ui::Rect b = bounds();
    const double side = 14;
    // In a 44 by 44 frame x and y are both 15, so the strokes run between 15 and 29 in each
    // direction.
    const double x = b.x() + (b.width() - side) / 2, y = b.y() + (b.height() - side) / 2;
    ui::Path path;
    path.MoveTo({x, y});
    path.LineTo({x + side, y + side});
    path.MoveTo({x + side, y});
    path.LineTo({x, y + side});
    ui::StrokeStyle style;
    style.width = 2;
    style.cap = ui::LineCap::kRound;
    context.StrokePath(path, color_, style);
  }

 private:
  ui::Color color_;
};

}  // namespace

KNDropboxPromptCard::KNDropboxPromptCard() {
  modal_presentation_style = ui::PresentationStyle::kFormSheet;
  // The height of 300 only stands in until the subclass has set its column and knows the real one.
  set_preferred_content_size({kWidth, 300});
  set_may_be_dismissed(true);
}

void KNDropboxPromptCard::LoadView() {
  auto card = std::make_shared<PromptCardView>(*this);
  card->set_background_color(ui::Color::White());
  card->set_corner_radius(kOuterViewCornerRadius);
  // Without clipping, a part that reaches into a corner would be drawn over the rounding.
  card->set_clips_to_bounds(true);
  set_view(card);
}

std::shared_ptr<ui::Label> KNDropboxPromptCard::makeLabel(const std::string& text, double size, bool bold) {
  auto label = std::make_shared<ui::Label>();
  label->set_text(text);
  label->set_font(bold ? ui::Font::Bold(size) : ui::Font(size));
  label->set_alignment(ui::TextAlignment::kCenter);
  label->set_number_of_lines(0);
  return label;
}

std::shared_ptr<pods::BBRectangleButton> KNDropboxPromptCard::makeFilledButton(const std::string& title) {
  auto button = std::make_shared<pods::BBRectangleButton>();
  button->setCornerRadius(kButtonCornerRadius);
  button->setHorizontalEdgePad(kButtonHorizontalEdgePad);
  button->SetTitle(title);
  button->setStyle(pods::BBRectangleButton::kFilled);
  return button;
}

std::shared_ptr<ui::Button> KNDropboxPromptCard::makeCloseButton(const ui::Color& tint) {
  auto button = std::make_shared<ui::Button>();
  button->set_accessibility_label(KNString::IDS_CLOSE_STR());
  auto cross = std::make_shared<CrossView>(tint);
  // The cross gets a fixed frame, so whoever places the button should give it the same 44 by 44
  // points to keep the cross in its middle.
  cross->set_frame({0, 0, 44, 44});
  button->AddSubview(cross);
  return button;
}

double KNDropboxPromptCard::cardHeight() const { return placeColumn(false); }

// Walks the column with y as the running top edge. The inner width is 320 - 2 * 24 = 272: a part
// asking for 200 is placed at x = 60, one asking for 400 is cut to 272. Parts without a fixed
// height are measured at that width, with 1e6 as a practically unlimited height. A hidden part
// loses its gap as well as its height. The gap of the last visible part still counts, ahead of the
// bottom margin.
double KNDropboxPromptCard::placeColumn(bool place) const {
  const double column = kWidth - 2 * kMargin;
  double y = kMargin;
  for (const Part& part : column_) {
    if (part.view->hidden()) continue;
    const double width = part.width > 0 ? std::min(part.width, column) : column;
    const double height = part.height > 0 ? part.height : part.view->SizeThatFits({width, 1e6}).height;
    if (place) part.view->set_frame({(kWidth - width) / 2, y, width, height});
    y += height + part.gap;
  }
  return y + kMargin;
}

void KNDropboxPromptCard::viewWillLayoutSubviews() {
  const ui::Size size{kWidth, placeColumn(true)};
  // Set only when it differs, so a layout pass that changes nothing does not announce a new size.
  if (!(preferred_content_size() == size)) set_preferred_content_size(size);
  // Centred in the superview whatever size the card ends up.
  if (ui::View* superview = view()->superview()) {
    // In a superview of 414 by 736, a card 300 high lands at x = 47, y = 218.
    const ui::Rect around = superview->bounds();
    view()->set_frame({around.x() + (around.width() - size.width) / 2,
                       around.y() + (around.height() - size.height) / 2, size.width, size.height});
  }
}

}  // namespace app
