// The continuous view's scrubber: on the right edge, moving vertically, its
// drag scrolls the document smoothly.
#pragma once

#include <cstdint>
#include <memory>

#include "viewer/ui/kn_document_scrubber.h"

namespace folivo {

class KNDocumentScrubberContinuous final : public KNDocumentScrubber {
 public:
  static std::shared_ptr<KNDocumentScrubberContinuous> make(
      const std::shared_ptr<PKNDocumentViewControllerBase>& host);
  explicit KNDocumentScrubberContinuous(const std::shared_ptr<PKNDocumentViewControllerBase>& host)
      : KNDocumentScrubber(host) {}

  void update() override;
  void pan(platform::ui::PanGestureRecognizer& recognizer) override;
  // The page a reader takes for the one at that fraction of the scroll
  // range: the first at 0, the last at 1, else the most visible page.
  nqdoc::PageID getUserPerceivedPageID(double fraction) const;
  void updateScrollOffsetUsingPanOffset(double offset);
  // The handle centre's distance below the pages view's top.
  double topConstant() const { return topConstant_; }

  // ---- The numerics
  // Scroll y over the scrollable height; 0 when that is not a normal number.
  static double fractionForScroll(std::int32_t scroll_y, std::int32_t content_height, std::int32_t screen_height);
  // A drag's handle centre y (kept half the handle from each end) as a
  // fraction of the track, for a track E long and a handle s high.
  static double fractionForPanOffset(double offset, double track, double handle);
  // The scroll y of a fraction: truncated towards zero.
  static std::int32_t scrollForFraction(double fraction, std::int32_t content_height, std::int32_t screen_height);

 private:
  void place();
  double topConstant_ = 0;
  double panBaseVerticalOffset_ = 0;
};

}  // namespace folivo
