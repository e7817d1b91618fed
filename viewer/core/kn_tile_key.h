// What identifies a tile: its corner in the pixels of its page at its zoom,
// the zoom, the page, its size and its kind. Zooms count as equal at four
// decimal places, so a tile survives the small differences a zoom picks up
// on its way through the views. Also the tile states and overlay
// requirements every tile carries, and the page region lists of the tile
// managers.
#pragma once

#include <cstdint>

#include "docapi/nq/document.h"
#include "docapi/nq/geometry.h"
#include "docapi/nq/utilities.h"

namespace folivo {

// Tile kinds.
inline constexpr std::int32_t kPageTile = 0;
inline constexpr std::int32_t kThumbnailTile = 1;
inline constexpr std::int32_t kReflowTile = 2;

// Tile states: 1 no pixel storage, 2 nothing painted yet, 3 partly
// painted, 4 stale (shown until repainted), 5 painted and current, 6
// discarded (final).
inline constexpr std::int32_t kTileNoStorage = 1;
inline constexpr std::int32_t kTileEmpty = 2;
inline constexpr std::int32_t kTilePartial = 3;
inline constexpr std::int32_t kTileStale = 4;
inline constexpr std::int32_t kTileComplete = 5;
inline constexpr std::int32_t kTileDiscarded = 6;

// Overlay requirements of a page tile: 1 not yet known, 2 comments or
// fields lie on it (an overlay tile is painted), 3 none do.
inline constexpr std::int32_t kOverlayUnknown = 1;
inline constexpr std::int32_t kOverlayNeeded = 2;
inline constexpr std::int32_t kOverlayNone = 3;

// A rectangle of a page at a zoom, in that page's pixels; order selects how
// pre-caching walks it (0 in the visible list).
struct KNPageRegion {
  nqdoc::PageID page;
  double zoom = 0;
  nq::IntegralRect rect;
  std::int32_t order = 0;
};

// The first and last page of a range (on screen, or to walk).
struct KNPageRange {
  nqdoc::PageID first;
  nqdoc::PageID last;
};

// A rectangle in a page's space (points, y up) with its page: what an edit
// or a repaint request of the engine names.
struct KNDocRect : nq::DocRect {
  nqdoc::PageID page;
  KNDocRect() = default;
  KNDocRect(double x_min, double y_min, double x_max, double y_max, nqdoc::PageID on = {})
      : nq::DocRect{x_min, y_min, x_max, y_max}, page(on) {}
  KNDocRect(const nq::DocRect& rect, nqdoc::PageID on = {}) : nq::DocRect(rect), page(on) {}
  nq::RealRect real() const { return {xMin, yMin, xMax, yMax}; }
};

struct KNTileKey {
  nq::IntegralPoint mPos;
  double mZoomLevel = 0;
  nqdoc::PageID mPageID;
  nq::IntegralSize mTileSize;
  std::int32_t mTileType = kPageTile;

  // Position, far corner, zoom (at four decimals), page and kind.
  bool operator==(const KNTileKey& other) const;
  // Page id, zoom (at four decimals), x, y, width, height: the page map
  // and the kind take no part.
  bool operator<(const KNTileKey& other) const;
  // The rectangles overlap strictly, at the same zoom, page and kind.
  bool overlaps(const KNTileKey& other) const;
  // The key's rectangle scaled to the region's zoom (rounded half away from
  // zero) overlaps the region's rectangle strictly, on the same page.
  bool intersectsZoomedRect(const KNPageRegion& region) const;
  // mPos to mPos + mTileSize, saturated to 32 bits.
  nq::IntegralRect rect() const;
};

// Whether two rectangles share pixels (touching edges do not).
bool strictlyOverlap(const nq::IntegralRect& a, const nq::IntegralRect& b);
// The common part; empty (all zero) when they do not overlap strictly.
nq::IntegralRect intersection(const nq::IntegralRect& a, const nq::IntegralRect& b);

}  // namespace folivo
