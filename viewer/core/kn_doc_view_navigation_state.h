// The geometry of one document's view: every page's size and box, the view
// mode, zoom and scroll offset, and from these the layout of the pages on
// one scrollable canvas (device pixels of the whole layout at the current
// zoom, y down, gutters included). The fit zooms, gutters, page origins,
// the page at a position and the visible pages are computed here, and every
// conversion between page space (points, y up), page view (pixels from a
// page's top-left corner), canvas and screen (canvas minus the scroll
// offset). Main loop only; the page data is read on the engine thread while
// the main loop waits.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "docapi/nq/document.h"
#include "docapi/nq/geometry.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_destination.h"

namespace folivo {

class KNDocViewManager;
struct KNNavigationPosition;
struct KNLastViewedPosition;

// Fit modes: the zoom's relation to the fit scale.
inline constexpr int kFitWidth = 1;
inline constexpr int kFitPage = 2;
inline constexpr int kFitCustom = 4;

// What the layout is made from: per page its size in pixels at zoom 1
// (after rotation) and its box; one entry in either list stands for every
// page. The pages in document order.
struct KNPagesData {
  std::shared_ptr<std::vector<nq::RealSize>> sizes;
  std::shared_ptr<std::vector<nq::PageGeometry>> geometries;
  std::vector<nqdoc::PageID> pages;
};

// Rounds half away from zero (the document API's rounding: not a number is
// 0, values past the 32-bit range saturate).
std::int32_t roundToPixel(double value);

class KNDocViewNavigationState {
 public:
  // The layout's size for a page box that has no usable size (zero,
  // negative or not finite), in points.
  static constexpr double kFallbackPageWidth = 612, kFallbackPageHeight = 792;

  // Reads the page data from the manager's document (when it has one).
  KNDocViewNavigationState(KNDocViewManager* manager, nq::IntegralSize screen_size);

  // Reads the document's page data again (on the engine thread, waiting);
  // a refresh takes it as changedPagesData does.
  void fetchPagesGeometry(bool refresh);
  // Takes the page data of pages edited in the view (turned, removed,
  // moved): the column's gap is worked out again as a restored position
  // works it out, so that the position written at the close is shown where
  // it was when the file opens again; the page at the top of the view stays
  // where it was in it.
  void changedPagesData(KNPagesData data);
  // Takes page data made elsewhere; sizes that cannot be laid out become
  // the fallback size at the device scale.
  void setPagesData(KNPagesData data);

  // ---- Pages
  int getPageCount() const { return page_count_; }
  nq::RealSize getPageSize(int index) const;
  nq::PageGeometry getPageGeometry(const nqdoc::PageID& page) const;
  // -2 for no page of the document.
  int indexOf(const nqdoc::PageID& page) const;
  // {null, -2} outside 0 to count - 1.
  nqdoc::PageID pageAt(int index) const;
  const std::vector<nqdoc::PageID>& pages() const { return pages_; }

  // ---- View state
  PDFViewMode getViewMode() const { return view_mode_; }
  double getZoom() const { return zoom_; }
  nq::IntegralPoint getScrollOffset() const { return scroll_offset_; }
  nq::IntegralSize getScreenSize() const { return screen_size_; }
  nq::IntegralSize getViewportSize() const { return viewport_size_; }
  nq::IntegralSize getGutters() const { return gutters_; }
  nq::IntegralSize getLayoutSize() const { return layout_size_; }
  nq::IntegralSize getContentSize() const;
  int getFitMode() const { return fit_mode_; }
  double getDeviceScale() const { return device_scale_; }
  double getPageGap() const { return page_gap_; }
  nqdoc::PageID getCurrentPageID() const;

  // Plain setters for the operations that change the view.
  void setViewModeValue(PDFViewMode mode) { view_mode_ = mode; }
  void setCurrentPageValue(const nqdoc::PageID& page) { current_page_ = page; }
  void setZoomValue(double zoom) { zoom_ = zoom; }
  void setScrollOffsetValue(nq::IntegralPoint offset) { scroll_offset_ = offset; }
  void setScreenSizeValue(nq::IntegralSize size) { screen_size_ = viewport_size_ = size; }
  void setPageGap(double gap) { page_gap_ = gap; }
  void setCenterNarrowPages(bool centre) { centre_narrow_pages_ = centre; }

  // ---- Layout (a mode of 4 means the current mode; a zoom of -1 the
  // current zoom)
  void getSpreadPages(const nqdoc::PageID& page, nqdoc::PageID& left, nqdoc::PageID& right) const;
  double getPageDisplayWidth(const nqdoc::PageID& page, double zoom) const;
  double getPageDisplayHeight(const nqdoc::PageID& page, double zoom) const;
  nq::RealSize getPageDisplaySize(const nqdoc::PageID& page, double zoom) const;
  nq::RealSize computeLayoutRealSize(PDFViewMode mode, const nqdoc::PageID& page,
                                     double zoom) const;
  nq::IntegralSize computeLayoutSize(PDFViewMode mode, const nqdoc::PageID& page,
                                     double zoom) const;
  double getSpreadGap(const nqdoc::PageID& page, double zoom) const;

  double computeMinimumScale() const;
  double computeMinimumScale(const nqdoc::PageID& page) const;
  double computeMinimumScale(int& fit_mode, const nqdoc::PageID& page) const;
  double computeMinimumScaleForSinglePageMode(const nqdoc::PageID& page) const;
  double computeMinimumScaleForContinuousMode() const;
  // The gap between the column's pages, in pixels at zoom 1: 4 pixels at
  // the fit of the screen the last position was restored under.
  double fittedPageGap() const;
  double computeMinimumScaleForTwoPageMode(const nqdoc::PageID& page) const;
  double getMaximumScale(const nqdoc::PageID& page) const;
  void setMaximumScaleOverride(double zoom);
  void clearMaximumScaleOverride();
  double getDoubleTapZoom() const;
  void setDoubleTapZoom(double zoom) { double_tap_zoom_ = zoom; }

  nq::IntegralSize computeGutters(const nqdoc::PageID& page, PDFViewMode mode,
                                  nq::IntegralSize size, double zoom) const;
  nq::IntegralSize computeGuttersAtZoom(double zoom) const;

  void applyFit(int fit_mode);
  void applyDefaultFit();
  void reapplyFit();
  void clampScrollOffset();

  nq::IntegralPoint getPageOrigin(const nqdoc::PageID& page, PDFViewMode mode, double zoom) const;
  nq::IntegralRect getPageBounds(const nqdoc::PageID& page, PDFViewMode mode, double zoom) const;
  nq::IntegralRect getPageBounds(const nqdoc::PageID& page) const;
  nq::IntegralSize getContentSizeAtZoom(const nqdoc::PageID& page, double zoom) const;
  nq::IntegralRect getVisibleRect() const;
  nq::IntegralRect getViewportRect() const;
  bool isRectInViewport(const nq::IntegralRect& rect) const;

  nqdoc::PageID getPageIDAtOffset(std::int32_t y, PDFViewMode mode, double zoom) const;
  nqdoc::PageID getPageIDAtPoint(nq::IntegralPoint point, PDFViewMode mode, double zoom) const;
  nqdoc::PageID getPageIDContainingPoint(nq::IntegralPoint point, PDFViewMode mode,
                                         double zoom) const;
  void getVisiblePageRange(nqdoc::PageID& first, nqdoc::PageID& last) const;
  nq::IntegralRect getVisiblePageRect(const nqdoc::PageID& page) const;
  nqdoc::PageID getMostVisiblePageID() const;
  bool isPointOnPage(nq::RealPoint point, const nqdoc::PageID& page) const;

  // ---- Changes of the view (each tells the handlers through the manager)
  // Keeps a sensible page (the next one when scrolled to the bottom of the
  // column, the right page when scrolled to a spread's right end) and
  // stores the mode as the preferred one. Reflow is shown as continuous
  // until pages can be painted through a reflow layout.
  void setViewMode(PDFViewMode mode);
  void setViewModeInternal(PDFViewMode mode, const nqdoc::PageID& page);
  void goToPage(const nqdoc::PageID& page, bool animate);
  // Whether the current page changed.
  bool goToPageInternal(const nqdoc::PageID& page, bool animate, bool notify, bool keep_zoom);
  // Nothing for index -1 or a page that is not the document's.
  void navigateToLocation(std::int32_t page_index, const nqdoc::PageID& page);
  // Shows the destination: its page, its zoom (within the view's limits)
  // and its place at the view's top left (its box centred for kRect).
  // Nothing for a page that is not the document's.
  void navigateToDestination(const KNDestination& destination);
  // Brings the page rectangle into view, centred when it fits.
  bool navigateToRect(const nq::DocRect& rect, const nqdoc::PageID& page);
  void setZoomAndScrollOffset(nq::IntegralPoint offset, double zoom);
  void setScrollOffset(nq::IntegralPoint offset);
  void setScreenSize(nq::IntegralSize size);
  void setViewportSize(nq::IntegralSize size);
  void setNavigationPosition(const KNNavigationPosition& position);
  // From the record stored with the file (sets the continuous page gap).
  void restoreLastViewedPosition(const KNLastViewedPosition& last);
  // Every handler's UpdateZoom with the content size, scroll offset and
  // zoom (not in reflow).
  void notifyZoomChanged();

  // ---- Conversions
  // The page-space to page-view matrix at scale 1: [a b c d e f].
  struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  };
  Matrix getPageMatrix(const nqdoc::PageID& page) const;
  nq::RealPoint convertPageToPageView(nq::RealPoint point, const nqdoc::PageID& page,
                                      double zoom) const;
  nq::RealPoint convertPageViewToPage(nq::RealPoint point, const nqdoc::PageID& page,
                                      double zoom) const;
  nq::RealRect convertPageRectToPageView(const nq::RealRect& rect, const nqdoc::PageID& page,
                                         double zoom) const;
  nq::RealRect convertPageViewRectToPage(const nq::RealRect& rect, const nqdoc::PageID& page,
                                         double zoom) const;
  nq::IntegralRect offsetRectByPageOrigin(const nq::IntegralRect& rect, const nqdoc::PageID& page,
                                          PDFViewMode mode, double zoom) const;
  nq::RealRect convertPageRectToCanvas(const nq::RealRect& rect, const nqdoc::PageID& page,
                                       PDFViewMode mode, double zoom) const;
  nq::RealPoint convertPagePointToCanvas(nq::RealPoint point, const nqdoc::PageID& page,
                                         PDFViewMode mode, double zoom) const;
  nq::RealPoint convertCanvasPointToPage(nq::RealPoint point, const nqdoc::PageID& page,
                                         PDFViewMode mode, double zoom) const;
  nq::RealPoint convertPageToCanvas(nq::RealPoint point, const nqdoc::PageID& page) const;
  nq::RealPoint convertCanvasToPage(nq::RealPoint point, const nqdoc::PageID& page) const;
  nq::RealPoint convertPageToScreen(nq::RealPoint point, const nqdoc::PageID& page) const;
  nq::RealPoint convertScreenToPage(nq::RealPoint point, const nqdoc::PageID& page) const;
  nq::IntegralRect convertCanvasRectToPageView(const nq::IntegralRect& rect,
                                               const nqdoc::PageID& page, PDFViewMode mode,
                                               bool clip, double zoom) const;
  nq::RealRect convertCanvasRectToPage(const nq::RealRect& rect, const nqdoc::PageID& page,
                                       PDFViewMode mode, bool clip, double zoom) const;
  double pixelsToPoints(std::int32_t length, bool ignore_zoom) const;
  double pointsToPixels(double length, bool ignore_zoom) const;
  std::int32_t pointsToPixelsRounded(double length, bool ignore_zoom) const;
  nq::IntegralPoint pointToPixels(nq::RealPoint point) const;

 private:
  PDFViewMode modeOr(PDFViewMode mode) const {
    return mode == PDFViewMode::Invalid ? view_mode_ : mode;
  }
  double zoomOr(double zoom) const { return zoom == -1 ? zoom_ : zoom; }
  // The page, or the current page when it names none of the document's.
  nqdoc::PageID pageOr(const nqdoc::PageID& page) const;
  nq::RealSize sizeOf(const nqdoc::PageID& page) const { return getPageSize(indexOf(page)); }
  bool uniform() const { return sizes_ && sizes_->size() == 1; }
  double pageMargin(PDFViewMode mode) const;
  double widestWidth() const;
  double pageTop(int index) const;
  // The application's preferred mode when it is one that can be shown.
  PDFViewMode defaultViewMode() const;
  void postViewModeToDocument(PDFViewMode mode);
  // The document records the mode among those it was viewed in (engine
  // thread).
  void postViewModeUsage(PDFViewMode mode);
  // The zoom shown now, to the last view-mode record (where a mode began).
  void postViewModeZoom();

  KNDocViewManager* manager_;
  std::shared_ptr<std::vector<nq::RealSize>> sizes_;
  std::shared_ptr<std::vector<nq::PageGeometry>> geometries_;
  std::vector<nqdoc::PageID> pages_;
  std::unordered_map<nqdoc::PageID, int> index_of_;
  int page_count_ = 0;
  double page_gap_ = 0;
  std::int32_t gap_screen_width_ = 0;
  int widest_page_ = 0;
  std::vector<double> page_tops_;
  nqdoc::PageID current_page_;
  double zoom_ = 1.0;
  nq::IntegralPoint scroll_offset_;
  // The offset as the last fit computed it, before it was cut to whole
  // pixels and clamped to the layout, and the view it was computed for. A
  // fit scales the exact offset while the view stands there, so that a
  // passing size (the window laid out twice while a document opens) puts
  // the view back where it was, not a pixel higher each time.
  nq::RealPoint exact_offset_{0, 0};
  nq::IntegralPoint exact_offset_pixels_;
  double exact_offset_zoom_ = 0;
  PDFViewMode exact_offset_mode_ = PDFViewMode::Invalid;
  nqdoc::PageID exact_offset_page_;
  double max_zoom_override_;
  bool has_max_zoom_override_ = false;
  PDFViewMode view_mode_ = PDFViewMode::Invalid;
  int fit_mode_ = kFitWidth;
  nq::IntegralSize layout_size_;
  nq::IntegralSize gutters_;
  nq::IntegralSize screen_size_;
  nq::IntegralSize viewport_size_;
  double double_tap_zoom_ = -1;
  double device_scale_ = 1;
  bool tablet_ = false;
  bool centre_narrow_pages_ = true;
  int single_page_fit_mode_ = kFitPage;
};

}  // namespace folivo
