// The container rendered tiles live in: keys to shared tiles, grouped by
// page and ordered by key within a page, with counts of tiles and pixels.
// Every operation takes the cache's mutex, so the main loop draws from it
// while the engine thread fills it; tiles handed out are shared, so one
// stays alive for its holder after it leaves the cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "viewer/core/kn_surface.h"

namespace folivo {

struct KNPageIDHash {
  std::size_t operator()(const nqdoc::PageID& page) const {
    return page.m_map ? static_cast<std::size_t>(page.m_id) : 0;
  }
};

class KNTileCache {
 public:
  virtual ~KNTileCache() = default;
  // One tile's size in pixels.
  virtual nq::IntegralSize getTileSize(nq::IntegralSize screen_size) = 0;
  // Whether another tile of the key may be added to the counts given.
  virtual bool hasRoomForTile(const KNTileKey& key, std::size_t tile_count,
                              std::size_t pixel_count) = 0;
};

class KNTileCacheIOS : public KNTileCache {
 public:
  // Tiles of kinds other than thumbnails held at most, in the caches a
  // room question counts together.
  static constexpr std::size_t kMaxTiles = 10;

  // The main screen in pixels (the argument is not used).
  nq::IntegralSize getTileSize(nq::IntegralSize screen_size) override;
  // Thumbnails always; other tiles while fewer than kMaxTiles are held.
  bool hasRoomForTile(const KNTileKey& key, std::size_t tile_count, std::size_t pixel_count) override;

  // The cached tile; with create, a missing one is made (and counted) and
  // null answered only when no surface could be made.
  std::shared_ptr<KNTile> getTile(const KNTileKey& key, bool create);
  bool hasTile(const KNTileKey& key);
  // Whether the key was there; the counts fall with it.
  bool removeTile(const KNTileKey& key);
  // Sets the key's tile (adding the entry when missing); counts unchanged.
  void putTile(const KNTileKey& key, std::shared_ptr<KNTile> tile);
  // Every key, page after page, each page's in key order.
  std::vector<KNTileKey> getKeys();
  std::vector<KNTileKey> getKeys(const nqdoc::PageID& page);
  void clear();
  std::size_t tileCount();
  std::size_t pixelCount();

 protected:
  // Makes a missing tile's surface (the platform's cache tile).
  virtual std::shared_ptr<KNTile> makeTile(const KNTileKey& key);

 private:
  std::mutex m_mutex;
  std::size_t m_pixelCount = 0;
  std::size_t m_tileCount = 0;
  std::unordered_map<nqdoc::PageID, std::map<KNTileKey, std::shared_ptr<KNTile>>, KNPageIDHash> m_pages;
};

}  // namespace folivo
