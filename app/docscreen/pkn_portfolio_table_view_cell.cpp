/*
 * Builds a white row whose fitted icon and name form one accessibility element, lays both out from
 * the row's size, and blanks them before the row serves another entry.
 */
#include "app/docscreen/pkn_portfolio_table_view_cell.h"

#include <algorithm>

#include "viewer/ui/pkn_base_ui_table_view_controller.h"

namespace app {

namespace {
constexpr double kIconSide = 40;
constexpr double kInset = 14;
}  // namespace

PKNPortfolioTableViewCell::PKNPortfolioTableViewCell()
    : cell_text_(std::make_shared<platform::ui::Label>()), cell_image_(std::make_shared<platform::ui::ImageView>()) {
  set_background_color(platform::ui::Color::White());
  cell_text_->set_font(platform::ui::Font::System(17));
  cell_image_->set_content_mode(platform::ui::ContentMode::kScaleAspectFit);
  AddSubview(cell_image_);
  AddSubview(cell_text_);
  set_is_accessibility_element(true);
}

void PKNPortfolioTableViewCell::set_selected(bool selected) {
  ListCell::set_selected(selected);
  set_background_color(selected ? folivo::PKNBaseUITableViewControllerConstants::cellSelectedColor()
                                : platform::ui::Color::White());
}

void PKNPortfolioTableViewCell::LayoutSubviews() {
  const platform::ui::Rect b = bounds();
  cell_image_->set_frame({kInset, (b.height() - kIconSide) / 2, kIconSide, kIconSide});
  // The text starts at 14 + 40 + 14 = 68. A row 320 wide leaves it 320 - 68 - 14 = 238; one
  // narrower than 82 gives 0 instead of a negative width.
  const double x = kInset * 2 + kIconSide;
  cell_text_->set_frame({x, 0, std::max(0.0, b.width() - x - kInset), b.height()});
  set_separator_inset(platform::ui::EdgeInsets{0, x, 0, 0});
}

void PKNPortfolioTableViewCell::PrepareForReuse() {
  // Cleared in full because CellForItem can return a row unfilled, which would otherwise still
  // show its former entry.
  cell_text_->set_text("");
  cell_image_->set_image(platform::ui::Image());
  set_accessibility_identifier("");
  set_accessibility_label("");
}

}  // namespace app
