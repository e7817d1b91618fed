// The page-by-page scrubbers: KNDocumentScrubberPaged moves the current
// page one page at a time along its edge, and its two kinds only choose the
// edge: the single-page view's along the bottom (the handle on its side),
// the reflow view's along the right. They are adjustable for screen
// readers: increment and decrement step the page.
#pragma once

#include <cstdint>
#include <memory>

#include "viewer/ui/kn_document_scrubber.h"

namespace folivo {

class KNDocumentScrubberPaged : public KNDocumentScrubber {
 public:
  void update() override;
  void pan(platform::ui::PanGestureRecognizer& recognizer) override;
  void updatePageUsingPanOffset(double offset);
  bool isHorizontal() const { return isHorizontal_; }
  // The handle centre's distance from the start of its edge.
  double offsetConstant() const { return offsetConstant_; }

  void AccessibilityIncrement() override;
  void AccessibilityDecrement() override;

  // ---- The numerics
  // The handle centre for page index i of n on an edge E long, the handle s
  // long: the fraction i / (n - 1) in single precision; the start when the
  // fraction is not a number of the range (one page, no page).
  static double offsetForPage(std::int32_t index, std::int32_t count, double edge, double handle);
  // The page index under a drag's handle centre (kept half the handle from
  // each end), halves rounded away from zero, within 0 to count - 1.
  static std::int32_t pageForPanOffset(double offset, std::int32_t count, double edge, double handle);
  // A screen reader's step from the index, within 0 to count - 1.
  static std::int32_t incrementedIndex(std::int32_t index, std::int32_t count);
  static std::int32_t decrementedIndex(std::int32_t index, std::int32_t count);

 protected:
  KNDocumentScrubberPaged(const std::shared_ptr<PKNDocumentViewControllerBase>& host, bool horizontal);
  void didGoToPage(const nqdoc::PageID&, bool) override { update(); }

 private:
  void place();
  void goToIndex(std::int32_t index);
  bool isHorizontal_;
  double offsetConstant_ = 0;
  double panBaseOffset_ = 0;
  // The page last announced to screen readers: a new one only on a change.
  std::optional<std::int32_t> announcedIndex_;
};

class KNDocumentScrubberSinglePage final : public KNDocumentScrubberPaged {
 public:
  static std::shared_ptr<KNDocumentScrubberSinglePage> make(const std::shared_ptr<PKNDocumentViewControllerBase>& host);
  explicit KNDocumentScrubberSinglePage(const std::shared_ptr<PKNDocumentViewControllerBase>& host)
      : KNDocumentScrubberPaged(host, true) {}
};

class KNDocumentScrubberReflow final : public KNDocumentScrubberPaged {
 public:
  static std::shared_ptr<KNDocumentScrubberReflow> make(const std::shared_ptr<PKNDocumentViewControllerBase>& host);
  explicit KNDocumentScrubberReflow(const std::shared_ptr<PKNDocumentViewControllerBase>& host)
      : KNDocumentScrubberPaged(host, false) {}
};

}  // namespace folivo
