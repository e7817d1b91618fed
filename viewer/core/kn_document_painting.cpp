// Painting of the open document on the engine thread: page rectangles into
// tile surfaces, the record of the paint in progress the pre-emption test
// reads, and the renderer's progress and repaint requests turned into tile
// work.
#include <cmath>

#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_errors.h"
#include "viewer/core/kn_renderer_client.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_tile_manager.h"
#include "viewer/core/viewer_assert.h"

namespace folivo {

namespace {

// Compared with view_mode_ in the two partial-paint functions at the end; it is not a value of the
// renderer's getReflowMode(), which the background colour goes by.
constexpr std::int32_t kPaintingReflowMode = 3;

// Null when the document has no view manager or the view no tile manager, so callers test the
// result before use.
KNTileManager* tileManagerOf(const KNDocument& document) {
  KNDocViewManager* view = document.getViewManager();
  return view ? view->getTileManager() : nullptr;
}

}  // namespace

// Two answers come back: the return value says whether the paint ran to its end uninterrupted,
// painted what the renderer reported of its drawing. An empty rect or a null surface returns false
// before the record is touched and leaves *painted as the caller set it.
bool KNDocument::paintRect(KNSurface* surface, const nq::IntegralRect& rect,
                           const nqdoc::PageID& page, nq::IntegralPoint origin, double zoom,
                           std::int32_t flags, bool* painted) {
  KN_ASSERT(!KNThreadManager::isUIThread());
  KN_ASSERT(renderer_client_ != nullptr);
  if (rect.xMax == rect.xMin || rect.yMax == rect.yMin || !surface) return false;
  {
    std::lock_guard lock(paint_lock_);
    // Recorded before the renderer starts, since shouldPreemptCurrentRendering() reads it while
    // the paint runs. The lock covers only the assignment: held through the paint, it would keep
    // getCurrentPaint() waiting just as long.
    current_paint_ = surface->key();
  }
  bool drew = false;
  const bool finished = renderer_client_->paintRect(surface, rect, page, origin, zoom, flags, drew);
  if (painted) *painted = drew;
  {
    std::lock_guard lock(paint_lock_);
    // The zero tile size set below marks that no paint is in progress: the pre-emption test asks
    // the tile manager only about a key whose width and height are both non-zero.
    current_paint_.mPos = {0, 0};
    current_paint_.mPageID = nqdoc::PageID{};
    current_paint_.mTileSize = {0, 0};
  }
  return finished;
}

// Shares current_paint_ with the tile paints, so while a thumbnail is drawn the pre-emption test
// judges the thumbnail surface's key.
bool KNDocument::paintRectForThumbnail(KNSurface* surface, const nq::IntegralRect& rect,
                                       const nqdoc::PageID& page, nq::IntegralPoint origin,
                                       double zoom) {
  KN_ASSERT(!KNThreadManager::isUIThread());
  KN_ASSERT(renderer_client_ != nullptr);
  if (rect.xMax == rect.xMin || rect.yMax == rect.yMin || !surface) return false;
  {
    std::lock_guard lock(paint_lock_);
    current_paint_ = surface->key();
  }
  const bool finished = renderer_client_->paintRectForThumbnail(surface, rect, page, origin, zoom);
  {
    std::lock_guard lock(paint_lock_);
    current_paint_.mPos = {0, 0};
    current_paint_.mPageID = nqdoc::PageID{};
    current_paint_.mTileSize = {0, 0};
  }
  return finished;
}

// Takes no zoom, and its origin is in real numbers; otherwise the record is set and cleared as in
// paintRect().
bool KNDocument::paintReflowRect(KNSurface* surface, const nq::IntegralRect& rect, const nqdoc::PageID& page,
                                 nq::RealPoint origin) {
  KN_ASSERT(!KNThreadManager::isUIThread());
  KN_ASSERT(renderer_client_ != nullptr);
  if (rect.xMax == rect.xMin || rect.yMax == rect.yMin || !surface) return false;
  {
    std::lock_guard lock(paint_lock_);
    current_paint_ = surface->key();
  }
  const bool finished = renderer_client_->paintReflowRect(surface, rect, page, origin);
  {
    std::lock_guard lock(paint_lock_);
    current_paint_.mPos = {0, 0};
    current_paint_.mPageID = nqdoc::PageID{};
    current_paint_.mTileSize = {0, 0};
  }
  return finished;
}

// Returns a copy made under the lock, so the caller can go on testing it while the record changes.
KNTileKey KNDocument::getCurrentPaint() const {
  std::lock_guard lock(paint_lock_);
  return current_paint_;
}

// True stops the paint in progress. The cooperative task runs first, so the record and flags below
// are read as it leaves them.
bool KNDocument::shouldPreemptCurrentRendering() {
  KNThreadManager::executeCooperativeTask();
  const KNTileKey paint = getCurrentPaint();
  // Stays true when no tile is recorded or there is no tile manager to ask; then busy alone
  // decides.
  bool wanted = true;
  if (paint.mTileSize.width != 0 && paint.mTileSize.height != 0) {
    if (KNTileManager* tiles = tileManagerOf(*this)) wanted = tiles->isTileStillWanted(paint);
  }
  const bool is_busy = busy.load();
  const int running = KNThreadManager::getCurrentBackgroundRunnableType();
  // A busy document stops even a wanted tile, and a wanted tile goes on when it is not busy. Only
  // unwanted and not busy (false, false) reaches the tests below.
  if (wanted || is_busy) return is_busy;
  // The negative test must come before the cast, as such a value names no runnable type to ask
  // about.
  if (running < 0 || !KNThreadManager::shouldCancelMessage(doc_id_, static_cast<RunnableType>(running)))
    return false;
  // Tile pre-caching needs one more consent: with its message to be cancelled but
  // interruptPreCaching false, the paint goes on.
  if (running != static_cast<int>(RunnableType::PreCacheTiles)) return true;
  return interruptPreCaching.load();
}

bool KNDocument::rectHasAnnotations(const nq::DocRect& rect) {
  KN_ASSERT(renderer_client_ != nullptr);
  nqdoc::Renderer* renderer = renderer_client_->getRenderer();
  return renderer && renderer->hasAnnotationsInRect(rect);
}

bool KNDocument::canShowPartialRendering() { return tileManagerOf(*this) != nullptr; }

void KNDocument::showPartialRendering(nqdoc::Surface* surface, std::int32_t progress) {
  if (KNTileManager* tiles = tileManagerOf(*this)) tiles->paintProgress(surface, progress);
}

// Invalidates overlay tiles only, where requestReRender() has the view update its tiles for the
// rectangle. The tile manager is looked up when the posted function runs, so one gone by then is
// passed over; rect and page are captured by value because the caller's may no longer exist.
void KNDocument::requestRepaint(const nq::DocRect& rect, const nqdoc::PageID& page) {
  KNThreadManager::postFunctionToUIThread(this, [this, rect, page] {
    if (KNTileManager* tiles = tileManagerOf(*this)) tiles->invalidateOverlayTiles(rect, page);
  });
}

void KNDocument::requestReRender(const nq::DocRect& rect, const nqdoc::PageID& page) {
  KNThreadManager::postFunctionToUIThread(this, [this, rect, page] {
    if (KNDocViewManager* view = getViewManager()) view->updateTilesForRects({KNDocRect(rect, page)});
  });
}

// ---- The renderer client's side

// Names the page being drawn for the paint's length.
class KNRendererClient::PaintingPage {
 public:
  // The index is -1 when there is no document or the page is empty.
  PaintingPage(KNRendererClient& client, const nqdoc::PageID& page) : client_(client) {
    client_.painting_page_ = client_.document_ && !page.empty() ? client_.document_->getPageIndex(page) : -1;
  }
  // Runs on every way out of the paint, exceptions included. It sets -1, not the previous value,
  // so these objects must not be nested.
  ~PaintingPage() { client_.painting_page_ = -1; }
  PaintingPage(const PaintingPage&) = delete;
  PaintingPage& operator=(const PaintingPage&) = delete;

 private:
  KNRendererClient& client_;
};

void KNRendererClient::requestReRender(const nqdoc::PageID& page, const nq::DocRect& rect) {
  if (owner_) owner_->requestReRender(rect, page);
}

// A list of one geometry serves every page: with one entry, index 7 gets it. With three, index 2
// gets the third and index 3 a default geometry, as does a page the document does not know.
nq::PageGeometry KNRendererClient::pageGeometry(const nqdoc::PageID& page) {
  if (!document_ || !page_geometries_ || page_geometries_->empty()) return {};
  const std::int32_t index = document_->getPageIndex(page);
  if (index < 0) return {};
  if (page_geometries_->size() == 1) return page_geometries_->front();
  if (static_cast<std::size_t>(index) >= page_geometries_->size()) return {};
  return (*page_geometries_)[static_cast<std::size_t>(index)];
}

bool KNRendererClient::paintRect(nqdoc::Surface* surface, const nq::IntegralRect& rect,
                                 const nqdoc::PageID& page, nq::IntegralPoint origin, double zoom,
                                 std::int32_t flags, bool& painted) {
  painted = false;
  nqdoc::Renderer* renderer = getRenderer();
  if (!renderer) return false;
  const nq::PageGeometry g = pageGeometry(page);
  // An overlay pass paints over what the surface holds.
  if (!(flags & nqdoc::kPaintOverlay)) {
    // Chosen by the renderer's reflow mode, and filled only on a KNSurface; another kind of
    // surface keeps its pixels.
    const std::int32_t colour = renderer->getReflowMode() == 1 ? 0xFFFFFF : 0xC0C0C0;
    if (auto* viewer_surface = dynamic_cast<KNSurface*>(surface))
      viewer_surface->fill(rect.xMin, rect.yMin, rect.xMax, rect.yMax, colour);
  }
  // Cleared before each paint, or an earlier interruption would make this one report itself
  // unfinished.
  interrupted_ = false;
  // Zoom scales both axes; the origin is divided by scale_ and negated. With zoom 1.5, scale_ 2
  // and origin (200, 100) the matrix is {1.5, 0, 0, 1.5, -100, -50}.
  const nqdoc::Matrix matrix{zoom, 0, 0, zoom, -origin.x / scale_, -origin.y / scale_};
  const PaintingPage painting(*this, page);
  painted = renderer->paintWithMatrix(surface, nqdoc::makeDevicePoint(rect.xMin, rect.yMin),
                                      nqdoc::makeDevicePoint(rect.xMax, rect.yMax), page,
                                      {g.xMin, g.yMin, g.xMax, g.yMax, g.rotation}, matrix, flags);
  return !interrupted_;
}

bool KNRendererClient::paintReflowRect(nqdoc::Surface* surface, const nq::IntegralRect& rect,
                                       const nqdoc::PageID& page, nq::RealPoint origin) {
  nqdoc::Renderer* renderer = getRenderer();
  if (!renderer) return false;
  const nq::PageGeometry g = pageGeometry(page);
  // There are no flags here and so no overlay pass to spare: the background is filled each time.
  if (auto* viewer_surface = dynamic_cast<KNSurface*>(surface))
    viewer_surface->fill(rect.xMin, rect.yMin, rect.xMax, rect.yMax, 0xFFFFFF);
  interrupted_ = false;
  const PaintingPage painting(*this, page);
  renderer->paint(surface, nqdoc::makeDevicePoint(rect.xMin, rect.yMin), nqdoc::makeDevicePoint(rect.xMax, rect.yMax),
                  page, {g.xMin, g.yMin, g.xMax, g.yMax, g.rotation}, {origin.x, origin.y});
  return !interrupted_;
}

// Draws with a renderer of its own, made on the first call and kept, so the main renderer's reflow
// mode does not shape the thumbnail's layout. A page outside the document is refused before that
// renderer is made.
bool KNRendererClient::paintRectForThumbnail(nqdoc::Surface* surface, const nq::IntegralRect& rect,
                                             const nqdoc::PageID& page, nq::IntegralPoint origin,
                                             double zoom) {
  if (!document_ || page.empty() || document_->getPageIndex(page) < 0) return false;
  nqdoc::Renderer* main = getRenderer();
  if (!thumbnail_renderer_) {
    thumbnail_renderer_ = document_->createRenderer(this);
    // The pointer stays null after a failure, so the next thumbnail tries again and, failing,
    // posts the dialog again.
    if (!thumbnail_renderer_) {
      postErrorDialog(error_id::kCannotOpen, kDisplayAlert, owner_, nq::String(""));
      return false;
    }
    thumbnail_renderer_->setMatrix({scale_, 0, 0, scale_, 0, 0});
    thumbnail_renderer_->setReflowMode(0);
  }
  const nq::PageGeometry g = pageGeometry(page);
  // The background still follows the main renderer's mode, not the thumbnail renderer's 0; without
  // a main renderer it is 0xC0C0C0.
  const std::int32_t colour = main && main->getReflowMode() == 1 ? 0xFFFFFF : 0xC0C0C0;
  if (auto* viewer_surface = dynamic_cast<KNSurface*>(surface))
    viewer_surface->fill(rect.xMin, rect.yMin, rect.xMax, rect.yMax, colour);
  interrupted_ = false;
  const nqdoc::Matrix matrix{zoom, 0, 0, zoom, -origin.x / scale_, -origin.y / scale_};
  // Comments and fields are part of the page as the reader sees it: a
  // thumbnail without them would lose what every peer shows.
  const PaintingPage painting(*this, page);
  thumbnail_renderer_->paintWithMatrix(surface, nqdoc::makeDevicePoint(rect.xMin, rect.yMin),
                                       nqdoc::makeDevicePoint(rect.xMax, rect.yMax), page,
                                       {g.xMin, g.yMin, g.xMax, g.yMax, g.rotation}, matrix,
                                       nqdoc::kPaintPageContent | nqdoc::kPaintOverlay);
  return !interrupted_;
}

bool KNRendererClient::shouldShowPartialPaint(nqdoc::Surface* surface) {
  // A texture tile's pixels reach the views only when its paint ends, and
  // compositing the GPU's queue in the middle of a page loses what was
  // queued before: partial paints are shown only from memory.
  if (!surface || surface->getSurfaceKind() != nqdoc::kSurfaceMemory) return false;
  return view_mode_ != kPaintingReflowMode && owner_ && owner_->canShowPartialRendering();
}

// Tests the view mode and the owner again, but not the surface kind, which only
// shouldShowPartialPaint() looks at.
void KNRendererClient::partialPaintReady(nqdoc::Surface* surface, std::int32_t progress) {
  if (view_mode_ != kPaintingReflowMode && owner_) owner_->showPartialRendering(surface, progress);
}

}  // namespace folivo
