/*
 * Draws the pages of a view from two tile caches, one of page content and one of pages with their
 * comments and fields painted on, both looked up with the same KNTileKey. The main loop walks the
 * cells a rectangle covers, draws what the caches hold and posts requests for the rest. On the
 * engine thread a request paints the page tile, settles whether it needs an overlay, paints that
 * over the page and asks the views to draw again, and that draw then finds the finished tiles.
 * Work sent through postToEngine finds its manager again by id, not by pointer.
 */
#include "viewer/core/kn_tile_manager.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_renderer_client.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_tile_ios.h"
#include "viewer/core/kn_utils.h"

namespace folivo {
namespace {

// Each manager takes the next number, so work queued for a manager that has since been replaced
// does not match its successor, even one built at the same address.
std::atomic<std::uint64_t> nextTileManagerId{1};

constexpr std::int32_t kGrey = 0xC0C0C0;

// Where tiles are missing the screen shows grey; the GPU paints its own
// background.
void fillGreyUnlessOnTheGPU(KNCanvas& canvas, const nq::IntegralRect& destination) {
  // With no registered app the grey is painted too.
  if (!(KNApp::IsRegistered() && KNApp::Get().isGPURendering())) canvas.fillRect(destination, kGrey);
}

// The sums are made in 64 bits and each edge is clamped on its own, so a shift beyond the 32-bit
// range presses the rectangle against the limit instead of wrapping to the other side.
nq::IntegralRect moved(const nq::IntegralRect& r, std::int64_t dx, std::int64_t dy) {
  const auto at = [](std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
  };
  return {at(r.xMin + dx), at(r.yMin + dy), at(r.xMax + dx), at(r.yMax + dy)};
}

bool isEmpty(const nq::IntegralRect& r) { return r.xMax <= r.xMin || r.yMax <= r.yMin; }

}  // namespace

// kDrawNothing survives only while nothing has been merged: a cell that drew nothing makes the
// whole incomplete. Merging complete and then nothing into kDrawNothing gives complete, then
// incomplete, and no later cell lifts it again.
std::int32_t mergeDrawResults(std::int32_t running, std::int32_t next) {
  if (next == kDrawComplete) return running == kDrawNothing ? kDrawComplete : running;
  return kDrawIncomplete;
}

KNTileManager::KNTileManager(KNDocViewManager* view_manager, nq::IntegralSize screen_size)
    : KNTileManager(view_manager, screen_size, std::make_unique<KNTileCacheIOS>(),
                    std::make_unique<KNTileCacheIOS>()) {}

KNTileManager::KNTileManager(KNDocViewManager* view_manager, nq::IntegralSize screen_size,
                             std::unique_ptr<KNTileCacheIOS> page_cache,
                             std::unique_ptr<KNTileCacheIOS> overlay_cache)
    : page_cache_(std::move(page_cache)),
      overlay_cache_(std::move(overlay_cache)),
      view_manager_(view_manager),
      id_(nextTileManagerId.fetch_add(1)) {
  // Read through the member, since the parameter was moved from and is null by now. One cell size
  // serves both caches, which lets a page tile and its overlay share a key.
  tile_size_ = page_cache_->getTileSize(screen_size);
}

KNTileManager::~KNTileManager() = default;

KNDocument* KNTileManager::document() const {
  return view_manager_ ? view_manager_->getDocument() : nullptr;
}

bool KNTileManager::nightMode() const { return KNApp::IsRegistered() && KNApp::Get().showsNightColours(); }

// Queues work without holding on to the manager. The task carries the document and the id, looks
// the manager up again through the document's view when it runs, and drops the work if the view is
// gone or its manager has another id. The document is carried as a bare pointer, so unless it is
// null it must still be alive at that time.
void KNTileManager::postToEngine(RunnableType type, std::function<void(KNTileManager&)> work) {
  KNDocument* doc = document();
  const std::uint64_t id = id_;
  KNThreadManager::postFunctionToBackgroundThread(
      doc,
      [doc, id, work = std::move(work)] {
        KNDocViewManager* view = doc ? doc->getViewManager() : nullptr;
        KNTileManager* manager = view ? view->getTileManager() : nullptr;
        if (manager && manager->id_ == id) work(*manager);
      },
      type, false);
}

// ---- Drawing (main loop)

std::int32_t KNTileManager::drawTiles(KNCanvas& canvas, const nq::IntegralRect& layout_rect,
                                      const nq::IntegralRect& destination, const nqdoc::PageID& page,
                                      PDFViewMode mode, bool need_overlays, double zoom) {
  fillGreyUnlessOnTheGPU(canvas, destination);
  const std::int32_t result =
      drawRect(&canvas, layout_rect, destination, page, mode, false, need_overlays, zoom, true);
  // Pre-caching starts once the page tiles on screen are complete. Overlays are left out of the
  // test, so a comment still being painted does not hold it back.
  if (areVisibleTilesComplete(false)) preCacheTiles();
  return result;
}

std::int32_t KNTileManager::drawTilesAtZoom(KNCanvas& canvas, const nq::IntegralRect& view_rect,
                                            const nq::IntegralRect& destination,
                                            nq::IntegralPoint origin, const nqdoc::PageID& page,
                                            PDFViewMode mode, double tile_zoom) {
  fillGreyUnlessOnTheGPU(canvas, destination);
  if (!view_manager_) return kDrawNothing;
  KNDocViewNavigationState& nav = *view_manager_->getNavigationState();
  const double zoom = nav.getZoom();
  // Written as negated comparisons so that NaN is turned away as well, before it reaches the
  // division and the rounding below.
  if (!(zoom > 0) || !(tile_zoom > 0) || !std::isfinite(tile_zoom)) return kDrawNothing;
  const nq::IntegralSize now = nav.computeGutters(page, mode, {}, zoom);
  const nq::IntegralSize then = nav.computeGutters(page, mode, {}, tile_zoom);
  const double s = tile_zoom / zoom;
  // The lower of the range's ends at the tile zoom, rounded down; kept
  // within what a layout coordinate can be, whatever the zoom ratio.
  const auto low = [s](std::int32_t a, std::int32_t b, std::int32_t gutter_now, std::int32_t gutter_tile) {
    // The gutter of the current zoom is taken off before scaling and that of the tile zoom added
    // after. From zoom 1 to 2 with gutters 10 and 20, an edge at 110 lands at (110 - 10) * 2 + 20
    // = 220.
    const double p = (static_cast<double>(a) - gutter_now) * s + gutter_tile;
    const double q = (static_cast<double>(b) - gutter_now) * s + gutter_tile;
    return static_cast<std::int64_t>(std::clamp(std::floor(std::min(p, q)), -1e9, 1e9));
  };
  const std::int64_t x = low(view_rect.xMin, view_rect.xMax, now.width, then.width);
  const std::int64_t y = low(view_rect.yMin, view_rect.yMax, now.height, then.height);
  const nq::IntegralPoint offset = nav.getScrollOffset();
  // Only the position comes from the tile zoom. The size stays that of view_rect, because drawRect
  // maps layout to destination by a shift and does not scale.
  const nq::IntegralRect layout = moved(view_rect, std::int64_t{origin.x} - offset.x + x,
                                        std::int64_t{origin.y} - offset.y + y);
  return drawRect(&canvas, layout, destination, page, mode, true, false, tile_zoom, true);
}

// Runs the drawing walk with a null canvas, which merges the tiles' states but paints and requests
// nothing. The destination matters to drawing alone, so the layout rectangle fills its place.
std::int32_t KNTileManager::areTilesComplete(const nq::IntegralRect& layout_rect,
                                             const nqdoc::PageID& page, PDFViewMode mode,
                                             bool need_overlays, double zoom) {
  return drawRect(nullptr, layout_rect, layout_rect, page, mode, true, need_overlays, zoom, true);
}

// True when no page region is visible, as in reflow mode or without a view manager. A region whose
// walk gives kDrawNothing counts as not complete.
bool KNTileManager::areVisibleTilesComplete(bool need_overlays) {
  for (const KNPageRegion& region : getVisiblePageRects())
    if (drawPageRect(nullptr, region.rect, region.rect, region.page, true, need_overlays, true,
                     region.zoom) != kDrawComplete)
      return false;
  return true;
}

// Turns layout pixels into page pixels. The mode gives the range of pages, each page's bounds are
// cut with layout_rect, and drawPageRect gets the common part measured from the page's own corner.
// In a mode that none of the branches names, just the given page is drawn.
std::int32_t KNTileManager::drawRect(KNCanvas* canvas, const nq::IntegralRect& layout_rect,
                                     const nq::IntegralRect& destination, const nqdoc::PageID& page,
                                     PDFViewMode mode, bool no_requests, bool need_overlays,
                                     double zoom, bool use_overlays) {
  if (!view_manager_) return kDrawNothing;
  KNDocViewNavigationState& nav = *view_manager_->getNavigationState();
  nqdoc::PageID first = page, last = page;
  if (mode == PDFViewMode::TwoPages || mode == PDFViewMode::TwoPagesWithCover) {
    nav.getSpreadPages(page, first, last);
    // When the view does not know the spread's last page, the spread is the first page alone;
    // otherwise the range test below would refuse to draw it.
    if (nav.indexOf(last) < 0) last = first;
  } else if (mode == PDFViewMode::Continuous) {
    first = nav.getPageIDAtOffset(layout_rect.yMin, mode, zoom);
    last = nav.getPageIDAtOffset(layout_rect.yMax, mode, zoom);
  } else if (mode == PDFViewMode::Reflow) {
    return kDrawNothing;
  }
  const int from = nav.indexOf(first), to = nav.indexOf(last);
  // The early exits come before beginDraw, and the loop below has none, so each beginDraw meets
  // its endDraw.
  if (from < 0 || to < 0) return kDrawNothing;
  if (canvas) canvas->beginDraw();
  std::int32_t result = kDrawNothing;
  for (int i = from; i <= to; ++i) {
    const nqdoc::PageID p = nav.pageAt(i);
    const nq::IntegralRect bounds = nav.getPageBounds(p, mode, zoom);
    const nq::IntegralRect part = intersection(bounds, layout_rect);
    if (isEmpty(part)) continue;
    // With layout y from 150 to 350, a page at y 200 to 600 and a destination starting at 0, the
    // part is 200 to 350, dest is 50 to 200 and source is 0 to 150.
    const nq::IntegralRect dest = moved(part, std::int64_t{destination.xMin} - layout_rect.xMin,
                                        std::int64_t{destination.yMin} - layout_rect.yMin);
    const nq::IntegralRect source = moved(part, -std::int64_t{bounds.xMin}, -std::int64_t{bounds.yMin});
    // The page is laid down blank first, so that a cell without a tile shows paper, black in night
    // mode, and not the grey around the pages.
    if (canvas) canvas->fillRect(dest, nightMode() ? 0x000000 : 0xFFFFFF);
    result = mergeDrawResults(result, drawPageRect(canvas, source, dest, p, no_requests,
                                                   need_overlays, use_overlays, zoom));
  }
  if (canvas) canvas->endDraw();
  return result;
}

// Cells form a grid from the page's corner, and the last column and row are cut at the page's
// edge: with tiles 256 wide on a page 600 wide, column 2 starts at 512 and is 88 wide. A cell past
// the page gets size 0, not a negative one. The cut size is part of the key, so code that looks
// tiles up must use the same tile size and the same rounding of the page size.
KNTileKey KNTileManager::keyForCell(const nqdoc::PageID& page, double zoom, nq::IntegralSize tile,
                                    nq::IntegralSize page_size, std::int32_t column,
                                    std::int32_t row) {
  const std::int64_t x = std::int64_t{column} * tile.width, y = std::int64_t{row} * tile.height;
  const std::int64_t x1 = std::min<std::int64_t>(x + tile.width, page_size.width);
  const std::int64_t y1 = std::min<std::int64_t>(y + tile.height, page_size.height);
  KNTileKey key;
  key.mPos = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
  key.mZoomLevel = zoom;
  key.mPageID = page;
  key.mTileSize = {static_cast<std::int32_t>(std::max<std::int64_t>(x1 - x, 0)),
                   static_cast<std::int32_t>(std::max<std::int64_t>(y1 - y, 0))};
  key.mTileType = kPageTile;
  return key;
}

// Walks the cells that source meets. With a canvas, tiles are drawn and those not complete are
// requested; without one, only their states are merged. Source is in page pixels and must have the
// size of destination, as the two are matched by a shift.
std::int32_t KNTileManager::drawPageRect(KNCanvas* canvas, const nq::IntegralRect& source,
                                         const nq::IntegralRect& destination,
                                         const nqdoc::PageID& page, bool no_requests,
                                         bool need_overlays, bool use_overlays, double zoom) {
  if (!view_manager_ || tile_size_.width <= 0 || tile_size_.height <= 0) return kDrawNothing;
  const nq::RealSize real = view_manager_->getNavigationState()->getPageDisplaySize(page, zoom);
  const nq::IntegralPoint rounded = nq::toIntegralPoint(real.width, real.height);
  const nq::IntegralSize page_size{rounded.x, rounded.y};
  const nq::IntegralRect page_rect{0, 0, page_size.width, page_size.height};
  // The division truncates, so it finds the cell holding the corner only for coordinates from 0
  // up. The callers here cut their rectangles to the page's bounds first, which ensures that.
  const std::int32_t first_row = source.yMin / tile_size_.height;
  const std::int32_t first_column = source.xMin / tile_size_.width;
  // Counted from the start of the first cell, not from source. For tiles of 256 and y from 300 to
  // 600, the first row is 1 and starts at 256, and 344 / 256 rounds up to 2 rows. Counting from
  // 300 would give 300 / 256, which happens to agree here but falls short for 500 to 600, where
  // rows 1 and 2 are met.
  const auto count = [](std::int64_t far, std::int64_t start, std::int32_t size) {
    return static_cast<std::int64_t>(std::ceil(static_cast<double>(far - start) / size));
  };
  const std::int64_t rows = count(source.yMax, std::int64_t{first_row} * tile_size_.height, tile_size_.height);
  const std::int64_t columns =
      count(source.xMax, std::int64_t{first_column} * tile_size_.width, tile_size_.width);
  if (rows < 1) return kDrawNothing;
  std::int32_t result = kDrawNothing;
  for (std::int64_t r = 0; r < rows; ++r) {
    for (std::int64_t c = 0; c < columns; ++c) {
      const KNTileKey key = keyForCell(page, zoom, tile_size_, page_size,
                                       static_cast<std::int32_t>(first_column + c),
                                       static_cast<std::int32_t>(first_row + r));
      const nq::IntegralRect cell = intersection(key.rect(), page_rect);
      // Cells past the page's edge have zero size and are skipped here, before they can be looked
      // up or requested.
      if (isEmpty(cell) || !strictlyOverlap(cell, source)) continue;
      const std::shared_ptr<KNTile> tile = page_cache_->getTile(key, false);
      // A missing tile reads as one without storage, so both take the same path below.
      const std::int32_t state = tile ? tile->getTileState() : kTileNoStorage;
      std::int32_t cell_result;
      if (canvas) {
        const nq::IntegralRect part = intersection(cell, source);
        const nq::IntegralRect dest = moved(part, std::int64_t{destination.xMin} - source.xMin,
                                            std::int64_t{destination.yMin} - source.yMin);
        if (state == kTileComplete) {
          cell_result = drawTileRect(*canvas, key, tile, part, dest, no_requests, need_overlays,
                                     use_overlays);
        } else {
          // Requested even when no_requests is set, as that flag governs the overlay work in
          // drawTileRect. On the engine thread requestTile drops a key that is neither visible nor
          // on a neighbour page.
          requestTile(key);
          cell_result = kDrawNothing;
          if (state == kTilePartial)
            cell_result = drawTileRect(*canvas, key, tile, part, dest, no_requests, need_overlays,
                                       use_overlays);
        }
      } else if (need_overlays && tile && tile->getOverlayRequirement() == kOverlayNeeded) {
        // A finished overlay holds the page's content as well as the comments, so its state alone
        // answers for the cell and the page tile's is not consulted.
        const std::shared_ptr<KNTile> overlay = overlay_cache_->getTile(key, false);
        cell_result = overlay && overlay->getTileState() == kTileComplete ? kDrawComplete : kDrawNothing;
      } else {
        cell_result = state == kTileComplete ? kDrawComplete : kDrawIncomplete;
      }
      // A cell that gave kDrawNothing turns the page's result to incomplete, so kDrawNothing
      // leaves this method only when no cell was met.
      result = mergeDrawResults(result, cell_result);
    }
  }
  return result;
}

// Shows the best picture there is of one cell: the overlay in place of the page tile where a
// usable one exists, else the page tile alone. Source is in page pixels and is shifted by the
// key's corner into the tile's own.
std::int32_t KNTileManager::drawTileRect(KNCanvas& canvas, const KNTileKey& key,
                                         const std::shared_ptr<KNTile>& tile,
                                         const nq::IntegralRect& source,
                                         const nq::IntegralRect& destination, bool no_requests,
                                         bool need_overlays, bool use_overlays) {
  const nq::IntegralRect relative = moved(source, -std::int64_t{key.mPos.x}, -std::int64_t{key.mPos.y});
  const std::int32_t state = tile->getTileState();
  if (state == kTileComplete) noteShown(key);
  if (use_overlays && state == kTileComplete && key.mTileType == kPageTile) {
    const std::int32_t requirement = tile->getOverlayRequirement();
    // Until the answer is known the page tile is drawn and counts as complete. If an overlay turns
    // out to be needed, updateOverlayRequirement asks for another draw, which takes the branch
    // below.
    if (requirement == kOverlayUnknown && !no_requests) {
      postToEngine(RunnableType::Default,
                   [key](KNTileManager& manager) { manager.updateOverlayRequirement(key, true); });
    } else if (requirement == kOverlayNeeded) {
      std::shared_ptr<KNTile> overlay = overlay_cache_->getTile(key, false);
      if ((!overlay || overlay->getTileState() != kTileComplete) && !no_requests)
        requestOverlayTile(key);
      overlay = overlay_cache_->getTile(key, false);
      const std::int32_t overlay_state = overlay ? overlay->getTileState() : kTileNoStorage;
      // A stale overlay is still drawn but reported incomplete, so comments stay on screen while
      // the new one is painted.
      if (overlay_state == kTileStale || overlay_state == kTileComplete) {
        // renderOverlayTile takes the same lock while it copies new pixels in, which keeps this
        // draw from mixing with the copy.
        overlay->lock();
        canvas.drawTile(overlay, relative, destination);
        overlay->unlock();
        return overlay_state == kTileComplete ? kDrawComplete : kDrawIncomplete;
      }
    }
  }
  canvas.drawTile(tile, relative, destination);
  // A page tile shown without the overlay it needs counts as incomplete just for callers that
  // asked for overlays.
  if (need_overlays && use_overlays && tile->getOverlayRequirement() == kOverlayNeeded)
    return kDrawIncomplete;
  return state == kTileComplete ? kDrawComplete : kDrawIncomplete;
}

// ---- Requests (main loop)

void KNTileManager::requestTile(const KNTileKey& key) {
  KNDocument* doc = document();
  KNThreadManager::cancelMessages(doc, RunnableType::PreCacheTiles, true);
  postToEngine(RunnableType::RenderTiles, [key](KNTileManager& manager) {
    if (!manager.isTileVisible(key) && !manager.isNeighbourPageTile(key)) return;
    // Room is made just for a tile that is not cached yet, since a repaint reuses the place the
    // key already has.
    if (!manager.page_cache_->hasTile(key) && !manager.admits(key)) manager.freeCacheSpace();
    manager.renderTile(key);
  });
}

// Stricter than requestTile: a neighbour page's cell does not qualify, and the overlay is painted
// only if the cell is still on screen when the work runs.
void KNTileManager::requestOverlayTile(const KNTileKey& key) {
  KNThreadManager::cancelMessages(document(), RunnableType::PreCacheTiles, true);
  postToEngine(RunnableType::RenderOverlayTile, [key](KNTileManager& manager) {
    if (manager.isTileVisible(key)) manager.renderOverlayTile(key);
  });
}

// Reacts to a change of comments or fields. The remembered annotation answer goes first, so that
// nothing queued later relies on it. The engine thread then goes through the page's cached tiles
// at whatever zoom they have and marks those under the rectangle as needing an overlay. Their own
// pixels are left alone.
void KNTileManager::invalidateOverlayTiles(const nq::DocRect& rect, const nqdoc::PageID& page) {
  forgetPageAnnotations();
  KNDocument* doc = document();
  KNThreadManager::cancelMessages(doc, RunnableType::PreCacheTiles, true);
  KNThreadManager::cancelMessages(doc, RunnableType::PaintThumbnail, true);
  postToEngine(RunnableType::Default, [rect, page](KNTileManager& manager) {
    KNDocument* d = manager.document();
    KNRendererClient* client = d ? d->getRendererClient() : nullptr;
    if (!client) return;
    const nq::PageGeometry g = client->pageGeometry(page);
    // The rectangle is converted afresh whenever a key's zoom differs from the one before, and -1
    // stands for none converted yet. The keys may come in any order, but grouped by zoom they cost
    // fewer conversions.
    double zoom = -1;
    nq::IntegralRect area;
    for (const KNTileKey& key : manager.page_cache_->getKeys(page)) {
      if (key.mZoomLevel != zoom) {
        zoom = key.mZoomLevel;
        // Page space to page-view pixels at this zoom (the page matrix).
        const double s = client->getScale() * zoom;
        const auto to_view = [&](double x, double y) {
          // Page space has y up and the view has y down: on an unrotated page from 0 to 800, y 700
          // becomes v 100. The page corner that lands on the view's origin is the top left
          // unrotated, the bottom left at 90, the bottom right at 180 and the top right at 270.
          double u = x - g.xMin, v = g.yMax - y;
          switch (g.rotation) {
            case 90: u = y - g.yMin; v = x - g.xMin; break;
            case 180: u = g.xMax - x; v = y - g.yMin; break;
            case 270: u = g.yMax - y; v = g.xMax - x; break;
            default: break;
          }
          return nq::RealPoint{u * s, v * s};
        };
        const nq::RealPoint p0 = to_view(rect.xMin, rect.yMin), p1 = to_view(rect.xMax, rect.yMax);
        // The flip and the rotations can swap the two corners, so min and max put them in order
        // again; an inverted area would fail the overlap test.
        area = nq::toIntegralRect({std::min(p0.x, p1.x), std::min(p0.y, p1.y),
                                   std::max(p0.x, p1.x), std::max(p0.y, p1.y)});
      }
      if (!strictlyOverlap(key.rect(), area)) continue;
      // Set without asking whether anything is drawn there. If the overlay pass finds nothing,
      // renderOverlayTile sets the tile back to kOverlayNone.
      if (std::shared_ptr<KNTile> tile = manager.page_cache_->getTile(key, false))
        tile->setOverlayRequirement(kOverlayNeeded);
      if (std::shared_ptr<KNTile> overlay = manager.overlay_cache_->getTile(key, false)) {
        // A visible overlay is kept as stale so that it can be shown until its repaint; one off
        // screen is dropped and painted anew when it is wanted.
        if (manager.isTileVisible(key))
          overlay->setTileState(kTileStale);
        else
          manager.overlay_cache_->removeTile(key);
      }
      // The draw this causes finds the overlay stale or missing, and drawTileRect then requests
      // it.
      manager.requestRedraw(key);
    }
  });
}

// The grid of cells follows from the tile size, so tiles cut for another size do not fit it. They
// are discarded at once on the calling thread, while emptying the caches is queued for the engine
// thread. A resize that leaves the tile size as it was keeps the tiles.
void KNTileManager::setScreenSize(nq::IntegralSize size) {
  const nq::IntegralSize tile = page_cache_->getTileSize(size);
  if (tile == tile_size_) return;
  tile_size_ = tile;
  KNTileUtils::discardAllTiles(*page_cache_);
  KNTileUtils::discardAllTiles(*overlay_cache_);
  clearCache(false);
}

void KNTileManager::discardTiles() {
  forgetPageAnnotations();
  KNTileUtils::discardAllTiles(*page_cache_);
  KNTileUtils::discardAllTiles(*overlay_cache_);
}

// Queued work that would fill the caches again is cancelled before they are emptied on the engine
// thread. With wait the caller blocks until that is done; without it the task goes through
// postToEngine and is dropped if the manager has been replaced by then.
void KNTileManager::clearCache(bool wait) {
  forgetPageAnnotations();
  KNDocument* doc = document();
  for (RunnableType type : {RunnableType::RenderTiles, RunnableType::PaintThumbnail,
                            RunnableType::PreCacheTiles, RunnableType::RenderOverlayTile})
    KNThreadManager::cancelMessages(doc, type, true);
  KNTileCacheIOS* pages = page_cache_.get();
  KNTileCacheIOS* overlays = overlay_cache_.get();
  // The caches live as long as the manager, which the view keeps until
  // its engine work is over.
  const auto clear = [pages, overlays] {
    pages->clear();
    overlays->clear();
  };
  if (wait)
    KNThreadManager::postFunctionToBackgroundThreadAndWait(doc, clear);
  else
    postToEngine(RunnableType::Default, [](KNTileManager& manager) {
      manager.page_cache_->clear();
      manager.overlay_cache_->clear();
    });
}

// What stays is what isTileVisible accepts: tiles at the current zoom that meet the visible part
// of a page. Pre-cached tiles, those of neighbour pages and those of other zooms go, and in reflow
// mode the caches end up empty.
void KNTileManager::releaseOffscreenTiles(bool wait) {
  const auto release = [](KNTileManager& manager) {
    for (KNTileCacheIOS* cache : {manager.page_cache_.get(), manager.overlay_cache_.get()})
      for (const KNTileKey& key : cache->getKeys())
        if (!manager.isTileVisible(key)) cache->removeTile(key);
  };
  // Capturing this is possible because the caller stays inside the method until the work is over.
  // The queued variant must find the manager by id instead.
  if (wait)
    KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [this, release] { release(*this); });
  else
    postToEngine(RunnableType::Default, release);
}

void KNTileManager::removeTilesForPage(const nqdoc::PageID& page) {
  forgetPageAnnotations();
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [this, page] {
    KNTileUtils::removeTilesForPage(*page_cache_, page);
    KNTileUtils::removeTilesForPage(*overlay_cache_, page);
  });
}

// Works on the calling thread, unlike removeTilesForPage, which waits for the engine thread. The
// remembered annotation answer may no longer hold after the change, so it goes too.
void KNTileManager::removeTiles(const nq::RealRect& rect, const nqdoc::PageID& page) {
  forgetPageAnnotations();
  KNTileUtils::removeTiles(*page_cache_, view_manager_, rect, page);
  KNTileUtils::removeTiles(*overlay_cache_, view_manager_, rect, page);
}

void KNTileManager::removeTilesAtDifferentZoom(const KNDocRect& rect, double zoom) {
  KNTileUtils::removeTilesAtDifferentZoom(*page_cache_, view_manager_, rect, zoom);
  KNTileUtils::removeTilesAtDifferentZoom(*overlay_cache_, view_manager_, rect, zoom);
}

// Repaints a changed rectangle inside the complete tiles of one zoom instead of painting whole
// tiles. Those tiles are marked stale, a scratch tile of the region's size is made, and
// updateTilesImpl gets it for the page tiles and then for the overlays. The result is true when
// there was nothing to repaint, and false when no scratch could be had or a pass failed. When the
// scratch is what failed, the tiles stay stale.
bool KNTileManager::updateTiles(const KNDocRect& rect, double zoom) {
  forgetPageAnnotations();
  if (!view_manager_ || tile_size_.width <= 0 || tile_size_.height <= 0) return true;
  const nq::RealRect view = view_manager_->getNavigationState()->convertPageRectToPageView(
      rect.real(), rect.page, zoom);
  const nq::IntegralSize size = pageSize(rect.page, zoom);
  const nq::IntegralRect page_rect{0, 0, size.width, size.height};
  // Off the page no tile can meet it (the cells are clipped to the page).
  const nq::IntegralRect region = intersection(nq::toIntegralRect(view), page_rect);
  if (isEmpty(region)) return true;
  std::vector<KNTileKey> stale_pages, stale_overlays;
  const std::int32_t first_column = region.xMin / tile_size_.width;
  const std::int32_t first_row = region.yMin / tile_size_.height;
  // Starts at the cell holding the region's corner and ends before one that begins at or past its
  // far edge: for tiles of 256 and y from 300 to 600, rows 1 and 2 are visited and row 3, at 768,
  // is not.
  for (std::int64_t row = first_row; row * tile_size_.height < region.yMax; ++row) {
    for (std::int64_t column = first_column; column * tile_size_.width < region.xMax; ++column) {
      const KNTileKey key = keyForCell(rect.page, zoom, tile_size_, size,
                                       static_cast<std::int32_t>(column), static_cast<std::int32_t>(row));
      const nq::IntegralRect cell = intersection(key.rect(), page_rect);
      if (isEmpty(cell) || !strictlyOverlap(cell, region)) continue;
      // Only a complete tile can be patched. In any other state pixels outside the region may be
      // missing or old too, and the tile needs a full render.
      if (const std::shared_ptr<KNTile> tile = page_cache_->getTile(key, false);
          tile && tile->getTileState() == kTileComplete) {
        tile->setTileState(kTileStale);
        // What changed may be the page's first comment: the next draw asks
        // again whether the tile needs its overlay pass (it was told none).
        if (tile->getOverlayRequirement() == kOverlayNone) tile->setOverlayRequirement(kOverlayUnknown);
        stale_pages.push_back(key);
      }
      if (const std::shared_ptr<KNTile> tile = overlay_cache_->getTile(key, false);
          tile && tile->getTileState() == kTileComplete) {
        tile->setTileState(kTileStale);
        stale_overlays.push_back(key);
      }
    }
  }
  // Overlays marked stale above keep that mark, and a later draw requests them.
  if (stale_pages.empty()) return true;
  // The scratch covers the changed region, not a cell of the grid: its pixel (0, 0) is the page's
  // (region.xMin, region.yMin).
  const KNTileKey scratch_key{{0, 0}, zoom, rect.page,
                              {region.xMax - region.xMin, region.yMax - region.yMin}, kPageTile};
  std::shared_ptr<KNTile> scratch = KNTileIOS::createTile(scratch_key, true);
  if (!scratch || scratch->getTileState() == kTileNoStorage) {
    // Freeing cached tiles helps when memory was short, hence one second try. A region too large
    // for a scratch tile is refused again, and the caller gets false.
    freeCacheSpace();
    scratch = KNTileIOS::createTile(scratch_key, true);
    if (!scratch || scratch->getTileState() == kTileNoStorage) return false;
  }
  // In night mode the page pass turns the scratch grey as it copies, and
  // the overlay must be painted over the day colours: it gets a page of
  // its own.
  std::shared_ptr<KNTile> overlay_scratch = scratch;
  if (nightMode() && !stale_overlays.empty()) {
    overlay_scratch = KNTileIOS::createTile(scratch_key, true);
    KNDocument* doc = document();
    if (!doc || !overlay_scratch || overlay_scratch->getTileState() == kTileNoStorage ||
        !doc->paintRect(overlay_scratch.get(), {0, 0, scratch_key.mTileSize.width, scratch_key.mTileSize.height},
                        rect.page, {region.xMin, region.yMin}, zoom, nqdoc::kPaintPageContent, nullptr))
      return false;
  }
  // The views are asked to draw again once the last pass is done: after
  // the overlay's when overlay tiles are there, else after the page's (a
  // comment made on a page that had none showed only once the document
  // was opened again).
  if (!KNTileUtils::updateTilesImpl(view_manager_, *page_cache_, stale_pages, false, region,
                                    scratch_key, stale_overlays.empty(), scratch))
    return false;
  // Runs after the page pass because by day both share one scratch, and the overlay has to be
  // painted over the page content in it.
  return KNTileUtils::updateTilesImpl(view_manager_, *overlay_cache_, stale_overlays, true, region,
                                      scratch_key, true, overlay_scratch);
}

KNTileCounts KNTileManager::getCounts() {
  std::lock_guard lock(counts_mutex_);
  return counts_;
}

void KNTileManager::setTileListener(TileListener listener) {
  std::lock_guard lock(counts_mutex_);
  tile_listener_ = std::move(listener);
}

// Needs a view manager, which the caller must have checked. It rounds as drawPageRect does; a
// difference of one pixel would change the size in the keys of the last row and column, and
// updateTiles would miss those tiles.
nq::IntegralSize KNTileManager::pageSize(const nqdoc::PageID& page, double zoom) {
  const nq::RealSize real = view_manager_->getNavigationState()->getPageDisplaySize(page, zoom);
  const nq::IntegralPoint rounded = nq::toIntegralPoint(real.width, real.height);
  return {rounded.x, rounded.y};
}

// Names the tile's own key and, if its page is on screen, the area it covers at the zoom shown
// there, so that a tile painted for another zoom still refreshes the right place. A tile from 0 to
// 256 at zoom 1 gives 0 to 512 at zoom 2, cut to the visible part. That second key is an area, not
// a cell, and need not match a cached tile.
void KNTileManager::requestRedraw(const KNTileKey& key) {
  std::vector<KNTileKey> keys{key};
  for (const KNPageRegion& region : getVisiblePageRects()) {
    if (!(region.page == key.mPageID)) continue;
    if (key.mZoomLevel != 0) {
      const double s = region.zoom / key.mZoomLevel;
      const nq::IntegralRect r = key.rect();
      const nq::IntegralRect scaled = nq::toIntegralRect({r.xMin * s, r.yMin * s, r.xMax * s, r.yMax * s});
      const nq::IntegralRect common = intersection(scaled, region.rect);
      if (!isEmpty(common))
        keys.push_back({{common.xMin, common.yMin}, region.zoom, key.mPageID,
                        {common.xMax - common.xMin, common.yMax - common.yMin}, kPageTile});
    }
    break;
  }
  KNDocument* doc = document();
  const std::uint64_t id = id_;
  // Looks the manager up by id as postToEngine does, since the view may have changed before the
  // main loop gets to this.
  KNThreadManager::postFunctionToUIThread(doc, [doc, id, keys] {
    KNDocViewManager* view = doc ? doc->getViewManager() : nullptr;
    KNTileManager* manager = view ? view->getTileManager() : nullptr;
    if (!manager || manager->id_ != id) return;
    // A copy, so a handler list that changes during the calls does not upset the loop.
    const std::vector<KNDocViewHandler*> handlers = view->getHandlers();
    for (const KNTileKey& k : keys)
      for (KNDocViewHandler* handler : handlers) handler->RequestCanvasRedraw(k);
  });
}

// ---- Engine thread

std::vector<KNPageRegion> KNTileManager::getVisiblePageRects() {
  std::vector<KNPageRegion> regions;
  if (!view_manager_) return regions;
  const KNViewContext context = view_manager_->getViewContext();
  if (context.viewMode == static_cast<std::int32_t>(PDFViewMode::Reflow)) return regions;
  for (const auto& [page, bounds] : context.visiblePages) {
    const nq::IntegralRect part = intersection(bounds, context.visibleRect);
    if (isEmpty(part)) continue;
    regions.push_back({page, context.zoom,
                       moved(part, -std::int64_t{bounds.xMin}, -std::int64_t{bounds.yMin}), 0});
  }
  return regions;
}

// The zoom must match as well: a tile left from another zoom is not visible, even where its area
// is on screen.
bool KNTileManager::isTileVisible(const KNTileKey& key) {
  for (const KNPageRegion& region : getVisiblePageRects())
    if (region.page == key.mPageID && utils::isEqualAtPrecision(region.zoom, key.mZoomLevel) &&
        strictlyOverlap(region.rect, key.rect()))
      return true;
  return false;
}

bool KNTileManager::isTileStillWanted(const KNTileKey& key) {
  if (key.mTileType == kThumbnailTile) return false;
  // Reflow tiles have no manager here yet: none is wanted.
  if (key.mTileType == kReflowTile) return false;
  return isTileVisible(key);
}

// The counts of both caches are added, so page tiles and overlays draw on one budget although just
// the page cache is asked.
bool KNTileManager::admits(const KNTileKey& key) {
  return page_cache_->hasRoomForTile(key, page_cache_->tileCount() + overlay_cache_->tileCount(),
                                     page_cache_->pixelCount() + overlay_cache_->pixelCount());
}


// Publishes a page tile while it is still being painted. It needs current_tile_, which renderTile
// sets for its page pass and clears before the overlay pass, so progress of an overlay is passed
// over.
void KNTileManager::paintProgress(nqdoc::Surface* surface, std::int32_t progress) {
  auto* painted = dynamic_cast<KNSurface*>(surface);
  if (!painted || painted->key().mTileType != kPageTile || !current_tile_) return;
  const std::shared_ptr<KNTile> tile = current_tile_;
  tile->setTileState(kTilePartial);
  tile->setProgress(progress);
  // copyPixels takes raw bytes row by row, so the bitmap must match the tile in width, height and
  // bytes per pixel.
  if (auto* bitmap = dynamic_cast<KNBitmap*>(painted);
      bitmap && bitmap->width() == tile->width() && bitmap->height() == tile->height() &&
      bitmap->getBytesPerPixel() == tile->getBytesPerPixel())
    tile->copyPixels(bitmap->data(), bitmap->pixels().size(), bitmap->width(), nightMode());
  const KNTileKey& key = painted->key();
  const std::shared_ptr<KNTile> cached = page_cache_->getTile(key, false);
  // While a partial tile is painted afresh in a tile of its own, the new one takes its place in
  // the cache only when it is further along. With the cached one at 60, progress 40 changes
  // nothing and 70 replaces it, so the screen does not go backwards.
  if (cached && cached != tile && cached->getTileState() == kTilePartial &&
      cached->getProgress() < progress)
    page_cache_->putTile(key, tile);
  requestRedraw(key);
}

// Paints one page tile and then, where needed, its overlay. True means there is nothing left to
// do, which includes a tile that was already complete or discarded. False means that there was no
// storage or document, or that the pass was broken off. Without storage or a document the view
// manager is asked to schedule another fetch.
bool KNTileManager::renderTile(const KNTileKey& key) {
  KNDocument* doc = document();
  const std::shared_ptr<KNTile> found = page_cache_->getTile(key, true);
  if (!found) {
    if (view_manager_) view_manager_->scheduleFetchTiles(100);
    return false;
  }
  const std::int32_t state = found->getTileState();
  if (state == kTileComplete || state == kTileDiscarded) return true;
  if (state == kTileNoStorage || !doc) {
    if (view_manager_) view_manager_->scheduleFetchTiles(100);
    return false;
  }
  // An empty or stale tile is painted in place; a partial one gets a separate tile below.
  current_tile_ = found;
  if (state == kTilePartial) {
    // Painted afresh: the partial tile stays on screen meanwhile.
    current_tile_ = KNTileIOS::createTile(key, true);
    if (!current_tile_) return false;
  }
  const bool finished = doc->paintRect(current_tile_.get(), {0, 0, key.mTileSize.width, key.mTileSize.height},
                                       key.mPageID, key.mPos, key.mZoomLevel,
                                       nqdoc::kPaintPageContent, nullptr);
  if (finished) {
    KNTileUtils::setTileState(current_tile_, kTileComplete);
    page_cache_->putTile(key, current_tile_);
    // Cleared before the overlay pass, so that paintProgress does not write overlay progress into
    // the finished page tile.
    current_tile_.reset();
    notePainted(key);
    if (found->getOverlayRequirement() == kOverlayUnknown) updateOverlayRequirement(key, false);
    // A pre-cached tile gets its overlay pass too, so that it is complete
    // when it comes on screen.
    if (found->getOverlayRequirement() == kOverlayNeeded && (pre_cache_lists_ || isTileVisible(key)))
      renderOverlayTile(key);
    requestRedraw(key);
    return true;
  }
  const std::shared_ptr<KNTile> cached = page_cache_->getTile(key, false);
  // A pass broken off after some progress leaves its partial tile in the cache if it is further
  // along than the cached one. If it broke off before the tile was marked partial, the entry is
  // removed and the next request starts from a new tile.
  if (current_tile_->getTileState() == kTilePartial) {
    if (cached && cached != current_tile_ && cached->getProgress() < current_tile_->getProgress())
      page_cache_->putTile(key, current_tile_);
  } else {
    page_cache_->removeTile(key);
  }
  current_tile_.reset();
  return false;
}

void KNTileManager::updateOverlayRequirement(const KNTileKey& key, bool redraw) {
  const std::shared_ptr<KNTile> tile = page_cache_->getTile(key, false);
  KNDocument* doc = document();
  if (!tile || !doc || !doc->getRendererClient()) return;
  KNRendererClient& client = *doc->getRendererClient();
  // The renderer answers by the annotations' rectangles, but appearances
  // may draw outside them (and the peers show them where they draw): a tile
  // of a page with any comment or field gets its overlay pass, which draws
  // whatever reaches the tile.
  const nq::PageGeometry geometry = client.pageGeometry(key.mPageID);
  const nq::DocRect page{geometry.xMin, geometry.yMin, geometry.xMax, geometry.yMax};
  // The renderer answers for its current page, the first; for another page
  // its answer says nothing, and the overlay pass itself tells whether
  // anything is drawn there (none: the requirement becomes 3).
  const bool first_page = doc->getPageIndex(key.mPageID) == 0;
  if (first_page && !pageHasAnnotations(*doc, key.mPageID, page)) {
    tile->setOverlayRequirement(kOverlayNone);
    return;
  }
  tile->setOverlayRequirement(kOverlayNeeded);
  // Without an overlay nothing on screen would change, so only this outcome asks for a draw.
  // renderTile passes false because it asks for one itself.
  if (redraw) requestRedraw(key);
}

// Keeps the answer for a single page, so the tiles of one page put the question to the renderer
// once between changes. Asking about another page replaces it.
bool KNTileManager::pageHasAnnotations(KNDocument& doc, const nqdoc::PageID& page,
                                      const nq::DocRect& bounds) {
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(page_annotations_mutex_);
    if (page_annotations_ && page_annotations_->first == page) return page_annotations_->second;
    // If this reads 4 and forgetPageAnnotations raises it to 5 while the renderer works, the
    // answer is returned but not kept, and the next tile asks again.
    generation = page_annotations_generation_;
  }
  // Asked outside the lock: the renderer may take long. An answer asked
  // before a change that came meanwhile is not kept.
  const bool answer = doc.rectHasAnnotations(bounds);
  std::lock_guard lock(page_annotations_mutex_);
  if (generation == page_annotations_generation_) page_annotations_.emplace(page, answer);
  return answer;
}

// Both steps are needed: the reset drops a stored answer, and the raised generation keeps out one
// that is still being fetched.
void KNTileManager::forgetPageAnnotations() {
  std::lock_guard lock(page_annotations_mutex_);
  page_annotations_.reset();
  ++page_annotations_generation_;
}

// Paints into a scratch tile that already holds the page's picture and copies the result to the
// cache at the end, if anything was drawn. A stale overlay in the cache is not touched before
// that, so it can stay on screen during the pass, and a pass broken off leaves it as it was.
void KNTileManager::renderOverlayTile(const KNTileKey& key) {
  const std::shared_ptr<KNTile> page_tile = page_cache_->getTile(key, false);
  KNDocument* doc = document();
  if (!page_tile || page_tile->getOverlayRequirement() != kOverlayNeeded || !doc) return;
  std::shared_ptr<KNTile> overlay = overlay_cache_->getTile(key, false);
  if (overlay) {
    const std::int32_t state = overlay->getTileState();
    if (state == kTileNoStorage || state == kTileComplete || state == kTileDiscarded) return;
  }
  // The comments are laid over the page's picture, so that must be finished first.
  if (page_tile->getTileState() != kTileComplete) return;
  std::shared_ptr<KNTile> scratch = KNTileIOS::createTile(key, true);
  if (!scratch || scratch->getTileState() == kTileNoStorage) {
    freeCacheSpace();
    scratch = KNTileIOS::createTile(key, true);
    if (!scratch || scratch->getTileState() == kTileNoStorage) return;
  }
  // The overlay is painted over the page's day colours and turned grey with
  // them. The page tile's pixels are grey in night mode, and the grey does
  // not give the colours back (a comment blended over red is not one blended
  // over red's grey): the page is painted again under it.
  if (!nightMode()) {
    scratch->copyPixels(page_tile);
  } else if (!doc->paintRect(scratch.get(), {0, 0, key.mTileSize.width, key.mTileSize.height},
                             key.mPageID, key.mPos, key.mZoomLevel, nqdoc::kPaintPageContent,
                             nullptr)) {
    return;
  }
  bool painted = false;
  const bool finished = doc->paintRect(scratch.get(), {0, 0, key.mTileSize.width, key.mTileSize.height},
                                       key.mPageID, key.mPos, key.mZoomLevel, nqdoc::kPaintOverlay,
                                       &painted);
  if (!finished) return;
  if (!painted) {
    // Corrects a requirement that was only assumed: the overlay goes, and later draws use the page
    // tile alone without asking again.
    overlay_cache_->removeTile(key);
    page_tile->setOverlayRequirement(kOverlayNone);
  } else {
    // The cache makes room only for an overlay that draws something: most
    // pages' passes find nothing (pre-cached pages among them).
    if (!overlay) {
      // A pre-caching job evicts by its own order, sparing what it visited.
      if (pre_cache_lists_ && !isTileVisible(key)) {
        // If sparing the visited tiles leaves no room, the finished scratch is given up and the
        // overlay is painted when a later request asks for it.
        if (!makeRoomForPreCache(key, *pre_cache_lists_)) return;
      } else if (!admits(key)) {
        freeCacheSpace();
      }
      overlay = overlay_cache_->getTile(key, true);
      if (!overlay || overlay->getTileState() == kTileNoStorage) return;
    }
    // Pixels and state change under the lock that drawTileRect holds while it draws the overlay.
    overlay->lock();
    overlay->copyPixels(scratch);
    KNTileUtils::setTileState(overlay, kTileComplete);
    overlay->unlock();
  }
  // Also asked for when nothing was drawn, so that a removed overlay disappears from the screen.
  requestRedraw(key);
}

}  // namespace folivo
