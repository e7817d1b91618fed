/*
 * One row class with three looks, fixed by the Kind given at construction. setText, setChecked,
 * setValue and setEnabled change the state and the look and then call UpdateAccessibility, which
 * rebuilds the spoken text from the whole state. The tick and the chevron are painted in Draw and
 * are not subviews, so LayoutSubviews has to leave room for them. PrepareForReuse goes through the
 * same setters to bring a recycled row back to its plain state.
 */
#include "app/account/pkn_export_options_cell.h"

#include "platform/ui/draw_context.h"
#include "platform/ui/path.h"
#include "pods/building-blocks/ui/ui_categories.h"
#include "viewer/core/kn_utils.h"

namespace folivo {

namespace {

using platform::ui::Color;
using platform::ui::Rect;

constexpr double kAccessoryWidth = 30;
constexpr double kMargin = 15;

}  // namespace

PKNExportOptionsCell::PKNExportOptionsCell(Kind kind)
    : kind_(kind),
      value_label_(std::make_shared<platform::ui::Label>()) {
  value_label_->set_alignment(platform::ui::TextAlignment::kRight);
  value_label_->set_text_color(Color::Gray(0.55));
  // The value is already part of the row's own spoken label, so as a separate element it would be
  // read twice.
  value_label_->set_is_accessibility_element(false);
  AddSubview(value_label_);
  if (kind_ == Kind::kButton) {
    // Runs this class's override, which paints the fill, so the button has its colour before the
    // table ever selects or deselects it. kind_ is already set by then.
    set_selected(false);
    text_label().set_text_color(Color::White());
    text_label().set_alignment(platform::ui::TextAlignment::kCenter);
  }
  set_is_accessibility_element(true);
  set_accessibility_traits(kAccessibilityTraitButton);
}

void PKNExportOptionsCell::setText(const std::string& text) {
  text_label().set_text(text);
  UpdateAccessibility();
}

// The text colour changes for choice rows alone. PrepareForReuse calls this on button rows as
// well, and their white text must survive it.
void PKNExportOptionsCell::setChecked(bool checked) {
  checked_ = checked;
  // The tick exists only in Draw, so a change shows after a repaint.
  SetNeedsDisplay();
  if (kind_ == Kind::kChoice) text_label().set_text_color(checked ? utils::selectedChoiceTextColor() : Color::Black());
  UpdateAccessibility();
}

void PKNExportOptionsCell::setValue(const std::string& value) {
  value_label_->set_text(value);
  UpdateAccessibility();
}

// Dims the row and changes its hint but does not itself stop taps; a tap on the dimmed Convert row
// has no effect because convert() returns when there is no format.
void PKNExportOptionsCell::setEnabled(bool enabled) {
  enabled_ = enabled;
  set_alpha(enabled ? 1.0 : 0.4);
  UpdateAccessibility();
}

// The text "Language" with the value "German" is read as "Language, German". A disabled row says
// "unavailable" even if it is also checked.
void PKNExportOptionsCell::UpdateAccessibility() {
  std::string label = text_label().text();
  if (!value_label_->text().empty()) label += ", " + value_label_->text();
  set_accessibility_label(label);
  std::string hint = checked_ ? "selected" : "";
  if (!enabled_) hint = "unavailable";
  set_accessibility_hint(hint);
}

void PKNExportOptionsCell::LayoutSubviews() {
  TableViewCell::LayoutSubviews();
  const Rect b = bounds();
  if (kind_ == Kind::kButton) {
    text_label().set_frame(Rect(kMargin, 0, b.width() - 2 * kMargin, b.height()));
    return;
  }
  // In a value row 400 wide accessory_x is 365 and the value takes 180, from 185 to 365, which
  // leaves the text 15 to 185. In a choice row the value width is 0 and the text runs from 15 to
  // 365.
  const double accessory_x = b.width() - kAccessoryWidth - 5;
  const double value_width = kind_ == Kind::kValue ? b.width() * 0.45 : 0;
  value_label_->set_frame(Rect(accessory_x - value_width, 0, value_width, b.height()));
  text_label().set_frame(Rect(kMargin, 0, accessory_x - value_width - kMargin, b.height()));
}

void PKNExportOptionsCell::set_selected(bool selected) {
  TableViewCell::set_selected(selected);
  // The Convert row is a filled button, darker while pressed.
  if (kind_ == Kind::kButton) {
    const Color fill = utils::selectedChoiceTextColor();
    set_background_color(selected ? pods::darkerColor(fill) : fill);
  }
}

void PKNExportOptionsCell::Draw(platform::ui::DrawContext& context, const Rect&) {
  // For a width of 400 x is 370, to the right of the 365 where the labels end, so the marks do not
  // overlap the text. Both marks are closed outlines that are filled, not stroked lines.
  const double x = bounds().MaxX() - kAccessoryWidth, y = bounds().MidY();
  platform::ui::Path mark;
  if (kind_ == Kind::kChoice && checked_) {
    // A tick at the trailing edge.
    mark.MoveTo({x, y});
    mark.LineTo({x + 5, y + 6});
    mark.LineTo({x + 15, y - 7});
    mark.LineTo({x + 13, y - 8});
    mark.LineTo({x + 5, y + 3});
    mark.LineTo({x + 2, y - 1});
    mark.Close();
    context.FillPath(mark, utils::selectedChoiceTextColor());
  } else if (kind_ == Kind::kValue) {
    // The disclosure chevron.
    mark.MoveTo({x + 4, y - 7});
    mark.LineTo({x + 11, y});
    mark.LineTo({x + 4, y + 7});
    mark.LineTo({x + 2, y + 5});
    mark.LineTo({x + 7, y});
    mark.LineTo({x + 2, y - 5});
    mark.Close();
    context.FillPath(mark, Color::Gray(0.7));
  }
}

// Without this a recycled cell could show the tick, value or dimming of the row it served before.
void PKNExportOptionsCell::PrepareForReuse() {
  TableViewCell::PrepareForReuse();
  setChecked(false);
  setValue("");
  setEnabled(true);
}

}  // namespace folivo
