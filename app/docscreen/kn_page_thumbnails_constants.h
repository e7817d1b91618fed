// The page grid's sizes, colours, names and durations, shared by the grid
// and its cells. Fonts and margins differ between phone and tablet: phone
// is the viewer application answering that it is no tablet.
#pragma once

#include <string>

#include "platform/ui/geometry.h"

namespace app {

class KNPageThumbnailsConstants {
 public:
  KNPageThumbnailsConstants() = delete;
  // Width and height of a grid item, in points.
  static platform::ui::Size defaultTileSize() { return {155, 235}; }
  static double pageNumberFontSize();
  static platform::ui::Color pageNumberColor() { return rgb(121, 121, 121); }
  static double minimumSpacing() { return 20; }
  static double borderWidth() { return 1; }
  static platform::ui::Color borderColor() { return rgb(220, 220, 220); }
  static double selectionBorderWidth() { return 2; }
  static platform::ui::Color selectionColor() { return rgb(34, 113, 202); }
  static platform::ui::Color selectionFillColor() { return rgb(34, 113, 202, 0.2); }
  static platform::ui::Color backgroundColor() { return rgb(235, 235, 235); }
  static std::string cellIdentifier() { return "KNPageThumbnailsViewCellIdentifier"; }
  // Posted by the grid when the pages' order changed: cells in use
  // renumber themselves.
  static std::string notificationInvalidateThumbnailPageNumbers() {
    return "KNPageThumbnailsConstants.notificationInvalidateThumbnailPageNumbers";
  }
  static double rotationAnimationDuration() { return 0.25; }
  // Between the thumbnail's bottom edge and the page number.
  static double pageNumberTopMargin();

 private:
  static platform::ui::Color rgb(int r, int g, int b, double alpha = 1) {
    return platform::ui::Color::Rgb(r / 255.0, g / 255.0, b / 255.0, alpha);
  }
};

}  // namespace app
