// The paragraph editor's box through zooms and selections.
#include "viewer/textedit/pv_pdf_edit_box_geometry.h"

#include <algorithm>
#include <cmath>

namespace folivo {

namespace {

// False for NaN and the infinities as well as for zero and negative values.
bool PositiveFinite(double value) { return std::isfinite(value) && value > 0; }

}  // namespace

std::optional<PDFEditRelayout> PDFEditRelayoutAt(double zoom, double zoomAtStart, double gWidth,
                                                 double gHeight, double oldInsetX, double oldInsetY,
                                                 platform::ui::Point originPoints) {
  if (!PositiveFinite(zoom) || !PositiveFinite(zoomAtStart)) return std::nullopt;
  // The size of the text alone: a height of 68 with an old inset of 28 leaves 40. Insets larger
  // than the size give a negative value, which is refused below.
  const double w = gWidth - oldInsetX, h = gHeight - oldInsetY;
  if (!std::isfinite(w) || !std::isfinite(h) || w < 0 || h < 0) return std::nullopt;
  PDFEditRelayout out;
  out.scale = zoom / zoomAtStart;
  // Two valid zooms can still have a quotient that overflows to infinity or underflows to zero,
  // and the inset is divided by it next.
  if (!PositiveFinite(out.scale)) return std::nullopt;
  out.insetX = 0;
  // The ceiling in single precision, as the page's CSS takes it.
  out.insetY = std::ceil(static_cast<float>(28 / out.scale));
  out.insetXPoints = out.scale * out.insetX;
  // Since the inset is rounded up to whole CSS pixels first, the points can exceed 28: at scale 3,
  // 28 / 3 becomes 10 pixels and so 30 points.
  out.insetYPoints = out.scale * out.insetY;
  // originPoints is where the text starts, so the frame begins one inset before it and the text
  // stays in place on the page.
  out.frame = {originPoints.x - out.insetXPoints, originPoints.y - out.insetYPoints,
               out.scale * w + 2 * out.insetXPoints, out.scale * h + 2 * out.insetYPoints};
  out.innerOffset = {std::floor(out.insetXPoints), std::floor(out.insetYPoints)};
  const double textWidth = out.frame.size.width - 2 * out.insetX;
  // A text of no width gets 100 instead of a division by zero. A width of 200 at scale 2 makes a
  // frame of 400 points, hence 50 percent.
  out.widthPercent = textWidth > 0 ? 100 * w / textWidth : 100;
  return out;
}

std::optional<platform::ui::Rect> PDFEditZoomOutTarget(const platform::ui::Rect& paragraph,
                                                       platform::ui::Size screen, double zoom,
                                                       double fitZoom) {
  const double area = paragraph.size.width * paragraph.size.height;
  // Areas are compared, not sides: 1000 by 500 exceeds a screen of 800 by 600 although its height
  // would fit. The negated comparisons also turn NaN into none.
  if (!(area > screen.width * screen.height) || !(zoom > fitZoom)) return std::nullopt;
  const double dx = 0.02 * paragraph.size.width, dy = 0.02 * paragraph.size.height;
  return platform::ui::Rect{paragraph.origin.x - dx, paragraph.origin.y - dy,
                            paragraph.size.width + 2 * dx, paragraph.size.height + 2 * dy};
}

double PDFEditMaximumZoom(double zoom, platform::ui::Size screen, platform::ui::Size box,
                          double fitZoom) {
  const double boxArea = box.width * box.height;
  // An empty box gives no ratio to work with, so the current zoom is the limit, or the fit zoom if
  // that is higher.
  if (!(boxArea > 0)) return std::max(zoom, fitZoom);
  // Area grows with the square of the zoom, hence the root: a box of 200 by 150 on a screen of 800
  // by 600 has a sixteenth of its area, so zoom 2 may grow four times, to 8.
  const double limit = zoom * std::sqrt(screen.width * screen.height / boxArea);
  return std::isfinite(limit) ? std::max(limit, fitZoom) : std::max(zoom, fitZoom);
}

std::int32_t PDFEditSelectionType(std::string_view text) {
  if (text == "Caret") return 1;
  if (text == "Range") return 2;
  return 0;
}

std::optional<platform::ui::Rect> PDFEditSelectionScrollRect(const platform::ui::Rect& selection,
                                                             double webViewScale,
                                                             platform::ui::Point contentOffset,
                                                             platform::ui::Size boxBounds) {
  const double x0 = selection.origin.x * webViewScale + contentOffset.x - 10;
  const double y0 = selection.origin.y * webViewScale + contentOffset.y - 10;
  // The 20 makes up for the 10 already taken off the left edge and adds 10 on the right.
  const double x1 = x0 + selection.size.width * webViewScale + 20;
  const double y1 = y0 + selection.size.height * webViewScale + 20;
  const double cx0 = std::max(x0, 0.0), cy0 = std::max(y0, 0.0);
  const double cx1 = std::min(x1, boxBounds.width), cy1 = std::min(y1, boxBounds.height);
  // A selection outside the box ends up with crossed edges, such as a left edge of 490 against a
  // right edge clipped to 300.
  if (!(cx1 > cx0) || !(cy1 > cy0)) return std::nullopt;
  return platform::ui::Rect{cx0, cy0, cx1 - cx0, cy1 - cy0};
}

}  // namespace folivo
