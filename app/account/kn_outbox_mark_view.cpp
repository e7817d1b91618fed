/*
 * Draws one mark centred in the view, scaled to the shorter side of its bounds. The constructor
 * fixes which mark it is, and both the colour and the shape follow from that choice alone. Each
 * shape is laid out in fractions of a square, so it keeps its proportions at any size.
 */
#include "app/account/kn_outbox_mark_view.h"

#include <algorithm>

#include "platform/ui/draw_context.h"
#include "platform/ui/path.h"

namespace app {

namespace ui = platform::ui;

KNOutboxMarkView::KNOutboxMarkView(Mark mark) : mark_(mark) {
  set_background_color(ui::Color::Clear());
  set_user_interaction_enabled(false);
}

// The three status marks have fixed colours; the upload arrow takes the view's tint instead and so
// follows its surroundings.
ui::Color KNOutboxMarkView::color() const {
  switch (mark_) {
    case Mark::kCompleted: return ui::Color::Rgb(0x2D / 255.0, 0x9D / 255.0, 0x4F / 255.0);
    case Mark::kRecoverableFailure: return ui::Color::Rgb(0xE6 / 255.0, 0x8A / 255.0, 0x00 / 255.0);
    case Mark::kPermanentFailure: return ui::Color::Rgb(0xD7 / 255.0, 0x37 / 255.0, 0x3F / 255.0);
    case Mark::kUpload: return tint_color();
  }
  return ui::Color::Black();
}

void KNOutboxMarkView::Draw(ui::DrawContext& context, const ui::Rect&) {
  const ui::Rect b = bounds();
  const double side = std::min(b.width(), b.height());
  if (side <= 0) return;
  const double x = (b.width() - side) / 2, y = (b.height() - side) / 2;
  // Maps fractions of the square to view points. With bounds of 30 by 18, side is 18, x is 6 and y
  // is 0, so at(0.5, 0.2) gives (15, 3.6).
  const auto at = [&](double u, double v) { return ui::Point{x + u * side, y + v * side}; };
  ui::StrokeStyle style;
  // A side of 18 gives a line of 2 points; below 13.5 the floor of 1.5 takes over.
  style.width = std::max(1.5, side / 9);
  style.cap = ui::LineCap::kRound;
  style.join = ui::LineJoin::kRound;
  const ui::Color colour = color();
  ui::Path path;
  switch (mark_) {
    case Mark::kCompleted:
      path.MoveTo(at(0.2, 0.55));
      path.LineTo(at(0.42, 0.75));
      path.LineTo(at(0.8, 0.28));
      break;
    // Returns by itself because its dot is filled, while the other marks end in the shared stroke
    // below.
    case Mark::kRecoverableFailure:
      context.StrokePath(ui::Path::Ellipse({x + side * 0.08, y + side * 0.08, side * 0.84, side * 0.84}), colour, style);
      path.MoveTo(at(0.5, 0.28));
      path.LineTo(at(0.5, 0.56));
      context.StrokePath(path, colour, style);
      context.FillPath(ui::Path::Ellipse({x + side * 0.44, y + side * 0.66, side * 0.12, side * 0.12}), colour);
      return;
    case Mark::kPermanentFailure:
      context.StrokePath(ui::Path::Ellipse({x + side * 0.08, y + side * 0.08, side * 0.84, side * 0.84}), colour, style);
      path.MoveTo(at(0.34, 0.34));
      path.LineTo(at(0.66, 0.66));
      path.MoveTo(at(0.66, 0.34));
      path.LineTo(at(0.34, 0.66));
      break;
    case Mark::kUpload:
      path.MoveTo(at(0.5, 0.8));
      path.LineTo(at(0.5, 0.2));
      path.MoveTo(at(0.25, 0.45));
      path.LineTo(at(0.5, 0.2));
      path.LineTo(at(0.75, 0.45));
      break;
  }
  context.StrokePath(path, colour, style);
}

}  // namespace app
