/*
 * Renders the part of the magnified view around a point into an image and swaps that image in as
 * the loupe's picture.
 */
#include "viewer/ui/pv_magnifier_view.h"

#include "platform/ui/button.h"
#include "pods/building-blocks/ui/ui_categories.h"

namespace folivo {

PVMagnifierView::PVMagnifierView(const platform::ui::Rect& frame) : View(frame) {
  set_border_color(platform::ui::Color::Gray(0.8));
  set_border_width(PVMagnifierViewConstants::borderWidth());
  set_corner_radius(PVMagnifierViewConstants::cornerRadius());
  set_clips_to_bounds(true);
  set_user_interaction_enabled(false);
}

void PVMagnifierView::setLocationInView(platform::ui::Point point) {
  locationInView_ = point;
  const std::shared_ptr<platform::ui::View> target = viewToMagnify_.lock();
  // The new point is kept, but the old picture stays.
  if (!target) return;
  const platform::ui::Size size = frame().size;
  // As large as the loupe and centred on the point: a 120 x 80 loupe at {200, 100} takes {140, 60,
  // 120, 80}. Enlarged 1.5 times, only the middle 80 points of its width stay visible.
  const platform::ui::Rect region(point.x - size.width / 2, point.y - size.height / 2, size.width,
                                  size.height);
  auto picture = std::make_shared<platform::ui::ImageView>(
      platform::ui::Rect({0, 0}, size), pods::imageOfRenderedViewRect(*target, region, true));
  // Enlarged about its centre: the loupe's bounds crop it.
  const double s = PVMagnifierViewConstants::scaleFactor();
  picture->set_transform(platform::ui::AffineTransform::Scale(s, s));
  picture->set_user_interaction_enabled(false);
  pods::removeAllSubviews(*this);
  AddSubview(picture);
  SetNeedsDisplay();
}

}  // namespace folivo
