// The edit box's geometry through zooms: the insets and viewport scale of
// the web view at a new zoom, the zoom-out that makes a paragraph larger
// than the screen fit, the highest zoom while a paragraph is edited, and
// the part of the selection scrolled into view. Points unless said.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/ui/geometry.h"

namespace folivo {

// The web view laid out again at a zoom.
struct PDFEditRelayout {
  // The web view's content scale (zoom over the zoom at start).
  double scale = 1;
  // Insets in CSS pixels and in points.
  double insetX = 0, insetY = 28;
  double insetXPoints = 0, insetYPoints = 28;
  // The content frame in points and its inner offset.
  platform::ui::Rect frame;
  platform::ui::Point innerOffset;
  // The text's width in percent of the web view's, for adjustWebviewCSS.
  double widthPercent = 100;
};

// At zoom (zoomAtStart when the editor opened), for the page's text of
// gWidth x gHeight CSS pixels (old insets included) whose content origin is
// at originPoints; none for a zoom or size that is not a positive finite
// number. The vertical inset keeps 28 points: 14 CSS pixels at twice the
// zoom.
std::optional<PDFEditRelayout> PDFEditRelayoutAt(double zoom, double zoomAtStart, double gWidth,
                                                 double gHeight, double oldInsetX, double oldInsetY,
                                                 platform::ui::Point originPoints);

// The rectangle to zoom out to when a paragraph (points) covers more than
// the screen's area at a zoom above the fit zoom: the paragraph grown by 2 %
// of its width and height on each side; none otherwise.
std::optional<platform::ui::Rect> PDFEditZoomOutTarget(const platform::ui::Rect& paragraph,
                                                       platform::ui::Size screen, double zoom,
                                                       double fitZoom);

// The highest zoom while editing: zoom x sqrt(screen area / box area), never
// below the fit zoom.
double PDFEditMaximumZoom(double zoom, platform::ui::Size screen, platform::ui::Size box,
                          double fitZoom);

// The web selection's type: "None" 0, "Caret" 1, "Range" 2, else 0.
std::int32_t PDFEditSelectionType(std::string_view text);

// The selection (CSS pixels of the web view) in the box's points, grown by
// 10 on each side and clipped to the box's bounds; none when nothing is left.
std::optional<platform::ui::Rect> PDFEditSelectionScrollRect(const platform::ui::Rect& selection,
                                                             double webViewScale,
                                                             platform::ui::Point contentOffset,
                                                             platform::ui::Size boxBounds);

}  // namespace folivo
