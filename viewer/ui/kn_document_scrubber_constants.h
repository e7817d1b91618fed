// The look of the page scrubber: its touch target, the handle's label
// size and the page indicator's corner, fade and colours.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/ui/geometry.h"

namespace folivo {

class KNDocumentScrubberConstants {
 public:
  KNDocumentScrubberConstants() = delete;
  // Least width and height of the scrubber: its touch target, in points.
  static float minSize() { return 44; }
  static float pageIndexFontSize() { return 17; }
  static float pageIndicatorCornerRadius() { return 6; }
  static double pageIndicatorAnimationDuration() { return 0.25; }
  static platform::ui::Color pageIndicatorViewBackgroundColor();
  static platform::ui::Color pageIndicatorViewBorderColor();
  static platform::ui::Color pageIndicatorPageNumLabelTextColor();
  static platform::ui::Color pageIndicatorLineViewBackgroundColor();
  static platform::ui::Color pageIndicatorNumberOfPagesLabelTextColor();

  // The go-to-page dialog's analytics events.
  static constexpr std::string_view SCRUBBER_GOTO_PAGE_CANCELED = "Scrubber:Goto Page Canceled";
  static constexpr std::string_view SCRUBBER_GOTO_PAGE_NAVIGATED = "Scrubber:Goto Page Navigated";
};

}  // namespace folivo
