/*
 * Draws a chevron or a check mark as a vector path: MarkPath lays the points out in the view's
 * bounds, and Draw fills the chevron or strokes the check in the stored colour.
 */
#include "app/browser/drawn_mark_view.h"

#include <algorithm>

#include "platform/ui/draw_context.h"
#include "platform/ui/path.h"

namespace app {

namespace ui = platform::ui;

DrawnMarkView::DrawnMarkView(Mark mark, ui::Color color) : mark_(mark), color_(color) {
  set_background_color(ui::Color::Clear());
  set_user_interaction_enabled(false);
}

void DrawnMarkView::set_color(const ui::Color& color) {
  color_ = color;
  SetNeedsDisplay();
}

ui::Path DrawnMarkView::MarkPath() const {
  const ui::Rect b = bounds();
  const double side = std::min(b.width(), b.height());
  // Centres the square along the longer side: a 40 x 100 view at the origin gives side 40, x 0 and
  // y 30, so (0.5, 0.65) lands at (20, 56).
  const double x = b.x() + (b.width() - side) / 2, y = b.y() + (b.height() - side) / 2;
  const auto at = [&](double u, double v) { return ui::Point{x + u * side, y + v * side}; };
  ui::Path path;
  if (mark_ == Mark::kChevronDown) {
    // A filled triangle, point down, half as tall as wide.
    path.MoveTo(at(0.2, 0.35));
    path.LineTo(at(0.8, 0.35));
    path.LineTo(at(0.5, 0.65));
    path.Close();
  } else {
    // The check: a short stroke down, a long one up.
    path.MoveTo(at(0.2, 0.55));
    path.LineTo(at(0.42, 0.75));
    path.LineTo(at(0.8, 0.28));
  }
  return path;
}

void DrawnMarkView::Draw(ui::DrawContext& context, const ui::Rect&) {
  const ui::Path path = MarkPath();
  if (mark_ == Mark::kChevronDown) {
    context.FillPath(path, color_);
  } else {
    ui::StrokeStyle style;
    // A tenth of the shorter side with a floor of 1.5: a 40-point mark gets 4, a 10-point one 1.5.
    style.width = std::max(1.5, std::min(bounds().width(), bounds().height()) / 10);
    style.cap = ui::LineCap::kRound;
    style.join = ui::LineJoin::kRound;
    context.StrokePath(path, color_, style);
  }
}

}  // namespace app
