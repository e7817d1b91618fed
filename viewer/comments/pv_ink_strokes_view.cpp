/*
 * Strokes the ink view's current lines with the pen preferences, read anew at every draw. Page
 * points are converted at the present zoom and divided by the screen scale, so the view keeps no
 * geometry of its own and has to be redrawn whenever it is placed.
 */
#include "viewer/comments/pv_ink_strokes_view.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/draw_context.h"
#include "platform/ui/path.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_doc_view_navigation_state.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/kn_utils.h"

namespace folivo {

namespace ui = platform::ui;

PVInkStrokesView::PVInkStrokesView(const PVInkCommentView& ink, KNDocViewManager& manager)
    : ink_(ink), manager_(manager) {
  set_user_interaction_enabled(false);
  set_frame(utils::pixelRectToPointRect(getKNRect(manager)));
}

nq::IntegralRect PVInkStrokesView::getKNRect(KNDocViewManager& manager) {
  // Placing follows a zoom or scroll, and the drawn lines depend on the zoom, so they are drawn
  // again with the new bounds.
  SetNeedsDisplay();
  return manager.getNavigationState()->getPageBounds(ink_.page());
}

void PVInkStrokesView::Draw(ui::DrawContext& context, const ui::Rect&) {
  const KNDocViewNavigationState* navigation = manager_.getNavigationState();
  if (!navigation) return;
  const double scale = nq::getScreenScale(), zoom = navigation->getZoom();
  const auto onView = [&](nq::RealPoint p) {
    const nq::RealPoint v = navigation->convertPageToPageView(p, ink_.page(), zoom);
    return ui::Point{v.x / scale, v.y / scale};
  };
  const KNPrefs& prefs = KNPrefs::shared();
  const pods::Color pen = prefs.get_inkColor().value_or(pods::Color{});
  const ui::Color color = ui::Color::Rgb(pen.red, pen.green, pen.blue, std::clamp(prefs.get_inkOpacity(), 0.0, 1.0));
  // The pen's width in page points, as long on screen as the page shows it.
  const double width = std::clamp(prefs.get_inkStrokeWidth(), 0.1, 100.0);
  // The width is measured between two converted points, which also holds on a turned page: if (0,
  // 0) and (2, 0) land at (10, 50) and (10, 53), the line is 3 wide.
  const ui::Point o = onView({0, 0}), w = onView({width, 0});
  ui::StrokeStyle style;
  style.width = std::max(1.0, std::hypot(w.x - o.x, w.y - o.y));
  style.cap = ui::LineCap::kRound;
  style.join = ui::LineJoin::kRound;
  for (const PVInkStroke& stroke : ink_.strokes()) {
    if (stroke.empty()) continue;
    ui::Path path;
    path.MoveTo(onView(stroke.front()));
    // A dot is drawn as a line of no length, which the round cap shows.
    if (stroke.size() == 1) path.LineTo(onView(stroke.front()));
    // Starts at 1 because MoveTo has already used the first point.
    for (std::size_t i = 1; i < stroke.size(); ++i) path.LineTo(onView(stroke[i]));
    context.StrokePath(path, color, style);
  }
}

}  // namespace folivo
