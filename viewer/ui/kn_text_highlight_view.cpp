// The search hit's overlay view.
#include "viewer/ui/kn_text_highlight_view.h"

#include <algorithm>

#include "viewer/core/kn_utils.h"
#include "platform/ui/draw_context.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_doc_view_navigation_state.h"

namespace folivo {

namespace ui = platform::ui;

nq::IntegralRect KNTextHighlightView::getKNRect(KNDocViewManager& manager) {
  updatePathUsingDocViewNavigationState(*manager.getNavigationState());
  return manager.getNavigationState()->getPageBounds(bounds_.page);
}

void KNTextHighlightView::updatePathUsingDocViewNavigationState(const KNDocViewNavigationState& navigation) {
  const double scale = nq::getScreenScale();
  // Starting from an empty list lets the path be rebuilt on each zoom without piling up rectangles
  // from the old scale.
  path_.clear();
  for (const nq::DocRect& r : bounds_.rects) {
    const nq::RealRect v =
        navigation.convertPageRectToPageView({r.xMin, r.yMin, r.xMax, r.yMax}, bounds_.page, navigation.getZoom());
    // Turning page coordinates into view coordinates can swap a rectangle's edges, as y runs up on
    // a PDF page and down in the view. Sorting them keeps the width and height from being
    // negative.
    const double x0 = std::min(v.xMin, v.xMax), x1 = std::max(v.xMin, v.xMax);
    const double y0 = std::min(v.yMin, v.yMax), y1 = std::max(v.yMin, v.yMax);
    // Pixels become points here: at scale 2, edges at 144 and 280 give x 72 and width 68.
    const ui::Rect points{x0 / scale, y0 / scale, (x1 - x0) / scale, (y1 - y0) / scale};
    if (points.width() == 0 || points.height() == 0) continue;
    path_.push_back(points);
  }
  SetNeedsDisplay();
}

void KNTextHighlightView::setFillColour(std::uint32_t colour) {
  fill_ = ui::Color::Rgb(((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, (colour & 0xFF) / 255.0,
                         highlightAlpha());
  SetNeedsDisplay();
}

// Converts nothing itself: it fills the path as last built, so a change of zoom shows only after
// the path is updated.
void KNTextHighlightView::Draw(ui::DrawContext& context, const ui::Rect&) {
  for (const ui::Rect& r : path_) context.FillRect(r, fill_);
}

}  // namespace folivo
