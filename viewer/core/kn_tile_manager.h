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
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "docapi/nq/document.h"
#include "docapi/nq/geometry.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_canvas.h"
#include "viewer/core/kn_tile_cache.h"
#include "viewer/core/kn_tile_utils.h"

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

// The cells of a grid of columns x rows in the walking order of a region
// (0, or any value outside 1 to 7: rows top down, columns left to right;
// 1 rows bottom up; 2 columns right to left; 3 both; 4 to 7 the same
// with columns outside), as (column, row).
std::vector<nq::IntegralPoint> traversalOrder(std::int32_t columns, std::int32_t rows,
                                              std::int32_t order);

// What the caches went through, for the scrolling checks and the
// benchmark (any thread).
struct KNTileCounts {
  std::uint64_t painted = 0;         // page tiles painted complete
  std::uint64_t preCached = 0;       // of them, painted by pre-caching
  std::uint64_t preCachedShown = 0;  // pre-cached tiles later drawn
  std::uint64_t evicted = 0;         // tiles removed to make room
  std::uint64_t evictedUnseen = 0;   // pre-cached tiles evicted before drawn
  std::uint64_t thumbnails = 0;      // thumbnails asked of the thumbnail manager
};

// A pre-caching job's lists: the page cache's keys at its start, most
// valuable first (victims come from the end); the keys it has visited,
// which it never evicts; and those it evicted, which it never paints again
// (it judged them worth less than what it kept).
struct KNPreCacheLists {
  std::vector<KNTileKey> evictionOrder;
  std::vector<KNTileKey> visited;
  std::vector<KNTileKey> evicted;
};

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
  // While the view zooms: the tiles of another zoom (the zoom being left)
  // under the view rectangle, which is in pixels at the current zoom and is
  // mapped to the tile zoom through both zooms' gutters, then moved by the
  // origin; drawn unscaled at the destination (grey first unless the GPU
  // paints), none requested and no overlay tiles asked for.
  std::int32_t drawTilesAtZoom(KNCanvas& canvas, const nq::IntegralRect& view_rect,
                               const nq::IntegralRect& destination, nq::IntegralPoint origin,
                               const nqdoc::PageID& page, PDFViewMode mode, double tile_zoom);
  // The same check without drawing or requesting.
  std::int32_t areTilesComplete(const nq::IntegralRect& layout_rect, const nqdoc::PageID& page,
                                PDFViewMode mode, bool need_overlays, double zoom);
  bool areVisibleTilesComplete(bool need_overlays);
  void requestTile(const KNTileKey& key);
  void requestOverlayTile(const KNTileKey& key);
  // Comments or fields changed in the page rectangle.
  void invalidateOverlayTiles(const nq::DocRect& rect, const nqdoc::PageID& page);
  // Posts the pre-caching job (replacing one not yet run) while the view
  // renders, the preference and the application allow it and the document
  // is open.
  void preCacheTiles();
  void setScreenSize(nq::IntegralSize size);
  // Night mode was toggled: every tile discarded.
  void discardTiles();
  void clearCache(bool wait);
  void releaseOffscreenTiles(bool wait);
  // Every tile of the page goes (waits for the engine thread).
  void removeTilesForPage(const nqdoc::PageID& page);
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
  // The parts of pages on screen, from the view's snapshot.
  std::vector<KNPageRegion> getVisiblePageRects();
  bool isTileVisible(const KNTileKey& key);

  // ---- Engine thread: eviction
  // Makes room for one tile: an overlay tile off screen, else the least
  // valuable page tile that serves the screen in no way, else one fallback
  // tile per visible region. Whether anything went.
  bool freeCacheSpace();
  // The zoom the page's tiles are expected at: the view's zoom on the
  // current page (every page in continuous mode), the fit zoom elsewhere.
  double getZoomForPage(const nqdoc::PageID& page);
  bool isCurrentPage(const nqdoc::PageID& page);
  // A tile of the page just before or after the current one (pair, in the
  // two-page modes) at its expected zoom.
  bool isNeighbourPageTile(const KNTileKey& key);
  // A complete tile of another zoom that the views show in place of the
  // visible tiles not yet complete.
  bool isNeededAsFallback(const KNTileKey& key);
  // The keys most valuable first, for the view context (stable).
  std::vector<KNTileKey> orderTilesForEviction(std::vector<KNTileKey> keys,
                                               const KNViewContext& context);
  // Of one page's keys, those usable in place of the region's tiles,
  // least useful first.
  std::vector<KNTileKey> getFallbackTiles(const std::vector<KNTileKey>& keys,
                                          const KNPageRegion& region);
  void removeTileFromCaches(const KNTileKey& key);

  // ---- Engine thread: pre-caching (false: stop the phase)
  void preCacheJob();
  bool preCacheRect(const KNPageRegion& region, KNPreCacheLists& lists);
  bool preCacheLayoutRect(const nq::IntegralRect& rect, std::int32_t order,
                          const KNViewContext& context, KNPreCacheLists& lists);
  void preCacheNeighbourPages(const KNViewContext& context, const KNPageRange& visible,
                              std::int32_t max_distance, KNPreCacheLists& lists);
  void preCacheAroundView(const KNViewContext& context, KNPreCacheLists& lists);
  bool makeRoomForPreCache(const KNTileKey& key, KNPreCacheLists& lists);
  // The first and last page on screen, as the visible regions give them.
  KNPageRange getVisiblePageRange(const KNViewContext& context);

  // ---- Engine thread: updates after an edit
  // Repaints the tiles at zoom under the page rectangle in place (page
  // tiles, then their overlay tiles); true when done.
  bool updateTiles(const KNDocRect& rect, double zoom);
  void removeTilesAtDifferentZoom(const KNDocRect& rect, double zoom);
  void removeTiles(const nq::RealRect& rect, const nqdoc::PageID& page);

  KNTileCounts getCounts();
  // Told of every page tile painted complete (true) and evicted (false),
  // on the engine thread (tests and the benchmark).
  using TileListener = std::function<void(const KNTileKey&, bool painted)>;
  void setTileListener(TileListener listener);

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
  // The tile's area scaled to the region's zoom and clipped to it.
  static nq::IntegralRect zoomedPart(const KNTileKey& key, const KNPageRegion& region);
  nq::IntegralSize pageSize(const nqdoc::PageID& page, double zoom);
  void noteShown(const KNTileKey& key);
  void notePainted(const KNTileKey& key);
  void noteEvicted(const KNTileKey& key);
  void countThumbnailRequest();
  // The renderer's answer whether the page has comments or fields drawn
  // over it, asked once for the page rather than for each of its tiles
  // (a page of thousands of links took the renderer a second a question).
  bool pageHasAnnotations(KNDocument& doc, const nqdoc::PageID& page, const nq::DocRect& bounds);
  // Comments, content or the caches changed: the next tile asks again.
  void forgetPageAnnotations();

  std::unique_ptr<KNTileCacheIOS> page_cache_;
  std::unique_ptr<KNTileCacheIOS> overlay_cache_;
  nq::IntegralSize tile_size_;
  KNDocViewManager* view_manager_;
  std::shared_ptr<KNTile> current_tile_;
  std::uint64_t id_;
  // The running pre-caching job's lists (its paints count as pre-cached,
  // and the room its overlay tiles need is made by its rules).
  KNPreCacheLists* pre_cache_lists_ = nullptr;
  std::mutex counts_mutex_;
  KNTileCounts counts_;
  // Pre-cached keys not drawn yet (a key leaves when drawn or evicted).
  std::set<KNTileKey> unseen_;
  TileListener tile_listener_;
  std::mutex page_annotations_mutex_;
  std::optional<std::pair<nqdoc::PageID, bool>> page_annotations_;
  std::uint64_t page_annotations_generation_ = 0;
};

}  // namespace folivo
