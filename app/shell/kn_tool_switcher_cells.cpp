/*
 * Builds the rows of a tool list: one kind with an image, a title and an optional badge, another
 * with just a label, both sharing a selection background and a hairline separator. Constructors
 * create the subviews once, and every frame is computed later in LayoutSubviews from the current
 * bounds. Badge state flows from updateBadgeText, which stores insets and trailing margin and
 * requests layout, into the layout pass, which measures the badge and gives the title the
 * remaining width.
 */
#include "app/shell/kn_tool_switcher_cells.h"

#include "app/tools/pkn_app_delegate_constants.h"
#include "platform/ui/window.h"
#include "viewer/ui/pkn_base_ui_table_view_controller.h"

namespace app {

namespace bbui = platform::ui;

namespace {

constexpr double kImageSize = 28;
constexpr double kLeading = 16;
constexpr double kImageToText = 14;

bbui::Color BorderColor() { return bbui::Color::Rgb(200 / 255.0, 199 / 255.0, 204 / 255.0); }

std::shared_ptr<bbui::View> MakeBorder() {
  auto border = std::make_shared<bbui::View>();
  border->set_background_color(BorderColor());
  return border;
}

// The separator line along the cell's bottom edge, one device pixel high.
void PlaceBorder(bbui::View& cell, bbui::View& border) {
  const double scale = cell.window() ? cell.window()->scale() : 1;
  const double h = 1 / scale;
  border.set_frame({{kLeading, cell.bounds().height() - h}, {cell.bounds().width() - kLeading, h}});
}

}  // namespace

void KNToolSwitcherBadgeLabel::Draw(bbui::DrawContext& context, const bbui::Rect& rect) {
  // Positions come from bounds, not from rect, so the text lands in the same place whichever area
  // is being redrawn.
  const bbui::Rect inner = bounds().Inset(edgeInsets);
  const std::vector<std::string> lines = Lines(inner.width());
  if (lines.empty()) return;
  const double line_height = font().line_height();
  // y is a baseline: half the text block is taken off the middle to find its top, then the
  // ascender is added. With a middle of 22 and two lines of 14, the top is 8.
  double y = inner.MidY() - lines.size() * line_height / 2 + font().ascender();
  context.ClipToRect(inner);
  for (const std::string& line : lines) {
    double x = inner.MinX();
    if (alignment() == bbui::TextAlignment::kCenter) x = inner.MidX() - font().Width(line) / 2;
    else if (alignment() == bbui::TextAlignment::kRight) x = inner.MaxX() - font().Width(line);
    context.DrawText(line, {x, y}, font(), text_color());
    y += line_height;
  }
}

bbui::Size KNToolSwitcherBadgeLabel::IntrinsicContentSize() const {
  const bbui::Size size = Label::IntrinsicContentSize();
  // Adds back the padding that Draw takes off, so a badge given this size keeps room for its text.
  return {size.width + edgeInsets.left + edgeInsets.right, size.height + edgeInsets.top + edgeInsets.bottom};
}

KNToolSwitcherCell::KNToolSwitcherCell() { set_background_color(bbui::Color::Clear()); }

void KNToolSwitcherCell::set_selected(bool selected) {
  ListCell::set_selected(selected);
  set_background_color(selected ? folivo::PKNBaseUITableViewControllerConstants::cellSelectedColor()
                                : bbui::Color::Clear());
}

KNToolSwitcherToolCell::KNToolSwitcherToolCell()
    : tool_image_view_(std::make_shared<bbui::ImageView>()),
      tool_label_(std::make_shared<bbui::Label>()),
      badge_label_(std::make_shared<KNToolSwitcherBadgeLabel>()),
      border_(MakeBorder()) {
  tool_image_view_->set_content_mode(bbui::ContentMode::kScaleAspectFit);
  tool_label_->set_font(bbui::Font::System(17));
  badge_label_->set_font(bbui::Font::System(12));
  badge_label_->set_hidden(true);
  // The element type is spelled out because the pointers have different types, from which auto
  // could not deduce a common one.
  for (auto view : std::initializer_list<std::shared_ptr<bbui::View>>{tool_image_view_, tool_label_, badge_label_,
                                                                     border_})
    AddSubview(view);
}

void KNToolSwitcherToolCell::LayoutSubviews() {
  KNToolSwitcherCell::LayoutSubviews();
  const bbui::Rect b = bounds();
  tool_image_view_->set_frame({{kLeading, (b.height() - kImageSize) / 2}, {kImageSize, kImageSize}});
  double right = b.width() - kLeading;
  if (!badge_label_->hidden()) {
    const bbui::Size badge = badge_label_->IntrinsicContentSize();
    const double x = b.width() - badgeLabelTrailingConstraint - badge.width;
    badge_label_->set_frame({{x, (b.height() - badge.height) / 2}, badge});
    right = x - kImageToText;
  }
  const double text_x = kLeading + kImageSize + kImageToText;
  // text_x is 58, so a cell 320 wide without a badge leaves 304 - 58 = 246. A badge 24 wide with a
  // trailing margin of 10 starts at 286 and cuts that to 214. In a very narrow cell the width
  // stops at 0 instead of going negative.
  tool_label_->set_frame({{text_x, 0}, {std::max(0.0, right - text_x), b.height()}});
  PlaceBorder(*this, *border_);
}

void KNToolSwitcherToolCell::updateBadgeText(const std::optional<std::string>& text) {
  // Absent and empty text both hide the badge; its old text and insets stay behind, but layout
  // ignores them while it is hidden.
  if (text && !text->empty()) {
    badgeLabelTrailingConstraint = badgeLabelRightMargin();
    badge_label_->edgeInsets = edgeInsets();
    badge_label_->set_text(*text);
    badge_label_->set_text_color(bbui::Color::White());
    badge_label_->set_background_color(PKNAppDelegateConstants::buttonTextColor());
    badge_label_->set_corner_radius(cornerRadius());
    badge_label_->set_clips_to_bounds(true);
    badge_label_->set_hidden(false);
  } else {
    badge_label_->set_hidden(true);
  }
  // Needed on both paths, since showing, hiding or resizing the badge changes the title's width.
  SetNeedsLayout();
}

KNToolSwitcherCommandCell::KNToolSwitcherCommandCell()
    : label_(std::make_shared<bbui::Label>()), border_(MakeBorder()) {
  label_->set_font(bbui::Font::System(17));
  AddSubview(label_);
  AddSubview(border_);
}

void KNToolSwitcherCommandCell::LayoutSubviews() {
  KNToolSwitcherCell::LayoutSubviews();
  label_->set_frame({{kLeading, 0}, {std::max(0.0, bounds().width() - 2 * kLeading), bounds().height()}});
  PlaceBorder(*this, *border_);
}

}  // namespace app
