// A document opened as the viewer opens it (loader manager, engine thread,
// main loop), laid out continuous at a zoom on a screen of a given size,
// its page tiles painted by the viewer's tile manager. What `folivo tiles`
// runs, and its tests, benchmark and fuzz harness.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "viewer/core/kn_surface.h"

namespace folivo::cli {

struct ViewerTilesOptions {
  std::int32_t screenWidth = 1920, screenHeight = 1080;  // points
  double scale = 1;
  bool night = false;
  bool gpu = false;
  // Whether the tile manager fills its caches ahead of need (the
  // scrolling benchmark); a command painting the tiles it asks for does not.
  bool preCache = false;
  std::optional<std::string> password;
};

// One tile as drawn: the overlay tile where the page has comments or
// fields there, else the page tile.
// What a scripted scroll went through.
struct ScrollRun {
  std::int32_t steps = 0;
  std::uint64_t painted = 0, preCached = 0, preCachedShown = 0, evicted = 0, evictedUnseen = 0;
  std::uint64_t thumbnails = 0;
};

struct DrawnTile {
  KNTileKey key;
  std::shared_ptr<KNTile> tile;
  bool overlay = false;
};

class ViewerTiles {
 public:
  enum class Opened { kOk, kCannotOpen, kPassword };

  explicit ViewerTiles(const ViewerTilesOptions& options);
  ~ViewerTiles();
  ViewerTiles(const ViewerTiles&) = delete;
  ViewerTiles& operator=(const ViewerTiles&) = delete;

  // Why tiles are painted on the CPU although the GPU was asked for ("" when
  // it was not, or when the GPU paints them).
  const std::string& gpuNote() const;
  Opened open(const std::string& path);
  std::int32_t pageCount() const;
  // Continuous layout at the zoom (none: the page's fit zoom), index from
  // 0; answers the zoom in force.
  double layOut(std::int32_t page, std::optional<double> zoom);
  // How many tiles the page has at the zoom in force.
  std::uint64_t tileCount() const;
  // The page's tile keys at the zoom in force, rows then columns.
  std::vector<KNTileKey> tileKeys() const;
  // Scrolls the tile on screen and has the tile manager paint it (and its
  // overlay) as a view drawing it would; none when it cannot be painted.
  std::optional<DrawnTile> paintTile(const KNTileKey& key);
  // The page's thumbnail as the thumbnail manager paints it (index from 0;
  // the layout need not be made first); none when it cannot be painted.
  std::shared_ptr<KNTile> paintThumbnail(std::int32_t page);
  // The pixels per inch of a tile key's zoom (the thumbnail's, say).
  double dpiOf(const KNTileKey& key) const;
  // Continuous at the fit from the page (index from 0), one screen a step
  // until pages have gone by, each step drawing until its tiles are
  // complete, then letting pre-caching run (with preCache set).
  ScrollRun scroll(std::int32_t first, std::int32_t pages);
  // The tiles under the page rectangles brought up to date as after an
  // edit (waits until the handlers are told).
  void updateTiles(const std::vector<KNDocRect>& rects);
  // Empties the tile caches (benchmarks paint the same tile again).
  void clearCaches();
  // The pixels per inch of the zoom in force.
  double dpi() const;
  // The tile pixels as RGB rows.
  static std::vector<std::uint8_t> rgbOf(const std::shared_ptr<KNTile>& tile);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace folivo::cli
