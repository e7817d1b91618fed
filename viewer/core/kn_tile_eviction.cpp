// Which tiles leave the page caches when a new one must come in, and the
// filling of the caches ahead of need (engine thread): the tiles around
// the visible area, the neighbouring pages at their fit zoom and, through
// the thumbnail manager, the thumbnails of nearby pages. What the views
// show or fall back on never leaves; what pre-caching visited in a job is
// never evicted by the same job.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "viewer/core/kn_app.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_thumbnail_manager.h"
#include "viewer/core/kn_tile_manager.h"
#include "viewer/core/kn_utils.h"

namespace folivo {
namespace {

// The max edges are exclusive, so a rect with equal edges holds no pixels and an inverted one
// counts as empty too.
bool emptyRect(const nq::IntegralRect& r) { return r.xMax <= r.xMin || r.yMax <= r.yMin; }

bool isTwoPages(std::int32_t mode) {
  return mode == static_cast<std::int32_t>(PDFViewMode::TwoPages) ||
         mode == static_cast<std::int32_t>(PDFViewMode::TwoPagesWithCover);
}

// Half away from zero, saturated to 32 bits.
std::int32_t roundedScale(std::int32_t v, double s) { return nq::toIntegralPoint(v * s, 0).x; }

// ceiling(far / size) for the last grid index over a span starting at a
// cell origin (negative spans give fewer cells).
std::int64_t lastIndex(std::int64_t far_edge, std::int64_t origin, std::int32_t size) {
  // With cells of 256 from origin 0, a far edge of 1000 gives ceil(744 / 256) = 3, so four cells;
  // 1024 also gives 3, as the fourth cell ends exactly there. A far edge equal to the origin gives
  // -1, so callers that add 1 get no cells.
  return static_cast<std::int64_t>(
      std::ceil(static_cast<double>(far_edge - size - origin) / static_cast<double>(size)));
}

std::int64_t gridOrigin(std::int32_t edge, std::int32_t size) {
  // Integer division truncating towards zero, as the layout's offsets are
  // never negative on the pages.
  return std::int64_t{edge / size} * size;
}

// Callers compute edges in 64 bits, where rings far from the view may pass the 32-bit range;
// saturating keeps such an edge far out instead of wrapping it to the other side.
nq::IntegralRect clampedRect(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  const auto c = [](std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
  };
  return {c(x0), c(y0), c(x1), c(y1)};
}

}  // namespace

// Lists the cells of a grid in one of eight orders. Orders 0 to 3 finish a row before the next, 4
// to 7 finish a column first. Order 5 on 2 columns and 3 rows gives (1,0), (1,1), (1,2), (0,0),
// (0,1), (0,2). An order out of range is taken as 0, and a grid without columns or rows gives no
// cells.
std::vector<nq::IntegralPoint> traversalOrder(std::int32_t columns, std::int32_t rows,
                                              std::int32_t order) {
  std::vector<nq::IntegralPoint> cells;
  if (columns <= 0 || rows <= 0) return cells;
  cells.reserve(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
  if (order < 0 || order > 7) order = 0;
  const bool columns_outside = order >= 4;
  // Which way each axis runs.
  bool rows_up = false, columns_left = false;
  switch (order) {
    case 1: rows_up = true; break;
    case 2: columns_left = true; break;
    case 3: rows_up = columns_left = true; break;
    case 5: columns_left = true; break;
    case 6: rows_up = true; break;
    case 7: rows_up = columns_left = true; break;
    default: break;
  }
  const auto column = [&](std::int32_t i) { return columns_left ? columns - 1 - i : i; };
  const auto row = [&](std::int32_t i) { return rows_up ? rows - 1 - i : i; };
  if (columns_outside) {
    for (std::int32_t c = 0; c < columns; ++c)
      for (std::int32_t r = 0; r < rows; ++r) cells.push_back({column(c), row(r)});
  } else {
    for (std::int32_t r = 0; r < rows; ++r)
      for (std::int32_t c = 0; c < columns; ++c) cells.push_back({column(c), row(r)});
  }
  return cells;
}

// ---- Value of a tile

bool KNTileManager::isCurrentPage(const nqdoc::PageID& page) {
  // In continuous mode each page counts as current, because all are laid out at the view's zoom.
  // In the two-page modes a page is current when its spread has the same left page as the current
  // one.
  if (!view_manager_) return false;
  const KNViewContext context = view_manager_->getViewContext();
  const std::int32_t mode = context.viewMode;
  if (mode == static_cast<std::int32_t>(PDFViewMode::Continuous)) return true;
  if (mode == static_cast<std::int32_t>(PDFViewMode::SinglePage)) return page == context.currentPage;
  if (!isTwoPages(mode)) return false;
  KNDocViewNavigationState& nav = *view_manager_->getNavigationState();
  nqdoc::PageID left, right, current_left, current_right;
  nav.getSpreadPages(page, left, right);
  nav.getSpreadPages(context.currentPage, current_left, current_right);
  return left == current_left;
}

// The zoom at which a page's tiles are expected: the view's own for current pages, the page's
// minimum scale for the rest. Pre-caching and the eviction tests both use it, so tiles painted
// ahead are recognised as wanted.
double KNTileManager::getZoomForPage(const nqdoc::PageID& page) {
  if (!view_manager_) return 0;
  if (isCurrentPage(page)) return view_manager_->getViewContext().zoom;
  return view_manager_->getNavigationState()->computeMinimumScale(page);
}

bool KNTileManager::isNeighbourPageTile(const KNTileKey& key) {
  if (!view_manager_) return false;
  const KNViewContext context = view_manager_->getViewContext();
  const std::int32_t mode = context.viewMode;
  const bool single = mode == static_cast<std::int32_t>(PDFViewMode::SinglePage);
  if (!single && !isTwoPages(mode)) return false;
  // The difference is current minus tile page, so negative values lie ahead. In two-page mode with
  // current page 4, the values -3, -2, 1 and 2 stand for pages 7, 6, 3 and 2, the spreads on
  // either side.
  const std::int64_t d = std::int64_t{view_manager_->getPageIndex(context.currentPage)} -
                         view_manager_->getPageIndex(key.mPageID);
  const bool neighbour = single ? (d == 1 || d == -1) : (d == -3 || d == -2 || d == 1 || d == 2);
  // A neighbour's tile is protected only at the zoom pre-caching paints it at; leftovers of
  // another zoom can still go.
  return neighbour && utils::isEqualAtPrecision(key.mZoomLevel, getZoomForPage(key.mPageID));
}

// Scales the tile's rect from its own zoom to the region's and clips it to the region. A tile
// spanning 256 to 512 at zoom 1 spans 512 to 1024 in a region of zoom 2. The check for zoom 0
// avoids a division by zero.
nq::IntegralRect KNTileManager::zoomedPart(const KNTileKey& key, const KNPageRegion& region) {
  if (key.mZoomLevel == 0) return {};
  const double s = region.zoom / key.mZoomLevel;
  const nq::IntegralRect r = key.rect();
  return intersection(nq::toIntegralRect({r.xMin * s, r.yMin * s, r.xMax * s, r.yMax * s}),
                      region.rect);
}

bool KNTileManager::isNeededAsFallback(const KNTileKey& key) {
  for (const KNPageRegion& region : getVisiblePageRects()) {
    if (!(region.page == key.mPageID)) continue;
    // Looked up without create, so asking about a key never adds an entry. Only a complete tile of
    // another zoom can be a fallback; the first region on the tile's page settles the answer.
    const std::shared_ptr<KNTile> tile = page_cache_->getTile(key, false);
    if (!tile || tile->getTileState() != kTileComplete ||
        utils::isEqualAtPrecision(key.mZoomLevel, region.zoom))
      return false;
    // The draw gets no target and only its result matters: the tile is needed when its part of the
    // region is not reported complete.
    const nq::IntegralRect part = zoomedPart(key, region);
    return !emptyRect(part) &&
           drawPageRect(nullptr, part, part, region.page, true, false, true, region.zoom) != kDrawComplete;
  }
  return false;
}

// Sorts keys from most to least valuable, so victims are taken from the back. Tiles at their
// page's expected zoom come first, then those nearest the view. freeCacheSpace, preCacheJob and
// makeRoomForPreCache depend on this direction.
std::vector<KNTileKey> KNTileManager::orderTilesForEviction(std::vector<KNTileKey> keys,
                                                            const KNViewContext& context) {
  if (!view_manager_ || keys.size() < 2) return keys;
  KNDocViewNavigationState& nav = *view_manager_->getNavigationState();
  const std::int32_t mode = context.viewMode;
  const bool continuous = mode == static_cast<std::int32_t>(PDFViewMode::Continuous);
  const bool single = mode == static_cast<std::int32_t>(PDFViewMode::SinglePage);
  const std::int32_t current = view_manager_->getPageIndex(context.currentPage);
  // Halving an index groups pages in pairs, so pages 4 and 5 both give 2. In continuous mode s_c
  // and each tile's s stay 0, which gives all tiles distance 0 and leaves the ranking to r.
  const std::int32_t s_c = isTwoPages(mode) ? current / 2 : single ? current : 0;
  const nq::IntegralRect& visible = context.visibleRect;
  const std::int64_t vx = (std::int64_t{visible.xMin} + visible.xMax) / 2;
  const std::int64_t vy = (std::int64_t{visible.yMin} + visible.yMax) / 2;
  // p is the tile's page index, s its pair or page number, and q the index of its spread's left
  // page. d is the distance of s from the current one, and r the squared distance from the centre
  // of the view.
  struct Facts {
    KNTileKey key;
    std::int32_t p, s, q;
    bool expected;
    std::int64_t d, r;
  };
  std::vector<Facts> facts;
  facts.reserve(keys.size());
  for (const KNTileKey& key : keys) {
    Facts f{key, view_manager_->getPageIndex(key.mPageID), 0, 0, false, 0, 0};
    f.expected = utils::isEqualAtPrecision(key.mZoomLevel, getZoomForPage(key.mPageID));
    if (isTwoPages(mode)) {
      f.s = f.p / 2;
      nqdoc::PageID left, right;
      nav.getSpreadPages(key.mPageID, left, right);
      f.q = view_manager_->getPageIndex(left);
    } else if (single) {
      f.s = f.p;
      f.q = f.p;
    }
    f.d = std::llabs(std::int64_t{f.s} - s_c);
    // Tile and view centres are compared in layout coordinates at the view's zoom. A tile spanning
    // 256 to 512 at zoom 1 under a view zoom of 2 has its centre at 768 plus the page origin.
    // Tiles with another s keep r at 0, and the paged branches compare r only where s is the
    // current one.
    if (f.d == 0 && key.mZoomLevel != 0) {
      const double scale = context.zoom / key.mZoomLevel;
      const nq::IntegralRect r = key.rect();
      const nq::IntegralPoint origin =
          nav.getPageOrigin(key.mPageID, static_cast<PDFViewMode>(mode), context.zoom);
      const std::int64_t cx =
          (std::int64_t{roundedScale(r.xMin, scale)} + roundedScale(r.xMax, scale)) / 2 + origin.x;
      const std::int64_t cy =
          (std::int64_t{roundedScale(r.yMin, scale)} + roundedScale(r.yMax, scale)) / 2 + origin.y;
      // The square root is left out, since only the order of distances matters.
      f.r = (cx - vx) * (cx - vx) + (cy - vy) * (cy - vy);
    }
    facts.push_back(f);
  }
  const auto before = [&](const Facts& a, const Facts& b) {
    if (a.expected != b.expected) return a.expected;
    const KNTileKey &ka = a.key, &kb = b.key;
    if (continuous) {
      if (a.r != b.r) return a.r < b.r;
      // Unexpected tiles equally far away rank by zoom, lower first; equal zooms count as a tie.
      if (!a.expected) return ka.mZoomLevel < kb.mZoomLevel;
      if (a.p != b.p) return a.p > b.p;
      if (ka.mPos.y != kb.mPos.y) return ka.mPos.y < kb.mPos.y;
      return ka.mPos.x < kb.mPos.x;
    }
    if (a.d != b.d) return a.d < b.d;
    // At equal distance the later spread is worth more: with spread 2 current, spread 1 is given
    // up before spread 3.
    if (a.q != b.q) return a.q > b.q;
    if (a.p != b.p) {
      if (a.s == s_c) {
        if (a.r != b.r) return a.r < b.r;
        if (ka.mPos.y != kb.mPos.y) return ka.mPos.y < kb.mPos.y;
        return ka.mPos.x < kb.mPos.x;
      }
      // Off the current spread, the page closer to it wins: the lower index ahead of the view, the
      // higher one behind it.
      return a.s > s_c ? a.p < b.p : a.p > b.p;
    }
    if (!utils::isEqualAtPrecision(ka.mZoomLevel, kb.mZoomLevel)) return ka.mZoomLevel < kb.mZoomLevel;
    if (a.s == s_c) {
      if (a.r != b.r) return a.r < b.r;
      if (ka.mPos.y != kb.mPos.y) return ka.mPos.y < kb.mPos.y;
      return ka.mPos.x < kb.mPos.x;
    }
    // Within a page further on, left columns are worth more, and within an earlier page right
    // columns are, so the side facing the current page is kept longest. Rows rank from the top in
    // both cases.
    if (a.s > s_c) {
      if (ka.mPos.x != kb.mPos.x) return ka.mPos.x < kb.mPos.x;
      return ka.mPos.y < kb.mPos.y;
    }
    if (ka.mPos.x != kb.mPos.x) return ka.mPos.x > kb.mPos.x;
    return ka.mPos.y < kb.mPos.y;
  };
  // The stable sort keeps tied keys in the order given. makeRoomForPreCache relies on this: it
  // passes the victim first, so a tie leaves the victim cached.
  std::stable_sort(facts.begin(), facts.end(), before);
  for (std::size_t i = 0; i < facts.size(); ++i) keys[i] = facts[i].key;
  return keys;
}

// Lists the tiles that could fill in for the region at another zoom, least useful first. This is
// the reverse of orderTilesForEviction: the caller takes its victim from the front.
std::vector<KNTileKey> KNTileManager::getFallbackTiles(const std::vector<KNTileKey>& keys,
                                                       const KNPageRegion& region) {
  struct Candidate {
    KNTileKey key;
    std::int32_t state;
    bool overlay_complete;
    double distance;
    std::int32_t progress;
  };
  std::vector<Candidate> candidates;
  for (const KNTileKey& key : keys) {
    const std::shared_ptr<KNTile> tile = page_cache_->getTile(key, false);
    if (!tile) continue;
    const std::int32_t state = tile->getTileState();
    if ((state != kTileComplete && state != kTilePartial) ||
        utils::isEqualAtPrecision(key.mZoomLevel, region.zoom) || !key.intersectsZoomedRect(region))
      continue;
    bool overlay_complete = false;
    if (tile->getOverlayRequirement() == kOverlayNeeded) {
      const std::shared_ptr<KNTile> overlay = overlay_cache_->getTile(key, false);
      overlay_complete = overlay && overlay->getTileState() == kTileComplete;
    }
    // The larger zoom over the smaller makes enlarging and shrinking count alike: 1 against 4 and
    // 4 against 1 both give 4. A zoom of 0 gives 0 instead of a division by zero.
    const double high = std::max(key.mZoomLevel, region.zoom), low = std::min(key.mZoomLevel, region.zoom);
    candidates.push_back({key, state, overlay_complete, low > 0 ? high / low : 0,
                          state == kTilePartial ? tile->getProgress() : 0});
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    // Only partial and complete tiles get this far, so when the states differ the partial one
    // sorts first. The same pattern puts tiles without a complete overlay ahead of those with one.
    if (a.state != b.state) return b.state == kTileComplete;
    if (a.overlay_complete != b.overlay_complete) return b.overlay_complete;
    if (a.distance != b.distance) return a.distance > b.distance;
    if (a.progress != b.progress) return a.progress < b.progress;
    if (a.key.mZoomLevel != b.key.mZoomLevel) return a.key.mZoomLevel < b.key.mZoomLevel;
    if (a.key.mPos.y != b.key.mPos.y) return a.key.mPos.y < b.key.mPos.y;
    return a.key.mPos.x < b.key.mPos.x;
  });
  std::vector<KNTileKey> result;
  result.reserve(candidates.size());
  for (const Candidate& c : candidates) result.push_back(c.key);
  return result;
}

// Both caches use the same key, so the overlay goes together with its page tile. Counting and
// telling the listener are left to callers, which do so through noteEvicted.
void KNTileManager::removeTileFromCaches(const KNTileKey& key) {
  if (key.mTileSize.width == 0 || key.mTileSize.height == 0) return;
  page_cache_->removeTile(key);
  overlay_cache_->removeTile(key);
}

void KNTileManager::noteShown(const KNTileKey& key) {
  std::lock_guard lock(counts_mutex_);
  // Erasing the key makes a pre-cached tile count as shown once, however often it is drawn
  // afterwards.
  if (unseen_.erase(key) != 0) ++counts_.preCachedShown;
}

void KNTileManager::countThumbnailRequest() {
  std::lock_guard lock(counts_mutex_);
  ++counts_.thumbnails;
}

void KNTileManager::notePainted(const KNTileKey& key) {
  TileListener listener;
  {
    std::lock_guard lock(counts_mutex_);
    ++counts_.painted;
    // The pointer is set only while preCacheJob runs, so it tells tiles painted ahead from those
    // painted on demand. The former stay in unseen_ until they are shown or evicted.
    if (pre_cache_lists_) {
      ++counts_.preCached;
      unseen_.insert(key);
    }
    // The listener is copied under the lock and called after it, so it may call back into methods
    // that take counts_mutex_ without blocking itself.
    listener = tile_listener_;
  }
  if (listener) listener(key, true);
}

void KNTileManager::noteEvicted(const KNTileKey& key) {
  TileListener listener;
  {
    std::lock_guard lock(counts_mutex_);
    ++counts_.evicted;
    // A key still in unseen_ was painted ahead and left before it was shown. Erasing it lets a
    // later repaint be counted afresh.
    if (unseen_.erase(key) != 0) ++counts_.evictedUnseen;
    listener = tile_listener_;
  }
  if (listener) listener(key, false);
}

// Frees space in three stages, each tried only when the one before removed nothing: overlays off
// screen, the least valuable page tile, then fallback tiles. True means at least one tile has
// left.
bool KNTileManager::freeCacheSpace() {
  if (!view_manager_) return false;
  // Overlay tiles are cheap to make again: every one off screen goes.
  bool removed = false;
  for (const KNTileKey& key : overlay_cache_->getKeys())
    if (!isTileVisible(key) && !isNeededAsFallback(key)) removed = overlay_cache_->removeTile(key) || removed;
  if (removed) return true;
  // The least valuable page tile that serves the screen in no way.
  const std::vector<KNTileKey> order =
      orderTilesForEviction(page_cache_->getKeys(), view_manager_->getViewContext());
  // Walks from the back, where the least valuable tiles are, and stops after one removal.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    if (isTileVisible(*it) || isNeighbourPageTile(*it) || isNeededAsFallback(*it)) continue;
    removeTileFromCaches(*it);
    noteEvicted(*it);
    return true;
  }
  // Everything serves the screen: per visible region, one fallback tile of
  // the zoom that covers the least of it.
  for (const KNPageRegion& region : getVisiblePageRects()) {
    const std::vector<KNTileKey> fallbacks = getFallbackTiles(page_cache_->getKeys(region.page), region);
    // Adds up, per zoom, the region pixels its fallback tiles cover; a part of 256 by 256 adds
    // 65536.
    std::map<double, std::int64_t> totals;
    for (const KNTileKey& key : fallbacks) {
      const nq::IntegralRect part = zoomedPart(key, region);
      if (emptyRect(part)) continue;
      totals[key.mZoomLevel] +=
          (std::int64_t{part.xMax} - part.xMin) * (std::int64_t{part.yMax} - part.yMin);
    }
    double chosen = 0;
    std::int64_t least = -1;
    for (const auto& [zoom, total] : totals) {
      // If zoom 0.5 covers 60000 pixels and zoom 2 covers 20000, zoom 2 is chosen. The map runs
      // from low to high zoom and the comparison is strict, so a tie goes to the lower zoom.
      if (least < 0 || total < least) {
        least = total;
        chosen = zoom;
      }
    }
    // The first match is the least useful tile of that zoom, given the order of getFallbackTiles.
    // One goes per region, so a single call may remove several.
    for (const KNTileKey& key : fallbacks) {
      if (!utils::isEqualAtPrecision(key.mZoomLevel, chosen)) continue;
      removeTileFromCaches(key);
      noteEvicted(key);
      removed = true;
      break;
    }
  }
  return removed;
}

// ---- Pre-caching

void KNTileManager::preCacheTiles() {
  // Only the checks run here; the painting is posted to the engine. preCacheJob tests the
  // document's state again, as it may have changed by the time the job runs.
  KNDocument* doc = document();
  if (!doc || !view_manager_ || !view_manager_->isRenderingEnabled()) return;
  if (!KNPrefs::shared().get_tile_pre_caching()) return;
  if (KNApp::IsRegistered() && KNApp::Get().isTilePreCachingSuppressed()) return;
  if (doc->getState() != DocumentState::Active) return;
  // Posting it replaces a job not yet run (the thread manager's rule).
  postToEngine(RunnableType::PreCacheTiles, [](KNTileManager& manager) { manager.preCacheJob(); });
}

// Finds the lowest and highest page index among pages that really meet the visible rect, whatever
// order visiblePages comes in. With no such page the range keeps its default ends.
KNPageRange KNTileManager::getVisiblePageRange(const KNViewContext& context) {
  KNPageRange range;
  std::int32_t first = -1, last = -1;
  for (const auto& [page, bounds] : context.visiblePages) {
    if (emptyRect(intersection(bounds, context.visibleRect))) continue;
    const std::int32_t index = view_manager_->getPageIndex(page);
    if (index < 0) continue;
    if (first < 0 || index < first) {
      first = index;
      range.first = page;
    }
    if (last < 0 || index > last) {
      last = index;
      range.last = page;
    }
  }
  return range;
}

void KNTileManager::preCacheJob() {
  KNDocument* doc = document();
  if (!doc || !view_manager_ || doc->getState() != DocumentState::Active) return;
  const KNViewContext context = view_manager_->getViewContext();
  if (context.viewMode == static_cast<std::int32_t>(PDFViewMode::Reflow)) return;
  KNPreCacheLists lists;
  // The order is taken once, at the start of the job. makeRoomForPreCache uses it up from the
  // back, so tiles painted during the job are not in it unless their keys were already cached.
  lists.evictionOrder = orderTilesForEviction(page_cache_->getKeys(), context);
  // Points at a local, so it must be null again before the job returns. Until then notePainted
  // counts each painted tile as pre-cached.
  pre_cache_lists_ = &lists;
  for (const KNPageRegion& region : view_manager_->getPreCacheRegions()) preCacheRect(region, lists);
  if (!emptyRect(context.visibleRect)) {
    const KNPageRange range = getVisiblePageRange(context);
    // The nearest neighbour pages come first, then the area around the view, then the pages
    // further out, where 0 means no distance limit. A step that stops early does not keep the next
    // from running.
    preCacheNeighbourPages(context, range, 1, lists);
    preCacheAroundView(context, lists);
    preCacheNeighbourPages(context, range, 0, lists);
    if (KNThumbnailManager* thumbnails = view_manager_->getThumbnailManager()) {
      countThumbnailRequest();
      thumbnails->preCacheThumbnails(view_manager_->getPageCount(), range);
    }
  }
  pre_cache_lists_ = nullptr;
}

// Gives up at most one cached tile for the key. A false answer tells preCacheRect to end its walk.
bool KNTileManager::makeRoomForPreCache(const KNTileKey& key, KNPreCacheLists& lists) {
  if (!view_manager_ || !view_manager_->isRenderingEnabled()) return false;
  if (admits(key)) return true;
  if (lists.evictionOrder.empty()) return false;
  const KNTileKey victim = lists.evictionOrder.back();
  // The victim is the least valuable tile left in the list. If the job has already visited it,
  // evicting it would undo this job's own work, so pre-caching stops here.
  if (std::find(lists.visited.begin(), lists.visited.end(), victim) != lists.visited.end()) return false;
  // Nor for a tile worth less than the victim: the walk would paint it,
  // then evict and paint again what it gave up (the walk goes outwards, and
  // a cached tile further out can still be nearer than the next ring).
  if (page_cache_->hasTile(victim) &&
      orderTilesForEviction({victim, key}, view_manager_->getViewContext()).front() == victim)
    return false;
  // The order dates from the start of the job, so the victim may have left the cache since; only
  // one still there is counted as evicted.
  if (page_cache_->hasTile(victim)) noteEvicted(victim);
  removeTileFromCaches(victim);
  lists.evictionOrder.pop_back();
  // Remembered so that preCacheRect stops when its walk reaches this key, instead of painting
  // again what was just given up.
  lists.evicted.push_back(victim);
  return true;
}

// Paints the missing tiles of a page region in the region's order. False ends the caller's walk
// too: the job was cancelled, no room could be made or a tile failed. A region with nothing on the
// page is a success.
bool KNTileManager::preCacheRect(const KNPageRegion& region, KNPreCacheLists& lists) {
  KNDocument* doc = document();
  if (!doc || !view_manager_ || tile_size_.width <= 0 || tile_size_.height <= 0) return false;
  const nq::IntegralSize size = pageSize(region.page, region.zoom);
  const nq::IntegralRect page_rect{0, 0, size.width, size.height};
  // Cells off the page make no tiles: the walk stays on it.
  const nq::IntegralRect area = intersection(region.rect, page_rect);
  if (emptyRect(area)) return true;
  const std::int32_t tw = tile_size_.width, th = tile_size_.height;
  // For an area from 300 to 900 and tiles of 256, x0 is 256 and lastIndex gives ceil(388 / 256) =
  // 2, so three columns cover 256 to 1024.
  const std::int64_t x0 = gridOrigin(area.xMin, tw), y0 = gridOrigin(area.yMin, th);
  const std::int64_t columns = lastIndex(area.xMax, x0, tw) + 1, rows = lastIndex(area.yMax, y0, th) + 1;
  for (const nq::IntegralPoint cell : traversalOrder(static_cast<std::int32_t>(columns),
                                                     static_cast<std::int32_t>(rows), region.order)) {
    // Asked before each cell, so a cancelled job paints at most the tile it is busy with.
    if (KNThreadManager::shouldCancelMessage(doc->getDocID(), RunnableType::PreCacheTiles)) return false;
    // Walk cells count from the area's first cell, while the key needs the page's own grid: with
    // x0 at 256 and tiles of 256, cell 0 becomes column 1.
    const KNTileKey key = keyForCell(region.page, region.zoom, tile_size_, size,
                                     static_cast<std::int32_t>(x0 / tw) + cell.x,
                                     static_cast<std::int32_t>(y0 / th) + cell.y);
    if (emptyRect(key.rect()) || !strictlyOverlap(key.rect(), area)) continue;
    if (std::find(lists.evicted.begin(), lists.evicted.end(), key) != lists.evicted.end()) return false;
    // Marked before the completeness check, so tiles that were already cached are also kept from
    // eviction by this job.
    lists.visited.push_back(key);
    if (const std::shared_ptr<KNTile> tile = page_cache_->getTile(key, false);
        tile && tile->getTileState() == kTileComplete)
      continue;
    if (!makeRoomForPreCache(key, lists)) return false;
    if (!renderTile(key)) return false;
  }
  return true;
}

// Splits a rect in layout coordinates among the pages it crosses and passes each part on in that
// page's coordinates. Continuous mode takes the pages at the top and bottom edges, two-page modes
// the current spread, and other modes the current page alone.
bool KNTileManager::preCacheLayoutRect(const nq::IntegralRect& rect, std::int32_t order,
                                       const KNViewContext& context, KNPreCacheLists& lists) {
  KNDocViewNavigationState& nav = *view_manager_->getNavigationState();
  const auto mode = static_cast<PDFViewMode>(context.viewMode);
  nqdoc::PageID first = context.currentPage, last = context.currentPage;
  if (isTwoPages(context.viewMode)) {
    nav.getSpreadPages(context.currentPage, first, last);
  } else if (mode == PDFViewMode::Continuous) {
    first = nav.getPageIDAtOffset(rect.yMin, mode, context.zoom);
    last = nav.getPageIDAtOffset(rect.yMax, mode, context.zoom);
  }
  const std::int32_t from = view_manager_->getPageIndex(first), to = view_manager_->getPageIndex(last);
  if (from < 0 || to < 0) return true;
  for (std::int32_t i = from; i <= to; ++i) {
    const nqdoc::PageID page = view_manager_->getPageID(i);
    const nq::IntegralRect bounds = nav.getPageBounds(page, mode, context.zoom);
    const nq::IntegralRect part = intersection(bounds, rect);
    if (emptyRect(part)) continue;
    // With a page top at 1000, a part from 1200 to 1500 becomes 200 to 500. The subtraction is
    // done in 64 bits and then saturated.
    const nq::IntegralRect relative =
        clampedRect(std::int64_t{part.xMin} - bounds.xMin, std::int64_t{part.yMin} - bounds.yMin,
                    std::int64_t{part.xMax} - bounds.xMin, std::int64_t{part.yMax} - bounds.yMin);
    if (!preCacheRect({page, context.zoom, relative, order}, lists)) return false;
  }
  return true;
}

void KNTileManager::preCacheAroundView(const KNViewContext& context, KNPreCacheLists& lists) {
  KNDocViewNavigationState& nav = *view_manager_->getNavigationState();
  const std::int32_t w = tile_size_.width, h = tile_size_.height;
  if (w <= 0 || h <= 0) return;
  const nq::IntegralRect& v = context.visibleRect;
  // Snaps the view outwards to whole cells: 300 to 900 with a width of 256 becomes 256 to 1024.
  // The rings below grow from this block in whole cells.
  const std::int64_t X0 = gridOrigin(v.xMin, w), Y0 = gridOrigin(v.yMin, h);
  const std::int64_t X1 = X0 + (lastIndex(v.xMax, X0, w) + 1) * w;
  const std::int64_t Y1 = Y0 + (lastIndex(v.yMax, Y0, h) + 1) * h;
  // The visible area comes first; if it cannot be finished, no ring is started.
  if (!preCacheLayoutRect(clampedRect(X0, Y0, X1, Y1), 0, context, lists)) return;
  const nq::IntegralSize gutters = nav.getGutters(), layout = nav.getLayoutSize();
  const nq::IntegralRect document_area =
      clampedRect(gutters.width, gutters.height, std::int64_t{gutters.width} + layout.width,
                  std::int64_t{gutters.height} + layout.height);
  const bool continuous = context.viewMode == static_cast<std::int32_t>(PDFViewMode::Continuous);
  KNThumbnailManager* thumbnails = continuous ? view_manager_->getThumbnailManager() : nullptr;
  // The ring at which thumbnails start, about 1000 pixels out: for tiles of 256, ceil(3.9) = 4
  // rings, or 1024 pixels.
  const std::int64_t T = static_cast<std::int64_t>(std::ceil(1000.0 / std::min(w, h)));
  const KNPageRange visible = getVisiblePageRange(context);
  std::int32_t range_first = -1, range_last = -1;
  const auto pageIndexAt = [&](std::int64_t y) {
    // Offsets beyond the document are pulled back to its first or last pixel row, so rings past an
    // end still find the end pages.
    const std::int64_t clamped = std::clamp<std::int64_t>(y, document_area.yMin, document_area.yMax - 1);
    return view_manager_->getPageIndex(
        nav.getPageIDAtOffset(static_cast<std::int32_t>(clamped), PDFViewMode::Continuous, context.zoom));
  };
  for (std::int64_t i = 1;; ++i) {
    const std::int64_t k = i - 1;
    struct Band {
      std::int64_t x0, y0, x1, y1;
      std::int32_t order;
    };
    // Four bands form a ring one cell thick: right, bottom, left and top. Each takes one corner,
    // so no cell is walked twice. The left band uses order 5, which starts with the column nearest
    // the view.
    std::vector<Band> bands = {
        {X1 + k * w, Y0 - (k + 1) * h, X1 + (k + 1) * w, Y1 + k * h, 4},
        {X0 - k * w, Y1 + k * h, X1 + (k + 1) * w, Y1 + (k + 1) * h, 0},
    };
    // The left and top bands both start at this x; at or beyond the document's right edge they
    // would be clipped to nothing.
    if (X0 - (k + 1) * w < document_area.xMax) {
      bands.push_back({X0 - (k + 1) * w, Y0 - k * h, X0 - k * w, Y1 + (k + 1) * h, 5});
      bands.push_back({X0 - (k + 1) * w, Y0 - (k + 1) * h, X1 + k * w, Y0 - k * h, 6});
    }
    bool met = false;
    for (const Band& band : bands) {
      const nq::IntegralRect clipped =
          intersection(clampedRect(band.x0, band.y0, band.x1, band.y1), document_area);
      if (emptyRect(clipped)) continue;
      met = true;
      if (!preCacheLayoutRect(clipped, band.order, context, lists)) return;
    }
    // A ring wholly outside the document ends the walk; without this the loop would go on for as
    // long as painting succeeds.
    if (!met) return;
    if (!thumbnails || i < T) continue;
    // Thumbnails follow the rings outwards, a page range growing with them.
    if (i == T) {
      range_first = pageIndexAt(Y0 - i * h);
      range_last = pageIndexAt(Y1 + i * h);
      countThumbnailRequest();
      if (range_first < 0 || range_last < 0 ||
          !thumbnails->preCacheThumbnailRange(view_manager_->getPageID(range_first),
                                              view_manager_->getPageID(range_last), visible)) {
        // A refusal ends only the thumbnail requests; the rings of tiles go on.
        thumbnails = nullptr;
        continue;
      }
    }
    // Looks one ring further than the tiles and asks only for pages not yet covered. With a range
    // of 10 to 20, reaching page 8 asks for 9 to 8, and reaching 23 asks for 21 to 23.
    const std::int32_t above = pageIndexAt(Y0 - (i + 1) * h), below = pageIndexAt(Y1 + (i + 1) * h);
    if (above >= 0 && above < range_first) {
      countThumbnailRequest();
      if (!thumbnails->preCacheThumbnailRange(view_manager_->getPageID(range_first - 1),
                                              view_manager_->getPageID(above), visible)) {
        thumbnails = nullptr;
        continue;
      }
      range_first = above;
    }
    if (below > range_last) {
      countThumbnailRequest();
      if (!thumbnails->preCacheThumbnailRange(view_manager_->getPageID(range_last + 1),
                                              view_manager_->getPageID(below), visible)) {
        thumbnails = nullptr;
        continue;
      }
      range_last = below;
    }
  }
}

// Walks outwards from the current page or spread, painting whole pages at their expected zoom. A
// max_distance of 0 sets no limit.
void KNTileManager::preCacheNeighbourPages(const KNViewContext& context, const KNPageRange& visible,
                                           std::int32_t max_distance, KNPreCacheLists& lists) {
  const std::int32_t mode = context.viewMode;
  const bool single = mode == static_cast<std::int32_t>(PDFViewMode::SinglePage);
  if (!single && !isTwoPages(mode)) return;
  const bool cover = mode == static_cast<std::int32_t>(PDFViewMode::TwoPagesWithCover);
  const std::int32_t count = view_manager_->getPageCount();
  const std::int32_t current = view_manager_->getPageIndex(context.currentPage);
  if (current < 0) return;
  KNThumbnailManager* thumbnails = view_manager_->getThumbnailManager();
  // Collects the visible pages and then the nearest neighbours, so that their thumbnails are asked
  // for in that order after the first step.
  std::vector<nqdoc::PageID> listed;
  for (std::int32_t i = view_manager_->getPageIndex(visible.first),
                    last = view_manager_->getPageIndex(visible.last);
       i >= 0 && i <= last; ++i)
    listed.push_back(view_manager_->getPageID(i));
  const auto askThumbnail = [&](const nqdoc::PageID& page) {
    if (!thumbnails) return;
    countThumbnailRequest();
    if (!thumbnails->preCacheThumbnailRange(page, page, visible)) thumbnails = nullptr;
  };
  for (std::int32_t i = 1;; ++i) {
    bool failed = false;
    const std::int32_t pages_per_side = single ? 1 : 2;
    // In two-page mode with current page 4, step 1 visits 6 and 7, then 3 and 2. With a cover
    // shown, next becomes 1, since the cover stands alone and the following spread is pages 1 and
    // 2.
    std::int32_t next = single ? current + i : current + 2 * i;
    if (cover && current == 0) next -= 1;
    const std::int32_t previous = single ? current - i : current - 2 * i + 1;
    const auto visit = [&](std::int32_t index, std::int32_t order) {
      if (index < 0 || index >= count) return;
      const nqdoc::PageID page = view_manager_->getPageID(index);
      if (i == 1)
        listed.push_back(page);
      else
        askThumbnail(page);
      // The same zoom isNeighbourPageTile compares with, so the adjacent tiles painted here are
      // recognised there.
      const double zoom = getZoomForPage(page);
      const nq::IntegralSize size = pageSize(page, zoom);
      if (!preCacheRect({page, zoom, {0, 0, size.width, size.height}, order}, lists)) failed = true;
    };
    for (std::int32_t n = 0; n < pages_per_side; ++n) visit(next + n, 4);
    for (std::int32_t n = 0; n < pages_per_side; ++n) visit(previous - n, 5);
    if (i == 1)
      for (const nqdoc::PageID& page : listed) askThumbnail(page);
    // Checked after all pages of the step, so one failed page does not hold back the thumbnails of
    // the first step.
    if (failed) return;
    // Ends once both directions have left the document. The test counts single pages, so two-page
    // modes may take some extra steps in which visit finds no page: with 10 pages and current page
    // 4, the walk ends at step 6.
    if (i + current >= count && i >= current) return;
    if (max_distance > 0 && i >= max_distance) return;
  }
}

}  // namespace folivo
