// The search hit's overlay, made, placed and dropped as the reports and
// page changes come.
#include "viewer/ui/kn_text_highlight_handler.h"

#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_doc_view_navigation_state.h"
#include "viewer/core/kn_utils.h"

namespace folivo {

// Takes the overlay off the canvas before the reference to it goes. Without a manager only the
// reference is dropped, and a second call does nothing, as view_ is null by then.
void KNTextHighlightHandler::detach() {
  if (!view_) return;
  if (KNDocViewManager* manager = getOwner()) manager->detachPlatformView(view_);
  view_.reset();
}

void KNTextHighlightHandler::UpdateTextHighlightView(const KNSelectionRangeBounds& bounds, std::int32_t colour) {
  // The previous overlay goes before the report is looked at, so a report that clears returns with
  // nothing held, and one that draws starts from a new view.
  detach();
  KNDocViewManager* manager = getOwner();
  if (!manager || bounds.rects.empty() || bounds.bounds.xMax - bounds.bounds.xMin == 0 ||
      bounds.bounds.yMax - bounds.bounds.yMin == 0)
    return;
  const double scale = nq::getScreenScale();
  const nq::IntegralRect page = manager->getNavigationState()->getPageBounds(bounds.page);
  view_ = std::make_shared<KNTextHighlightView>();
  // Page bounds divided by the screen scale give points: at scale 2, a page 1224 wide gets a frame
  // 612 wide.
  view_->set_frame({page.xMin / scale, page.yMin / scale, (page.xMax - page.xMin) / scale,
                    (page.yMax - page.yMin) / scale});
  view_->setHighlightRangeBounds(bounds);
  view_->setFillColour(static_cast<std::uint32_t>(colour));
  // In a paged mode the overlay waits until its page is shown.
  if (manager->getViewMode() != PDFViewMode::Continuous && bounds.page != manager->getCurrentPageID()) return;
  view_->updatePathUsingDocViewNavigationState(*manager->getNavigationState());
  manager->attachPlatformView(view_, bounds.page);
}

void KNTextHighlightHandler::DidGoToPage(const nqdoc::PageID&, bool) {
  KNDocViewManager* manager = getOwner();
  if (!manager || !view_ || manager->getViewMode() == PDFViewMode::Continuous) return;
  const nqdoc::PageID page = view_->highlightRangeBounds().page;
  if (page == manager->getCurrentPageID()) {
    // When the report came for a page not yet current, UpdateTextHighlightView returned before
    // building the path, so it is built here ahead of attaching.
    view_->updatePathUsingDocViewNavigationState(*manager->getNavigationState());
    manager->attachPlatformView(view_, page);
  } else {
    detach();
  }
}

}  // namespace folivo
