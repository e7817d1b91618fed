/*
 * Strokes one ellipse twice, the wide grey pass first, so that the 2-point white pass leaves a
 * point of grey on either side of it.
 */
#include "app/account/abk_touch_marker_view.h"

#include "platform/ui/draw_context.h"
#include "platform/ui/path.h"

namespace app {

namespace ui = platform::ui;

ABKTouchMarkerView::ABKTouchMarkerView() : View(ui::Rect(0, 0, kSize, kSize)) {
  set_background_color(ui::Color::Clear());
  set_user_interaction_enabled(false);
}

void ABKTouchMarkerView::Draw(ui::DrawContext& context, const ui::Rect&) {
  // In 30 points the ring is 24 across; the grey reaches 2 points outwards and stays unclipped.
  const ui::Path ring = ui::Path::Ellipse(bounds().Inset(3, 3));
  ui::StrokeStyle edge;
  edge.width = 4;
  context.StrokePath(ring, ui::Color::Gray(0.5), edge);
  ui::StrokeStyle line;
  line.width = 2;
  context.StrokePath(ring, ui::Color::White(), line);
}

}  // namespace app
