// The view of one open document: the list of its tools (handlers, ordered
// by gesture priority) and the one singled out as active, the dispatch of
// view events and touch gestures to them, the six gesture groups tools
// switch off while they need the touches, pause and resume, and the
// permission questions. Everything here runs on the main loop; a handler
// that asks for it answers gestures on the engine thread while the main
// loop waits.
//
// The viewer's core also reaches the manager through its document: the
// restart of tile pre-caching, whether the pages are drawn at all, and, for
// the loader manager, the save and close notices, the reading position and
// the emptying of the caches.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "docapi/nq/document.h"
#include "docapi/nq/geometry.h"
#include "docapi/nq/string.h"
#include "viewer/core/kn_doc_view_handler.h"
#include "viewer/core/kn_doc_view_navigation_state.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_runnable.h"

namespace pods {
class BBBreadcrumbLog;
}
namespace mvk::aaa {
struct accessible;
}

namespace folivo {

class KNDocument;
class KNDocLoaderManager;
class KNCanvas;
class KNTileManager;
class KNThumbnailManager;
class KNReflowViewManager;
struct KNLastViewedPosition;
// The document's tools, which the reader's view manager makes and owns.
class PVBookmarkManager;
class KNTextFinder;
class PVCommentManager;
class PVTextSelector;
class PVCommentGestureHandler;
class PVTextSelectionHandler;
class KNPDFLinkGestureHandler;
class KNWidgetHandler;
class KNStaticXFAHandler;
class PVPDFEditToolHandler;

// Runs fetchTilesIfNeeded of the document's view manager of the moment
// (main loop): a manager gone meanwhile is never reached.
class KNFetchTilesIfNeededRunnable final : public KNRunnable {
 public:
  explicit KNFetchTilesIfNeededRunnable(KNDocument* document) : KNRunnable(document) {}
  void operator()() override;
};

// Where the view stands: the page, the scroll offset in pixels, the zoom,
// the reflow font size and the view mode.
struct KNNavigationPosition {
  nqdoc::PageID page;
  std::int32_t scrollX = 0;
  std::int32_t scrollY = 0;
  double zoom = 0;
  float reflowFontSize = 0;
  std::int32_t viewMode = 4;
};

// The form every position is handed on in: a negative (or not a number)
// zoom or font size is 0, a scroll offset with a negative coordinate is
// (0, 0), a view mode outside 1 to 6 is 4.
KNNavigationPosition normalisedPosition(KNNavigationPosition position);

// What the engine thread may know of the view: a copy published by the main
// loop at every change (the live state is the main loop's alone). The
// current page is {null, -2} in continuous mode; the pages are those of the
// visible range with their canvas bounds.
struct KNViewContext {
  nqdoc::PageID currentPage;
  double zoom = 0;
  nq::IntegralRect visibleRect;
  std::int32_t viewMode = 4;
  std::vector<std::pair<nqdoc::PageID, nq::IntegralRect>> visiblePages;
};

// The gesture kinds, as the engine-thread runnables carry them.
enum class KNGestureKind : std::int32_t { Tap = 0, DoubleTap = 1, Drag = 2, LongPress = 3 };

class KNDocViewManager {
 public:
  static constexpr int kGestureGroupCount = 6;
  // Bit i of a gesture mask selects group i.
  static constexpr std::int32_t kGestureNavigation = 1, kGestureParagraphEdit = 2, kGestureDrag = 4,
                                kGestureLongPress = 8, kGestureTap = 16, kGestureDoubleTap = 32;

  // Registers itself as the document's view manager and hands the screen
  // size to the document on the engine thread (not waited for).
  KNDocViewManager(KNDocument* document, KNDocLoaderManager* loader_manager,
                   nq::IntegralSize screen_size);
  // Every handler hears willBeDestroyed, then the handlers still listed
  // are deleted, the last first.
  virtual ~KNDocViewManager();
  KNDocViewManager(const KNDocViewManager&) = delete;
  KNDocViewManager& operator=(const KNDocViewManager&) = delete;

  KNDocument* getDocument() const { return document_; }
  KNDocLoaderManager* getDocLoaderManager() const { return loader_manager_; }

  // ---- The tools a subclass owns: none here (every caller tests for null)
  virtual PVBookmarkManager* getBookmarkManager() { return nullptr; }
  virtual KNTextFinder* getTextFinder() { return nullptr; }
  virtual PVCommentManager* getCommentManager() { return nullptr; }
  virtual PVTextSelector* getTextSelector() { return nullptr; }
  virtual PVCommentGestureHandler* getCommentGestureHandler() { return nullptr; }
  virtual PVTextSelectionHandler* getTextSelectionHandler() { return nullptr; }
  virtual KNPDFLinkGestureHandler* getPDFLinkHandler() { return nullptr; }
  virtual KNWidgetHandler* getWidgetHandler() { return nullptr; }
  virtual KNStaticXFAHandler* getStaticXFAHandler() { return nullptr; }
  // The paragraph editor's handler, when its factory made one.
  virtual PVPDFEditToolHandler* getPDFEditToolHandler() { return pdf_edit_tool_handler_; }

  // ---- The paragraph editor. Its library links this one, so it installs
  // the factory that makes its handler for a view manager: the handler
  // and the same object as one of the manager's handlers, already added
  // (deleted with them), or {null, null}. A manager of an open document
  // asks when it is made and, if it has none yet, when the document opens.
  using PDFEditToolHandlerFactory = std::pair<PVPDFEditToolHandler*, KNDocViewHandler*> (*)(
      KNDocViewManager& manager);
  static void setPDFEditToolHandlerFactory(PDFEditToolHandlerFactory factory);

  // ---- Handlers
  // Appends, then orders the list by priority (ties keep their order).
  void addHandler(KNDocViewHandler* handler);
  // From the handler's destructor.
  void removeHandler(KNDocViewHandler* handler);
  // Logs the change; a handler replacing another deactivates it first.
  void setActiveHandler(KNDocViewHandler* handler);
  KNDocViewHandler* getActiveHandler() const { return active_handler_; }
  bool hasActiveHandler() const { return active_handler_ != nullptr; }
  void deactivateActiveHandler();
  bool canDeactivateActiveHandler();
  // The first listed handler of that priority, or null.
  KNDocViewHandler* getHandlerWithPriority(std::int32_t priority);
  const std::vector<KNDocViewHandler*>& getHandlers() const { return handlers_; }
  // Where the active-handler lines go (the app's log when none is set).
  void setBreadcrumbLog(pods::BBBreadcrumbLog* log) { breadcrumbs_ = log; }

  // ---- Gestures: whether any eligible handler wants one, and its offer
  // to the handlers
  bool wantsTapGesture(GestureID id, KNPoint point);
  bool wantsDoubleTapGesture(GestureID id, KNPoint point);
  bool wantsDragGesture(GestureID id, KNPoint point);
  bool wantsLongPressGesture(GestureID id, KNPoint point);
  void handleTapGesture(GestureID id, KNPoint point);
  void handleDoubleTapGesture(GestureID id, KNPoint point);
  void handleDragGesture(GesturePhase phase, GestureID id, KNPoint point);
  void handleLongPressGesture(GesturePhase phase, GestureID id, KNPoint point);

  // Gesture groups: each disable is balanced by an enable. The first
  // disable of a group posts "notificationDisableGestures_N", the enable
  // that balances the last one "notificationEnableGestures_N".
  void disableGestures(std::int32_t mask);
  void enableGestures(std::int32_t mask);
  std::int32_t getGestureGroupCount(int group) const { return gesture_counts_.at(group); }
  bool isGestureGroupEnabled(int group) const { return gesture_counts_.at(group) == 0; }

  // ---- Broadcasts to every handler, enabled or not, in list order
  void updateTextHighlightView(const KNSelectionRangeBounds& bounds, std::int32_t colour);
  void notifyZoomChanged(double zoom, nq::IntegralSize galley_size, nq::IntegralPoint scroll_offset,
                         bool animate);
  void notifyPageChanged(const nqdoc::PageID& page, bool animate);
  void notifyTilesUpdated(std::int64_t generation);
  void notifyReflowInfoReady(const KNReflowInfoKey& key, const KNReflowInfo& info);
  void notifyReflowFontSizeChanged(double font_size);
  void attachPlatformView(KNPlatformView view, const nqdoc::PageID& page);
  void detachPlatformView(KNPlatformView view);
  void updateUndoRedoState(bool can_undo, bool can_redo,
                           const std::vector<std::string>& undo_titles,
                           const std::vector<std::string>& redo_titles);
  void updateUndoRedoStateForEdit(const std::string& undo_title);
  void presentPopover(KNPopoverRequest request);
  void viewModeChanged(PDFViewMode mode);
  // The screen is drawn again (the tiles, when there are tile managers,
  // are thrown away first).
  void nightModeToggled(bool on);
  // The page sizes and boxes are read again from the document, the screen
  // is drawn again, then every handler hears UpdatePagesInfo.
  void refreshPagesInfo();
  virtual void docWillSave();
  virtual void docDidSave();
  virtual void docWillClose();
  virtual void docDidSwapFilePath();

  // ---- Application
  // Stops tile work, saves an open document (flattened first when asked)
  // and reports the reading position to the loader manager.
  virtual void appPause(bool flatten);
  virtual void appResume();

  // ---- Permissions
  bool IsOperationPermitted(std::int32_t object, std::int32_t operation, bool check_usage) const;
  // Whether the application offers the operation on the object for this
  // file and the document refuses it (objects 0 to 2: the document, its
  // annotations, its fields; operations 0 to 6: create, delete, modify,
  // copy, print at full quality, print, fill in), as `folivo permissions`
  // lists the document's answers.
  bool isOperationRestricted(std::int32_t object, std::int32_t operation) const;
  // An operation the application offers for this file that the document
  // refuses.
  bool hasRestrictedOperations() const;

  // ---- Geometry (the navigation state's, at the current mode and zoom)
  KNDocViewNavigationState* getNavigationState() const { return navigation_.get(); }
  // The reflow view's state and tiles (null for a view of no document).
  KNReflowViewManager* getReflowViewManager() const { return reflow_view_manager_.get(); }
  nq::IntegralSize getScreenSize() const { return navigation_->getScreenSize(); }
  nq::IntegralPoint getScrollOffset() const { return navigation_->getScrollOffset(); }
  double getZoom() const { return navigation_->getZoom(); }
  std::int32_t getPageCount() const { return navigation_->getPageCount(); }
  nq::IntegralSize getContentSize() const { return navigation_->getContentSize(); }
  void setScrollOffset(nq::IntegralPoint offset) { navigation_->setScrollOffset(offset); }
  void setZoomAndScrollOffset(nq::IntegralPoint offset, double zoom) {
    navigation_->setZoomAndScrollOffset(offset, zoom);
  }
  void setViewMode(PDFViewMode mode) { navigation_->setViewMode(mode); }
  double getMinimumScale() const { return navigation_->computeMinimumScale(); }
  double getMaximumScale() const { return navigation_->getMaximumScale(nqdoc::PageID{}); }
  double getDoubleTapZoom() const { return navigation_->getDoubleTapZoom(); }
  nqdoc::PageID getCurrentPageID() const { return navigation_->getCurrentPageID(); }
  // The page of which the most is in view; none while no page is.
  nqdoc::PageID getMostVisiblePageID() const { return navigation_->getMostVisiblePageID(); }
  std::int32_t getCurrentPageIndex() const {
    return navigation_->indexOf(navigation_->getCurrentPageID());
  }
  // {null, -2} outside the document.
  nqdoc::PageID getPageID(std::int32_t index) const { return navigation_->pageAt(index); }
  const std::vector<nqdoc::PageID>& getPageIDs() const { return navigation_->pages(); }
  std::int32_t getHorizontalGutter() const { return navigation_->getGutters().width; }
  std::int32_t getVerticalGutter() const { return navigation_->getGutters().height; }
  // The page's size at the current zoom, truncated.
  std::int32_t getPageDisplayWidth(const nqdoc::PageID& page) const;
  std::int32_t getPageDisplayHeight(const nqdoc::PageID& page) const;
  nq::PageGeometry getPageGeometry(const nqdoc::PageID& page) const {
    return navigation_->getPageGeometry(page);
  }
  nq::IntegralRect getVisiblePageRect(const nqdoc::PageID& page) const {
    return navigation_->getVisiblePageRect(page);
  }
  std::int32_t getPageTop(const nqdoc::PageID& page) const {
    return navigation_->getPageOrigin(page, PDFViewMode::Invalid, -1).y;
  }
  nqdoc::PageID getPageIDAtOffset(std::int32_t y) const {
    return navigation_->getPageIDAtOffset(y, PDFViewMode::Invalid, -1);
  }
  nq::IntegralRect getPageBoundsInLayout(const nqdoc::PageID& page) const {
    return navigation_->getPageBounds(page);
  }
  nq::IntegralRect getPageBoundsAtZoom(const nqdoc::PageID& page, double zoom) const {
    return navigation_->getPageBounds(page, PDFViewMode::Invalid, zoom);
  }
  // Point conversions at the current mode and zoom.
  void convertPageToCanvas(double& out_x, double& out_y, const nqdoc::PageID& page, double x,
                           double y) const;
  void convertCanvasToPage(double& out_x, double& out_y, const nqdoc::PageID& page, double x,
                           double y) const;
  void convertPageToScreen(double& out_x, double& out_y, const nqdoc::PageID& page, double x,
                           double y) const;
  void convertScreenToPage(double& out_x, double& out_y, const nqdoc::PageID& page, double x,
                           double y) const;
  // Lengths; bit 0 of the flags leaves the zoom out.
  double pixelsToPoints(std::int32_t length, std::int32_t flags) const {
    return navigation_->pixelsToPoints(length, flags & 1);
  }
  double pointsToPixels(double length, std::int32_t flags) const {
    return navigation_->pointsToPixels(length, flags & 1);
  }
  std::int32_t pointsToPixelsRounded(double length, std::int32_t flags) const {
    return navigation_->pointsToPixelsRounded(length, flags & 1);
  }
  nq::IntegralPoint pointToPixels(nq::RealPoint point) const {
    return navigation_->pointToPixels(point);
  }
  void navigateToLocation(std::int32_t page_index, const nqdoc::PageID& page) {
    navigation_->navigateToLocation(page_index, page);
  }
  void navigateToDestination(const KNDestination& destination) { navigation_->navigateToDestination(destination); }
  bool navigateToRect(const nq::DocRect& rect, const nqdoc::PageID& page) {
    return navigation_->navigateToRect(rect, page);
  }
  // The rectangle of the page on the canvas, in whole pixels.
  nq::IntegralRect convertPageRectToCanvas(const nq::DocRect& rect,
                                           const nqdoc::PageID& page) const;
  // Whether the page rectangle covers more pixels on the canvas than the
  // screen has.
  bool isPageRectLargerThanScreen(const nq::DocRect& rect, const nqdoc::PageID& page) const;
  // Scroll offset components above 0 are taken off (screen) or added
  // (canvas).
  nq::IntegralPoint convertCanvasPointToScreen(nq::IntegralPoint point) const;
  nq::IntegralPoint convertScreenPointToCanvas(nq::IntegralPoint point) const;
  nq::IntegralRect convertCanvasRectToScreen(const nq::IntegralRect& rect) const;
  nq::IntegralRect convertScreenRectToCanvas(const nq::IntegralRect& rect) const;
  // Edges included.
  bool isCanvasPointOnScreen(nq::IntegralPoint point) const;
  // The page under a canvas point; in reflow the current page.
  bool hitTestPage(nq::IntegralPoint point, nqdoc::PageID& page) const;
  // Whether a canvas rectangle covers more pixels than the screen; the
  // products are taken in 64 bits, as pages at high zoom pass 2^31.
  static bool isCanvasRectLargerThan(const nq::IntegralRect& rect, nq::IntegralSize screen);

  // ---- Engine work
  // Every handler hears docDidOpen, then the open is recorded (engine
  // thread, pre-emptible).
  void didOpen();
  // Every handler hears docWillClose, then the close is recorded (engine
  // thread, pre-emptible).
  void willClose();
  // The document's own permission (its encryption), asked on the engine
  // thread while the main loop waits; false for a document that is not
  // open.
  bool IsOperationPermittedByNonUBPerms(nqdoc::PermReqObj object, nqdoc::PermReqOpr operation);
  // Whether the document's own rights allow changing it (KNDocument's
  // allowsChanges), asked on the engine thread while the main loop waits;
  // false for a document that is not open.
  bool documentAllowsChanges();
  // Saves the document (not flattened), then writes a flattened copy of it
  // to path on the engine thread while the main loop waits; false when no
  // copy was made.
  bool createFlattenedCopy(const nq::String& path, std::int32_t option);
  // The document as it stands, its edits not yet saved in it, written to
  // path on the engine thread while the main loop waits, without saving
  // it: the file keeps its bytes and the document its changes to save.
  // Flattened as option says (false when nothing needed flattening), or
  // plain (flatten false).
  bool createCurrentCopy(const nq::String& path, std::int32_t option, bool flatten);
  // Whether the document has changes not yet saved.
  bool isDocumentModified();
  // Asks every handler (main loop, later) to draw the canvas rectangle
  // again.
  void requestCanvasRedraw(const KNTileKey& key);
  // requestCanvasRedraw for the whole screen at the current scroll offset,
  // zoom and page.
  void redrawScreen();
  // The tiles under the rectangles are thrown away on the engine thread,
  // then the screen is drawn again.
  void recreateTiles(const std::vector<KNDocRect>& rects);
  // A new generation of the tile updates (one counter for the process,
  // from 1), the one notifyTilesUpdated later reports for these
  // rectangles.
  std::int64_t updateTilesForRects(const std::vector<KNDocRect>& rects);
  // Goes to the page, then replaces any page sample of the document not yet
  // taken by one of this page (engine thread).
  void SetCurrentPageID(const nqdoc::PageID& page, bool animate);
  // The page's text, read on the engine thread while the main loop waits;
  // empty for a document that is not open.
  virtual nq::String getPageTextData(const nqdoc::PageID& page, bool structure_order);
  // The page's text items with their boxes, as the document gives them
  // (engine thread, waited for); empty for a document that is not open.
  virtual std::vector<nqdoc::AccessibleTextItem> getPageAccessibleContent(
      const nqdoc::PageID& page);
  // The page's accessibility records for the screen reader: read from the
  // page's tagged structure when the document has one, else the document's
  // own records of the page. Returns at once; the callback hears the page
  // and the records later on the main loop, at most once, and not when the
  // work is cancelled (a newer request that finds this one waiting) or the
  // document closes first. A page that cannot be read gives no records.
  using AccessibleContentCallback =
      std::function<void(const nqdoc::PageID&, const std::vector<mvk::aaa::accessible>&)>;
  void fetchAccessibleContent(const nqdoc::PageID& page,
                              const AccessibleContentCallback& callback) const;
  // Run on the main loop once the delay of scheduleFetchTiles has passed:
  // the tile managers (when there are any) pre-cache what they need.
  virtual void fetchTilesIfNeeded();
  bool isFetchTilesScheduled() const { return fetch_tiles_scheduled_.load(); }
  // Before a double tap's zoom: when a paragraph lies under the canvas
  // point, the double-tap zoom becomes the one that fits the paragraph's
  // width (its box widened by 3 % each side) and the point moves to the
  // paragraph's centre; otherwise the default zoom and the point stay.
  void zoomToParagraph(nq::IntegralPoint& point, const nqdoc::PageID& page);
  // The box in page space of the paragraph of the page's text structure
  // under a page point: the renderer's paragraph hit test (engine thread).
  // False without one, or without a renderer.
  virtual bool hitTestForParagraph(const nqdoc::PageID& page, double x, double y, nq::DocRect& box);
  // ---- Page edits, each one undoable step of the document (the main loop
  // waits for the engine). After the edit, and again after its undo or
  // redo, the view reads the pages anew and applies its default fit; then
  // the caller's function hears of the undo or redo. An empty list answers
  // true and posts nothing. The answer is the engine's.
  // The page shown afterwards is getPageAfterDeletion's; the handlers hear
  // PagesDeleted.
  bool deletePages(const std::vector<nqdoc::PageID>& pages, KNPageEditCallback undo, KNPageEditCallback redo);
  // angle in degrees clockwise (a multiple of 90). The pages' tiles and
  // thumbnails go, and the handlers hear PageRotated for each page.
  bool rotatePages(const std::vector<nqdoc::PageID>& pages, std::int32_t angle, KNPageEditCallback undo,
                   KNPageEditCallback redo);
  // target below 0 is the front, past the last index the end; the page on
  // screen stays the current page.
  bool movePages(const std::vector<nqdoc::PageID>& pages, std::int32_t target, KNPageEditCallback undo,
                 KNPageEditCallback redo);
  // The pages from first to last inclusive; false (nothing moved) when an
  // index has no page; true when last is below first.
  bool movePageRange(std::int32_t first, std::int32_t last, std::int32_t target, KNPageEditCallback undo,
                     KNPageEditCallback redo);
  // The page to show once these pages are deleted, from the current page
  // (pageAfterDeletion over the view's page order).
  nqdoc::PageID getPageAfterDeletion(const std::vector<nqdoc::PageID>& pages) const;

  // Hands the stored reading position to the navigation state.
  void applyLastViewedPosition(const KNLastViewedPosition& position);
  // Nothing when unchanged; else the navigation state re-fits, the document
  // learns the size on the engine thread and every handler is told.
  void setScreenSize(nq::IntegralSize size);

  // ---- What the viewer's core asks through the document
  // Restarts tile pre-caching after delay milliseconds; at most one restart
  // is pending at a time (any thread).
  virtual void scheduleFetchTiles(int delay_ms);
  virtual bool isRenderingEnabled() const { return rendering_enabled_; }
  void setRenderingEnabled(bool enabled) { rendering_enabled_ = enabled; }
  virtual KNNavigationPosition getNavigationPosition();
  // The index of the page in the document; -2 when it is none of its pages.
  virtual std::int32_t getPageIndex(const nqdoc::PageID& page);
  // Empties the tile caches (and the thumbnail cache when asked) without
  // waiting.
  virtual void clearCaches(bool thumbnails);
  // Releases the tiles off screen and empties the thumbnail cache.
  virtual void releaseOffscreenTilesAndThumbnails(bool wait);

  // The page tiles' manager (any thread): the view's own, made with a view
  // of a document that can be drawn and destroyed with it; null otherwise.
  KNTileManager* getTileManager() const { return tile_manager_.load(); }
  // Puts another manager in its place, owned here (tests give one that
  // records); the one it replaces is destroyed once the engine thread has
  // finished what it was doing with it. Null leaves the view without one.
  void setTileManager(std::unique_ptr<KNTileManager> manager);
  // The thumbnails' manager, likewise.
  KNThumbnailManager* getThumbnailManager() const { return thumbnail_manager_.load(); }
  void setThumbnailManager(std::unique_ptr<KNThumbnailManager> manager);
  // Has the tile manager draw the tiles of the requested canvas rectangle
  // at the destination, with comments and fields (every visible page in
  // continuous mode); 0 nothing, 1 partly, 2 fully drawn. Without a tile
  // manager 0.
  std::int32_t drawTiles(KNCanvas& canvas, const nqdoc::PageID& page,
                         const nq::IntegralRect& requested, const nq::IntegralRect& destination,
                         double zoom);
  // While the view zooms: the cached tiles of another zoom that cover the
  // source rectangle (pixels at the current zoom, mapped to that zoom with
  // the gutters of both), placed at the destination; none requested.
  // Without a tile manager 0.
  std::int32_t drawTilesAtZoom(KNCanvas& canvas, const nqdoc::PageID& page,
                               const nq::IntegralRect& source, const nq::IntegralRect& destination,
                               double zoom);
  // The same walk at the current zoom, without drawing or requesting.
  std::int32_t getTileRectState(const nq::IntegralRect& rect, const nqdoc::PageID& page,
                                bool need_overlays);
  // Comments or fields changed in the rectangle: the overlay tiles over it
  // are dropped and painted again.
  void invalidateOverlayTiles(const KNDocRect& rect);
  // Regions a pre-caching job fills first (page-relative pixels at their
  // zoom, with their walking order); the job reads a copy (any thread).
  std::vector<KNPageRegion> getPreCacheRegions() const;
  void setPreCacheRegions(std::vector<KNPageRegion> regions);

  PDFViewMode getViewMode() const { return navigation_->getViewMode(); }
  // The last published view (any thread).
  KNViewContext getViewContext() const;
  KNNavigationPosition& savedNavigationPosition() { return saved_position_; }

 protected:
  // A manager of no document, for stand-ins that answer the core's
  // questions only.
  KNDocViewManager();
  // Whether every tile of the visible area is drawn; while it is not,
  // handlers that ask to be passed by get no gestures unless one is active.
  virtual bool areOnScreenTilesFinished() { return true; }
  // The page under a canvas point ({null, -2} for none).
  virtual nqdoc::PageID pageAtCanvasPoint(KNPoint point);
  // Engine thread: throws away the tiles under a rectangle of recreateTiles
  // (nothing without tile managers). A subclass that overrides it calls
  // waitForEngineSteps in its destructor: by the time this class's
  // destructor waits, the override is gone.
  virtual void removeTilesInRect(const KNDocRect& rect);
  // Returns once no engine step of recreateTiles is queued.
  void waitForEngineSteps();
  // Has the tiles of the rectangles brought up to date at the zoom, under
  // the generation (nothing without a tile manager).
  virtual void updateTiles(const std::vector<KNDocRect>& rects, double zoom,
                           std::int64_t generation);

 private:
  bool isEligible(KNDocViewHandler* handler, bool& finished_known, bool& finished);
  bool wantsGesture(KNGestureKind kind, GestureID id, KNPoint point);
  void handleGesture(KNGestureKind kind, GesturePhase phase, GestureID id, KNPoint point);
  bool askWants(KNDocViewHandler* handler, KNGestureKind kind, bool previously, GestureID id,
                const nqdoc::PageID& page, KNPoint point);
  GestureResponse askHandle(KNDocViewHandler* handler, KNGestureKind kind, bool previously,
                            GestureID id, GesturePhase phase, const nqdoc::PageID& page,
                            KNPoint point);
  // Calls f on every handler still listed, in list order, over a copy of
  // the list (a handler may go away meanwhile).
  template <class F>
  void broadcast(F&& f);
  void logActiveHandlerChange(KNDocViewHandler* from, KNDocViewHandler* to);
  // The undo state last told to the handlers: a tool that announces its own
  // edit and the engine's report of the same step tell it once.
  struct UndoRedoState {
    bool canUndo = false, canRedo = false;
    std::vector<std::string> undoTitles, redoTitles;
    bool operator==(const UndoRedoState&) const = default;
  };
  std::optional<UndoRedoState> last_undo_redo_state_;
  // Calls f with the document on the engine thread while the main loop
  // waits; not when the document is not open.
  template <class F>
  void askOpenDocument(F&& f);
  void publishViewContext();
  // After a page edit or its undo or redo: the pages read anew, the default
  // fit.
  void refreshAfterPageEdit();
  // After a rotation or its undo or redo: the pages' tiles and thumbnails
  // go (engine thread, waited for), then the view is refreshed and every
  // handler hears PageRotated for each page.
  void afterRotation(const std::vector<nqdoc::PageID>& pages);

  // Asks the installed factory for the paragraph editor's handler once
  // the document has a renderer, unless there is one.
  void makePDFEditToolHandler();

  PVPDFEditToolHandler* pdf_edit_tool_handler_ = nullptr;
  KNDocViewHandler* pdf_edit_tool_handler_base_ = nullptr;
  std::array<std::int32_t, kGestureGroupCount> gesture_counts_{};
  KNDocViewHandler* active_handler_ = nullptr;
  std::vector<KNDocViewHandler*> handlers_;
  KNDocument* document_ = nullptr;
  KNDocLoaderManager* loader_manager_ = nullptr;
  KNNavigationPosition saved_position_;
  bool rendering_enabled_ = true;
  std::atomic<bool> fetch_tiles_scheduled_{false};
  // Engine steps of recreateTiles queued and not yet run (the destructor
  // waits for them, as they reach this manager).
  std::atomic<int> pending_engine_steps_{0};
  pods::BBBreadcrumbLog* breadcrumbs_ = nullptr;
  std::unique_ptr<KNDocViewNavigationState> navigation_;
  std::unique_ptr<KNReflowViewManager> reflow_view_manager_;
  mutable std::mutex context_mutex_;
  KNViewContext context_;
  // The managers, and what the engine thread and the views read of them.
  std::unique_ptr<KNTileManager> owned_tile_manager_;
  std::unique_ptr<KNThumbnailManager> owned_thumbnail_manager_;
  std::atomic<KNTileManager*> tile_manager_{nullptr};
  std::atomic<KNThumbnailManager*> thumbnail_manager_{nullptr};
  mutable std::mutex pre_cache_mutex_;
  std::vector<KNPageRegion> pre_cache_regions_;
};

template <class F>
inline void KNDocViewManager::broadcast(F&& f) {
  const std::vector<KNDocViewHandler*> handlers = handlers_;
  for (KNDocViewHandler* handler : handlers)
    if (std::find(handlers_.begin(), handlers_.end(), handler) != handlers_.end()) f(*handler);
}

// A handler's gesture question or offer, asked on the engine thread while
// the main loop waits for the answer.
class KNWantsGestureRunnable final : public KNRunnable {
 public:
  KNWantsGestureRunnable(KNDocument* document, KNDocViewHandler* handler, KNGestureKind kind,
                         bool previously, GestureID id, nqdoc::PageID page, KNPoint point)
      : KNRunnable(document),
        handler_(handler),
        kind_(kind),
        previously_(previously),
        id_(id),
        page_(page),
        point_(point) {}
  void operator()() override;
  bool answer() const { return answer_; }

 private:
  KNDocViewHandler* handler_;
  KNGestureKind kind_;
  bool previously_;
  GestureID id_;
  nqdoc::PageID page_;
  KNPoint point_;
  bool answer_ = false;
};

class KNHandleGestureRunnable final : public KNRunnable {
 public:
  KNHandleGestureRunnable(KNDocument* document, KNDocViewHandler* handler, KNGestureKind kind,
                          bool previously, GestureID id, GesturePhase phase, nqdoc::PageID page,
                          KNPoint point)
      : KNRunnable(document),
        handler_(handler),
        kind_(kind),
        previously_(previously),
        id_(id),
        phase_(phase),
        page_(page),
        point_(point) {}
  void operator()() override;
  GestureResponse answer() const { return answer_; }

 private:
  KNDocViewHandler* handler_;
  KNGestureKind kind_;
  bool previously_;
  GestureID id_;
  GesturePhase phase_;
  nqdoc::PageID page_;
  KNPoint point_;
  GestureResponse answer_ = GestureResponse::NotHandled;
};

// Finds the paragraph under a page point (engine thread, waited for).
class KNParagraphDetectRunnable final : public KNRunnable {
 public:
  KNParagraphDetectRunnable(KNDocViewManager* manager, nqdoc::PageID page, double x, double y)
      : KNRunnable(manager->getDocument()), manager_(manager), page_(page), x_(x), y_(y) {}
  void operator()() override;
  bool found() const { return found_; }
  const nq::DocRect& box() const { return box_; }

 private:
  KNDocViewManager* manager_;
  nqdoc::PageID page_;
  double x_, y_;
  bool found_ = false;
  nq::DocRect box_;
};

// Writes a flattened copy of the document (engine thread, waited for).
class KNCreateFlattenedCopyRunnable final : public KNRunnable {
 public:
  KNCreateFlattenedCopyRunnable(KNDocument* document, nq::String path, std::int32_t option)
      : KNRunnable(document), path_(std::move(path)), option_(option) {}
  void operator()() override;
  bool result() const { return result_; }

 private:
  nq::String path_;
  std::int32_t option_;
  bool result_ = false;
};

// A page edit of the document, run on the engine thread while the main loop
// waits; result() is the document's answer (false when the document was
// closed before it ran).
class KNDeletePagesRunnable final : public KNRunnable {
 public:
  KNDeletePagesRunnable(KNDocument* document, std::vector<nqdoc::PageID> pages, KNPageEditCallback undo,
                        KNDeleteRedoCallback redo)
      : KNRunnable(document), pages_(std::move(pages)), undo_(std::move(undo)), redo_(std::move(redo)) {}
  void operator()() override;
  bool result() const { return result_; }

 private:
  std::vector<nqdoc::PageID> pages_;
  KNPageEditCallback undo_;
  KNDeleteRedoCallback redo_;
  bool result_ = false;
};

class KNRotatePagesRunnable final : public KNRunnable {
 public:
  KNRotatePagesRunnable(KNDocument* document, std::vector<nqdoc::PageID> pages, std::int32_t angle,
                        KNPageEditCallback undo, KNPageEditCallback redo)
      : KNRunnable(document), pages_(std::move(pages)), angle_(angle), undo_(std::move(undo)), redo_(std::move(redo)) {}
  void operator()() override;
  bool result() const { return result_; }

 private:
  std::vector<nqdoc::PageID> pages_;
  std::int32_t angle_;
  KNPageEditCallback undo_;
  KNPageEditCallback redo_;
  bool result_ = false;
};

class KNMovePagesRunnable final : public KNRunnable {
 public:
  KNMovePagesRunnable(KNDocument* document, std::vector<nqdoc::PageID> pages, std::int32_t target,
                      KNPageEditCallback undo, KNPageEditCallback redo)
      : KNRunnable(document), pages_(std::move(pages)), target_(target), undo_(std::move(undo)), redo_(std::move(redo)) {}
  void operator()() override;
  bool result() const { return result_; }

 private:
  std::vector<nqdoc::PageID> pages_;
  std::int32_t target_;
  KNPageEditCallback undo_;
  KNPageEditCallback redo_;
  bool result_ = false;
};

// Hands the screen size to the document (engine thread).
class KNSetScreenSizeRunnable final : public KNRunnable {
 public:
  KNSetScreenSizeRunnable(KNDocument* document, nq::IntegralSize size)
      : KNRunnable(document), size_(size) {}
  void operator()() override;

 private:
  nq::IntegralSize size_;
};

}  // namespace folivo
