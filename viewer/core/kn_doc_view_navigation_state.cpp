/*
 * Works out where a document's pages lie on a canvas of whole pixels, at which zoom they fit the
 * screen, and how page, canvas and screen coordinates turn into one another. setPagesData rebuilds
 * the size tables; applyFit derives zoom, layout size, gutters and scroll offset from them, and
 * the geometry queries read that shared state. A change of mode stores the mode, fits, goes to the
 * page and then tells the manager, in that order. In the continuous mode the current page follows
 * from the scroll offset; in the paged modes it is kept in current_page_.
 */
#include "viewer/core/kn_doc_view_navigation_state.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "viewer/core/kn_analytics.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/viewer_assert.h"

namespace folivo {

// Borrows the point rounding with 0 for the other coordinate, so that single lengths round by the
// same rule as points.
std::int32_t roundToPixel(double value) { return nq::toIntegralPoint(value, 0).x; }

namespace {

using nqdoc::PageID;

// a / b, or 0 when the quotient would not be a finite number.
double quotient(double a, double b) {
  const double q = a / b;
  return std::isfinite(q) ? q : 0;
}

// A size must pass this before it is used as a divisor in the fit calculations; NaN, infinity,
// zero and negative sides fail.
bool usable(const nq::RealSize& size) {
  return std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 &&
         size.height > 0;
}

bool isTwoPageMode(PDFViewMode mode) {
  return mode == PDFViewMode::TwoPages || mode == PDFViewMode::TwoPagesWithCover;
}

// Drops the fraction towards zero: 2.7 gives 2 and -2.7 gives -2. The clamp comes before the cast
// because casting a double outside the 32-bit range is undefined; NaN and infinity become 0.
std::int32_t truncated(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<std::int32_t>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

// The whole pixels of a scaled offset: a value a rounding error short of a
// whole pixel is that pixel (an offset scaled by a ratio and back is where
// it began).
std::int32_t wholePixels(double value) { return truncated(value + 1e-6); }

}  // namespace

// Until setScreenSize or setViewportSize says otherwise, the viewport is as large as the screen.
// The constructor blocks until the page sizes have been read on the background thread.
KNDocViewNavigationState::KNDocViewNavigationState(KNDocViewManager* manager,
                                                   nq::IntegralSize screen_size)
    : manager_(manager),
      max_zoom_override_(std::numeric_limits<double>::max()),
      screen_size_(screen_size),
      viewport_size_(screen_size) {
  if (KNApp::IsRegistered()) {
    // Pixels per point, a point being 1/72 inch: a screen of 144 DPI gives 2.
    device_scale_ = KNApp::Get().getScreenDPI() / 72;
    tablet_ = KNApp::Get().isTablet();
  }
  // Written as a negated comparison so that NaN is caught too. The scale is a divisor in the
  // conversions back to page points, so it has to be positive and finite.
  if (!(device_scale_ > 0) || !std::isfinite(device_scale_)) device_scale_ = 1;
  fetchPagesGeometry(false);
}

void KNDocViewNavigationState::fetchPagesGeometry(bool refresh) {
  KNDocument* document = manager_ ? manager_->getDocument() : nullptr;
  // With nothing to read from, the tables are emptied rather than left stale; page_count_ is then
  // 0 and lookups give empty IDs and zero sizes.
  if (!document || !document->hasRendererClient()) {
    setPagesData({});
    return;
  }
  KNPagesData data;
  // The call waits for the task, which is why the lambda may fill the local data by reference.
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [&] {
    document->getPagesGeometry(data.sizes, data.geometries, refresh);
    data.pages = document->getPageIDs();
  });
  if (refresh)
    changedPagesData(std::move(data));
  else
    setPagesData(std::move(data));
}

// Replaces the pages under an open view. In the continuous mode the page at the top is kept in
// place by moving the offset as far as that page moved: 810 pixels of new pages above it add 810
// to the offset. layout_size_ is left for the next fit to bring up to date.
void KNDocViewNavigationState::changedPagesData(KNPagesData data) {
  PageID top_page;
  std::int32_t top_origin = 0;
  const bool column = view_mode_ == PDFViewMode::Continuous && zoom_ > 0 && page_count_ > 0;
  if (column) {
    // The top page and its origin have to be read here, while the old heights are still in the
    // tables.
    top_page = getPageIDAtOffset(scroll_offset_.y, PDFViewMode::Continuous, zoom_);
    top_origin = getPageOrigin(top_page, PDFViewMode::Continuous, zoom_).y;
  }
  setPagesData(std::move(data));
  // (A layout no position was restored in keeps the gap it was given.)
  if (gap_screen_width_ > 0) page_gap_ = fittedPageGap();
  // If the top page is no longer in the document there is nothing to hold on to, and the offset
  // keeps its number.
  if (!column || indexOf(top_page) < 0) return;
  const std::int32_t moved = getPageOrigin(top_page, PDFViewMode::Continuous, zoom_).y - top_origin;
  // The fit that follows starts from the exact offset while the view
  // stands where the last one put it: both move with the page.
  if (scroll_offset_ == exact_offset_pixels_) {
    // Both values move together. If exact_offset_pixels_ stayed behind, applyFit would take the
    // view for scrolled and lose the fraction of a pixel held in exact_offset_.
    exact_offset_.y += moved;
    exact_offset_pixels_.y += moved;
  }
  scroll_offset_.y += moved;
}

// Rebuilds whatever is derived from the page list: the index, the sizes and, for pages of mixed
// size, the running tops and the widest page. Zoom, scroll offset and layout size are not touched,
// so a fit is needed afterwards for them to match.
void KNDocViewNavigationState::setPagesData(KNPagesData data) {
  pages_ = std::move(data.pages);
  page_count_ = static_cast<int>(pages_.size());
  index_of_.clear();
  index_of_.reserve(pages_.size());
  // emplace does not overwrite, so an ID that occurs twice keeps its first index.
  for (int i = 0; i < page_count_; ++i) index_of_.emplace(pages_[i], i);
  // Never null after this, which getPageGeometry relies on when it dereferences the pointer
  // without a test.
  geometries_ =
      data.geometries ? data.geometries : std::make_shared<std::vector<nq::PageGeometry>>();
  // A size the layout cannot use, or a list that does not match the pages,
  // is laid out as a letter page, as the renderer's page list does.
  const nq::RealSize fallback{kFallbackPageWidth * device_scale_,
                              kFallbackPageHeight * device_scale_};
  const std::vector<nq::RealSize> given = data.sizes ? *data.sizes : std::vector<nq::RealSize>{};
  // The sizes go into a new vector, so replacing unusable entries does not alter the list the
  // document handed over.
  auto sizes = std::make_shared<std::vector<nq::RealSize>>();
  if (page_count_ == 0) {
    // Nothing to lay out.
  } else if (given.size() == 1) {
    // One entry stands for the size of every page, whatever the page count.
    sizes->push_back(usable(given[0]) ? given[0] : fallback);
  } else {
    // Starting from the fallback covers both a list that is too short and entries that are
    // unusable; entries beyond the page count are ignored.
    sizes->resize(page_count_, fallback);
    for (std::size_t i = 0; i < given.size() && i < sizes->size(); ++i)
      if (usable(given[i])) (*sizes)[i] = given[i];
    // Pages that all share one size are one entry, as the document gives
    // them: the rules for a document of one page size (a lone cover page
    // fitted as a spread) must not depend on how the list was made.
    const nq::RealSize first = sizes->front();
    if (std::all_of(sizes->begin(), sizes->end(), [&](const nq::RealSize& size) {
          return std::abs(size.width - first.width) <= 1e-7 &&
                 std::abs(size.height - first.height) <= 1e-7;
        }))
      sizes->resize(1);
  }
  sizes_ = std::move(sizes);
  // -1 marks the double-tap zoom as not set, so getDoubleTapZoom works it out from the new sizes.
  double_tap_zoom_ = -1;
  page_tops_.clear();
  widest_page_ = 0;
  // With one size for the whole document pageTop multiplies instead, and page_tops_ stays empty.
  if (uniform() || page_count_ == 0) return;
  page_tops_.resize(page_count_);
  double sum = 0, widest = 0;
  for (int i = 0; i < page_count_; ++i) {
    const nq::RealSize& size = (*sizes_)[i];
    // The strict comparison keeps the first of several equally wide pages.
    if (size.width > widest) {
      widest = size.width;
      widest_page_ = i;
    }
    // Tops are stored at zoom 1 and without gaps, because page_gap_ can change without the sizes
    // changing; pageTop adds the gaps. Heights of 800, 600 and 800 give tops of 0, 800 and 1400.
    page_tops_[i] = sum;
    sum += size.height;
  }
}

// An index out of range gives a zero size, which quotient later turns into a zoom of 0 instead of
// infinity.
nq::RealSize KNDocViewNavigationState::getPageSize(int index) const {
  if (index < 0 || index >= page_count_ || !sizes_ || sizes_->empty()) return {};
  return uniform() ? sizes_->front() : (*sizes_)[index];
}

nq::PageGeometry KNDocViewNavigationState::getPageGeometry(const PageID& page) const {
  const int index = indexOf(page);
  if (index < 0 || geometries_->empty()) return {};
  // As with the sizes, a single geometry serves all pages. A longer list that still ends before
  // this page yields a default geometry.
  if (geometries_->size() == 1) return geometries_->front();
  return static_cast<std::size_t>(index) < geometries_->size() ? (*geometries_)[index]
                                                               : nq::PageGeometry{};
}

// Unknown and empty IDs both give -2. Callers test for a negative value, so the result must not be
// used as an index unchecked.
int KNDocViewNavigationState::indexOf(const PageID& page) const {
  if (page.empty()) return -2;
  const auto it = index_of_.find(page);
  return it == index_of_.end() ? -2 : it->second;
}

PageID KNDocViewNavigationState::pageAt(int index) const {
  return index >= 0 && index < page_count_ ? pages_[index] : PageID{};
}

// Falls back from the page asked for to the current page and then to the first. The result is
// empty only when the document has no pages. In the continuous mode current_page_ is cleared on
// going to a page, so the fallback is then page 0.
PageID KNDocViewNavigationState::pageOr(const PageID& page) const {
  if (indexOf(page) >= 0) return page;
  if (indexOf(current_page_) >= 0) return current_page_;
  return pageAt(0);
}

// At least as large as the screen on both axes; a smaller layout is centred in it by the gutters.
nq::IntegralSize KNDocViewNavigationState::getContentSize() const {
  return {std::max(screen_size_.width, layout_size_.width),
          std::max(screen_size_.height, layout_size_.height)};
}

PageID KNDocViewNavigationState::getCurrentPageID() const {
  // Before a mode has been set there is no meaningful offset to look up.
  if (view_mode_ == PDFViewMode::Invalid) return pageAt(0);
  return getPageIDAtOffset(scroll_offset_.y, view_mode_, zoom_);
}

// ---- Layout

double KNDocViewNavigationState::pageMargin(PDFViewMode mode) const {
  // Pixels kept free on each side, so the fits take off twice this amount. The continuous column
  // runs to the edges of the screen.
  return mode == PDFViewMode::SinglePage || isTwoPageMode(mode) ? 6 : 0;
}

double KNDocViewNavigationState::widestWidth() const {
  return uniform() ? getPageSize(0).width : getPageSize(widest_page_).width;
}

// Top of a page at zoom 1, gaps included, so the gap grows with the zoom like the page does. With
// heights of 800 and a gap of 10, page 3 starts at 3 * 810 = 2430.
double KNDocViewNavigationState::pageTop(int index) const {
  if (uniform()) return index * (getPageSize(0).height + page_gap_);
  return index >= 0 && index < static_cast<int>(page_tops_.size())
             ? page_tops_[index] + index * page_gap_
             : 0;
}

void KNDocViewNavigationState::getSpreadPages(const PageID& page, PageID& left,
                                              PageID& right) const {
  // Copied before the outputs are written, so the argument may be the same object as left or
  // right.
  const PageID p = pageOr(page);
  const int i = indexOf(p);
  left = right = p;
  if (i < 0) return;
  // Page 0 is alone in the mode with a cover; pairs start at 0 otherwise.
  const bool is_right = (i % 2 == 1) != (view_mode_ == PDFViewMode::TwoPagesWithCover);
  // Left and right come out equal for a page that stands alone, and callers test for that. With a
  // cover, page 0 counts as a right page without a left one, 1 pairs with 2 and 3 with 4; without
  // a cover 0 pairs with 1. A last page with no partner also keeps both equal.
  if (is_right) {
    if (i > 0) left = pageAt(i - 1);
  } else if (i + 1 < page_count_) {
    right = pageAt(i + 1);
  }
}

double KNDocViewNavigationState::getPageDisplayWidth(const PageID& page, double zoom) const {
  return sizeOf(page).width * zoomOr(zoom);
}
double KNDocViewNavigationState::getPageDisplayHeight(const PageID& page, double zoom) const {
  return sizeOf(page).height * zoomOr(zoom);
}
nq::RealSize KNDocViewNavigationState::getPageDisplaySize(const PageID& page, double zoom) const {
  return {getPageDisplayWidth(page, zoom), getPageDisplayHeight(page, zoom)};
}

// Size of what is laid out at once, before rounding: the spread, the whole column or the single
// page. Gutters and margins are not part of it.
nq::RealSize KNDocViewNavigationState::computeLayoutRealSize(PDFViewMode mode, const PageID& page,
                                                             double zoom) const {
  mode = modeOr(mode);
  zoom = zoomOr(zoom);
  if (page_count_ == 0) return {};
  if (isTwoPageMode(mode)) {
    PageID left, right;
    getSpreadPages(page, left, right);
    const nq::RealSize l = sizeOf(left);
    const nq::RealSize r = left == right ? nq::RealSize{} : sizeOf(right);
    // The gap is not multiplied by zoom here because getSpreadGap has already scaled it.
    return {l.width * zoom + getSpreadGap(page, zoom) + r.width * zoom,
            std::max(l.height, r.height) * zoom};
  }
  if (mode == PDFViewMode::Continuous) {
    if (uniform()) {
      const nq::RealSize s = getPageSize(0);
      // There is one gap fewer than there are pages: three pages of 800 with a gap of 10 make 800
      // + 2 * 810 = 2420 at zoom 1.
      return {s.width * zoom, (s.height + (s.height + page_gap_) * (page_count_ - 1)) * zoom};
    }
    const int last = page_count_ - 1;
    // The same sum from the tables: heights 800, 600 and 800 with a gap of 10 make 1400 + 800 + 2
    // * 10 = 2220 at zoom 1.
    return {widestWidth() * zoom,
            (page_tops_[last] + getPageSize(last).height + last * page_gap_) * zoom};
  }
  return getPageDisplaySize(pageOr(page), zoom);
}

nq::IntegralSize KNDocViewNavigationState::computeLayoutSize(PDFViewMode mode, const PageID& page,
                                                             double zoom) const {
  // Rounding happens once, on the total, so the error does not add up with the number of pages.
  const nq::RealSize size = computeLayoutRealSize(mode, page, zoom);
  return {roundToPixel(size.width), roundToPixel(size.height)};
}

double KNDocViewNavigationState::getSpreadGap(const PageID& page, double zoom) const {
  PageID left, right;
  getSpreadPages(page, left, right);
  if (left == right) return 0;
  return quotient(6, computeMinimumScaleForTwoPageMode(page)) * zoomOr(zoom);
}

double KNDocViewNavigationState::computeMinimumScale() const {
  return computeMinimumScale(PageID{});
}

double KNDocViewNavigationState::computeMinimumScale(const PageID& page) const {
  int fit_mode = 0;
  return computeMinimumScale(fit_mode, page);
}

// Besides the scale it reports which fit that scale belongs to; applyFit and reapplyFit take that
// as the new fit mode when a custom zoom is too small to keep.
double KNDocViewNavigationState::computeMinimumScale(int& fit_mode, const PageID& page) const {
  // An empty or unknown ID means the page being viewed, which is what the overloads without a page
  // rely on.
  const PageID p = indexOf(page) >= 0 ? page : getCurrentPageID();
  switch (view_mode_) {
    case PDFViewMode::SinglePage:
      fit_mode = single_page_fit_mode_;
      return computeMinimumScaleForSinglePageMode(p);
    case PDFViewMode::Continuous:
      fit_mode = kFitWidth;
      return computeMinimumScaleForContinuousMode();
    // Both two-page modes end up here, as do the modes that have no fit of their own.
    default:
      fit_mode = kFitPage;
      return computeMinimumScaleForTwoPageMode(p);
  }
}

// Zoom at which the page fills the space inside the margins. On a screen of 1012 by 812 with a
// page of 500 by 800, the width allows 1000 / 500 = 2 and the height 800 / 800 = 1; fitting the
// width gives 2, fitting the page gives 1.
double KNDocViewNavigationState::computeMinimumScaleForSinglePageMode(const PageID& page) const {
  const double margin = pageMargin(view_mode_);
  const nq::RealSize size = sizeOf(pageOr(page));
  const double fit_width = quotient(truncated(screen_size_.width - 2 * margin), size.width);
  const double fit_height = quotient(truncated(screen_size_.height - 2 * margin), size.height);
  KN_ASSERT(single_page_fit_mode_ == kFitWidth || single_page_fit_mode_ == kFitPage);
  return single_page_fit_mode_ == kFitWidth ? fit_width : std::min(fit_width, fit_height);
}

// The widest page sets the zoom for the whole column, so narrower pages leave room at the side. A
// screen of 1000 and a widest page of 500 give 2.
double KNDocViewNavigationState::computeMinimumScaleForContinuousMode() const {
  return quotient(screen_size_.width, widestWidth());
}

// The result is in units of zoom 1. With a remembered width of 1000 and a widest page of 500 the
// fit is 2 and the gap 2, which shows as 4 pixels at that fit. Without a remembered width or pages
// the inner quotient is 0, and so is the gap.
double KNDocViewNavigationState::fittedPageGap() const {
  // 4 pixels at the column's fit for the screen the position was restored
  // under: a window is laid out at another size before the user sees it,
  // and the gap must come out the same every time the file opens.
  return quotient(4, quotient(gap_screen_width_, widestWidth()));
}

double KNDocViewNavigationState::computeMinimumScaleForTwoPageMode(const PageID& page) const {
  PageID left, right;
  PageID p = pageOr(page);
  getSpreadPages(p, left, right);
  // A lone first or last page is fitted as a full spread would be.
  if (uniform() && page_count_ >= 3 && left == right) {
    // Page 0 borrows the spread beginning at page 1 and a lone last page borrows the pair before
    // it, so turning to either does not change the zoom. The minimum of three pages guarantees
    // that such a pair exists.
    const int i = indexOf(p);
    if (i == 0)
      p = pageAt(1);
    else if (i == page_count_ - 1)
      p = pageAt(page_count_ - 2);
    getSpreadPages(p, left, right);
  }
  const bool pair = !(left == right);
  // Must agree with getSpreadGap, whose gap comes to these same 6 pixels at the zoom returned
  // here.
  const double gap = pair ? 6 : 0;
  const double margin = pageMargin(view_mode_);
  const double available_width = truncated(screen_size_.width - 2 * margin - gap);
  const double available_height = truncated(screen_size_.height - 2 * margin);
  const nq::RealSize l = sizeOf(left);
  const nq::RealSize r = pair ? sizeOf(right) : nq::RealSize{};
  // On a portrait screen the left page alone is fitted to the width.
  const double width = screen_size_.width >= screen_size_.height ? l.width + r.width : l.width;
  const double height = std::max(l.height, r.height);
  // The tighter axis decides. A zero width or height gives a quotient of 0, and that becomes the
  // result.
  return std::min(quotient(available_width, width), quotient(available_height, height));
}

double KNDocViewNavigationState::getMaximumScale(const PageID& page) const {
  double maximum = std::max(tablet_ ? 4.5 : 3.0, computeMinimumScale(page));
  if (has_max_zoom_override_) maximum = std::min(maximum, max_zoom_override_);
  return maximum;
}

void KNDocViewNavigationState::setMaximumScaleOverride(double zoom) {
  // The override is held to at least the fit of the moment it is set, so that the view can still
  // show the page fitted.
  max_zoom_override_ = std::max(zoom, computeMinimumScale());
  has_max_zoom_override_ = true;
}

void KNDocViewNavigationState::clearMaximumScaleOverride() {
  max_zoom_override_ = std::numeric_limits<double>::max();
  has_max_zoom_override_ = false;
}

// A stored value wins; otherwise it is 1.4 times the fit with a floor. A fit of 0.4 gives 0.56,
// which the floor lifts to 0.7, or to 1.0 on a tablet.
double KNDocViewNavigationState::getDoubleTapZoom() const {
  if (double_tap_zoom_ != -1) return double_tap_zoom_;
  return std::max(1.4 * computeMinimumScale(), tablet_ ? 1.0 : 0.7);
}

// Space to the left of and above a layout that is smaller than the size given, so that it sits in
// the middle. A size with a zero side stands for the screen.
nq::IntegralSize KNDocViewNavigationState::computeGutters(const PageID& page, PDFViewMode mode,
                                                          nq::IntegralSize size,
                                                          double zoom) const {
  if (size.width == 0 || size.height == 0) size = screen_size_;
  const nq::IntegralSize layout = computeLayoutSize(mode, page, zoom);
  const auto gutter = [](std::int32_t available, std::int32_t laid_out) {
    // A screen of 1000 with a layout of 700 gives 150. An odd pixel left over falls on the far
    // side. The difference is taken in 64 bits so that extreme values cannot overflow.
    return available < laid_out
               ? 0
               : static_cast<std::int32_t>((std::int64_t{available} - laid_out) / 2);
  };
  return {gutter(size.width, layout.width), gutter(size.height, layout.height)};
}

nq::IntegralSize KNDocViewNavigationState::computeGuttersAtZoom(double zoom) const {
  // The column's gutters do not depend on a page, so none is looked up.
  const PageID page = view_mode_ == PDFViewMode::Continuous ? PageID{} : pageOr(current_page_);
  return computeGutters(page, view_mode_, screen_size_, zoom);
}

// The one place that sets zoom, layout size, gutters and scroll offset together. A named fit takes
// its zoom from the screen; kFitCustom keeps zoom_, held between the fit and the maximum, so
// callers set zoom_ before asking for it. The scroll offset is then scaled from the old zoom to
// the new one and clamped. In reflow nothing changes.
void KNDocViewNavigationState::applyFit(int fit_mode) {
  if (view_mode_ == PDFViewMode::Reflow) return;
  const PageID p = view_mode_ == PDFViewMode::Continuous ? PageID{} : pageOr(current_page_);
  fit_mode_ = fit_mode;
  double z;
  if (fit_mode == kFitCustom) {
    int fitted = 0;
    const double fit = computeMinimumScale(fitted, PageID{});
    // A custom zoom below the fit turns into the fit itself, and fit_mode_ records that so the
    // view follows later changes of the screen.
    if (zoom_ < fit) {
      fit_mode_ = fitted;
      z = fit;
    } else {
      z = std::min(zoom_, getMaximumScale(PageID{}));
    }
  } else {
    z = computeMinimumScale(p);
  }
  const nq::IntegralSize layout = computeLayoutSize(view_mode_, p, z);
  const nq::IntegralSize gutters = computeGutters(p, view_mode_, screen_size_, z);
  // With no zoom yet the ratio is 0, which sends the offset to the start.
  const double ratio = zoom_ > 0 ? quotient(z, zoom_) : 0;
  // The page at the top of the view stays there, as far into it as before:
  // scaling the whole offset would let the rounding of every page above
  // it slide the view into the gap before it (a page just gone to would
  // show as the one before).
  // The exact offset while the view stands where the last fit put it.
  const bool unmoved = scroll_offset_ == exact_offset_pixels_ && zoom_ == exact_offset_zoom_ &&
                       view_mode_ == exact_offset_mode_ && current_page_ == exact_offset_page_;
  // Starting from the unrounded offset keeps repeated resizes from drifting by a fraction of a
  // pixel each time.
  const nq::RealPoint from = unmoved ? exact_offset_
                                     : nq::RealPoint{static_cast<double>(scroll_offset_.x),
                                                     static_cast<double>(scroll_offset_.y)};
  nq::RealPoint exact{from.x * ratio, from.y * ratio};
  PageID top_page;
  double into_top_page = 0;
  if (view_mode_ == PDFViewMode::Continuous && zoom_ > 0 && page_count_ > 0) {
    // Has to run before zoom_ and gutters_ are overwritten below, because getPageOrigin uses the
    // stored gutters when it is asked for the current zoom.
    top_page = getPageIDAtOffset(scroll_offset_.y, PDFViewMode::Continuous, zoom_);
    // Distance into the top page, scaled: at offset 1000 with the page starting at 900 and a ratio
    // of 1.5, the view will stand 150 pixels into the page.
    into_top_page =
        (from.y - static_cast<double>(getPageOrigin(top_page, PDFViewMode::Continuous, zoom_).y)) * ratio;
  }
  gutters_.width = screen_size_.width >= layout.width ? gutters.width : 0;
  gutters_.height = screen_size_.height >= layout.height ? gutters.height : 0;
  // zoom_, gutters_ and layout_size_ are in place before the page origin is looked up again and
  // before the clamp, since both read them.
  zoom_ = z;
  layout_size_ = layout;
  // Whole pixels, within the layout (none on an axis the screen holds
  // whole); the exact offset stays as it was scaled, so that a passing
  // size that clamped it gives the view back when it goes.
  scroll_offset_ = {wholePixels(exact.x), wholePixels(exact.y)};
  if (indexOf(top_page) >= 0 && screen_size_.height < layout.height) {
    // The page's new start comes from the new layout, gap and rounding included, and the scaled
    // distance is added to it: a start of 1350 and a distance of 150 give 1500.
    const std::int32_t origin = getPageOrigin(top_page, PDFViewMode::Continuous, z).y;
    exact.y = origin + into_top_page;
    scroll_offset_.y = truncated(static_cast<double>(origin) + wholePixels(into_top_page));
  }
  if (screen_size_.width >= layout.width) scroll_offset_.x = 0;
  if (screen_size_.height >= layout.height) scroll_offset_.y = 0;
  clampScrollOffset();
  exact_offset_ = exact;
  // Taken after the clamp, since these are the pixels the next fit compares with. Zoom, mode and
  // page are remembered as well; if one of them differs next time, the exact offset no longer
  // describes the view and is passed over.
  exact_offset_pixels_ = scroll_offset_;
  exact_offset_zoom_ = zoom_;
  exact_offset_mode_ = view_mode_;
  exact_offset_page_ = current_page_;
}

// Each paged mode starts with its own fit; for reflow the call ends in applyFit without effect.
void KNDocViewNavigationState::applyDefaultFit() {
  if (view_mode_ == PDFViewMode::SinglePage)
    applyFit(single_page_fit_mode_);
  else if (view_mode_ == PDFViewMode::Continuous)
    applyFit(kFitWidth);
  else
    applyFit(kFitPage);
}

// Fits again after the screen, the viewport or zoom_ has changed. A named fit is simply repeated
// with the new measures.
void KNDocViewNavigationState::reapplyFit() {
  int fitted = 0;
  const double fit = computeMinimumScale(fitted, PageID{});
  int f = fit_mode_;
  // A custom zoom survives unless it has fallen to or below the new fit.
  if (f == kFitCustom && (utils::isEqualAtPrecision(zoom_, fit) || fit > zoom_)) f = fitted;
  applyFit(f);
}

// Keeps the offset between 0 and the point where the viewport reaches the end of the content. A
// layout of 2420 in a viewport of 800 allows up to 1620.
void KNDocViewNavigationState::clampScrollOffset() {
  const auto clamp_axis = [](std::int32_t offset, std::int32_t screen, std::int32_t layout,
                             std::int32_t viewport) {
    if (offset < 0) return 0;
    // The viewport may be smaller than the screen, so there can be room to scroll even where the
    // layout fits: a screen of 800 with a viewport of 500 allows 300. A viewport larger than the
    // content makes the limit negative, which then counts as 0.
    const std::int64_t limit = std::int64_t{std::max(screen, layout)} - viewport;
    return offset > limit ? static_cast<std::int32_t>(std::max<std::int64_t>(limit, 0)) : offset;
  };
  scroll_offset_.x =
      clamp_axis(scroll_offset_.x, screen_size_.width, layout_size_.width, viewport_size_.width);
  scroll_offset_.y =
      clamp_axis(scroll_offset_.y, screen_size_.height, layout_size_.height, viewport_size_.height);
}

// Top left corner of a page on the canvas: gutter plus the place within the layout. The stored
// gutters hold for the current page at the current zoom; for another page of a paged mode, or
// another zoom, they are computed afresh.
nq::IntegralPoint KNDocViewNavigationState::getPageOrigin(const PageID& page, PDFViewMode mode,
                                                          double zoom) const {
  mode = modeOr(mode);
  zoom = zoomOr(zoom);
  double gx = gutters_.width, gy = gutters_.height, x = 0, y = 0;
  const auto regutter = [&](nq::IntegralSize g) {
    gx = g.width;
    gy = g.height;
  };
  if (mode == PDFViewMode::SinglePage) {
    if (!(page == current_page_) || zoom != zoom_)
      regutter(computeGutters(page, mode, screen_size_, zoom));
  } else if (mode == PDFViewMode::Continuous) {
    // An unknown page is placed where page 0 is.
    const int i = std::max(indexOf(page), 0);
    if (zoom != zoom_) regutter(computeGutters(PageID{}, mode, screen_size_, zoom));
    y = pageTop(i) * zoom;
    // Narrow pages are moved in by half of what they lack to the widest page, if centring is on.
    if (!uniform() && centre_narrow_pages_) x = (widestWidth() - getPageSize(i).width) * zoom * 0.5;
  } else {
    PageID left, right;
    getSpreadPages(page, left, right);
    // In the two-page modes current_page_ holds the left page of the spread, so the comparison is
    // with left, not with the page asked for.
    if (!(left == current_page_) || zoom != zoom_)
      regutter(computeGutters(page, mode, screen_size_, zoom));
    if (!(left == right)) {
      const double lh = getPageDisplayHeight(left, zoom), rh = getPageDisplayHeight(right, zoom);
      const double h = std::max(lh, rh);
      const PageID p = pageOr(page);
      // The right page starts after the left one and the gap. The shorter page of a pair is
      // centred vertically: beside a page 800 high, one of 600 starts 100 lower.
      if (p == right) {
        x = getPageDisplayWidth(left, zoom) + getSpreadGap(page, zoom);
        y = std::abs(rh - h) / 2;
      } else {
        y = std::abs(lh - h) / 2;
      }
    }
  }
  // Rounded once, on the sum of gutter and place.
  return {roundToPixel(gx + x), roundToPixel(gy + y)};
}

// The size is rounded apart from the origin, so a page has the same pixel size wherever it lies on
// the canvas.
nq::IntegralRect KNDocViewNavigationState::getPageBounds(const PageID& page, PDFViewMode mode,
                                                         double zoom) const {
  const nq::IntegralPoint origin = getPageOrigin(page, mode, zoom);
  const nq::RealSize size = getPageDisplaySize(pageOr(page), zoom);
  return {origin.x, origin.y,
          roundToPixel(origin.x + static_cast<double>(roundToPixel(size.width))),
          roundToPixel(origin.y + static_cast<double>(roundToPixel(size.height)))};
}

nq::IntegralRect KNDocViewNavigationState::getPageBounds(const PageID& page) const {
  return getPageBounds(page, PDFViewMode::Invalid, -1);
}

// Follows the rule of getContentSize for a zoom that is not in effect yet, without changing the
// view.
nq::IntegralSize KNDocViewNavigationState::getContentSizeAtZoom(const PageID& page,
                                                                double zoom) const {
  const nq::IntegralSize layout = computeLayoutSize(view_mode_, page, zoom);
  return {std::max(screen_size_.width, layout.width), std::max(screen_size_.height, layout.height)};
}

namespace {

// Trims a window at the given offset to the content: from 2000 with a height of 800 in content of
// 2420 it ends at 2420. A window that misses the content altogether is returned untrimmed. Sums
// are made in 64 bits because offset plus size can exceed 32.
nq::IntegralRect cutToContent(nq::IntegralPoint at, nq::IntegralSize size,
                              nq::IntegralSize content) {
  const std::int64_t x0 = at.x, y0 = at.y, x1 = x0 + size.width, y1 = y0 + size.height;
  const auto narrow = [](std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
  };
  if (x0 < content.width && x1 > 0 && y0 < content.height && y1 > 0)
    return {narrow(std::max<std::int64_t>(x0, 0)), narrow(std::max<std::int64_t>(y0, 0)),
            narrow(std::min<std::int64_t>(x1, content.width)),
            narrow(std::min<std::int64_t>(y1, content.height))};
  return {narrow(x0), narrow(y0), narrow(x1), narrow(y1)};
}

}  // namespace

nq::IntegralRect KNDocViewNavigationState::getVisibleRect() const {
  return cutToContent(scroll_offset_, screen_size_, getContentSize());
}

nq::IntegralRect KNDocViewNavigationState::getViewportRect() const {
  return cutToContent(scroll_offset_, viewport_size_, getContentSize());
}

// Edges that coincide count as inside, so a rectangle exactly as large as the viewport passes.
bool KNDocViewNavigationState::isRectInViewport(const nq::IntegralRect& rect) const {
  const nq::IntegralRect v = getViewportRect();
  return rect.xMin >= v.xMin && rect.yMin >= v.yMin && rect.xMax <= v.xMax && rect.yMax <= v.yMax;
}

PageID KNDocViewNavigationState::getPageIDAtOffset(std::int32_t y, PDFViewMode mode,
                                                   double zoom) const {
  mode = modeOr(mode);
  // The paged modes show one page or spread at a time, so the answer does not depend on y.
  if (mode != PDFViewMode::Continuous)
    return indexOf(current_page_) >= 0 ? current_page_ : PageID{};
  if (page_count_ == 0) return PageID{};
  zoom = zoomOr(zoom);
  // Binary search for the last page that starts at or above y. lo is page 0 or a page known to
  // start at or above y, hi is past the answer, and the loop ends when they are neighbours. With
  // starts of 0, 810 and 1620 and y = 1000, lo moves to 1, hi to 2, and page 1 is returned. A y in
  // a gap belongs to the page above it, and a y above the first page gives page 0.
  int lo = 0, hi = page_count_, mid = hi / 2;
  while (lo != (lo + hi) / 2) {
    if (y >= getPageOrigin(pageAt(mid), PDFViewMode::Continuous, zoom).y)
      lo = mid;
    else
      hi = mid;
    mid = (lo + hi) / 2;
  }
  return pageAt(lo);
}

// Gives the nearest match rather than a strict hit: points in gaps and gutters still get a page.
// In a spread the right page begins at its own left edge, so the gap counts to the left page.
PageID KNDocViewNavigationState::getPageIDAtPoint(nq::IntegralPoint point, PDFViewMode mode,
                                                  double zoom) const {
  mode = modeOr(mode);
  const PageID page = getPageIDAtOffset(point.y, mode, zoom);
  if (isTwoPageMode(mode)) {
    PageID left, right;
    getSpreadPages(page, left, right);
    if (!(left == right) && point.x >= getPageOrigin(right, mode, zoom).x) return right;
  }
  return page;
}

// The strict counterpart of getPageIDAtPoint: the point must lie within the page's bounds, edges
// included, or the result is empty.
PageID KNDocViewNavigationState::getPageIDContainingPoint(nq::IntegralPoint point, PDFViewMode mode,
                                                          double zoom) const {
  mode = modeOr(mode);
  const PageID page = getPageIDAtOffset(point.y, mode, zoom);
  if (indexOf(page) < 0) return PageID{};
  std::vector<PageID> candidates{page};
  if (isTwoPageMode(mode)) {
    PageID left, right;
    getSpreadPages(page, left, right);
    // A spread has two pages side by side, and the offset lookup yields just the stored left one,
    // so both are tried.
    candidates = {left, right};
  }
  for (const PageID& candidate : candidates) {
    const nq::IntegralRect b = getPageBounds(candidate, mode, zoom);
    if (point.x >= b.xMin && point.x <= b.xMax && point.y >= b.yMin && point.y <= b.yMax)
      return candidate;
  }
  return PageID{};
}

// In the paged modes the range follows from current_page_; in the continuous mode it comes from
// the pages at the top and bottom edges of the visible rectangle.
void KNDocViewNavigationState::getVisiblePageRange(PageID& first, PageID& last) const {
  first = last = current_page_;
  if (isTwoPageMode(view_mode_)) {
    getSpreadPages(current_page_, first, last);
  } else if (view_mode_ == PDFViewMode::Continuous) {
    const nq::IntegralRect visible = getVisibleRect();
    first = getPageIDAtOffset(visible.yMin, view_mode_, zoom_);
    last = getPageIDAtOffset(visible.yMax, view_mode_, zoom_);
  }
}

// The part of a page inside the viewport, in canvas coordinates. Pages that the current mode is
// not showing give an empty rectangle, since their bounds would otherwise overlap those of the
// page on display.
nq::IntegralRect KNDocViewNavigationState::getVisiblePageRect(const PageID& page) const {
  if (view_mode_ == PDFViewMode::SinglePage && !(page == current_page_)) return {};
  if (isTwoPageMode(view_mode_)) {
    PageID left, right;
    getSpreadPages(page, left, right);
    if (!(left == current_page_)) return {};
  }
  const nq::IntegralRect b = getPageBounds(page);
  const std::int64_t vx0 = scroll_offset_.x, vy0 = scroll_offset_.y,
                     vx1 = vx0 + viewport_size_.width, vy1 = vy0 + viewport_size_.height;
  // Strict comparisons, so a page that merely touches the edge of the viewport does not count as
  // visible.
  if (!(b.xMin < vx1 && b.xMax > vx0 && b.yMin < vy1 && b.yMax > vy0)) return {};
  return {static_cast<std::int32_t>(std::max<std::int64_t>(b.xMin, vx0)),
          static_cast<std::int32_t>(std::max<std::int64_t>(b.yMin, vy0)),
          static_cast<std::int32_t>(std::min<std::int64_t>(b.xMax, vx1)),
          static_cast<std::int32_t>(std::min<std::int64_t>(b.yMax, vy1))};
}

// Compares the visible areas of the pages in range. On a tie the earlier page wins, and with
// nothing visible the result is empty. Areas are 64-bit products because two 32-bit sides can
// overflow.
PageID KNDocViewNavigationState::getMostVisiblePageID() const {
  PageID first, last;
  getVisiblePageRange(first, last);
  const int from = indexOf(first), to = indexOf(last);
  PageID best;
  std::int64_t best_area = 0;
  for (int i = std::max(from, 0); from >= 0 && i <= to; ++i) {
    const nq::IntegralRect r = getVisiblePageRect(pageAt(i));
    const std::int64_t area = (std::int64_t{r.xMax} - r.xMin) * (std::int64_t{r.yMax} - r.yMin);
    if (area > best_area) {
      best_area = area;
      best = pageAt(i);
    }
  }
  return best;
}

// Takes the point in the page's own coordinates, not in pixels, so scroll and zoom play no part.
bool KNDocViewNavigationState::isPointOnPage(nq::RealPoint point, const PageID& page) const {
  if (indexOf(page) < 0) return false;
  const nq::PageGeometry g = getPageGeometry(page);
  return point.x >= g.xMin && point.x <= g.xMax && point.y >= g.yMin && point.y <= g.yMax;
}

// ---- Changes of the view

PDFViewMode KNDocViewNavigationState::defaultViewMode() const {
  const PDFViewMode preferred =
      KNApp::IsRegistered() ? KNApp::Get().getPDFViewMode() : PDFViewMode::Continuous;
  switch (preferred) {
    case PDFViewMode::SinglePage:
    case PDFViewMode::TwoPages:
    case PDFViewMode::TwoPagesWithCover:
      return preferred;
    default:
      // Reflow opens as continuous (its layout is not drawn yet); 4 and
      // unknown values mean no preference.
      return PDFViewMode::Continuous;
  }
}

void KNDocViewNavigationState::postViewModeToDocument(PDFViewMode mode) {
  KNDocument* document = manager_ ? manager_->getDocument() : nullptr;
  if (!document) return;
  KNThreadManager::postFunctionToBackgroundThread(
      document,
      [document, mode] {
        // Tested within the task because what counts is whether the client is there when the task
        // runs, not when it is posted.
        if (document->hasRendererClient()) document->SetViewMode(static_cast<std::int32_t>(mode));
      },
      RunnableType::Default, false);
}

void KNDocViewNavigationState::postViewModeUsage(PDFViewMode mode) {
  KNDocument* document = manager_ ? manager_->getDocument() : nullptr;
  if (!document) return;
  KNThreadManager::postFunctionToBackgroundThread(
      document,
      [document, mode] {
        document->getAnalyticsData().appendViewModeUsage(static_cast<std::int32_t>(mode));
      },
      RunnableType::Default, false);
}

void KNDocViewNavigationState::postViewModeZoom() {
  KNDocument* document = manager_ ? manager_->getDocument() : nullptr;
  if (!document) return;
  // Copied here so that the task reports the zoom of this moment and does not read zoom_ from
  // another thread.
  const double zoom = zoom_;
  KNThreadManager::postFunctionToBackgroundThread(
      document, [document, zoom] { document->getAnalyticsData().markViewModeUsageZoom(zoom); },
      RunnableType::Default, false);
}

// Zoom, content size and offset go out together, which is why plain scrolling and resizing report
// through this call too.
void KNDocViewNavigationState::notifyZoomChanged() {
  if (!manager_ || view_mode_ == PDFViewMode::Reflow) return;
  manager_->notifyZoomChanged(zoom_, getContentSize(), scroll_offset_, false);
}

void KNDocViewNavigationState::setViewMode(PDFViewMode mode) {
  PageID page = getCurrentPageID();
  const nq::IntegralSize content = getContentSize();
  // At the very bottom of the column the last pages may be unable to reach the top of the screen,
  // so the page found there lags behind what is read. The next page is taken instead: with page 7
  // at the top, the new mode opens at page 8.
  if (view_mode_ == PDFViewMode::Continuous &&
      std::int64_t{scroll_offset_.y} + screen_size_.height == content.height) {
    const int i = indexOf(page);
    if (i >= 0 && i + 1 < page_count_) page = pageAt(i + 1);
  }
  // A spread scrolled to its right edge is showing the right page, so that one is carried over.
  // The pairing depends on view_mode_, so this must happen before the mode is switched.
  if (isTwoPageMode(view_mode_) &&
      std::int64_t{scroll_offset_.x} + screen_size_.width == layout_size_.width) {
    PageID left, right;
    getSpreadPages(current_page_, left, right);
    page = right;
  }
  setViewModeInternal(mode, page);
  // The mode becomes the preference for documents opened later. Reflow is not stored, and an
  // unchanged value is not written again.
  if (mode != PDFViewMode::Reflow && KNApp::IsRegistered() && KNApp::Get().getPDFViewMode() != mode)
    KNApp::Get().setPDFViewMode(mode);
}

// The mode is stored first because fitting and page lookup branch on it, and the default fit
// precedes the page move because the page's place depends on the zoom. The move itself is silent,
// so that the manager hears of the mode first, then the page, then the zoom.
void KNDocViewNavigationState::setViewModeInternal(PDFViewMode mode, const PageID& page) {
  if (mode == view_mode_ && getCurrentPageID() == page) return;
  const PDFViewMode old_mode = view_mode_;
  const bool mode_changed = mode != view_mode_;
  view_mode_ = mode;
  postViewModeToDocument(mode);
  postViewModeUsage(mode);
  applyDefaultFit();
  const bool page_changed = goToPageInternal(page, false, false, false);
  postViewModeZoom();
  if (mode_changed && manager_) manager_->viewModeChanged(mode);
  // From reflow to a single page the page may stay the same, in which case the move reports no
  // change; the page is announced all the same.
  if ((page_changed || (old_mode == PDFViewMode::Reflow && mode == PDFViewMode::SinglePage)) &&
      manager_)
    manager_->notifyPageChanged(getCurrentPageID(), false);
  notifyZoomChanged();
}

void KNDocViewNavigationState::goToPage(const PageID& page, bool animate) {
  goToPageInternal(page, animate, true, false);
  notifyZoomChanged();
}

// Moves to a page and refits as the mode requires. It returns true if the page was set, which in
// the continuous mode is not the case since the page follows from the offset. keep_zoom lets a
// custom zoom survive the change of page; a named fit is applied anew either way.
bool KNDocViewNavigationState::goToPageInternal(const PageID& page, bool animate, bool notify,
                                                bool keep_zoom) {
  bool changed = false;
  if (isTwoPageMode(view_mode_)) {
    PageID left, right;
    getSpreadPages(page, left, right);
    // Going from one page of a spread to the other keeps a custom zoom even without keep_zoom,
    // since the spread itself stays.
    const bool was_current = left == current_page_;
    current_page_ = left;
    // Cleared before the fit, so that the old page's offset is not scaled into the new one.
    scroll_offset_ = {0, 0};
    if ((was_current || keep_zoom) && fit_mode_ == kFitCustom)
      reapplyFit();
    else
      applyFit(kFitPage);
    // Read after the fit, as it depends on the new zoom and gutters. For the right page of an
    // enlarged spread this scrolls sideways to that page.
    scroll_offset_ = getPageOrigin(pageOr(page), view_mode_, zoom_);
    clampScrollOffset();
    changed = true;
  } else if (view_mode_ == PDFViewMode::SinglePage) {
    const PageID p = pageOr(page);
    // Asking for the page already shown leaves zoom and scroll position alone.
    if (p == current_page_) return false;
    current_page_ = p;
    scroll_offset_ = {0, 0};
    if (keep_zoom && fit_mode_ == kFitCustom)
      reapplyFit();
    else
      applyFit(single_page_fit_mode_);
    changed = true;
  } else if (view_mode_ == PDFViewMode::Continuous) {
    // The view reports the new page from the scroll offset.
    scroll_offset_.y = getPageOrigin(pageOr(page), view_mode_, zoom_).y;
    // Cleared after pageOr has run, because an unknown target falls back on the current page. The
    // horizontal offset is kept.
    current_page_ = PageID{};
    clampScrollOffset();
    return false;
  } else {
    current_page_ = pageOr(page);
    changed = true;
  }
  if (changed && notify && manager_) manager_->notifyPageChanged(current_page_, animate);
  return changed;
}

void KNDocViewNavigationState::navigateToLocation(std::int32_t page_index, const PageID& page) {
  // The index serves just to rule out -1; the place itself is given by the ID.
  if (page_index == -1 || indexOf(page) < 0) return;
  goToPageInternal(page, false, true, false);
  notifyZoomChanged();
}

// Goes to a place described by a page and a kind of fit: pick the zoom from the box and viewport,
// turn to the page, apply the zoom within its limits, then scroll. The scroll target is worked out
// last because canvas positions depend on the zoom finally in effect.
void KNDocViewNavigationState::navigateToDestination(const KNDestination& d) {
  if (indexOf(d.page) < 0) return;
  // The reflowed column has no places of the page's to go to.
  if (view_mode_ == PDFViewMode::Reflow) return navigateToLocation(indexOf(d.page), d.page);
  using Fit = KNDestination::Fit;
  const nq::PageGeometry g = getPageGeometry(d.page);
  // A box without an area stands for the whole page.
  const bool own_box = d.box.xMax > d.box.xMin && d.box.yMax > d.box.yMin;
  const nq::RealRect box = own_box ? nq::RealRect{d.box.xMin, d.box.yMin, d.box.xMax, d.box.yMax}
                                   : nq::RealRect{g.xMin, g.yMin, g.xMax, g.yMax};
  // The box's size in pixels at zoom 1, as the page is turned on screen.
  const nq::RealRect unit = convertPageRectToPageView(box, d.page, 1);
  // A viewport of 800 over a box 400 wide gives 2. A box that rounds to no width gives 0, which
  // the test below treats as no request for a zoom.
  const double across = quotient(viewport_size_.width, unit.xMax - unit.xMin);
  const double down = quotient(viewport_size_.height, unit.yMax - unit.yMin);
  double zoom = 0;
  switch (d.fit) {
    // A missing zoom becomes 0, meaning that the present one is kept.
    case Fit::kPosition: zoom = d.zoom.value_or(0); break;
    case Fit::kPage:
    case Fit::kRect: zoom = std::min(across, down); break;
    case Fit::kWidth: zoom = across; break;
    case Fit::kHeight: zoom = down; break;
  }
  // The page comes first because the fit that limits the zoom is measured on the current page.
  goToPageInternal(d.page, false, true, true);
  if (zoom > 0 && std::isfinite(zoom)) {
    // Within the view's limits: no smaller than its fit, no larger than
    // its most.
    zoom_ = zoom;
    // Marked as custom so that reapplyFit holds the value within limits instead of replacing it
    // with a named fit.
    fit_mode_ = kFitCustom;
    reapplyFit();
  }
  const nq::RealRect on_canvas = convertPageRectToCanvas(box, d.page, PDFViewMode::Invalid, -1);
  const auto at = [&](double x, double y) { return convertPagePointToCanvas({x, y}, d.page, PDFViewMode::Invalid, -1); };
  // Where the destination leaves a coordinate out, x stays as it is and y goes to the top of the
  // box.
  nq::RealPoint offset{static_cast<double>(scroll_offset_.x), on_canvas.yMin};
  switch (d.fit) {
    case Fit::kPosition:
      // Whole points are converted, not single coordinates, since on a page turned by 90 degrees
      // the page's x decides the vertical place. The coordinate not given is taken from the box.
      if (d.left) offset.x = at(*d.left, box.yMax).x;
      if (d.top) offset.y = at(d.left.value_or(box.xMin), *d.top).y;
      break;
    case Fit::kPage:
      offset.x = on_canvas.xMin;
      break;
    case Fit::kWidth:
      offset.x = on_canvas.xMin;
      if (d.top) offset.y = at(box.xMin, *d.top).y;
      break;
    case Fit::kHeight:
      if (d.left) offset.x = at(*d.left, box.yMax).x;
      break;
    case Fit::kRect: {
      const nq::IntegralRect v = getViewportRect();
      // Centres the box in the viewport: a box from 300 to 500 in a viewport 100 wide gives (300 +
      // 500 - 100) / 2 = 350.
      offset = {(on_canvas.xMin + on_canvas.xMax - (v.xMax - v.xMin)) / 2,
                (on_canvas.yMin + on_canvas.yMax - (v.yMax - v.yMin)) / 2};
      break;
    }
  }
  scroll_offset_ = {truncated(offset.x), truncated(offset.y)};
  clampScrollOffset();
  notifyZoomChanged();
}

// Brings a rectangle of a page into view, turning the page first if it is not on display. If the
// page was already there and the rectangle is in the viewport, nothing moves. Both exits return
// true.
bool KNDocViewNavigationState::navigateToRect(const nq::DocRect& rect, const PageID& page) {
  bool page_changed = false;
  if (view_mode_ == PDFViewMode::SinglePage || isTwoPageMode(view_mode_)) {
    PageID left = page, right;
    if (isTwoPageMode(view_mode_)) getSpreadPages(page, left, right);
    if (!(left == current_page_)) {
      scroll_offset_ = {0, 0};
      // Passing the custom state as keep_zoom means a zoom chosen by hand outlives the jump, while
      // a named fit is applied to the new page.
      goToPageInternal(page, false, true, fit_mode_ == kFitCustom);
      page_changed = true;
    }
  }
  const nq::IntegralRect r = nq::toIntegralRect(convertPageRectToCanvas(
      {rect.xMin, rect.yMin, rect.xMax, rect.yMax}, page, PDFViewMode::Invalid, -1));
  if (!page_changed && isRectInViewport(r)) return true;
  // The offset is set to the rectangle's corner before the viewport is read, so that the viewport
  // is trimmed as it will be at the new place. An axis on which the rectangle is too large keeps
  // this corner.
  scroll_offset_ = {r.xMin, r.yMin};
  const nq::IntegralRect v = getViewportRect();
  const std::int64_t rw = std::int64_t{r.xMax} - r.xMin, rh = std::int64_t{r.yMax} - r.yMin;
  const std::int64_t vw = std::int64_t{v.xMax} - v.xMin, vh = std::int64_t{v.yMax} - v.yMin;
  const auto narrow = [](std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
  };
  // Centres a smaller rectangle: from 300 to 500 in a viewport of 600 gives 300 + 100 - 300 = 100.
  if (rw < vw) scroll_offset_.x = narrow(r.xMin + rw / 2 - vw / 2);
  if (rh < vh) scroll_offset_.y = narrow(r.yMin + rh / 2 - vh / 2);
  clampScrollOffset();
  notifyZoomChanged();
  return true;
}

void KNDocViewNavigationState::setZoomAndScrollOffset(nq::IntegralPoint offset, double zoom) {
  // NaN or infinity would spread from here into the layout and the offsets, so such a call is
  // dropped.
  if (!std::isfinite(zoom)) return;
  const bool same_zoom = utils::isEqualAtPrecision(zoom, zoom_);
  if (same_zoom && offset == scroll_offset_) return;
  KNDocument* document = manager_ ? manager_->getDocument() : nullptr;
  // Every zoom set: the first after a mode change is where the mode began.
  if (document && !same_zoom)
    KNThreadManager::postFunctionToBackgroundThread(
        document, [document, zoom] { document->getAnalyticsData().markViewModeUsageZoom(zoom); },
        RunnableType::Default, false);
  // Tiny differences keep the old value.
  if (!same_zoom) zoom_ = zoom;
  // The offset belongs to the zoom asked for, so both are stored before the fit. If the fit then
  // limits the zoom, it scales the offset along: zoom 6 held to 3 halves it.
  scroll_offset_ = offset;
  fit_mode_ = kFitCustom;
  reapplyFit();
  // In reflow applyFit returns before its own clamp, so the offset is clamped here as well.
  clampScrollOffset();
  notifyZoomChanged();
}

// Scrolls without fitting. Since the offset now differs from exact_offset_pixels_, the next fit
// starts from these whole pixels instead of the remembered exact offset.
void KNDocViewNavigationState::setScrollOffset(nq::IntegralPoint offset) {
  if (offset == scroll_offset_) return;
  scroll_offset_ = offset;
  clampScrollOffset();
  notifyZoomChanged();
}

void KNDocViewNavigationState::setScreenSize(nq::IntegralSize size) {
  if (size == screen_size_) return;
  // A new screen size resets the viewport too, so a smaller viewport has to be set again
  // afterwards.
  screen_size_ = viewport_size_ = size;
  reapplyFit();
  notifyZoomChanged();
}

// The fit is measured against the screen, not the viewport, so what mainly changes here is how far
// the view can scroll.
void KNDocViewNavigationState::setViewportSize(nq::IntegralSize size) {
  if (size == viewport_size_) return;
  viewport_size_ = size;
  reapplyFit();
  notifyZoomChanged();
}

// Restores mode, page, zoom and offset. If the page is not in the document, the rest of the stored
// position is dropped as well and the first page opens in the preferred mode.
void KNDocViewNavigationState::setNavigationPosition(const KNNavigationPosition& position) {
  const PDFViewMode fallback = defaultViewMode();
  const bool page_used = indexOf(position.page) >= 0;
  PageID page = pageAt(0);
  PDFViewMode mode = fallback;
  if (page_used) {
    page = position.page;
    const PDFViewMode stored = static_cast<PDFViewMode>(position.viewMode);
    if (stored == PDFViewMode::Continuous || stored == PDFViewMode::SinglePage ||
        stored == PDFViewMode::TwoPages || stored == PDFViewMode::TwoPagesWithCover)
      mode = stored;
    // 4 (and reflow, not drawn yet) take the preferred mode.
  }
  const bool mode_changed = mode != view_mode_;
  view_mode_ = mode;
  postViewModeToDocument(mode);
  // The default fit gives a sound layout to start from, the page move then picks the page, and the
  // stored zoom and offset come last so that they replace the fitted ones. Without a positive zoom
  // the fitted view stays.
  applyDefaultFit();
  const bool page_changed = goToPageInternal(page, false, false, false);
  if (page_used && position.zoom > 0)
    setZoomAndScrollOffset({position.scrollX, position.scrollY}, position.zoom);
  postViewModeUsage(mode);
  postViewModeZoom();
  // As in setViewModeInternal, the manager hears of the mode before the page, and of the zoom
  // last.
  if (mode_changed && manager_) manager_->viewModeChanged(mode);
  if (page_changed && manager_) manager_->notifyPageChanged(getCurrentPageID(), false);
  notifyZoomChanged();
}

void KNDocViewNavigationState::restoreLastViewedPosition(const KNLastViewedPosition& last) {
  // The gap has to be fixed before the position is applied, because a stored offset counts the
  // gaps above it. The width is remembered so that changedPagesData can work out the gap again for
  // the same screen.
  gap_screen_width_ = screen_size_.width;
  page_gap_ = fittedPageGap();
  KNNavigationPosition position;
  // An index out of range becomes an empty ID.
  position.page = pageAt(last.pageIndex);
  position.scrollX = last.scrollPosition.x;
  position.scrollY = last.scrollPosition.y;
  position.zoom = last.zoom;
  position.reflowFontSize = last.reflowFontSize;
  position.viewMode = last.viewMode;
  setNavigationPosition(normalisedPosition(position));
}

// ---- Conversions

KNDocViewNavigationState::Matrix KNDocViewNavigationState::getPageMatrix(const PageID& page) const {
  // Turns page coordinates, with y pointing up, into view coordinates at zoom 1 with y pointing
  // down from the top left of the page as shown. On a page of 600 by 800 the point (100, 700)
  // becomes (100, 100) unrotated, (700, 100) at 90 degrees, (500, 700) at 180 and (100, 500) at
  // 270. Other rotation values count as unrotated.
  const nq::PageGeometry g = getPageGeometry(page);
  switch (g.rotation) {
    case 90:
      return {0, 1, 1, 0, -g.yMin, -g.xMin};
    case 180:
      return {-1, 0, 0, 1, g.xMax, -g.yMin};
    case 270:
      return {0, -1, -1, 0, g.yMax, g.xMax};
    default:
      return {1, 0, 0, -1, -g.xMin, g.yMax};
  }
}

nq::RealPoint KNDocViewNavigationState::convertPageToPageView(nq::RealPoint point,
                                                              const PageID& page,
                                                              double zoom) const {
  const Matrix m = getPageMatrix(page);
  // Pixels per point at this zoom. The results are rounded to whole pixels, so converting there
  // and back is exact to about a pixel, not beyond.
  const double s = device_scale_ * zoomOr(zoom);
  return {static_cast<double>(roundToPixel((m.a * point.x + m.c * point.y + m.e) * s)),
          static_cast<double>(roundToPixel((m.b * point.x + m.d * point.y + m.f) * s))};
}

nq::RealPoint KNDocViewNavigationState::convertPageViewToPage(nq::RealPoint point,
                                                              const PageID& page,
                                                              double zoom) const {
  const Matrix m = getPageMatrix(page);
  const double s = device_scale_ * zoomOr(zoom);
  const double u = quotient(point.x, s), v = quotient(point.y, s);
  // Comes to -1 for each of the four matrices, as they all contain the flip of y, so the division
  // below cannot meet a zero.
  const double det = m.a * m.d - m.b * m.c;
  return {(u * m.d - v * m.c + m.c * m.f - m.d * m.e) / det,
          (v * m.a - u * m.b + m.b * m.e - m.a * m.f) / det};
}

namespace {

// The flip of y and the rotations can swap which corner is the smaller one, so the corners are
// sorted again after a conversion.
nq::RealRect ordered(nq::RealPoint p, nq::RealPoint q) {
  return {std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
}

}  // namespace

nq::RealRect KNDocViewNavigationState::convertPageRectToPageView(const nq::RealRect& rect,
                                                                 const PageID& page,
                                                                 double zoom) const {
  // Two opposite corners are enough, because quarter turns keep the sides parallel to the axes.
  return ordered(convertPageToPageView({rect.xMin, rect.yMin}, page, zoom),
                 convertPageToPageView({rect.xMax, rect.yMax}, page, zoom));
}

nq::RealRect KNDocViewNavigationState::convertPageViewRectToPage(const nq::RealRect& rect,
                                                                 const PageID& page,
                                                                 double zoom) const {
  return ordered(convertPageViewToPage({rect.xMin, rect.yMin}, page, zoom),
                 convertPageViewToPage({rect.xMax, rect.yMax}, page, zoom));
}

nq::IntegralRect KNDocViewNavigationState::offsetRectByPageOrigin(const nq::IntegralRect& rect,
                                                                  const PageID& page,
                                                                  PDFViewMode mode,
                                                                  double zoom) const {
  const nq::IntegralPoint o = getPageOrigin(page, mode, zoom);
  // Added as doubles so that the sum cannot overflow 32 bits before it is rounded.
  return {roundToPixel(static_cast<double>(rect.xMin) + o.x),
          roundToPixel(static_cast<double>(rect.yMin) + o.y),
          roundToPixel(static_cast<double>(rect.xMax) + o.x),
          roundToPixel(static_cast<double>(rect.yMax) + o.y)};
}

// Two steps: from page to page view, which handles rotation and zoom, then to the canvas by adding
// the page's origin.
nq::RealRect KNDocViewNavigationState::convertPageRectToCanvas(const nq::RealRect& rect,
                                                               const PageID& page, PDFViewMode mode,
                                                               double zoom) const {
  const nq::RealRect view = convertPageRectToPageView(rect, page, zoom);
  const nq::IntegralRect r =
      offsetRectByPageOrigin({roundToPixel(view.xMin), roundToPixel(view.yMin),
                              roundToPixel(view.xMax), roundToPixel(view.yMax)},
                             page, mode, zoom);
  return ordered({static_cast<double>(r.xMin), static_cast<double>(r.yMin)},
                 {static_cast<double>(r.xMax), static_cast<double>(r.yMax)});
}

nq::RealPoint KNDocViewNavigationState::convertPagePointToCanvas(nq::RealPoint point,
                                                                 const PageID& page,
                                                                 PDFViewMode mode,
                                                                 double zoom) const {
  const nq::RealPoint view = convertPageToPageView(point, page, zoom);
  const nq::IntegralPoint o = getPageOrigin(page, mode, zoom);
  return {view.x + o.x, view.y + o.y};
}

nq::RealPoint KNDocViewNavigationState::convertCanvasPointToPage(nq::RealPoint point,
                                                                 const PageID& page,
                                                                 PDFViewMode mode,
                                                                 double zoom) const {
  // The reverse of convertPagePointToCanvas. The point is not rounded on the way, so positions
  // between pixels are kept.
  const nq::IntegralPoint o = getPageOrigin(page, mode, zoom);
  return convertPageViewToPage({point.x - o.x, point.y - o.y}, page, zoom);
}

nq::RealPoint KNDocViewNavigationState::convertPageToCanvas(nq::RealPoint point,
                                                            const PageID& page) const {
  const nq::RealPoint canvas = convertPagePointToCanvas(point, page, PDFViewMode::Invalid, -1);
  return {static_cast<double>(roundToPixel(canvas.x)), static_cast<double>(roundToPixel(canvas.y))};
}

nq::RealPoint KNDocViewNavigationState::convertCanvasToPage(nq::RealPoint point,
                                                            const PageID& page) const {
  return convertCanvasPointToPage(point, page, PDFViewMode::Invalid, -1);
}

nq::RealPoint KNDocViewNavigationState::convertPageToScreen(nq::RealPoint point,
                                                            const PageID& page) const {
  const nq::RealPoint canvas = convertPageToCanvas(point, page);
  // The scroll offset is the canvas position shown at the screen's top left: canvas y 1000 with an
  // offset of 900 appears at 100.
  return {canvas.x - scroll_offset_.x, canvas.y - scroll_offset_.y};
}

nq::RealPoint KNDocViewNavigationState::convertScreenToPage(nq::RealPoint point,
                                                            const PageID& page) const {
  return convertCanvasToPage({point.x + scroll_offset_.x, point.y + scroll_offset_.y}, page);
}

// Moves a canvas rectangle into the page's own pixels. With clip it is first cut to the page, and
// one that lies outside or merely touches the edge gives an empty result; without clip the
// coordinates may be negative or run past the page.
nq::IntegralRect KNDocViewNavigationState::convertCanvasRectToPageView(const nq::IntegralRect& rect,
                                                                       const PageID& page,
                                                                       PDFViewMode mode, bool clip,
                                                                       double zoom) const {
  nq::IntegralRect r = rect;
  if (clip) {
    const nq::IntegralRect b = getPageBounds(page, mode, zoom);
    if (r.xMin >= b.xMax || b.xMin >= r.xMax || r.yMin >= b.yMax || b.yMin >= r.yMax) return {};
    r = {std::max(r.xMin, b.xMin), std::max(r.yMin, b.yMin), std::min(r.xMax, b.xMax),
         std::min(r.yMax, b.yMax)};
  }
  const nq::IntegralPoint o = getPageOrigin(page, mode, zoom);
  return {roundToPixel(static_cast<double>(r.xMin) - o.x),
          roundToPixel(static_cast<double>(r.yMin) - o.y),
          roundToPixel(static_cast<double>(r.xMax) - o.x),
          roundToPixel(static_cast<double>(r.yMax) - o.y)};
}

// Goes through whole pixels, so the result can differ from the exact rectangle by about a pixel's
// worth of points.
nq::RealRect KNDocViewNavigationState::convertCanvasRectToPage(const nq::RealRect& rect,
                                                               const PageID& page, PDFViewMode mode,
                                                               bool clip, double zoom) const {
  const nq::IntegralRect view =
      convertCanvasRectToPageView({roundToPixel(rect.xMin), roundToPixel(rect.yMin),
                                   roundToPixel(rect.xMax), roundToPixel(rect.yMax)},
                                  page, mode, clip, zoom);
  const nq::RealRect o = ordered({static_cast<double>(view.xMin), static_cast<double>(view.yMin)},
                                 {static_cast<double>(view.xMax), static_cast<double>(view.yMax)});
  return convertPageViewRectToPage(o, page, zoom);
}

// With a device scale of 2 and a zoom of 1.5, 300 pixels are 100 points. ignore_zoom measures as
// if the zoom were 1, and a zoom of 0 gives 0.
double KNDocViewNavigationState::pixelsToPoints(std::int32_t length, bool ignore_zoom) const {
  return quotient(length, device_scale_ * (ignore_zoom ? 1 : zoom_));
}

double KNDocViewNavigationState::pointsToPixels(double length, bool ignore_zoom) const {
  return length * device_scale_ * (ignore_zoom ? 1 : zoom_);
}

std::int32_t KNDocViewNavigationState::pointsToPixelsRounded(double length,
                                                             bool ignore_zoom) const {
  return roundToPixel(pointsToPixels(length, ignore_zoom));
}

// Scales the two values and nothing more: rotation, the flip of y and the page's origin are left
// out, unlike in convertPageToCanvas.
nq::IntegralPoint KNDocViewNavigationState::pointToPixels(nq::RealPoint point) const {
  return {roundToPixel(point.x * device_scale_ * zoom_),
          roundToPixel(point.y * device_scale_ * zoom_)};
}

}  // namespace folivo
