// What the engine thread's facade asks of a document's view manager: the
// restart of tile pre-caching after other work, and whether the pages are
// drawn at all (the page-organising view may cover them).
#pragma once

namespace folivo {

class KNDocViewManager {
 public:
  virtual ~KNDocViewManager() = default;
  // Restarts tile pre-caching after delay milliseconds; at most one restart
  // is pending at a time.
  virtual void scheduleFetchTiles(int delay_ms) = 0;
  virtual bool isRenderingEnabled() const = 0;
};

}  // namespace folivo
