/*
 * Ties a vertical handle to continuous scrolling through a fraction from 0 at the top to 1 at the
 * end. update() turns the manager's scroll offset into a fraction and then a handle position; a
 * drag runs the other way, from finger to fraction to scroll offset. Both directions measure the
 * handle by its centre, so their formulas must stay inverse to each other.
 */
#include "viewer/ui/kn_document_scrubber_continuous.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "viewer/core/kn_doc_view_manager.h"

namespace folivo {

std::shared_ptr<KNDocumentScrubberContinuous> KNDocumentScrubberContinuous::make(
    const std::shared_ptr<PKNDocumentViewControllerBase>& host) {
  // Two steps, because the registration needs the shared pointer that make_shared() has just
  // created.
  auto scrubber = std::make_shared<KNDocumentScrubberContinuous>(host);
  scrubber->initWithDocViewController();
  return scrubber;
}

double KNDocumentScrubberContinuous::fractionForScroll(std::int32_t scroll_y, std::int32_t content_height,
                                                       std::int32_t screen_height) {
  const double f = static_cast<double>(scroll_y) / static_cast<double>(content_height - screen_height);
  // Content exactly as tall as the screen divides by zero; the NaN or infinity is not normal and
  // becomes 0.
  return std::isnormal(f) ? f : 0;
}

double KNDocumentScrubberContinuous::fractionForPanOffset(double offset, double track, double handle) {
  // The centre can travel from handle / 2 to track - handle / 2: 22 to 778 for a track of 800 and
  // a handle of 44.
  offset = std::min(offset, track - handle / 2);
  offset = std::max(offset, handle / 2);
  // A track no longer than the handle has nowhere to move.
  if (!(track - handle > 0)) return 0;
  return (offset - handle / 2) / (track - handle);
}

std::int32_t KNDocumentScrubberContinuous::scrollForFraction(double fraction, std::int32_t content_height,
                                                             std::int32_t screen_height) {
  const std::int32_t range = content_height - screen_height;
  const double y = std::trunc(fraction * range);
  constexpr double kMin = std::numeric_limits<std::int32_t>::min(), kMax = std::numeric_limits<std::int32_t>::max();
  // Clamped before the cast, since converting an out-of-range double to an integer is undefined.
  return std::isnan(y) ? 0 : static_cast<std::int32_t>(std::clamp(y, kMin, kMax));
}

nqdoc::PageID KNDocumentScrubberContinuous::getUserPerceivedPageID(double fraction) const {
  KNDocViewManager* manager = docViewManager();
  if (!manager) return {};
  // The ends are named directly, because a short first or last page need not be the most visible
  // one there.
  if (fraction == 1) return manager->getPageID(manager->getPageCount() - 1);
  if (fraction == 0) return manager->getPageID(0);
  return manager->getNavigationState()->getMostVisiblePageID();
}

void KNDocumentScrubberContinuous::update() {
  KNDocViewManager* manager = docViewManager();
  platform::ui::View* pages = pagesView();
  if (!manager || !pages) return;
  const nq::IntegralPoint scroll = manager->getScrollOffset();
  const nq::IntegralSize content = manager->getContentSize();
  const nq::IntegralSize screen = manager->getScreenSize();
  const double f = fractionForScroll(scroll.y, content.height, screen.height);
  const double track = pages->bounds().size.height, handle = frame().size.height;
  // Scroll 1000 of 5000 on a screen of 1000 gives 0.25; with track 800 and handle 44 the centre is
  // 0.25 * 756 + 22 = 211.
  topConstant_ = f * (track - handle) + handle / 2;
  place();
  const nqdoc::PageID page = getUserPerceivedPageID(f);
  setPageIndexText(pageNumberOf(page));
  updatePageIndicatorWithPage(page);
  if (runningUIAutomation()) showPageIndicator();
}

// Right edge against the superview's, centre topConstant below its top.
void KNDocumentScrubberContinuous::place() {
  platform::ui::View* parent = superview();
  if (!parent) return;
  const platform::ui::Rect area = parent->bounds();
  set_center({area.x() + area.width() - bounds().size.width / 2, area.y() + topConstant_});
}

void KNDocumentScrubberContinuous::pan(platform::ui::PanGestureRecognizer& recognizer) {
  using platform::ui::GestureState;
  switch (recognizer.state()) {
    case GestureState::kBegan:
      showPageIndicator();
      // The translation counts from the start of the drag, so it is added to this fixed base and
      // not to the moving topConstant_.
      panBaseVerticalOffset_ = topConstant_;
      [[fallthrough]];
    case GestureState::kChanged:
      updateScrollOffsetUsingPanOffset(panBaseVerticalOffset_ + recognizer.TranslationIn(this).y);
      break;
    case GestureState::kEnded:
    case GestureState::kCancelled: hidePageIndicator(); break;
    default: break;
  }
}

// Leaves topConstant_ alone; update() derives it from the manager's offset.
void KNDocumentScrubberContinuous::updateScrollOffsetUsingPanOffset(double offset) {
  KNDocViewManager* manager = docViewManager();
  platform::ui::View* pages = pagesView();
  if (!manager || !pages) return;
  const double f = fractionForPanOffset(offset, pages->bounds().size.height, frame().size.height);
  const nq::IntegralSize content = manager->getContentSize();
  const nq::IntegralSize screen = manager->getScreenSize();
  const nq::IntegralPoint scroll = manager->getScrollOffset();
  manager->setScrollOffset({scroll.x, scrollForFraction(f, content.height, screen.height)});
  // Comes after the scroll, as the most visible page is read from the manager.
  updatePageIndicatorWithPage(getUserPerceivedPageID(f));
}

}  // namespace folivo
