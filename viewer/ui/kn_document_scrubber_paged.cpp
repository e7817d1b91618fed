/*
 * Keeps the scrubber handle and the view manager's current page in step, one page at a time.
 * Control runs two ways: update() turns the current page's index into a handle centre, and a drag
 * or accessibility step turns into an index that goToIndex() hands to the manager. A drag does not
 * move the handle itself; didGoToPage() calls update(), which places it, so the handle snaps from
 * page to page. The static functions hold the arithmetic apart from views and manager, and
 * isHorizontal_ picks the axis wherever a length or movement is read.
 */
#include "viewer/ui/kn_document_scrubber_paged.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/application.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/ui/pv_string.h"

namespace folivo {
std::shared_ptr<KNDocumentScrubberSinglePage> KNDocumentScrubberSinglePage::make(
    const std::shared_ptr<PKNDocumentViewControllerBase>& host) {
  // Create through make(): the constructor does not run initWithDocViewController().
  auto scrubber = std::make_shared<KNDocumentScrubberSinglePage>(host);
  scrubber->initWithDocViewController();
  return scrubber;
}

std::shared_ptr<KNDocumentScrubberReflow> KNDocumentScrubberReflow::make(
    const std::shared_ptr<PKNDocumentViewControllerBase>& host) {
  auto scrubber = std::make_shared<KNDocumentScrubberReflow>(host);
  scrubber->initWithDocViewController();
  return scrubber;
}

KNDocumentScrubberPaged::KNDocumentScrubberPaged(const std::shared_ptr<PKNDocumentViewControllerBase>& host,
                                                 bool horizontal)
    : KNDocumentScrubber(host), isHorizontal_(horizontal) {
  set_is_accessibility_element(true);
  set_accessibility_traits(accessibility_traits() | kAccessibilityTraitAdjustable);
  setHandleHorizontal(horizontal);
}

double KNDocumentScrubberPaged::offsetForPage(std::int32_t index, std::int32_t count, double edge, double handle) {
  // For index 3 of 10, edge 1024 and handle 44, the quotient is 3 / 9 and the centre 22 + 980 / 3,
  // about 348.67.
  const double q = static_cast<double>(static_cast<float>(index) / static_cast<float>(static_cast<std::uint32_t>(count - 1)));
  // One page (0 / 0) or no current page (a negative index) rests at the start.
  const double fraction = std::isfinite(q) && q >= 0 ? std::min(q, 1.0) : 0;
  return handle / 2 + fraction * (edge - handle);
}

std::int32_t KNDocumentScrubberPaged::pageForPanOffset(double offset, std::int32_t count, double edge, double handle) {
  // Leaves before either division could be by zero; a track no longer than the handle has no room
  // to drag.
  if (count <= 1 || !(edge - handle > 0)) return 0;
  offset = std::min(offset, edge - handle / 2);
  offset = std::max(offset, handle / 2);
  const double step = static_cast<double>(1.0f / static_cast<float>(count - 1));
  // Offset 500 with 10 pages, edge 1024 and handle 44: 478 / 980 is 0.488, or 4.39 steps of 1 / 9,
  // so index 4.
  const double index = std::round(((offset - handle / 2) / (edge - handle)) / step);
  return static_cast<std::int32_t>(std::clamp(index, 0.0, static_cast<double>(count - 1)));
}

std::int32_t KNDocumentScrubberPaged::incrementedIndex(std::int32_t index, std::int32_t count) {
  // std::clamp needs its lower bound not above its upper, which count - 1 would break here.
  if (count <= 0) return 0;
  return std::clamp(index < 0 ? 0 : index + 1, 0, count - 1);
}

std::int32_t KNDocumentScrubberPaged::decrementedIndex(std::int32_t index, std::int32_t count) {
  if (count <= 0) return 0;
  return std::clamp(index - 1 > 0 ? index - 1 : 0, 0, count - 1);
}

void KNDocumentScrubberPaged::update() {
  KNDocViewManager* manager = docViewManager();
  platform::ui::View* pages = pagesView();
  if (!manager || !pages) return;
  const nqdoc::PageID page = manager->getCurrentPageID();
  const std::int32_t count = manager->getPageCount();
  const std::int32_t index = manager->getPageIndex(page);
  const double edge = isHorizontal_ ? pages->bounds().size.width : pages->bounds().size.height;
  const double handle = isHorizontal_ ? frame().size.width : frame().size.height;
  // Set before place(), which reads it.
  offsetConstant_ = offsetForPage(index, count, edge, handle);
  place();
  setPageIndexText(index + 1);
  const std::string label = pageAccessibilityLabel(index + 1, count);
  set_accessibility_label(label);
  // Said once a page: layouts and scrolls within the page say nothing.
  if (announcedIndex_ != index) {
    announcedIndex_ = index;
    platform::ui::Application::Shared().Announce(label);
  }
  updatePageIndicatorWithPage(page);
  if (runningUIAutomation()) showPageIndicator();
}

// Centres the handle half its own size in from the bottom or right edge; without a superview
// nothing moves, but offsetConstant_ is kept.
void KNDocumentScrubberPaged::place() {
  platform::ui::View* parent = superview();
  if (!parent) return;
  const platform::ui::Rect area = parent->bounds();
  if (isHorizontal_)
    set_center({area.x() + offsetConstant_, area.y() + area.height() - bounds().size.height / 2});
  else
    set_center({area.x() + area.width() - bounds().size.width / 2, area.y() + offsetConstant_});
}

void KNDocumentScrubberPaged::pan(platform::ui::PanGestureRecognizer& recognizer) {
  using platform::ui::GestureState;
  switch (recognizer.state()) {
    case GestureState::kBegan:
      showPageIndicator();
      // Frozen for the whole drag, because update() rewrites offsetConstant_ as the handle snaps;
      // adding the translation to the live value would count movement twice.
      panBaseOffset_ = offsetConstant_;
      [[fallthrough]];
    case GestureState::kChanged: {
      const platform::ui::Point moved = recognizer.TranslationIn(this);
      updatePageUsingPanOffset(panBaseOffset_ + (isHorizontal_ ? moved.x : moved.y));
      break;
    }
    case GestureState::kEnded:
    // Cancelling does not go back: the page reached stays current.
    case GestureState::kCancelled: hidePageIndicator(); break;
    default: break;
  }
}

void KNDocumentScrubberPaged::updatePageUsingPanOffset(double offset) {
  KNDocViewManager* manager = docViewManager();
  platform::ui::View* pages = pagesView();
  if (!manager || !pages) return;
  const double edge = isHorizontal_ ? pages->bounds().size.width : pages->bounds().size.height;
  const double handle = isHorizontal_ ? frame().size.width : frame().size.height;
  goToIndex(pageForPanOffset(offset, manager->getPageCount(), edge, handle));
}

// Expects an index already limited by the paging helpers, as its callers pass.
void KNDocumentScrubberPaged::goToIndex(std::int32_t index) {
  KNDocViewManager* manager = docViewManager();
  if (!manager) return;
  const nqdoc::PageID page = manager->getPageID(index);
  manager->SetCurrentPageID(page, false);
  updatePageIndicatorWithPage(page);
}

void KNDocumentScrubberPaged::AccessibilityIncrement() {
  if (KNDocViewManager* manager = docViewManager())
    goToIndex(incrementedIndex(manager->getCurrentPageIndex(), manager->getPageCount()));
}

void KNDocumentScrubberPaged::AccessibilityDecrement() {
  if (KNDocViewManager* manager = docViewManager())
    goToIndex(decrementedIndex(manager->getCurrentPageIndex(), manager->getPageCount()));
}

}  // namespace folivo
