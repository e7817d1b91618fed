/*
 * Keeps a bounded cache of page thumbnails filled, by request or ahead of need. A request enters
 * getThumbnail, which lists the page as wanted and then posts a runnable from the UI thread or
 * paints at once elsewhere; the runnable looks the manager up again, checks the list and calls
 * paintThumbnail. Pre-caching picks pages around the visible ones with nextThumbnailPage and goes
 * through ensureThumbnail instead, without consulting the wanted list. Both routes end in paint
 * and thumbnailPainted, which asks for a redraw and posts the notice to the UI thread. The mutex
 * guards the wanted list alone, not the cursor or the cache pointer.
 */
#include "viewer/core/kn_thumbnail_manager.h"

#include <algorithm>
#include <cstdlib>

#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_tile_ios.h"
#include "viewer/core/kn_tile_manager.h"
#include "viewer/core/kn_tile_utils.h"
#include "viewer/core/viewer_assert.h"

namespace folivo {
namespace {

// Ids are not given out twice, so queued work can tell its own manager from one that later took
// its place, even at the same address.
std::atomic<std::uint64_t> nextThumbnailManagerId{1};

bool hasArea(const KNTileKey& key) { return key.mTileSize.width != 0 && key.mTileSize.height != 0; }

}  // namespace

KNThumbnailManager::KNThumbnailManager(KNDocViewManager* view_manager)
    : view_manager_(view_manager),
      cache_(std::make_unique<KNTileCacheIOS>()),
      id_(nextThumbnailManagerId.fetch_add(1)) {
  if (!view_manager_) return;
  const nq::IntegralSize screen = view_manager_->getScreenSize();
  // A 1024 x 768 screen gives a box of 256 x 256; for 480 x 320 the quarter is 120, and the
  // minimums make it 152 x 162.
  const std::int32_t quarter = std::max(screen.width, screen.height) / 4;
  max_width_ = std::max(quarter, 152);
  max_height_ = std::max(quarter, 162);
  cursor_ = view_manager_->getPageID(0);
}

KNThumbnailManager::~KNThumbnailManager() {
  std::lock_guard lock(mutex_);
  wanted_.clear();
}

// The id vouches for the manager only: the document is dereferenced first, so it must still be
// alive here.
KNThumbnailManager* KNThumbnailManager::find(KNDocument* document, std::uint64_t id) {
  KNDocViewManager* view = document ? document->getViewManager() : nullptr;
  KNThumbnailManager* manager = view ? view->getThumbnailManager() : nullptr;
  return manager && manager->id_ == id ? manager : nullptr;
}

KNDocument* KNThumbnailManager::document() const {
  return view_manager_ ? view_manager_->getDocument() : nullptr;
}

bool KNThumbnailManager::renderingEnabled() const {
  return view_manager_ && view_manager_->isRenderingEnabled();
}

// The -2 without a view manager is negative like any index the pre-caching code rejects, so the
// callers there need no null check of their own.
std::int32_t KNThumbnailManager::indexOf(const nqdoc::PageID& page) const {
  return view_manager_ ? view_manager_->getPageIndex(page) : -2;
}

KNTileKey KNThumbnailManager::getThumbnailTileKey(const nqdoc::PageID& page) const {
  KNTileKey key;
  key.mPageID = page;
  key.mTileType = kThumbnailTile;
  if (!view_manager_) return key;
  const nq::RealSize size = view_manager_->getNavigationState()->getPageDisplaySize(page, 1);
  // Written as a negated comparison so that NaN is turned away along with zero and negative sizes,
  // before the divisions below.
  if (!(size.width > 0) || !(size.height > 0)) return key;
  // The smaller ratio lets both sides fit. A 612 x 792 page in a 256 x 256 box has ratios of about
  // 0.418 and 0.323; 0.323 wins and the thumbnail is 198 x 256.
  const double s = std::min(max_width_ / size.width, max_height_ / size.height);
  const double w = size.width * s, h = size.height * s;
  key.mZoomLevel = std::min(h / size.height, w / size.width);
  const nq::IntegralPoint rounded = nq::toIntegralPoint(w, h);
  key.mTileSize = {rounded.x, rounded.y};
  return key;
}

// The tile returned is the one looked up before any painting. A caller that found none gets null
// even when the paint ran at once, and sees the result by asking again.
std::shared_ptr<KNTile> KNThumbnailManager::getThumbnail(const nqdoc::PageID& page, bool render) {
  const KNTileKey key = getThumbnailTileKey(page);
  std::shared_ptr<KNTile> tile = cache_->getTile(key, false);
  if (!render) return tile;
  {
    // The page must be listed before the paint is posted, because the runnable drops pages it
    // doesn't find. The scope ends first so that the lock isn't held while painting.
    std::lock_guard lock(mutex_);
    if (std::find(wanted_.begin(), wanted_.end(), page) == wanted_.end()) {
      if (wanted_.size() >= static_cast<std::size_t>(limit_)) {
        const std::int32_t index = indexOf(page);
        auto farthest = wanted_.begin();
        // Starting at -1 lets even an entry at distance 0 be chosen, and the strict comparison
        // keeps the earliest entry on a tie. With pages 0 to 19 listed and page 29 asked for, page
        // 0 goes, at distance 29.
        std::int64_t distance = -1;
        for (auto it = wanted_.begin(); it != wanted_.end(); ++it) {
          const std::int64_t d = std::llabs(std::int64_t{indexOf(*it)} - index);
          if (d > distance) {
            distance = d;
            farthest = it;
          }
        }
        wanted_.erase(farthest);
      }
      wanted_.push_back(page);
    }
  }
  if (tile && tile->getTileState() == kTileComplete) return tile;
  if (KNThreadManager::isUIThread())
    KNThreadManager::postToBackgroundThread(
        std::make_shared<KNPaintThumbnailRunnable>(document(), id_, key));
  else
    paintThumbnail(key);
  return tile;
}

bool KNThumbnailManager::isThumbnailComplete(const nqdoc::PageID& page) {
  const std::shared_ptr<KNTile> tile = cache_->getTile(getThumbnailTileKey(page), false);
  return tile && tile->getTileState() == kTileComplete;
}

bool KNThumbnailManager::isThumbnailWanted(const KNTileKey& key) {
  std::lock_guard lock(mutex_);
  // Only the page is compared, so a paint queued with another size or zoom for the same page still
  // counts as wanted.
  return std::find(wanted_.begin(), wanted_.end(), key.mPageID) != wanted_.end();
}

std::vector<nqdoc::PageID> KNThumbnailManager::getWantedPages() {
  std::lock_guard lock(mutex_);
  return wanted_;
}

bool KNThumbnailManager::farthestFrom(std::int32_t index, KNTileKey& found) {
  // Starting at 0 means a thumbnail of the index page itself is never offered for removal. When
  // the result is false, found is left as it was.
  std::int64_t distance = 0;
  for (const KNTileKey& key : cache_->getKeys()) {
    const std::int64_t d = std::llabs(std::int64_t{indexOf(key.mPageID)} - index);
    if (d > distance) {
      distance = d;
      found = key;
    }
  }
  return distance > 0;
}

// Leaves the tile in the cache on failure; both callers remove it, so that no unpainted tile takes
// up a place.
bool KNThumbnailManager::paint(const std::shared_ptr<KNTile>& tile, const KNTileKey& key) {
  KNDocument* doc = document();
  if (!doc || !doc->getRendererClient()) return false;
  if (!doc->paintRectForThumbnail(tile.get(), {0, 0, key.mTileSize.width, key.mTileSize.height},
                                  key.mPageID, {0, 0}, key.mZoomLevel))
    return false;
  KNTileUtils::setTileState(tile, kTileComplete);
  painted_.fetch_add(1);
  return true;
}

void KNThumbnailManager::paintThumbnail(const KNTileKey& key) {
  if (!hasArea(key)) return;
  // Requests made while a thumbnail is unfinished each post a paint, so the same key can come up
  // several times; the later ones end here.
  if (const std::shared_ptr<KNTile> held = cache_->getTile(key, false);
      held && held->getTileState() == kTileComplete)
    return;
  KNTileKey victim;
  // Room is made only for a key not yet cached, since repainting a held tile adds nothing.
  // Distance is measured from the page being painted, not from the visible pages, and farthestFrom
  // has to run before hasArea reads the victim.
  if (!cache_->hasTile(key) && cache_->tileCount() >= static_cast<std::size_t>(limit_) &&
      farthestFrom(indexOf(key.mPageID), victim) && hasArea(victim))
    cache_->removeTile(victim);
  const std::shared_ptr<KNTile> tile = cache_->getTile(key, true);
  if (!tile) return;
  if (paint(tile, key)) {
    thumbnailPainted(key.mPageID);
  } else {
    cache_->removeTile(key);
    if (view_manager_) view_manager_->requestCanvasRedraw(key);
  }
}

void KNThumbnailManager::thumbnailPainted(const nqdoc::PageID& page) {
  const KNTileKey key = getThumbnailTileKey(page);
  if (KNTileManager* tiles = view_manager_ ? view_manager_->getTileManager() : nullptr)
    tiles->requestRedraw(key);
  else if (view_manager_)
    view_manager_->requestCanvasRedraw(key);
  KNDocument* doc = document();
  // The lambda carries the id rather than this, since the manager may be destroyed before the UI
  // thread gets to it.
  const std::uint64_t id = id_;
  KNThreadManager::postFunctionToUIThread(doc, [doc, id, page] {
    if (KNThumbnailManager* manager = find(doc, id)) manager->thumbnailReady(page);
  });
}

void KNThumbnailManager::thumbnailCancelled(const KNTileKey& key) {
  KNDocument* doc = document();
  const std::uint64_t id = id_;
  KNThreadManager::postFunctionToUIThread(doc, [doc, id, key] {
    if (KNThumbnailManager* manager = find(doc, id)) manager->onThumbnailCancelled(key);
  });
}

void KNPaintThumbnailRunnable::operator()() {
  KNThumbnailManager* manager = KNThumbnailManager::find(getDocument(), manager_);
  if (!manager) return;
  if (manager->isThumbnailWanted(key_))
    manager->paintThumbnail(key_);
  else
    manager->thumbnailCancelled(key_);
}

void KNPaintThumbnailRunnable::canceledBeforeExecution() {
  if (KNThumbnailManager* manager = KNThumbnailManager::find(getDocument(), manager_))
    manager->thumbnailCancelled(key_);
}

void KNThumbnailManager::discardThumbnails() { KNTileUtils::discardAllTiles(*cache_); }

void KNThumbnailManager::removeThumbnails(const nq::RealRect& rect, const nqdoc::PageID& page) {
  KNTileUtils::removeTiles(*cache_, view_manager_, rect, page);
}

void KNThumbnailManager::removeThumbnailForPage(const nqdoc::PageID& page) {
  KNTileCacheIOS* cache = cache_.get();
  // Waited for: the cache outlives the step.
  KNThreadManager::postFunctionToBackgroundThreadAndWait(
      document(), [cache, page] { KNTileUtils::removeTilesForPage(*cache, page); });
}

void KNThumbnailManager::clearThumbnailCache(bool wait) {
  KNDocument* doc = document();
  // Waiting keeps this manager in place during the step, so the bare cache pointer will do. The
  // queued form below may run after the manager has gone and has to find it again by id.
  if (wait) {
    KNTileCacheIOS* cache = cache_.get();
    KNThreadManager::postFunctionToBackgroundThreadAndWait(doc, [cache] { cache->clear(); });
    return;
  }
  const std::uint64_t id = id_;
  KNThreadManager::postFunctionToBackgroundThread(
      doc,
      [doc, id] {
        if (KNThumbnailManager* manager = find(doc, id)) manager->cache_->clear();
      },
      RunnableType::Default, false);
}

// ---- Pre-caching

bool KNThumbnailManager::makeRoomForThumbnail(const KNTileKey& key, const KNPageRange& visible) {
  if (!renderingEnabled()) return false;
  if (cache_->tileCount() < static_cast<std::size_t>(limit_)) return true;
  const std::int32_t middle = (indexOf(visible.first) + indexOf(visible.last)) / 2;
  KNTileKey victim;
  if (!farthestFrom(middle, victim)) return true;
  if (!hasArea(victim)) return false;
  if (std::llabs(std::int64_t{indexOf(key.mPageID)} - middle) >=
      std::llabs(std::int64_t{indexOf(victim.mPageID)} - middle))
    return false;
  cache_->removeTile(victim);
  return true;
}

bool KNThumbnailManager::ensureThumbnail(const nqdoc::PageID& page, const KNPageRange& visible) {
  KNDocument* doc = document();
  if (!doc || KNThreadManager::shouldCancelMessage(doc->getDocID(), RunnableType::PreCacheTiles))
    return false;
  // Checked before room is made, so a page already done costs no other page its thumbnail.
  if (isThumbnailComplete(page)) return true;
  const KNTileKey key = getThumbnailTileKey(page);
  if (!makeRoomForThumbnail(key, visible)) return false;
  if (!hasArea(key)) return false;
  const std::shared_ptr<KNTile> tile = cache_->getTile(key, true);
  if (!tile) return false;
  if (tile->getTileState() == kTileComplete) return true;
  if (!paint(tile, key)) {
    cache_->removeTile(key);
    return false;
  }
  thumbnailPainted(page);
  return true;
}

bool KNThumbnailManager::nextThumbnailPage(const KNPageRange& visible) {
  const std::int32_t first = indexOf(visible.first), last = indexOf(visible.last);
  const std::int32_t count = view_manager_ ? view_manager_->getPageCount() : 0;
  if (first < 0 || last < first || count <= 0) return false;
  // Besides testing the page, a successful pick moves the cursor, which the caller reads and the
  // next search uses to choose its direction.
  const auto pick = [&](std::int32_t index) {
    const nqdoc::PageID page = view_manager_->getPageID(index);
    if (isThumbnailComplete(page)) return false;
    cursor_ = page;
    return true;
  };
  for (std::int32_t i = first; i <= last; ++i)
    if (pick(i)) return true;
  const std::int32_t c = indexOf(cursor_);
  const auto forward = [&] {
    for (std::int32_t i = last + 1; i < count; ++i)
      if (pick(i)) return true;
    return false;
  };
  const auto backward = [&] {
    for (std::int32_t i = first - 1; i >= 0; --i)
      if (pick(i)) return true;
    return false;
  };
  // The cursor's side decides where to look first, so the search alternates around the screen.
  // With pages 3 and 4 visible and done and the cursor on 4, it goes backward to 2, then from 2
  // forward to 5, then from 5 backward to 1.
  if (c <= first || first == 0) return forward() || backward();
  if (c < last && last != count - 1) return false;
  return backward() || forward();
}

bool KNThumbnailManager::preCacheThumbnails(std::int32_t count, const KNPageRange& visible) {
  if (KNThreadManager::isUIThread()) return false;
  if (count <= 0) return true;
  std::int32_t total = 0;
  while (nextThumbnailPage(visible)) {
    const bool made = ensureThumbnail(cursor_, visible);
    total += made ? 1 : 0;
    // A failure has to end the loop: the page is still incomplete, so a visible one would be
    // picked again without end.
    if (total >= count || !made) return made;
  }
  return false;
}

bool KNThumbnailManager::preCacheThumbnailRange(const nqdoc::PageID& from, const nqdoc::PageID& to,
                                                const KNPageRange& visible) {
  if (KNThreadManager::isUIThread()) return false;
  const std::int32_t a = indexOf(from), b = indexOf(to);
  if (a < 0 || b < 0) return false;
  const std::int32_t step = b < a ? -1 : 1;
  // The loop leaves out the last page, which the final call handles; that also covers a range of
  // one page. From 9 to 7 it takes 9 and 8 here, then 7.
  for (std::int32_t i = a; i != b; i += step)
    if (!ensureThumbnail(view_manager_->getPageID(i), visible)) return false;
  return ensureThumbnail(to, visible);
}

bool KNThumbnailManager::updateTilesImpl(const KNDocRect& rect) {
  KN_ASSERT(!KNThreadManager::isUIThread());
  const KNTileKey key = getThumbnailTileKey(rect.page);
  if (!hasArea(key)) return false;
  const std::shared_ptr<KNTile> tile = cache_->getTile(key, false);
  if (!tile || tile->getTileState() == kTileNoStorage) return true;
  const nq::RealRect view = view_manager_->getNavigationState()->convertPageRectToPageView(
      rect.real(), rect.page, key.mZoomLevel);
  // Only the part on the thumbnail is painted.
  const nq::IntegralRect r =
      intersection(nq::toIntegralRect(view), {0, 0, key.mTileSize.width, key.mTileSize.height});
  if (r.xMax - r.xMin <= 0 || r.yMax - r.yMin <= 0) return true;
  // Leaving the complete state before the pixels change makes isThumbnailComplete answer false
  // meanwhile. If the scratch tile can't be made, the thumbnail stays stale and the next request
  // with rendering paints it whole.
  tile->setTileState(kTileStale);
  // The scratch tile keeps the page and zoom but is only as large as the changed part: at zoom
  // 0.64, a change 100 points wide needs 64 pixels.
  KNTileKey scratch_key = key;
  scratch_key.mTileSize = {r.xMax - r.xMin, r.yMax - r.yMin};
  const std::shared_ptr<KNTile> scratch = KNTileIOS::createTile(scratch_key, true);
  if (!scratch) return false;
  return KNTileUtils::updateTilesImpl(view_manager_, *cache_, {key}, false, r, key, true, scratch);
}

}  // namespace folivo
