// Which tiles leave the page caches when a new one must come in, and the
// filling of the caches ahead of need (engine thread).
#include <algorithm>

#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_tile_manager.h"

namespace folivo {

bool KNTileManager::freeCacheSpace() {
  bool removed = false;
  for (KNTileCacheIOS* cache : {page_cache_.get(), overlay_cache_.get()})
    for (const KNTileKey& key : cache->getKeys())
      if (!isTileVisible(key)) removed = cache->removeTile(key) || removed;
  return removed;
}

void KNTileManager::preCacheTiles() {}

}  // namespace folivo
