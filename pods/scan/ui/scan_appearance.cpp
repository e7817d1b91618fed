/*
 * Supplies two fixed colours, a focus square and a count badge. Both drawn views paint from stored
 * state, and their setters store the new value before asking for a redraw. The badge is split in
 * two: the outer view keeps the number and passes it on, and the inner one turns it into text and
 * sizes itself to fit.
 */
#include "pods/scan/ui/scan_appearance.h"

#include "platform/ui/font.h"
#include "platform/ui/path.h"
#include "pods/building-blocks/ui/ui_categories.h"

namespace pods {

namespace ui = platform::ui;

ui::Color ZFKSAppearance::COLOR_IOS_TINT_BLUE() { return colorFromHexRGB(0x2175C8, 1); }
ui::Color ZFKSAppearance::COLOR_BACKGROUNG_LIGHT_GRAY() { return colorFromHexRGB(0xE0E0E0, 1); }

ZFKSAutoFocusSquare::ZFKSAutoFocusSquare(const ui::Rect& frame) : View(frame) {
  set_background_color(ui::Color::Clear());
  set_border_width(kLineWidth);
  set_corner_radius(kLineWidth);
  set_border_color(colorFromHexRGB(kColor, 1));
  // From a quarter larger to its size in the first quarter second of 1.5.
  AnimateScaleKeyframes(1.5, {{0, 1.25}, {0.25 / 1.5, 1.0}, {1, 1.0}});
}

void ZFKSAutoFocusSquare::setSmall_square(bool small) {
  small_square_ = small;
  SetNeedsDisplay();
}

std::array<ZFKSAutoFocusSquare::Segment, 4> ZFKSAutoFocusSquare::Ticks(bool small) {
  // The ticks assume a square of side 2 * l, 120 or 80 points, whatever the view's bounds are, so
  // the frame has to match for them to meet the border. For the large one the right tick runs from
  // (120, 60) to (112, 60).
  const double l = small ? 40 : 60, t = small ? 6 : 8;
  return {{{{l, 0}, {l, t}}, {{2 * l, l}, {2 * l - t, l}}, {{l, 2 * l}, {l, 2 * l - t}}, {{0, l}, {t, l}}}};
}

void ZFKSAutoFocusSquare::Draw(ui::DrawContext& context, const ui::Rect&) {
  ui::StrokeStyle style;
  style.width = kLineWidth;
  style.join = ui::LineJoin::kRound;
  ui::Path ticks;
  for (const Segment& s : Ticks(small_square_)) {
    ticks.MoveTo(s.from);
    ticks.LineTo(s.to);
  }
  context.StrokePath(ticks, colorFromHexRGB(kColor, 1), style);
}

ui::Color ZFKScanBadgeImpl::BadgeColor() { return ui::Color::Rgb(1, 0.231, 0.188); }

ZFKScanBadgeImpl::ZFKScanBadgeImpl() {
  set_user_interaction_enabled(false);
  set_accessibility_identifier("BadgeItem");
}

void ZFKScanBadgeImpl::setBadge(long badge) {
  badge_ = badge;
  if (badge == 0)
    value_.reset();
  else
    value_ = std::to_string(static_cast<int>(badge));
  // The text must be set by now, as SizeThatFits reads it. The origin stays, so a longer number
  // widens the capsule to the right, and 0 shrinks the frame to nothing.
  set_frame({frame().origin, SizeThatFits({})});
  SetNeedsDisplay();
}

ui::Size ZFKScanBadgeImpl::SizeThatFits(ui::Size) const {
  if (!value_) return {0, 0};
  const double text = ui::Font(kFontSize).Width(*value_);
  // Text 7 points wide would need 17, so the height wins and the capsule is a circle; text 20 wide
  // gives 30.
  return {std::max(kHeight, text + 2 * kPadding), kHeight};
}

void ZFKScanBadgeImpl::Draw(ui::DrawContext& context, const ui::Rect&) {
  if (!value_) return;
  const ui::Size size = SizeThatFits({});
  context.FillPath(ui::Path::RoundedRectangle(ui::Rect(0, 0, size.width, size.height), kHeight / 2), BadgeColor());
  const ui::Font font(kFontSize);
  const double width = font.Width(*value_);
  context.DrawText(*value_, {(size.width - width) / 2, size.height / 2 + (font.ascender() + font.descender()) / 2}, font,
                   ui::Color::White());
}

ZFKScanBadgeView::ZFKScanBadgeView(const ui::Rect& frame) : View(frame), impl_(ZFKScanBadgeImpl::initScanBadgeImpl()) {
  AddSubview(impl_);
}

void ZFKScanBadgeView::setBadgeNumber(long number) {
  number_ = number;
  impl_->setBadge(number);
}

}  // namespace pods
