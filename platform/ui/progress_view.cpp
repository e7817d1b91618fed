/*
 * Draws a rounded track with a filled part for the progress, and asks for a redraw when the shown
 * value changes.
 */
#include "platform/ui/progress_view.h"

#include <cmath>

namespace platform::ui {

ProgressView::ProgressView(const Rect& frame) : View(frame) {
  set_user_interaction_enabled(false);
  set_is_accessibility_element(true);
}

void ProgressView::set_progress(double progress) {
  // Nothing known is nothing shown: never a bar past its end or a NaN.
  const double shown = std::isfinite(progress) && progress >= 0 && progress <= 1 ? progress : 0;
  if (shown == progress_) return;
  progress_ = shown;
  SetNeedsDisplay();
}

// Rounded to the nearest whole number, so 0.426 reads "43 %" and 0.999 reads "100 %".
std::string ProgressView::ValueText() const { return std::to_string(std::lround(progress_ * 100)) + " %"; }

void ProgressView::Draw(DrawContext& context, const Rect&) {
  const Rect b = bounds();
  // Taken from the whole bar; RoundedRectangle reduces it for a narrow fill, as 2 to 1 for a 200
  // by 4 bar at 0.01.
  const double radius = std::min(b.height(), b.width()) / 2;
  context.FillPath(Path::RoundedRectangle(b, radius), track_tint_color);
  if (progress_ > 0)
    context.FillPath(Path::RoundedRectangle(Rect(b.x(), b.y(), b.width() * progress_, b.height()), radius),
                     progress_tint_color.value_or(tint_color()));
}

}  // namespace platform::ui
