// The reflow view's tiles: drawing the painted tiles of a strip rectangle,
// asking for the missing ones, painting them on the engine thread, painting
// ahead outwards from the screen, and which tile gives way when the ten
// tiles of the cache are used.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/document/page_map.h"
#include "viewer/core/kn_canvas.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_reflow_view_manager.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_tile_utils.h"

namespace folivo {
namespace {

// Zooms are compared in steps of 1/10000 so that tiny floating-point differences do not make two
// tiles look unlike: 2.00004 and 2.0 both give 20000. Comparing truncated integers is also
// transitive, which the sort needs and a "closer than epsilon" test would not give.
std::int64_t fourDecimals(double value) { return static_cast<std::int64_t>(value * 1e4); }

// A page without a map gets -2, so the ranking still has a number to measure its distance from the
// current page with.
std::int32_t pageIndexOf(const nqdoc::PageID& page) {
  return page.m_map ? page.m_map->GetPageIndex(page) : -2;
}

}  // namespace

// Reads only the cached layout and does not compute one, so 0 means "not laid out yet" as well as
// "empty". Engine code calls getReflowInfoImpl first for this reason.
std::int32_t KNReflowViewManager::stripHeight(const KNReflowInfoKey& key) const {
  const std::optional<KNReflowInfo> info = cachedReflowInfo(key);
  // Written as a negated comparison so that a NaN height also ends here.
  if (!info || !(info->height > 0)) return 0;
  // The small subtraction keeps rounding noise from adding a pixel row: 768.0000001 gives 768, not
  // 769. The clamp comes before the cast because converting a double outside the integer's range
  // is undefined.
  return static_cast<std::int32_t>(std::min(std::ceil(info->height - 1e-6), 2147483647.0));
}

// A page with no entry counts as a text page, so the answer can change once its layout has been
// tried. The lock is needed because both drawing on the main loop and tile work on the engine
// thread ask.
bool KNReflowViewManager::isImagePage(const nqdoc::PageID& page) const {
  std::lock_guard lock(m_reflowInfoMutex);
  const auto found = m_pageNotReflowable.find(page.m_id);
  return found != m_pageNotReflowable.end() && found->second;
}

// Turns a grid cell into the key of a tile cut to the strip. With 768-pixel tiles and a strip of
// 1600, row 2 starts at 1536 and is 64 high, while row 3 starts past the end and gets height 0.
// Callers must skip keys with a zero side. Drawing and painting both build their keys here, so
// that they look up the same tile.
KNTileKey KNReflowViewManager::tileAt(const nqdoc::PageID& page, double zoom, std::int32_t column,
                                      std::int32_t row, std::int32_t strip_height) const {
  const nq::IntegralSize tile = getTileSize();
  // Widened to 64 bits before multiplying, as column or row times the tile size could overflow 32
  // bits.
  const std::int64_t x0 = std::int64_t{column} * tile.width, y0 = std::int64_t{row} * tile.height;
  // A reflowed page's strip is its column; a picture page's, the screen.
  const std::int32_t screen = screenSize().width;
  const std::int32_t width = isImagePage(page) ? screen : columnWidth(screen, textScale(zoom));
  const std::int64_t x1 = std::min<std::int64_t>(x0 + tile.width, width);
  const std::int64_t y1 = std::min<std::int64_t>(y0 + tile.height, strip_height);
  KNTileKey key;
  key.mPos = {static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0)};
  key.mZoomLevel = zoom;
  key.mPageID = page;
  // Past the strip's end the difference is negative. Clamping to 0 gives callers one simple test
  // for "no tile here".
  key.mTileSize = {static_cast<std::int32_t>(std::max<std::int64_t>(x1 - x0, 0)),
                   static_cast<std::int32_t>(std::max<std::int64_t>(y1 - y0, 0))};
  key.mTileType = kReflowTile;
  return key;
}

// ---- Drawing (main loop)

std::int32_t KNReflowViewManager::drawTilesInRect(KNCanvas* canvas, const nqdoc::PageID& page,
                                                  const nq::IntegralRect& rect, const nq::IntegralRect& view_rect,
                                                  double font_size) {
  // Returns 2 when every tile touching the rectangle is painted and 0 otherwise. With a null
  // canvas it only answers that question: nothing is drawn and nothing is asked for.
  const KNReflowInfoKey info_key{page, font_size, screenSize().width};
  // Without this check an unknown layout would give height 0, every cell would be skipped, and the
  // result would be a false 2.
  if (!cachedReflowInfo(info_key)) return 0;
  const std::int32_t height = stripHeight(info_key);
  const nq::IntegralSize tile = getTileSize();
  if (tile.width <= 0 || tile.height <= 0) return 0;
  // A picture page's tiles are kept at zoom 1 whatever the font size, so the lookup has to use 1
  // as well.
  const double zoom = isImagePage(page) ? 1 : font_size;
  std::int32_t result = 2;
  // The last row is inclusive, so a rectangle ending exactly on a tile border, such as yMax 1536
  // with 768-pixel tiles, also visits row 2. The empty-intersection test below drops it.
  for (std::int32_t row = std::max(rect.yMin, 0) / tile.height; row <= rect.yMax / tile.height; ++row) {
    for (std::int32_t column = std::max(rect.xMin, 0) / tile.width; column <= rect.xMax / tile.width; ++column) {
      const KNTileKey key = tileAt(page, zoom, column, row, height);
      const nq::IntegralRect box{key.mPos.x, key.mPos.y, key.mPos.x + key.mTileSize.width,
                                 key.mPos.y + key.mTileSize.height};
      // The part of the tile inside the rectangle.
      const nq::IntegralRect v{std::max(box.xMin, rect.xMin), std::max(box.yMin, rect.yMin),
                               std::min(box.xMax, rect.xMax), std::min(box.yMax, rect.yMax)};
      if (key.mTileSize.width <= 0 || key.mTileSize.height <= 0 || v.xMin >= v.xMax || v.yMin >= v.yMax) continue;
      const std::shared_ptr<KNTile> found = m_tileCache->getTile(key, false);
      // A tile can be in the cache before it is painted, so being found is not enough. An
      // unfinished one counts as missing.
      if (found && found->getTileState() == kTileComplete) {
        if (canvas) {
          // Shifts strip coordinates to the view, while the source rectangle is relative to the
          // tile. For a band from 1000 drawn at 0, the tile at 768 is read from 232 and lands at
          // 0.
          const std::int32_t dx = view_rect.xMin - rect.xMin, dy = view_rect.yMin - rect.yMin;
          canvas->drawTile(found,
                           {v.xMin - box.xMin, v.yMin - box.yMin, v.xMax - box.xMin, v.yMax - box.yMin},
                           {v.xMin + dx, v.yMin + dy, v.xMax + dx, v.yMax + dy});
        }
        continue;
      }
      if (canvas) requestTile(key);
      // The loop goes on after a missing tile, so the painted ones still appear and all the
      // missing ones are asked for in one pass.
      result = 0;
    }
  }
  return result;
}

// Looks at the band the screen shows now, with a null canvas, so asking has no side effects on the
// tiles.
bool KNReflowViewManager::areVisibleTilesReady() {
  const std::int32_t y = getReflowPosition();
  const nq::IntegralSize screen = screenSize();
  const nq::IntegralRect band{0, y, screen.width, y + screen.height};
  return drawTilesInRect(nullptr, getCurrentPage(), band, band, getFontSize()) == 2;
}

std::int32_t KNReflowViewManager::drawVisibleTiles(KNCanvas& canvas, const nqdoc::PageID& page,
                                                   const nq::IntegralRect& rect, const nq::IntegralRect& view_rect) {
  const std::int32_t result = drawTilesInRect(&canvas, page, rect, view_rect, getFontSize());
  // Painting ahead starts only once the screen's own band is complete, so it does not compete with
  // visible tiles for the engine thread. The check uses the current page and position, which may
  // differ from the rectangle just drawn.
  if (areVisibleTilesReady()) preCacheTiles();
  return result;
}

// Called while drawing, so it only posts a step. The key is captured by value because the caller's
// key is a loop local that is gone when the step runs.
void KNReflowViewManager::requestTile(const KNTileKey& key) {
  postEngineStep(
      [this, key] {
        // The reader may have moved on while the step waited, so the page is tested when the step
        // runs, not when it is posted.
        if (!isPageNearCurrent({key.mPageID, key.mZoomLevel, screenSize().width})) return;
        KNTileKey target = key;
        // Whether the page is a picture may have become known only after the request was made.
        if (isImagePage(target.mPageID)) target.mZoomLevel = 1;
        // Room is made only for a tile that is not cached yet. Otherwise asking again for a cached
        // tile would cost another tile its place.
        if (!m_tileCache->hasTile(target) &&
            !m_tileCache->hasRoomForTile(target, m_tileCache->tileCount(), m_tileCache->pixelCount()))
          evictInvisibleTiles(1);
        renderTile(target, RunnableType::RenderTiles);
      },
      false, RunnableType::RenderTiles);
}

// Page, position and size are read inside the step, so a scroll that happens before it runs is
// taken into account. Unlike requestTile, this path also computes a missing layout, through
// requestTilesInRange.
void KNReflowViewManager::fetchVisibleContent() {
  postEngineStep(
      [this] {
        const nqdoc::PageID page = getCurrentPage();
        const std::int32_t y = getReflowPosition();
        const nq::IntegralSize screen = screenSize();
        KNTileKey key;
        key.mPageID = page;
        key.mZoomLevel = getFontSize();
        key.mTileType = kReflowTile;
        requestTilesInRange(key, 0, y, screen.width, y + screen.height, true, RunnableType::RenderTiles);
      },
      true);
}

void KNReflowViewManager::preCacheTiles() {
  // Posted under its own type, the one renderTile is given for painting ahead, so this work can be
  // cancelled separately from visible tiles.
  postEngineStep([this] { preCacheTilesImpl(); }, false, RunnableType::PreCacheTiles);
}

// ---- Tile work (engine thread)

bool KNReflowViewManager::renderTile(KNTileKey key, RunnableType cancel_type) {
  // Returns true if the tile is painted at the end, including when it already was, and false when
  // cancelled or failed. The cancel check comes before the cache is touched, so a cancelled step
  // leaves no unpainted tile behind.
  KNDocument* document = m_docViewManager ? m_docViewManager->getDocument() : nullptr;
  if (!document || KNThreadManager::shouldCancelMessage(document->getDocID(), cancel_type)) return false;
  const bool image = isImagePage(key.mPageID);
  if (image) key.mZoomLevel = 1;
  const std::shared_ptr<KNTile> tile = m_tileCache->getTile(key, true);
  // No surface for it: the band ends here as a failed paint.
  if (!tile) return false;
  if (tile->getTileState() == kTileComplete) return true;
  const nq::IntegralRect rect{0, 0, key.mTileSize.width, key.mTileSize.height};
  bool painted = false;
  if (image) {
    // The scale fits the page to the screen's width: a page 500 wide at zoom 1 on a 1000-pixel
    // screen is painted at 2. A width of 0 leaves the tile unpainted instead of dividing by it.
    const double width = m_docViewManager->getNavigationState()->getPageDisplayWidth(key.mPageID, 1);
    if (width > 0)
      painted = document->paintRectForThumbnail(tile.get(), rect, key.mPageID, key.mPos, screenSize().width / width);
  } else {
    const double scale = textScale(key.mZoomLevel);
    // The tile's position is in pixels and the layout is in unscaled units, hence the division: at
    // 1.2 pixels a unit, y 768 is 640 in the layout.
    if (scale > 0)
      painted = document->paintReflowRect(tile.get(), rect, key.mPageID,
                                          {key.mPos.x / scale, key.mPos.y / scale});
  }
  if (!painted) {
    // An unpainted tile left in the cache would use up one of the few places without ever being
    // drawable.
    m_tileCache->removeTile(key);
    return false;
  }
  // The state is set before the redraw is requested, because drawing passes over tiles that are
  // not complete.
  KNTileUtils::setTileState(tile, kTileComplete);
  m_docViewManager->requestCanvasRedraw(key);
  return true;
}

bool KNReflowViewManager::makeRoomAndRenderTile(const KNTileKey& key, std::vector<KNTileKey>& sorted,
                                                RunnableType cancel_type) {
  // With the cache full, the new tile may replace just the least important one, and only if it
  // ranks before it. False means it does not, and callers then stop.
  if (!m_tileCache->hasTile(key) &&
      !m_tileCache->hasRoomForTile(key, m_tileCache->tileCount(), m_tileCache->pixelCount())) {
    const TilePriorityContext context = priorityContext();
    const std::int32_t index = pageIndexOf(key.mPageID);
    auto victim = sorted.rend();
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
      // The list was taken before the band was started, so keys removed from the cache since then
      // are passed over. The first one still cached is the lowest ranked, and the search ends with
      // it either way.
      if (!m_tileCache->hasTile(*it)) continue;
      if (tileRanksBefore(key, index, *it, pageIndexOf(it->mPageID), context)) victim = it;
      break;
    }
    if (victim == sorted.rend()) return false;
    m_tileCache->removeTile(*victim);
    // A reverse iterator's base() points one past its element, so the iterator is advanced first
    // to erase the victim itself. Tiles painted during this band are not added to the list and so
    // are not picked as its victims.
    sorted.erase(std::next(victim).base());
  }
  return renderTile(key, cancel_type);
}

bool KNReflowViewManager::requestTilesInRange(const KNTileKey& key, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                                              std::int32_t y1, bool down, RunnableType cancel_type) {
  const KNReflowInfoKey info_key{key.mPageID, key.mZoomLevel, screenSize().width};
  // Computes the layout if needed. It must precede stripHeight, and also isImagePage, which both
  // read only what is already recorded.
  getReflowInfoImpl(info_key);
  const std::int32_t height = stripHeight(info_key);
  const nq::IntegralSize tile = getTileSize();
  if (tile.width <= 0 || tile.height <= 0) return false;
  const double zoom = isImagePage(key.mPageID) ? 1 : key.mZoomLevel;
  std::vector<KNTileKey> sorted = sortedTileKeys();
  const std::int32_t first = std::max(y0, 0) / tile.height, last = std::max(y1, 0) / tile.height;
  for (std::int32_t step = 0; step <= last - first; ++step) {
    // The direction decides which rows get painted if the work stops early: for rows 3 to 4 going
    // up, row 4 comes first, being nearer the screen.
    const std::int32_t row = down ? first + step : last - step;
    for (std::int32_t column = std::max(x0, 0) / tile.width; column <= std::max(x1, 0) / tile.width; ++column) {
      const KNTileKey t = tileAt(key.mPageID, zoom, column, row, height);
      if (t.mTileSize.width <= 0 || t.mTileSize.height <= 0) continue;
      const std::shared_ptr<KNTile> cached = m_tileCache->getTile(t, false);
      if (cached && cached->getTileState() == kTileComplete) {
        // A tile that was already painted sends no redraw from renderTile, so it is sent here, but
        // only for visible content. Painting ahead changes nothing on screen.
        if (cancel_type == RunnableType::RenderTiles) m_docViewManager->requestCanvasRedraw(t);
        continue;
      }
      // Ends the whole band at the first tile that is cancelled, fails or finds no room.
      // preCacheTilesImpl takes this as the signal to give up altogether.
      if (!makeRoomAndRenderTile(t, sorted, cancel_type)) return false;
    }
  }
  return true;
}

void KNReflowViewManager::evictInvisibleTiles(std::size_t count) {
  // Walked from the back, so the least important tiles go first. Fewer than the asked number go if
  // too few qualify.
  const std::vector<KNTileKey> sorted = sortedTileKeys();
  const nqdoc::PageID page = getCurrentPage();
  const double font_size = getFontSize();
  const std::int32_t y = getReflowPosition();
  const nq::IntegralSize screen = screenSize();
  std::size_t removed = 0;
  for (auto it = sorted.rbegin(); it != sorted.rend() && removed < count; ++it) {
    // The comparisons are strict, so a tile that merely touches the screen's edge is not visible:
    // the tile from 768 to 1536 is off screen at position 1536.
    const bool visible = it->mPageID == page && fourDecimals(it->mZoomLevel) == fourDecimals(font_size) &&
                         it->mPos.y + it->mTileSize.height > y && it->mPos.y < y + screen.height &&
                         it->mPos.x + it->mTileSize.width > 0 && it->mPos.x < screen.width;
    if (!visible && m_tileCache->removeTile(*it)) ++removed;
  }
}

void KNReflowViewManager::preCacheTilesImpl() {
  const nqdoc::PageID page = getCurrentPage();
  const double font_size = getFontSize();
  const std::int32_t y = getReflowPosition();
  const nq::IntegralSize screen = screenSize();
  const std::int32_t th = getTileSize().height;
  if (th <= 0) return;
  const RunnableType cancel = RunnableType::PreCacheTiles;
  KNTileKey key;
  key.mPageID = page;
  key.mZoomLevel = font_size;
  key.mTileType = kReflowTile;
  if (!requestTilesInRange(key, 0, y, screen.width, y + screen.height, true, cancel)) return;
  const std::int32_t height = stripHeight({page, font_size, screen.width});
  // Kept in 64 bits, since the steps below add up to two tile heights.
  std::int64_t below = std::int64_t{y} + screen.height, above = y;
  for (;;) {
    bool inside = false;
    // One tile row below, then one above.
    const std::int64_t b0 = std::max<std::int64_t>(below + th, 0), b1 = std::min<std::int64_t>(below + 2 * th, height);
    if (b0 < b1) {
      // Traced for position 3840, a screen 800 high and 768-pixel tiles: the band covers rows 5
      // and 6, this range 5408 to 6176 covers rows 7 and 8, and the one above, 2304 to 3072,
      // covers 4 and 3. Ranges overlap by a row, which costs little because painted tiles are
      // skipped.
      inside = true;
      if (!requestTilesInRange(key, 0, static_cast<std::int32_t>(b0), screen.width, static_cast<std::int32_t>(b1), true,
                               cancel))
        return;
    }
    const std::int64_t a0 = std::max<std::int64_t>(above - 2 * th, 0), a1 = std::min<std::int64_t>(above - th, height);
    if (a0 < a1) {
      inside = true;
      if (!requestTilesInRange(key, 0, static_cast<std::int32_t>(a0), screen.width, static_cast<std::int32_t>(a1), false,
                               cancel))
        return;
    }
    above -= th;
    // Stops when neither direction had any strip left. While one side still has some, the loop
    // goes on with that side alone.
    if (!inside) break;
    below += th;
  }
  // The page fully painted: the strips of the pages either side.
  if (!page.m_map) return;
  // The next page is painted from its top and the previous one from its bottom, the ends that
  // adjoin the current page.
  for (const auto& [neighbour, down] :
       {std::pair{page.m_map->GetNextPage(page), true}, std::pair{page.m_map->GetPreviousPage(page), false}}) {
    if (neighbour.empty()) continue;
    KNTileKey next = key;
    next.mPageID = neighbour;
    // The strip's height is needed before requestTilesInRange would compute the layout itself. A
    // neighbour with no height is skipped rather than ending the loop.
    getReflowInfoImpl({neighbour, font_size, screen.width});
    const std::int32_t strip = stripHeight({neighbour, font_size, screen.width});
    if (strip > 0 && !requestTilesInRange(next, 0, 0, screen.width, strip, down, cancel)) return;
  }
}

// ---- Tile priority

KNReflowViewManager::TilePriorityContext KNReflowViewManager::priorityContext() const {
  // A snapshot, so that one sort ranks all its tiles against the same position even if the view
  // scrolls meanwhile.
  return {getReflowPosition(), getFontSize(), pageIndexOf(getCurrentPage())};
}

// A strict order: two tiles equal in every criterion give false both ways, as std::stable_sort
// requires. Lower-ranked tiles are the first to give way.
bool KNReflowViewManager::tileRanksBefore(const KNTileKey& a, std::int32_t a_index, const KNTileKey& b,
                                          std::int32_t b_index, const TilePriorityContext& context) {
  auto fresh = [&](const KNTileKey& k) {
    // 10000 is zoom 1 in four decimals, the zoom of picture pages, whose tiles stay usable at any
    // font size.
    return fourDecimals(k.mZoomLevel) == fourDecimals(context.fontSize) || fourDecimals(k.mZoomLevel) == 10000;
  };
  if (fresh(a) != fresh(b)) return fresh(a);
  const std::int64_t da = std::abs(std::int64_t{a_index} - context.currentIndex);
  const std::int64_t db = std::abs(std::int64_t{b_index} - context.currentIndex);
  if (da != db) return da < db;
  // Equal distance but different pages means one on each side of the current page. With page 3
  // current, page 4 ranks before page 2.
  if (a_index != b_index) return a_index > context.currentIndex;
  if (fourDecimals(a.mZoomLevel) != fourDecimals(b.mZoomLevel)) return fourDecimals(a.mZoomLevel) < fourDecimals(b.mZoomLevel);
  if (a_index == context.currentIndex && fresh(a)) {
    // Distance is measured from the tile's top edge: at position 500, tiles at 400 and 600 tie,
    // and the later comparison picks 400.
    const std::int64_t ya = std::abs(std::int64_t{a.mPos.y} - context.position);
    const std::int64_t yb = std::abs(std::int64_t{b.mPos.y} - context.position);
    if (ya != yb) return ya < yb;
  } else if (a_index < context.currentIndex && a.mPos.y != b.mPos.y) {
    // On an earlier page the bottom is nearest to the reader, so the larger y ranks first.
    return a.mPos.y > b.mPos.y;
  }
  if (a.mPos.y != b.mPos.y) return a.mPos.y < b.mPos.y;
  return a.mPos.x < b.mPos.x;
}

// Most important first, so eviction reads the result from the back. The list is a snapshot and
// does not follow later changes of the cache.
std::vector<KNTileKey> KNReflowViewManager::sortedTileKeys() {
  std::vector<KNTileKey> keys = m_tileCache->getKeys();
  const TilePriorityContext context = priorityContext();
  std::stable_sort(keys.begin(), keys.end(), [&](const KNTileKey& a, const KNTileKey& b) {
    return tileRanksBefore(a, pageIndexOf(a.mPageID), b, pageIndexOf(b.mPageID), context);
  });
  return keys;
}

}  // namespace folivo
