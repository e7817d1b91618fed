// The outlines of the editable paragraphs of the visible pages.
#include "viewer/textedit/pv_pdf_edit_bbox_display_manager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace folivo {

namespace {

// Inclusive, and applied to each of the four values separately: an x of 10.5 matches 10.0, while
// 10.6 does not.
constexpr double kHideTolerance = 0.5;

bool WithinHalfAPoint(const platform::ui::Rect& a, const platform::ui::Rect& b) {
  const auto near = [](double x, double y) { return std::fabs(x - y) <= kHideTolerance; };
  return near(a.origin.x, b.origin.x) && near(a.origin.y, b.origin.y) &&
         near(a.size.width, b.size.width) && near(a.size.height, b.size.height);
}

}  // namespace

platform::ui::Color PVPDFEditBoundingBoxView::borderColor() {
  return platform::ui::Color::Rgb(151 / 255.0, 151 / 255.0, 151 / 255.0, 1);
}

// The frame grows by kFrameOffset on every side after rounding.
platform::ui::Rect PVPDFEditBoundingBoxView::frameForBoundingBox(const platform::ui::Rect& box) {
  // Integral: the smallest whole rectangle holding the box.
  const double x0 = std::floor(box.origin.x), y0 = std::floor(box.origin.y);
  // The far edge is rounded, not the width. With x 10.7 and width 5.5 the edge 16.2 becomes 17;
  // rounding the width alone would end at 10 + 6 = 16 and cut the box.
  const double x1 = std::ceil(box.origin.x + box.size.width);
  const double y1 = std::ceil(box.origin.y + box.size.height);
  return {x0 - kFrameOffset, y0 - kFrameOffset, x1 - x0 + 2 * kFrameOffset,
          y1 - y0 + 2 * kFrameOffset};
}

// The unrounded box is kept beside the frame, because hideBoundingBox compares against it.
PVPDFEditBoundingBoxView::PVPDFEditBoundingBoxView(const platform::ui::Rect& box,
                                                   const nqdoc::PageID& page)
    : View(frameForBoundingBox(box)), pageID_(page), box_(box) {
  set_background_color(platform::ui::Color::Clear());
  set_user_interaction_enabled(false);
  set_border_color(borderColor());
  set_border_width(kBorderWidth);
}

PVPDFEditBBoxDisplayManager::PVPDFEditBBoxDisplayManager(PDFEditBBoxServices services)
    : services_(std::move(services)) {
  invalidateCachedInfo();
}

// Detaches the remaining views through the services, so those must still be callable when the
// manager is destroyed.
PVPDFEditBBoxDisplayManager::~PVPDFEditBBoxDisplayManager() { hideAllBoundingBoxes(); }

// An inverted band (top at the maximum, bottom at the minimum) makes practically any scroll
// position fall outside it, so the next notification updates. The invalid mode likewise makes that
// update start from nothing.
void PVPDFEditBBoxDisplayManager::invalidateCachedInfo() {
  windowTop_ = std::numeric_limits<std::int32_t>::max();
  windowBottom_ = std::numeric_limits<std::int32_t>::min();
  viewMode_ = PDFViewMode::Invalid;
}

// Acts only when the new band reaches beyond the stored one: with 3 to 5 stored, 4 to 5 does
// nothing, while 2 to 4 or 4 to 6 updates.
void PVPDFEditBBoxDisplayManager::notifyPageScrollChanged(std::int32_t top, std::int32_t bottom) {
  if (top < windowTop_ || windowBottom_ < bottom) updateBBoxesDisplayIfNeeded();
}

void PVPDFEditBBoxDisplayManager::updateBBoxesDisplayIfNeeded() {
  const PDFViewMode mode = services_.viewMode();
  if (mode != viewMode_) {
    // This also resets the stored mode, so the new mode has to be set after it.
    hideAllBoundingBoxes();
    viewMode_ = mode;
  }
  const std::vector<nqdoc::PageID> visible = services_.visiblePages();
  const auto isVisible = [&](const nqdoc::PageID& page) {
    return std::find(visible.begin(), visible.end(), page) != visible.end();
  };
  // By identity: a page that moved is still itself, a deleted one is gone.
  std::vector<nqdoc::PageID> leaving;
  // Pages are gathered first because removal erases from the map being walked.
  for (const auto& [page, views] : boxes_)
    if (!isVisible(page) && boundingBoxesDisplayedForPage(page)) leaving.push_back(page);
  for (const nqdoc::PageID& page : leaving) removeBoundingBoxesForPage(page);

  if ((mode == PDFViewMode::Continuous || mode == PDFViewMode::SinglePage) &&
      services_.toolActive()) {
    for (const nqdoc::PageID& page : visible)
      if (!boundingBoxesDisplayedForPage(page)) displayBBoxesForPage(page, mode);
  }
  // Stored last, since hiding everything above would have reset it; the next scroll is compared
  // with this band.
  const std::pair<std::int32_t, std::int32_t> band = services_.visibleBand();
  viewMode_ = mode;
  windowTop_ = band.first;
  windowBottom_ = band.second;
}

void PVPDFEditBBoxDisplayManager::displayBBoxesForPage(const nqdoc::PageID& page, PDFViewMode) {
  // The page is not marked as displayed while its boxes are being fetched, so a later update tries
  // it again.
  if (!services_.hasParagraphBoxes(page)) {
    services_.fetchParagraphBoxes(page);
    return;
  }
  // A direct call for a page already shown replaces its outlines instead of doubling them.
  if (boundingBoxesDisplayedForPage(page)) removeBoundingBoxesForPage(page);
  // Creates the entry even if no box follows, so a page without paragraphs still counts as
  // displayed and is cleaned up when it leaves.
  std::vector<std::shared_ptr<PVPDFEditBoundingBoxView>>& views = boxes_[page];
  for (const morvane::Rectangle& r : services_.paragraphBoxes(page)) {
    // Puts the corners in order when a size is negative: x 100 with width -40 becomes 60 to 100.
    const nq::RealRect pageRect{std::min(r.x, r.x + r.width), std::min(r.y, r.y + r.height),
                                std::max(r.x, r.x + r.width), std::max(r.y, r.y + r.height)};
    // The width test that follows is negated so that a NaN width is skipped too.
    const platform::ui::Rect box = services_.pageToCanvasPoints(page, pageRect);
    // A flat but wide box is still framed; a narrow one is not.
    if (!(box.size.width >= 1.0)) continue;
    auto view = std::make_shared<PVPDFEditBoundingBoxView>(box, page);
    views.push_back(view);
    services_.attach(view);
  }
  displayed_[page] = true;
}

// Does nothing for a page without outlines. The argument must not refer to a key inside the map,
// since it is used again after that entry is erased; callers here pass copies.
void PVPDFEditBBoxDisplayManager::removeBoundingBoxesForPage(const nqdoc::PageID& page) {
  if (const auto found = boxes_.find(page); found != boxes_.end()) {
    for (const auto& view : found->second) services_.detach(view);
    boxes_.erase(found);
  }
  displayed_.erase(page);
}

void PVPDFEditBBoxDisplayManager::hideAllBoundingBoxes() {
  std::vector<nqdoc::PageID> pages;
  for (const auto& [page, views] : boxes_) pages.push_back(page);
  for (const nqdoc::PageID& page : pages) removeBoundingBoxesForPage(page);
  invalidateCachedInfo();
  displayed_.clear();
}

// Removes at most one outline, the first that matches. The page stays marked as displayed, so a
// later update does not bring the outline back while the page remains visible in the same mode.
void PVPDFEditBBoxDisplayManager::hideBoundingBox(const platform::ui::Rect& box,
                                                  const nqdoc::PageID& page) {
  const auto found = boxes_.find(page);
  if (found == boxes_.end()) return;
  std::vector<std::shared_ptr<PVPDFEditBoundingBoxView>>& views = found->second;
  const auto match = std::find_if(views.begin(), views.end(), [&](const auto& view) {
    return WithinHalfAPoint(view->box(), box);
  });
  if (match == views.end()) return;
  services_.detach(*match);
  views.erase(match);
}

// Returns the rounded, enlarged frames, not the boxes that hideBoundingBox expects.
std::vector<platform::ui::Rect> PVPDFEditBBoxDisplayManager::bboxesForPage(
    const nqdoc::PageID& page) const {
  std::vector<platform::ui::Rect> frames;
  if (const auto found = boxes_.find(page); found != boxes_.end())
    for (const auto& view : found->second) frames.push_back(view->frame());
  return frames;
}

// Reads the mark, not the views, so it is true even for a page whose outlines were all skipped or
// hidden one by one.
bool PVPDFEditBBoxDisplayManager::boundingBoxesDisplayedForPage(const nqdoc::PageID& page) const {
  const auto found = displayed_.find(page);
  return found != displayed_.end() && found->second;
}

}  // namespace folivo
