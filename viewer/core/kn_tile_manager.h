// The page tiles of one document view: requests for page pixels become
// screen-sized tiles painted on the engine thread, and cached tiles are
// drawn onto canvases on the main loop (which never paints). Two caches:
// the page tiles, and for tiles whose area holds comments or form fields
// an overlay tile, a copy of the page tile with those painted over it.
//
// The engine thread learns what is on screen only from the view's
// published snapshot; work posted for a tile that has left the screen
// meanwhile is dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "docapi/nq/document.h"
#include "docapi/nq/geometry.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_canvas.h"
#include "viewer/core/kn_tile_cache.h"

namespace folivo {

class KNDocViewManager;
class KNDocument;
struct KNViewContext;

// Drawing results: nothing met the area, something was missing, partial,
// stale or without its overlay, complete.
inline constexpr std::int32_t kDrawNothing = 0;
inline constexpr std::int32_t kDrawIncomplete = 1;
inline constexpr std::int32_t kDrawComplete = 2;

// A running result merged with the next one.
std::int32_t mergeDrawResults(std::int32_t running, std::int32_t next);

namespace KNTileUtils {
// Sets the state; a tile reaching 5 in night mode is turned grey first.
void setTileState(const std::shared_ptr<KNTile>& tile, std::int32_t state);
// Every tile of the cache to state 6.
void discardAllTiles(KNTileCacheIOS& cache);
}  // namespace KNTileUtils

class KNTileManager {
 public:
  // Both caches made empty; the tile size read from the page cache.
  KNTileManager(KNDocViewManager* view_manager, nq::IntegralSize screen_size);
  // With caches of the caller's kind (tests: tiles that watch their paint).
  KNTileManager(KNDocViewManager* view_manager, nq::IntegralSize screen_size,
                std::unique_ptr<KNTileCacheIOS> page_cache, std::unique_ptr<KNTileCacheIOS> overlay_cache);
  // Work still queued for the manager finds it gone and does nothing.
  ~KNTileManager();
  KNTileManager(const KNTileManager&) = delete;
  KNTileManager& operator=(const KNTileManager&) = delete;

  // ---- Main loop
  // Draws the layout rectangle's tiles at the destination (grey first
  // unless the GPU paints), requesting what is missing.
  std::int32_t drawTiles(KNCanvas& canvas, const nq::IntegralRect& layout_rect,
                         const nq::IntegralRect& destination, const nqdoc::PageID& page,
                         PDFViewMode mode, bool need_overlays, double zoom);
  // The same check without drawing or requesting.
  std::int32_t areTilesComplete(const nq::IntegralRect& layout_rect, const nqdoc::PageID& page,
                                PDFViewMode mode, bool need_overlays, double zoom);
  bool areVisibleTilesComplete(bool need_overlays);
  void requestTile(const KNTileKey& key);
  void requestOverlayTile(const KNTileKey& key);
  // Comments or fields changed in the page rectangle.
  void invalidateOverlayTiles(const nq::DocRect& rect, const nqdoc::PageID& page);
  // Filling the caches ahead of need is not done yet: nothing.
  void preCacheTiles() {}
  void setScreenSize(nq::IntegralSize size);
  // Night mode was toggled: every tile discarded.
  void discardTiles();
  void clearCache(bool wait);
  void releaseOffscreenTiles(bool wait);
  // Tells the view's handlers to draw the key's area again (and the part
  // of it on screen at the view's zoom).
  void requestRedraw(const KNTileKey& key);

  // ---- Engine thread
  bool isTileStillWanted(const KNTileKey& key);
  bool wantsPaintProgress() const { return true; }
  void paintProgress(nqdoc::Surface* surface, std::int32_t progress);
  // Paints the key's page tile; true when it is complete.
  bool renderTile(const KNTileKey& key);
  void renderOverlayTile(const KNTileKey& key);
  void updateOverlayRequirement(const KNTileKey& key, bool redraw);
  // Makes room in the caches: the tiles off screen go.
  void freeCacheSpace();
  // The parts of pages on screen, from the view's snapshot.
  std::vector<KNPageRegion> getVisiblePageRects();
  bool isTileVisible(const KNTileKey& key);

  KNTileCacheIOS& getPageCache() { return *page_cache_; }
  KNTileCacheIOS& getOverlayCache() { return *overlay_cache_; }
  nq::IntegralSize getTileSize() const { return tile_size_; }
  KNDocViewManager* getViewManager() const { return view_manager_; }

  // The key of the grid cell at (column, row) of the page, clipped to the
  // page's size in pixels.
  static KNTileKey keyForCell(const nqdoc::PageID& page, double zoom, nq::IntegralSize tile,
                              nq::IntegralSize page_size, std::int32_t column, std::int32_t row);

 private:
  std::int32_t drawRect(KNCanvas* canvas, const nq::IntegralRect& layout_rect,
                        const nq::IntegralRect& destination, const nqdoc::PageID& page,
                        PDFViewMode mode, bool no_requests, bool need_overlays, double zoom,
                        bool use_overlays);
  std::int32_t drawPageRect(KNCanvas* canvas, const nq::IntegralRect& source,
                            const nq::IntegralRect& destination, const nqdoc::PageID& page,
                            bool no_requests, bool need_overlays, bool use_overlays, double zoom);
  std::int32_t drawTileRect(KNCanvas& canvas, const KNTileKey& key,
                            const std::shared_ptr<KNTile>& tile, const nq::IntegralRect& source,
                            const nq::IntegralRect& destination, bool no_requests,
                            bool need_overlays, bool use_overlays);
  // Posts work for this manager; it runs only while the manager is still
  // its document's.
  void postToEngine(RunnableType type, std::function<void(KNTileManager&)> work);
  KNDocument* document() const;
  bool admits(const KNTileKey& key);
  bool nightMode() const;

  std::unique_ptr<KNTileCacheIOS> page_cache_;
  std::unique_ptr<KNTileCacheIOS> overlay_cache_;
  nq::IntegralSize tile_size_;
  KNDocViewManager* view_manager_;
  std::shared_ptr<KNTile> current_tile_;
  std::uint64_t id_;
};

}  // namespace folivo
