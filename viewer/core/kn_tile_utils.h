// What is done to the tiles of a cache as a whole: states set with night
// mode applied, tiles discarded or removed by page, rectangle or zoom, and
// the refresh of a changed page region. A refresh paints the region once
// into a scratch tile and copies the pixels into every cached tile the
// region touches, rather than painting tile after tile; it runs on the
// engine thread and reports back to the main loop under the request
// number the view manager handed out.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "docapi/nq/geometry.h"
#include "viewer/core/kn_runnable.h"
#include "viewer/core/kn_tile_cache.h"
#include "viewer/core/kn_tile_key.h"

namespace folivo {

class KNDocViewManager;

using KNPageTileCache = KNTileCacheIOS;
using KNTileObj = std::shared_ptr<KNTile>;

class KNTileUtils {
 public:
  KNTileUtils() = delete;

  // Sets the state; a tile reaching 5 in night mode is turned grey first,
  // unless its pixels are grey already.
  static void setTileState(const KNTileObj& tile, std::int32_t state, bool already_grey = false);
  // Every tile of the cache to state 6 (none is removed).
  static void discardAllTiles(KNPageTileCache& cache);

  // ---- Engine thread (a broken invariant on the main loop)
  // The page's tiles overlapping the page rectangle, converted at each
  // tile's own zoom; tiles that only touch it stay.
  static void removeTiles(KNPageTileCache& cache, KNDocViewManager* view_manager,
                          const nq::RealRect& rect, const nqdoc::PageID& page);
  static void removeTilesForPage(KNPageTileCache& cache, const nqdoc::PageID& page);
  // removeTiles for the rectangle's page, sparing the tiles at zoom.
  static void removeTilesAtDifferentZoom(KNPageTileCache& cache, KNDocViewManager* view_manager,
                                         const KNDocRect& rect, double zoom);
  // Paints region (page-view pixels of the template's page at its zoom)
  // into the scratch tile, once, then copies it into the listed tiles that
  // are stale (state 4), which become complete. The overlay pass paints
  // over what the scratch holds; redraw asks the views to draw the region
  // again. False when the paint failed or the template's kind has no
  // painter.
  static bool updateTilesImpl(KNDocViewManager* view_manager, KNPageTileCache& cache,
                              const std::vector<KNTileKey>& keys, bool overlay_pass,
                              const nq::IntegralRect& region, const KNTileKey& template_key,
                              bool redraw, const KNTileObj& scratch);
  static void copyIntoTiles(KNDocViewManager* view_manager, KNPageTileCache& cache,
                            const std::vector<KNTileKey>& keys, const KNTileObj& scratch,
                            const KNTileKey& region_key, bool redraw);

  // ---- Main loop
  // Cancels the document's pending pre-caching and thumbnails, then posts
  // the refresh of the rectangles at zoom under the request number.
  static void updateTiles(KNDocViewManager* view_manager, const std::vector<KNDocRect>& rects,
                          std::int64_t generation, double zoom);

  // Whether the page rectangle can be turned into pixels at zoom: finite,
  // and within the integer range in the page's pixels (a /Rect of 1e38 is
  // neither refreshed nor recreated).
  static bool isConvertible(KNDocViewManager* view_manager, const KNDocRect& rect, double zoom);
};

// The refresh on the engine thread: per rectangle the tiles of other zooms
// go, those at the zoom are repainted through the tile manager and the
// thumbnail manager; back on the main loop the tiles of every rectangle
// are recreated when not all was done, and the handlers hear the request
// number.
class KNUpdateTilesRunnable final : public KNRunnable {
 public:
  KNUpdateTilesRunnable(KNDocument* document, KNDocViewManager* view_manager,
                        std::vector<KNDocRect> rects, double zoom, std::int64_t generation)
      : KNRunnable(document),
        view_manager_(view_manager),
        rects_(std::move(rects)),
        zoom_(zoom),
        generation_(generation) {}
  void operator()() override;
  RunnableType getRunnableType() const override { return RunnableType::RenderTiles; }

 private:
  KNDocViewManager* view_manager_;
  std::vector<KNDocRect> rects_;
  double zoom_;
  std::int64_t generation_;
};

}  // namespace folivo
