// What the viewer's core asks of a document's view manager: the restart of
// tile pre-caching after other work, whether the pages are drawn at all
// (the page-organising view may cover them), and, for the loader manager,
// the handlers' save and close notices, the reading position and the
// emptying of the caches. The view manager proper answers them; the
// defaults are those of a view with no handlers, tiles or position.
#pragma once

#include <cstdint>

#include "docapi/nq/document.h"

namespace folivo {

// Where the view stands: the page, the scroll offset in pixels, the zoom,
// the reflow font size and the view mode.
struct KNNavigationPosition {
  nqdoc::PageID page;
  std::int32_t scrollX = 0;
  std::int32_t scrollY = 0;
  double zoom = 0;
  float reflowFontSize = 0;
  std::int32_t viewMode = 4;
};

class KNDocViewManager {
 public:
  virtual ~KNDocViewManager() = default;
  // Restarts tile pre-caching after delay milliseconds; at most one restart
  // is pending at a time.
  virtual void scheduleFetchTiles(int delay_ms) = 0;
  virtual bool isRenderingEnabled() const = 0;

  // Every handler is told, in handler order (main loop).
  virtual void docWillSave() {}
  virtual void docDidSave() {}
  virtual void docWillClose() {}
  virtual void docDidSwapFilePath() {}
  virtual KNNavigationPosition getNavigationPosition() { return {}; }
  // The index of the page in the document; -2 when it is none of its pages.
  virtual std::int32_t getPageIndex(const nqdoc::PageID&) { return -2; }
  // Empties the tile caches (and the thumbnail cache when asked) without
  // waiting.
  virtual void clearCaches(bool thumbnails) {}
  // Releases the tiles off screen and empties the thumbnail cache.
  virtual void releaseOffscreenTilesAndThumbnails(bool wait) {}
};

}  // namespace folivo
