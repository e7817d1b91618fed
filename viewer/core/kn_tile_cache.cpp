/*
 * Stores rendered tiles in a two-level map, page first and then key, with running totals of tiles
 * and pixels beside it so that the counts need no walk. getTile with create set is where an entry
 * is made and counted; removeTile and clear take the counts back, while putTile swaps a surface
 * without touching them. Each access to the map holds m_mutex, and references given up by removal,
 * replacement or clearing are released after the lock.
 */
#include "viewer/core/kn_tile_cache.h"

#include "viewer/core/kn_app.h"
#include "viewer/core/kn_tile_ios.h"

namespace folivo {
namespace {

// Widens each side before multiplying, since 50000 by 50000 is 2,500,000,000 and would not fit a
// 32-bit int. A negative side counts as 0.
std::size_t pixelsOf(const KNTileKey& key) {
  return static_cast<std::size_t>(std::max(key.mTileSize.width, 0)) *
         static_cast<std::size_t>(std::max(key.mTileSize.height, 0));
}

}  // namespace

nq::IntegralSize KNTileCacheIOS::getTileSize(nq::IntegralSize) {
  const KNScreenSize screen = KNApp::Get().getScreenSize();
  return {screen.width, screen.height};
}

bool KNTileCacheIOS::hasRoomForTile(const KNTileKey& key, std::size_t tile_count, std::size_t) {
  return key.mTileType == kThumbnailTile || tile_count < kMaxTiles;
}

std::shared_ptr<KNTile> KNTileCacheIOS::makeTile(const KNTileKey& key) {
  return KNTileIOS::createCacheTile(key);
}

std::shared_ptr<KNTile> KNTileCacheIOS::getTile(const KNTileKey& key, bool create) {
  std::lock_guard lock(m_mutex);
  if (!create) {
    const auto page = m_pages.find(key.mPageID);
    if (page == m_pages.end()) return nullptr;
    const auto entry = page->second.find(key);
    return entry == page->second.end() ? nullptr : entry->second;
  }
  // Indexing inserts a null entry when the key is missing, so a null slot means the tile has still
  // to be made.
  std::shared_ptr<KNTile>& slot = m_pages[key.mPageID][key];
  if (!slot) {
    slot = makeTile(key);
    if (!slot) {
      // The indexing above left an empty entry behind. Erasing it keeps hasTile and getKeys from
      // reporting a key that has no tile.
      m_pages[key.mPageID].erase(key);
      return nullptr;
    }
    m_pixelCount += pixelsOf(key);
    ++m_tileCount;
  }
  return slot;
}

bool KNTileCacheIOS::hasTile(const KNTileKey& key) {
  std::lock_guard lock(m_mutex);
  const auto page = m_pages.find(key.mPageID);
  return page != m_pages.end() && page->second.count(key) != 0;
}

bool KNTileCacheIOS::removeTile(const KNTileKey& key) {
  std::shared_ptr<KNTile> removed;
  {
    std::lock_guard lock(m_mutex);
    const auto page = m_pages.find(key.mPageID);
    if (page == m_pages.end()) return false;
    const auto entry = page->second.find(key);
    if (entry == page->second.end()) return false;
    removed = std::move(entry->second);
    page->second.erase(entry);
    m_pixelCount -= pixelsOf(key);
    --m_tileCount;
  }
  // Outside the lock: the tile may go with this last reference.
  if (auto* ios = dynamic_cast<KNTileIOS*>(removed.get()); ios && ios->platformTile())
    ios->platformTile()->removedFromCache();
  return true;
}

void KNTileCacheIOS::putTile(const KNTileKey& key, std::shared_ptr<KNTile> tile) {
  // Declared before the lock so that it is destroyed after it: the replaced tile's reference is
  // dropped with the mutex free.
  std::shared_ptr<KNTile> previous;
  std::lock_guard lock(m_mutex);
  previous = std::exchange(m_pages[key.mPageID][key], std::move(tile));
}

std::vector<KNTileKey> KNTileCacheIOS::getKeys() {
  std::lock_guard lock(m_mutex);
  std::vector<KNTileKey> keys;
  keys.reserve(m_tileCount);
  for (const auto& [page, tiles] : m_pages)
    for (const auto& [key, tile] : tiles) keys.push_back(key);
  return keys;
}

std::vector<KNTileKey> KNTileCacheIOS::getKeys(const nqdoc::PageID& page) {
  std::lock_guard lock(m_mutex);
  std::vector<KNTileKey> keys;
  const auto found = m_pages.find(page);
  if (found != m_pages.end())
    for (const auto& [key, tile] : found->second) keys.push_back(key);
  return keys;
}

void KNTileCacheIOS::clear() {
  decltype(m_pages) gone;
  std::lock_guard lock(m_mutex);
  gone.swap(m_pages);
  m_pixelCount = 0;
  m_tileCount = 0;
}

std::size_t KNTileCacheIOS::tileCount() {
  std::lock_guard lock(m_mutex);
  return m_tileCount;
}

std::size_t KNTileCacheIOS::pixelCount() {
  std::lock_guard lock(m_mutex);
  return m_pixelCount;
}

}  // namespace folivo
