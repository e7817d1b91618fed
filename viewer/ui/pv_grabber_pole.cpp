/*
 * Draws a line in the view's tint colour on a clear background, and leaves touches to other views.
 */
#include "viewer/ui/pv_grabber_pole.h"

#include "platform/ui/draw_context.h"
#include "platform/ui/path.h"

namespace folivo {

PVGrabberPole::PVGrabberPole(const platform::ui::Rect& frame) : View(frame) {
  set_background_color(platform::ui::Color::Clear());
  set_user_interaction_enabled(false);
}

void PVGrabberPole::Draw(platform::ui::DrawContext& context, const platform::ui::Rect& rect) {
  platform::ui::Path line;
  // For a rect at x 10 that is 4 wide, the vertical line runs at x 12 over the full height.
  if (isVertical) {
    line.MoveTo({rect.x() + rect.width() / 2, rect.y()});
    line.LineTo({rect.x() + rect.width() / 2, rect.y() + rect.height()});
  } else {
    line.MoveTo({rect.x(), rect.y() + rect.height() / 2});
    line.LineTo({rect.x() + rect.width(), rect.y() + rect.height() / 2});
  }
  platform::ui::StrokeStyle style;
  style.width = 1;
  style.cap = platform::ui::LineCap::kRound;
  context.StrokePath(line, tint_color(), style);
}

}  // namespace folivo
