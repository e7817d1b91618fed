// One small rendering of each page, the thumbnail, for the views that need
// a whole page at a glance (placeholders behind the page tiles, pictures
// while zooming, the page-organising grid). Thumbnails are tiles of kind 1
// in a cache of their own, fitted into a box of a quarter of the longer
// screen side (at least 152 x 162), painted on the engine thread, at most
// 20 kept; pages asked for with rendering are remembered (at most 20, the
// farthest from a new one dropped), so a paint whose page left that list
// by the time its turn comes costs nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "docapi/nq/document.h"
#include "docapi/nq/geometry.h"
#include "viewer/core/kn_runnable.h"
#include "viewer/core/kn_tile_cache.h"
#include "viewer/core/kn_tile_key.h"

namespace folivo {

class KNDocViewManager;
class KNDocument;

class KNThumbnailManager {
 public:
  // The most thumbnails cached, and the most pages remembered as wanted.
  static constexpr std::int32_t kLimit = 20;

  // Box from the view manager's screen size; the cursor on the first page.
  explicit KNThumbnailManager(KNDocViewManager* view_manager);
  // Work still queued for the manager finds it gone and does nothing.
  virtual ~KNThumbnailManager();
  KNThumbnailManager(const KNThumbnailManager&) = delete;
  KNThumbnailManager& operator=(const KNThumbnailManager&) = delete;

  // Engine thread: paints the key's thumbnail unless it is complete; a
  // failed paint removes it and asks the views to draw the key again.
  virtual void paintThumbnail(const KNTileKey& key);
  // Engine thread: the views draw the page's thumbnail again, and
  // thumbnailReady follows on the main loop.
  virtual void thumbnailPainted(const nqdoc::PageID& page);
  // Main loop.
  virtual void thumbnailReady(const nqdoc::PageID& page) = 0;
  // onThumbnailCancelled follows on the main loop.
  virtual void thumbnailCancelled(const KNTileKey& key);
  virtual void onThumbnailCancelled(const KNTileKey& key) {}
  virtual bool isThumbnailWanted(const KNTileKey& key);

  // Any thread: the cached thumbnail (null, or not complete, when it is
  // not painted yet). With render the page is remembered as wanted and a
  // missing or unfinished thumbnail painted (posted from the main loop,
  // at once elsewhere).
  std::shared_ptr<KNTile> getThumbnail(const nqdoc::PageID& page, bool render);
  bool isThumbnailComplete(const nqdoc::PageID& page);
  // {(0, 0), zoom fitting the page into the box, page, size, kind 1}.
  KNTileKey getThumbnailTileKey(const nqdoc::PageID& page) const;
  nq::IntegralSize getMaximumSize() const { return {max_width_, max_height_}; }

  // Main loop: night mode toggled, every thumbnail discarded.
  void discardThumbnails();
  // Engine thread: the page's thumbnails under the page rectangle go.
  void removeThumbnails(const nq::RealRect& rect, const nqdoc::PageID& page);
  // Main loop, waits for the engine thread.
  void removeThumbnailForPage(const nqdoc::PageID& page);
  void clearThumbnailCache(bool wait);

  // ---- Engine thread: filling the cache ahead of need
  // Thumbnails of the pages on screen first, then outwards from them;
  // stops after count painted or at the first that cannot be made. False
  // on the main loop or when no page is left.
  bool preCacheThumbnails(std::int32_t count, const KNPageRange& visible);
  // Every thumbnail from one page to another (either direction); stops at
  // the first failure. False for a page not in the document.
  bool preCacheThumbnailRange(const nqdoc::PageID& from, const nqdoc::PageID& to,
                              const KNPageRange& visible);
  // An edit changed the page rectangle: its part of a cached thumbnail is
  // repainted in place. True when nothing was to do.
  bool updateTilesImpl(const KNDocRect& rect);

  KNTileCacheIOS& getThumbnailCache() { return *cache_; }
  KNDocViewManager* getViewManager() const { return view_manager_; }
  // The wanted pages in the order they were first asked for.
  std::vector<nqdoc::PageID> getWantedPages();
  nqdoc::PageID getCursor() const { return cursor_; }
  // Thumbnails painted complete so far.
  std::uint64_t getPaintedCount() const { return painted_.load(); }
  // The paint behind a runnable: only while this is still the view's
  // manager (the runnable may outlive it).
  static KNThumbnailManager* find(KNDocument* document, std::uint64_t id);
  std::uint64_t getId() const { return id_; }

 private:
  KNDocument* document() const;
  bool renderingEnabled() const;
  std::int32_t indexOf(const nqdoc::PageID& page) const;
  // Among the cached thumbnails, the one whose page lies farthest (by
  // index) from the index, at a distance above 0; the first in key order
  // on a tie. False when none.
  bool farthestFrom(std::int32_t index, KNTileKey& found);
  bool makeRoomForThumbnail(const KNTileKey& key, const KNPageRange& visible);
  bool ensureThumbnail(const nqdoc::PageID& page, const KNPageRange& visible);
  bool paint(const std::shared_ptr<KNTile>& tile, const KNTileKey& key);
  bool nextThumbnailPage(const KNPageRange& visible);

  KNDocViewManager* view_manager_;
  std::unique_ptr<KNTileCacheIOS> cache_;
  std::int32_t max_width_ = 152;
  std::int32_t max_height_ = 162;
  nqdoc::PageID cursor_;
  std::int32_t limit_ = kLimit;
  std::mutex mutex_;
  std::vector<nqdoc::PageID> wanted_;
  std::uint64_t id_;
  std::atomic<std::uint64_t> painted_{0};
};

// The platform's manager: nothing more to do when a thumbnail is ready
// (the views were asked to draw it again).
class KNThumbnailManagerIOS final : public KNThumbnailManager {
 public:
  using KNThumbnailManager::KNThumbnailManager;
  void thumbnailReady(const nqdoc::PageID&) override {}
};

// Paints the key's thumbnail if its page is still wanted; otherwise, or
// when cancelled before it ran, the thumbnail is reported cancelled.
class KNPaintThumbnailRunnable final : public KNRunnable {
 public:
  KNPaintThumbnailRunnable(KNDocument* document, std::uint64_t manager, const KNTileKey& key)
      : KNRunnable(document), manager_(manager), key_(key) {}
  void operator()() override;
  void canceledBeforeExecution() override;
  RunnableType getRunnableType() const override { return RunnableType::PaintThumbnail; }

 private:
  std::uint64_t manager_;
  KNTileKey key_;
};

}  // namespace folivo
