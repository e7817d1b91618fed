/*
 * Drops, repaints and refills cached tiles when part of a page changes. A request enters on any
 * thread through updateTiles, which posts a KNUpdateTilesRunnable to the background thread; the
 * outcome goes back to the UI thread as a notification, preceded by a recreation if some rectangle
 * could not be updated in place. Painting goes through one scratch tile for a whole region, whose
 * pixels are then copied into the stale tiles it covers. The tile state ties these steps together:
 * copying fills stale tiles and marks them complete, and night mode's grey flip has to happen once
 * on the way there.
 */
#include "viewer/core/kn_tile_utils.h"

#include <cmath>

#include "viewer/core/kn_app.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_thumbnail_manager.h"
#include "viewer/core/kn_tile_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/viewer_assert.h"

namespace folivo {
namespace {

bool nightModeOn() { return KNApp::IsRegistered() && KNApp::Get().isNightMode(); }

// The page rectangle in page-view pixels at zoom, or false when it has no
// such form (no view, or values beyond the integer range).
bool toPageView(KNDocViewManager* view_manager, const nq::RealRect& rect,
                const nqdoc::PageID& page, double zoom, nq::RealRect& out) {
  // Callers treat false as nothing to do for this rectangle, so out must not be read then; it may
  // hold infinite or oversized values.
  if (!view_manager || !view_manager->getNavigationState()) return false;
  out = view_manager->getNavigationState()->convertPageRectToPageView(rect, page, zoom);
  constexpr double kLimit = 2147483647.0;
  for (double v : {out.xMin, out.yMin, out.xMax, out.yMax})
    if (!std::isfinite(v) || std::fabs(v) > kLimit) return false;
  return true;
}

// Removes from the cache the page's tiles whose rectangle overlaps the page
// rectangle at the tile's own zoom, sparing those at spare_zoom.
void removeOverlapping(KNPageTileCache& cache, KNDocViewManager* view_manager,
                       const nq::RealRect& rect, const nqdoc::PageID& page, const double* spare_zoom) {
  KN_ASSERT(!KNThreadManager::isUIThread());
  // The loop walks the list of keys getKeys returned, so tiles can be removed on the way; hasTile
  // skips a key whose tile has gone since.
  for (const KNTileKey& key : cache.getKeys()) {
    if (!(key.mPageID == page) || !cache.hasTile(key)) continue;
    if (spare_zoom && utils::isEqualAtPrecision(key.mZoomLevel, *spare_zoom)) continue;
    nq::RealRect view;
    // The rectangle is converted anew for each key, because a tile's position is in pixels at its
    // own zoom.
    if (!toPageView(view_manager, rect, page, key.mZoomLevel, view)) continue;
    // As doubles, the sums below cannot overflow an integer. The comparisons are strict, so a tile
    // that merely touches the rectangle stays: one at y 256 with height 256 ends at 512, and a
    // rectangle starting at 512 leaves it cached.
    const double x = key.mPos.x, y = key.mPos.y;
    if (view.yMin < y + key.mTileSize.height && y < view.yMax && x < view.xMax &&
        view.xMin < x + key.mTileSize.width)
      cache.removeTile(key);
  }
}

}  // namespace

void KNTileUtils::setTileState(const KNTileObj& tile, std::int32_t state, bool already_grey) {
  if (!tile) return;
  // The flip comes before the state changes, so the tile is not marked complete with its day
  // colours. A tile already complete is left alone, since its pixels were dealt with when it
  // became so; already_grey says the same of pixels that were copied in grey.
  if (state == kTileComplete && !already_grey && tile->getTileState() != kTileComplete &&
      tile->getTileState() != kTileDiscarded && nightModeOn())
    tile->flipTileColorsInGrayScale();
  tile->setTileState(state);
}

// The tiles stay in the cache and change state alone; copyIntoTiles then passes them over, as they
// are no longer stale.
void KNTileUtils::discardAllTiles(KNPageTileCache& cache) {
  for (const KNTileKey& key : cache.getKeys())
    if (KNTileObj tile = cache.getTile(key, false)) setTileState(tile, kTileDiscarded);
}

void KNTileUtils::removeTiles(KNPageTileCache& cache, KNDocViewManager* view_manager,
                              const nq::RealRect& rect, const nqdoc::PageID& page) {
  removeOverlapping(cache, view_manager, rect, page, nullptr);
}

void KNTileUtils::removeTilesForPage(KNPageTileCache& cache, const nqdoc::PageID& page) {
  KN_ASSERT(!KNThreadManager::isUIThread());
  for (const KNTileKey& key : cache.getKeys(page))
    if (cache.hasTile(key)) cache.removeTile(key);
}

void KNTileUtils::removeTilesAtDifferentZoom(KNPageTileCache& cache, KNDocViewManager* view_manager,
                                             const KNDocRect& rect, double zoom) {
  removeOverlapping(cache, view_manager, rect.real(), rect.page, &zoom);
}

// The inputs are tested before the conversion and its result after it, so a finite rectangle that
// a large zoom pushes past the integer range also gives false.
bool KNTileUtils::isConvertible(KNDocViewManager* view_manager, const KNDocRect& rect, double zoom) {
  for (double v : {rect.xMin, rect.yMin, rect.xMax, rect.yMax, zoom})
    if (!std::isfinite(v)) return false;
  nq::RealRect view;
  return toPageView(view_manager, rect.real(), rect.page, zoom, view);
}

// Paints region once and shares the result among keys, which must belong to the page, zoom and
// type of template_key. No keys counts as success; a missing document or scratch, another tile
// type or a failed paint gives false and leaves the tiles stale.
bool KNTileUtils::updateTilesImpl(KNDocViewManager* view_manager, KNPageTileCache& cache,
                                  const std::vector<KNTileKey>& keys, bool overlay_pass,
                                  const nq::IntegralRect& region, const KNTileKey& template_key,
                                  bool redraw, const KNTileObj& scratch) {
  KN_ASSERT(!KNThreadManager::isUIThread());
  if (keys.empty()) return true;
  KNDocument* document = view_manager ? view_manager->getDocument() : nullptr;
  if (!document || !scratch) return false;
  const std::int32_t w = region.xMax - region.xMin, h = region.yMax - region.yMin;
  KNTileKey region_key = template_key;
  // The scratch is painted from its own origin, while region_key remembers where that lies on the
  // page. A region from (256, 512) to (768, 768) fills 512 by 256 pixels of the scratch, with
  // (256, 512) as the offset.
  region_key.mPos = {region.xMin, region.yMin};
  region_key.mTileSize = {w, h};
  bool painted;
  if (template_key.mTileType == kThumbnailTile) {
    painted = document->paintRectForThumbnail(scratch.get(), {0, 0, w, h}, template_key.mPageID,
                                              region_key.mPos, template_key.mZoomLevel);
  } else if (template_key.mTileType == kPageTile) {
    painted = document->paintRect(scratch.get(), {0, 0, w, h}, template_key.mPageID, region_key.mPos,
                                  template_key.mZoomLevel,
                                  overlay_pass ? nqdoc::kPaintOverlay : nqdoc::kPaintPageContent, nullptr);
  } else {
    return false;
  }
  if (!painted) return false;
  copyIntoTiles(view_manager, cache, keys, scratch, region_key, redraw);
  return true;
}

void KNTileUtils::copyIntoTiles(KNDocViewManager* view_manager, KNPageTileCache& cache,
                                const std::vector<KNTileKey>& keys, const KNTileObj& scratch,
                                const KNTileKey& region_key, bool redraw) {
  // The scratch's pixels turn grey on the first copy; later copies take
  // them as they are.
  bool grey = nightModeOn();
  const nq::IntegralRect source = region_key.rect();
  for (const KNTileKey& key : keys) {
    const KNTileObj tile = cache.getTile(key, false);
    // A tile may have been evicted, or completed or discarded by other work, since the keys were
    // gathered. Skipping it leaves grey set, so the flip still falls to the first real copy.
    if (!tile || tile->getTileState() != kTileStale) continue;
    const nq::IntegralRect r = key.rect();
    const nq::IntegralRect destination{std::min(r.xMin, r.xMax), std::min(r.yMin, r.yMax),
                                       std::max(r.xMin, r.xMax), std::max(r.yMin, r.yMax)};
    tile->copyOverlappingPixelsFromTile(scratch, destination, source, grey);
    grey = false;
    // The copy already delivered grey pixels in night mode, so true keeps setTileState from
    // flipping them a second time.
    setTileState(tile, kTileComplete, true);
  }
  if (!redraw || !view_manager) return;
  // One request covers the whole region, after the last tile is complete.
  if (KNTileManager* tiles = view_manager->getTileManager()) tiles->requestRedraw(region_key);
}

void KNTileUtils::updateTiles(KNDocViewManager* view_manager, const std::vector<KNDocRect>& rects,
                              std::int64_t generation, double zoom) {
  KNDocument* document = view_manager ? view_manager->getDocument() : nullptr;
  if (!document) return;
  // Pre-caching and thumbnail painting for this document give way to the update, which is posted
  // after both are cancelled.
  KNThreadManager::cancelMessages(document, RunnableType::PreCacheTiles, true);
  KNThreadManager::cancelMessages(document, RunnableType::PaintThumbnail, true);
  KNThreadManager::postToBackgroundThread(
      std::make_shared<KNUpdateTilesRunnable>(document, view_manager, rects, zoom, generation));
}

void KNUpdateTilesRunnable::operator()() {
  // The stored view pointer is compared before it is used, as the view may have been replaced
  // while this waited in the queue. In that case no notification is sent.
  KNDocument* document = getDocument();
  // The view this was posted for, while it is still the document's.
  if (!document || document->getViewManager() != view_manager_) return;
  KNDocViewManager* view = view_manager_;
  KNTileManager* tiles = view->getTileManager();
  KNThumbnailManager* thumbnails = view->getThumbnailManager();
  bool done = true;
  for (const KNDocRect& rect : rects_) {
    // Empty or inverted rectangles count as done. One with NaN edges passes this test, because
    // comparisons with NaN are false, and is caught by the next.
    if (rect.xMax - rect.xMin <= 0 || rect.yMax - rect.yMin <= 0) continue;
    // Not a number or past the integer range: nothing can be drawn there.
    if (!KNTileUtils::isConvertible(view, rect, zoom_)) continue;
    // One rectangle larger than the screen ends the in-place update: the rest are not tried, and
    // the ones already updated are recreated along with them.
    if (view->isPageRectLargerThanScreen(rect, rect.page)) {
      done = false;
      break;
    }
    if (!tiles) continue;
    // Tiles at other zooms are not repainted here, so they are dropped lest they show the old
    // content.
    tiles->removeTilesAtDifferentZoom(rect, zoom_);
    const bool page_tiles = tiles->updateTiles(rect, zoom_);
    // Both updates run before either result is tested, so the thumbnail is refreshed even when the
    // page tiles fail.
    const bool thumbnail = !thumbnails || thumbnails->updateTilesImpl(rect);
    if (!page_tiles || !thumbnail) done = false;
  }
  // Recreated, when not all was done: every rectangle that has pixels.
  std::vector<KNDocRect> recreate;
  if (!done)
    for (const KNDocRect& rect : rects_)
      if (KNTileUtils::isConvertible(view, rect, zoom_)) recreate.push_back(rect);
  // Copied to a local so that the function posted below does not capture the runnable, which may
  // be gone by the time it runs.
  const std::int64_t generation = generation_;
  KNThreadManager::postFunctionToUIThread(document, [document, view, done, recreate, generation] {
    // Checked again, since the view can change between the two threads. Recreation comes before
    // the notification, which is sent whether or not the update succeeded in place.
    if (document->getViewManager() != view) return;
    if (!done) view->recreateTiles(recreate);
    view->notifyTilesUpdated(generation);
  });
}

}  // namespace folivo
